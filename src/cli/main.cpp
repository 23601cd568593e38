// kivora-cli: Kivora's core, headless, for batch work and scripts.
#include "cli/Command.h"

#include <exception>
#include <iostream>
#include <new>
#include <string_view>

namespace kivora::cli {
std::vector<CommandDef>& Commands() {
    static std::vector<CommandDef> commands;
    return commands;
}
} // namespace kivora::cli

int main(int argc, char** argv) {
    CLI::App app{"Kivora: construction periods and process schedules of civil-engineering contracts"};
    app.require_subcommand(1);
    for (auto& def : kivora::cli::Commands())
        def.setup(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help exits 0; every other parse failure is a usage error (2).
        const int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    } catch (const std::bad_alloc&) {
        // A command that runs out of memory ends with a message, never with an abort.
        std::cerr << "メモリが不足したため処理を続けられません。\n";
        return 1;
    } catch (const std::exception& e) {
        // A failure is exit 1 with its message on stderr; a failure without text still says so.
        const std::string_view message = e.what();
        std::cerr << (message.empty() ? std::string_view("kivora-cli: the command failed") : message) << '\n';
        return 1;
    }
    return 0;
}

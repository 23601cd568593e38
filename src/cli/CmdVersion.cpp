#include "KivoraVersion.h"
#include "cli/Command.h"

#include <iostream>

namespace kivora::cli {
namespace {
const RegisterCommand reg([](CLI::App& app) {
    auto* cmd = app.add_subcommand("version", "Print Kivora's version");
    cmd->callback([] { std::cout << "Kivora " << kVersion << "\n"; });
});
} // namespace
} // namespace kivora::cli

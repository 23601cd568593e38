#include "cli/Command.h"

#include <iostream>

namespace kivora::cli {
namespace {
const RegisterCommand reg([](CLI::App& app) {
    auto* cmd = app.add_subcommand("version", "Print Kivora's version");
    cmd->callback([] { std::cout << "Kivora 0.1.0\n"; });
});
} // namespace
} // namespace kivora::cli

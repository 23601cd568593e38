#pragma once
// Subcommands of kivora-cli register themselves here; each lives in its own file.
#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace kivora::cli {

// Raised by a command for a failure the user must see; main() prints it and exits with 1.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CommandDef {
    // Adds the subcommand and its options to the app; the callback it sets runs the command.
    std::function<void(CLI::App&)> setup;
};

std::vector<CommandDef>& Commands();

struct RegisterCommand {
    explicit RegisterCommand(std::function<void(CLI::App&)> setup) {
        Commands().push_back({std::move(setup)});
    }
};

} // namespace kivora::cli

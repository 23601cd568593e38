// kivora-cli mspdi: the schedule as Microsoft Project XML, for other schedulers.
#include "cli/CliWorkspace.h"
#include "core/app/MspdiExport.h"

namespace kivora::cli {
namespace {

// The document is opened recomputed in the chosen view mode, or with no mode when --mode is
// absent, before it is exported to out; any std::exception from the export is rethrown as a
// CommandError so it is reported as the command's error.
void Run(const std::string& file, const std::string& out, std::optional<int> mode) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, file, mode);
    try {
        ExportMspdi(ws, out);
    } catch (const std::exception& error) {
        throw CommandError(error.what());
    }
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd = app.add_subcommand("mspdi", "Write a schedule document as Microsoft Project XML (MSPDI)");
    auto file = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    // The mode stays empty unless --mode is given; like file and out it lives in a shared_ptr so
    // the values bound here survive until the callback runs.
    auto mode = std::make_shared<std::optional<int>>();
    cmd->add_option("FILE", *file, "Schedule document (*.xml)")->required();
    cmd->add_option("-o,--output", *out, "Project XML file to write")->required();
    cmd->add_option("--mode", *mode, "View mode 0-6 (0-2 order, 3 implementation, 4-6 actual)")
        ->check(CLI::Range(0, 6));
    cmd->callback([file, out, mode] { Run(*file, *out, *mode); });
});

} // namespace
} // namespace kivora::cli

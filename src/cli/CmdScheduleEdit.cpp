// kivora-cli recompute, critical-path, add-period and delete-period: each opens a schedule document,
// recomputes it in full, runs its command and saves the result to the output file.
#include "cli/CliWorkspace.h"
#include "core/schedule/Links.h"
#include "core/schedule/PeriodCalc.h"

#include <memory>

namespace kivora::cli {
namespace {

// critical is set only by the critical-path flags, and yes only by the commands that register
// --yes.
struct EditOptions {
    std::string file;
    std::string out;
    std::optional<int> mode;
    bool yes = false;
    TCriticalPathOptions critical;
};

// What a command does between the opening recomputation and the save; false when it was refused
// or declined (nothing is saved then).
using EditAction = std::function<bool(TCoEditWorkspace&, CliPrompt&)>;

// The document is opened recomputed, edited by the action, recomputed again so the saved file
// reflects the edit, and saved to the output file.
void Run(const EditOptions& options, const EditAction& action, std::string_view declined) {
    CliPrompt prompt(options.yes);
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, options.file, options.mode);
    // The last message is recorded before the action, so a warning the action shows can be told
    // apart from a plain no.
    const std::string before = prompt.LastMessage();
    // A refusal shows a warning; a question answered no leaves only the declined text to report.
    if (!action(ws, prompt))
        throw CommandError(prompt.LastMessage() != before ? prompt.LastMessage() : std::string(declined));
    ws.Recompute();
    SaveTo(ws, prompt, options.out);
}

CLI::App* AddEditCommand(CLI::App& app, const char* name, const char* description,
                         const std::shared_ptr<EditOptions>& options) {
    auto* cmd = app.add_subcommand(name, description);
    cmd->add_option("FILE", options->file, "Schedule document (*.xml)")->required();
    cmd->add_option("-o,--output", options->out, "File to save the result to")->required();
    cmd->add_option("--mode", options->mode, "View mode 0-6 (0-2 order, 3 implementation, 4-6 actual)")
        ->check(CLI::Range(0, 6));
    // The command is returned so each command can add its own flags.
    return cmd;
}

const RegisterCommand recompute([](CLI::App& app) {
    auto options = std::make_shared<EditOptions>();
    auto* cmd = AddEditCommand(app, "recompute", "Recompute a schedule document and save it", options);
    cmd->callback([options] {
        Run(
            *options, [](TCoEditWorkspace&, CliPrompt&) { return true; }, "");
    });
});

const RegisterCommand criticalPath([](CLI::App& app) {
    auto options = std::make_shared<EditOptions>();
    auto* cmd = AddEditCommand(app, "critical-path", "Build links from the periods' chain numbers", options);
    // --yes goes to the CliPrompt built in Run and answers the confirmation that RunCriticalPath
    // asks.
    cmd->add_flag("--yes", options->yes, "Answer the confirmation with yes");
    cmd->add_flag("--clear-all-links", options->critical.clearAllLinks, "Clear the links of every period");
    cmd->add_flag("--reset-starts", options->critical.resetStarts,
                  "Reset every start to its reference start");
    cmd->callback([options] {
        Run(
            *options,
            [options](TCoEditWorkspace& ws, CliPrompt& prompt) {
                // The command belongs to the order schedules.
                if (!IsOrderMode(ws.Model().View()))
                    throw CommandError("critical-path works on an order schedule (--mode 0-2)");
                // The result of RunCriticalPath decides whether the file is saved.
                return RunCriticalPath(ws.Model(), prompt, options->critical);
            },
            "critical-path was not confirmed (use --yes); nothing saved");
    });
});

const RegisterCommand addPeriod([](CLI::App& app) {
    auto options = std::make_shared<EditOptions>();
    auto* cmd = AddEditCommand(app, "add-period", "Add a period column and save", options);
    cmd->callback([options] {
        Run(
            *options,
            [](TCoEditWorkspace& ws, CliPrompt&) {
                // Adding a column is never refused, so the file is always saved afterwards.
                AddPeriodColumn(ws.Model());
                return true;
            },
            "");
    });
});

const RegisterCommand deletePeriod([](CLI::App& app) {
    auto options = std::make_shared<EditOptions>();
    auto* cmd = AddEditCommand(app, "delete-period", "Delete the last period column and save", options);
    cmd->add_flag("--yes", options->yes, "Confirm deleting the data of the last period");
    cmd->callback([options] {
        Run(
            *options,
            [](TCoEditWorkspace& ws, CliPrompt& prompt) { return DeletePeriodColumn(ws.Model(), prompt); },
            "the last period holds data; deletion not confirmed (use --yes); nothing saved");
    });
});

} // namespace
} // namespace kivora::cli

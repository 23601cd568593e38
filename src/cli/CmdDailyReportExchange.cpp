// kivora-cli export-breakdown / import-actual: the XML exchange with the daily-report system.
#include "cli/CliWorkspace.h"
#include "core/exchange/BreakdownExchange.h"

#include <fmt/format.h>
#include <iostream>

namespace kivora::cli {
namespace {

// The export gives new lines their 工期設定番号; the document keeps them (saved back to its own
// file), so that the daily-report system's answer finds its lines again.
void RunExport(const std::string& file, const std::string& out) {
    // The document is opened and recomputed as the editor opens it, and SyncDocument runs before
    // the export reads ws.Document().
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, file);
    ws.SyncDocument();
    int assigned = 0;
    try {
        // WriteBreakdownExport returns how many lines it gave a new 工期設定番号. Any exception it
        // throws is rethrown as a CommandError, so the CLI reports the message.
        assigned = WriteBreakdownExport(ws.Document(), file, out);
    } catch (const std::exception& error) {
        throw CommandError(error.what());
    }
    // When no line got a number, FILE is not saved again; only the exchange file at `out` has been
    // written.
    if (assigned == 0) return;
    // The export wrote the numbers into ws.Document(). Reloading before SaveTo lets the workspace
    // pick them up, so the save back to FILE keeps them.
    ws.ReloadDocument();
    SaveTo(ws, prompt, file);
    // The report goes to stderr, which leaves stdout free.
    std::cerr << fmt::format("{} 行に工期設定番号を付けて {} に保存しました。\n", assigned, file);
}

// Unlike the export, the merge result is always saved, and to --output rather than to FILE, even
// when no line matched.
void RunImport(const std::string& file, const std::string& data, const std::string& out) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, file);
    ws.SyncDocument();
    TActualMergeResult result;
    try {
        result = ImportActualFile(ws.Document(), data);
    } catch (const std::exception& error) {
        throw CommandError(error.what());
    }
    // The merge changed ws.Document(). Reloading before SaveTo makes the saved document carry the
    // actual data.
    ws.ReloadDocument();
    SaveTo(ws, prompt, out);
    // Numbers in the data file that match no line in the document are only warned about, and only
    // after the save has succeeded.
    for (const std::string& number : result.unknownNumbers)
        std::cerr << fmt::format("工期設定番号 {} の行は設計書にありません。\n", number);
    std::cout << fmt::format("{} 行の実績を読み込みました。\n", result.linesMatched);
}

// The parsed values live in shared_ptr strings captured by the callback. They outlive this
// registration lambda and still hold the values when CLI11 runs the callback.
const RegisterCommand exportCommand([](CLI::App& app) {
    auto* cmd = app.add_subcommand("export-breakdown",
                                   "Write the breakdown with quantities for the daily-report system "
                                   "(工種体系・数量情報); new 工期設定番号 are saved into FILE");
    auto file = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "Schedule document (*.xml)")->required();
    cmd->add_option("-o,--output", *out, "Exchange file to write (*.XML)")->required();
    cmd->callback([file, out] { RunExport(*file, *out); });
});

const RegisterCommand importCommand([](CLI::App& app) {
    auto* cmd = app.add_subcommand("import-actual",
                                   "Read the actual schedule and daily reports of the daily-report system "
                                   "(実工程データ) into a schedule document");
    auto file = std::make_shared<std::string>();
    auto data = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "Schedule document (*.xml)")->required();
    cmd->add_option("DATA", *data, "実工程データ file (*.XML)")->required();
    cmd->add_option("-o,--output", *out, "Document to write")->required();
    cmd->callback([file, data, out] { RunImport(*file, *data, *out); });
});

} // namespace
} // namespace kivora::cli

// kivora-cli input-sheet: the Excel input sheet of a document written, and a filled-in one read back
// into the implementation or actual schedule.
#include "cli/CliContract.h"
#include "cli/CliWorkspace.h"
#include "core/exchange/books/InputSheet.h"

#include <fmt/format.h>
#include <iostream>

namespace kivora::cli {
namespace {

// `target` defaults to "actual" and is limited to "actual" or "implementation" by the --target
// check. Empty `dataDir` and `sheet` mean the defaults given in their help.
struct InputSheetOptions {
    std::string document;
    std::string book;
    std::string out;
    std::string dataDir;
    std::string sheet;
    std::string target = "actual";
};

void Export(const InputSheetOptions& o) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    // The workspace is started with the data folder before the document is opened. The export
    // opens in view mode 0 and takes the sheet password from the settings file.
    StartWorkspace(ws, prompt, o.dataDir);
    OpenRecomputed(ws, prompt, o.document, 0);
    try {
        ExportInputSheet(ws, o.out, InputSheetPassword(ws.SettingsFile()));
    } catch (const EWorkbookImportError& error) {
        throw CommandError(error.what());
    }
}

void Import(const InputSheetOptions& o) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    StartWorkspace(ws, prompt, o.dataDir);
    // The target picks both the view mode the document opens in (4 for actual, 3 for
    // implementation) and the schedule that ImportInputSheet fills.
    const bool actual = o.target == "actual";
    OpenRecomputed(ws, prompt, o.document, actual ? 4 : 3);
    TInputSheetResult result;
    try {
        // Without --sheet, the first candidate sheet is read. A sheet named with --sheet must be
        // one of the candidates, or the command stops before reading.
        const std::vector<std::string> candidates = InputSheetCandidates(ws, o.book);
        const std::string sheet = o.sheet.empty() ? candidates.front() : o.sheet;
        if (std::find(candidates.begin(), candidates.end(), sheet) == candidates.end())
            throw CommandError(fmt::format("シート [{}] はこの工事の工程表データではありません。", sheet));
        result = ImportInputSheet(ws, o.book, sheet,
                                  actual ? TInputSheetTarget::Actual : TInputSheetTarget::Implementation);
    } catch (const EWorkbookImportError& error) {
        throw CommandError(error.what());
    }
    // The document is saved to --output first, and the counts of items read, lines matched and
    // lines changed are printed only after that.
    SaveTo(ws, prompt, o.out);
    std::cout << fmt::format("{} 行を読み込み、{} 行を照合し、{} 行の期間を更新しました。\n",
                             result.itemsRead, result.linesMatched, result.linesChanged);
}

// Both subcommands share the --data option; an empty folder means the files beside kivora-cli.
void AddData(CLI::App* cmd, InputSheetOptions& o) {
    cmd->add_option("--data", o.dataDir,
                    "Folder of the files beside the program (QKZTR.res, 工事区分Ab.dat, 整備局コード.dat, "
                    "SekouNichi.db); default: beside kivora-cli");
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd = app.add_subcommand("input-sheet", "The Excel input sheet (工程表データ入力シート)");
    cmd->require_subcommand(1);

    // Each subcommand binds its own options object, so values parsed for export never mix with
    // those for import.
    auto e = std::make_shared<InputSheetOptions>();
    auto* exportCmd = cmd->add_subcommand("export", "Write the input sheet of a schedule document");
    exportCmd->add_option("DOC", e->document, "Schedule document (*.xml)")->required();
    exportCmd->add_option("-o,--output", e->out, "Workbook to write (*.xlsx)")->required();
    AddData(exportCmd, *e);
    exportCmd->callback([e] { Export(*e); });

    auto i = std::make_shared<InputSheetOptions>();
    auto* importCmd = cmd->add_subcommand("import", "Read a filled-in input sheet into a schedule document");
    importCmd->add_option("DOC", i->document, "Schedule document (*.xml)")->required();
    importCmd->add_option("SHEET", i->book, "Filled-in input sheet (*.xlsx)")->required();
    importCmd->add_option("-o,--output", i->out, "Document to write")->required();
    importCmd->add_option("--sheet", i->sheet, "Sheet to read (default: the first that names this contract)");
    importCmd
        ->add_option(
            "--target", i->target,
            "Schedule filled: actual (実績工程, lower rows) or implementation (実施工程, upper rows)")
        ->check(CLI::IsMember({"actual", "implementation"}));
    AddData(importCmd, *i);
    importCmd->callback([i] { Import(*i); });
});

} // namespace
} // namespace kivora::cli

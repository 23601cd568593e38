// kivora-cli import-workbook: a provisional schedule workbook (*.xlsm) read as a new document, or a
// schedule workbook (*.xlsx) whose quantities and period 1 values update a document.
#include "cli/CliContract.h"
#include "cli/CliWorkspace.h"
#include "core/exchange/books/WorkbookImport.h"

#include <fmt/format.h>
#include <iostream>

namespace kivora::cli {
namespace {

// One option struct serves both subcommands; each subcommand gets its own instance and fills only
// the fields its options name.
struct WorkbookOptions {
    std::string document;
    std::string book;
    std::string out;
    std::string dataDir;
    std::string bureau;
    std::string type;
};

// A new workspace is started from the data folder, and the workbook's contract is shown in a
// contract form built from the read tag, where --bureau and --type settle its fields. The import
// reports whether the user adopted it.
void ImportProvisional(const WorkbookOptions& o) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    StartWorkspace(ws, prompt, o.dataDir);
    bool adopted = false;
    try {
        adopted = ImportProvisionalWorkbook(ws, o.book, [&](TXMLTag& built) {
            TContractForm form(built, TViewMode{0, 0}, ws.Bureaus(), ws.ConstructionTypes());
            return ConfirmContractAsRead(form, o.bureau, o.type, prompt);
        });
    } catch (const EWorkbookImportError& error) {
        throw CommandError(error.what());
    }
    // When the contract is not confirmed, the command fails without writing the output document.
    if (!adopted) throw prompt.Refusal("the contract data were not confirmed; nothing written");
    if (!ws.WriteDocument(o.out, false)) throw prompt.Refusal(o.out + " に保存できません。");
}

// The document is opened recomputed, the workbook's values go onto the lines it names, and the
// result is saved to --output.
void ImportSchedule(const WorkbookOptions& o) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, o.document);
    int updated = 0;
    try {
        updated = ImportScheduleWorkbook(ws, o.book);
    } catch (const EWorkbookImportError& error) {
        throw CommandError(error.what());
    }
    SaveTo(ws, prompt, o.out);
    // The count of updated lines is printed after SaveTo returns.
    std::cout << fmt::format("{} 行を更新しました。\n", updated);
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd = app.add_subcommand("import-workbook", "Read a schedule kept in an Excel workbook");
    // Exactly one of provisional or schedule must follow import-workbook.
    cmd->require_subcommand(1);

    auto p = std::make_shared<WorkbookOptions>();
    auto* provisional = cmd->add_subcommand(
        "provisional", "Make a schedule document from a provisional workbook (工程表【暫定版】 *.xlsm)");
    provisional->add_option("BOOK", p->book, "Provisional workbook (*.xlsm)")->required();
    provisional->add_option("-o,--output", p->out, "Document to write")->required();
    provisional->add_option(
        "--data", p->dataDir,
        "Folder of the files beside the program (QKZTR.res, 工事区分Ab.dat, 整備局コード.dat, "
        "SekouNichi.db); default: beside kivora-cli");
    provisional->add_option("--bureau", p->bureau,
                            "整備局 of the contract form (a name of 整備局コード.dat)");
    provisional->add_option("--type", p->type,
                            "対象工事区分 of the contract form (a name of 工事区分Ab.dat)");
    provisional->callback([p] { ImportProvisional(*p); });

    // A separate instance keeps the schedule options apart from the provisional ones.
    auto s = std::make_shared<WorkbookOptions>();
    auto* schedule = cmd->add_subcommand(
        "schedule", "Take the quantities and period 1 of the lines a schedule workbook (*.xlsx) names");
    schedule->add_option("DOC", s->document, "Schedule document (*.xml)")->required();
    schedule->add_option("BOOK", s->book, "Schedule workbook (*.xlsx)")->required();
    schedule->add_option("-o,--output", s->out, "Document to write")->required();
    schedule->callback([s] { ImportSchedule(*s); });
});

} // namespace
} // namespace kivora::cli

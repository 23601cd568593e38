// import-csv and update-csv: the reference CSV read as a new document, or merged into a document.
#include "cli/CliContract.h"
#include "cli/CliPrompt.h"
#include "cli/CliWorkspace.h"
#include "cli/Command.h"
#include "core/app/CsvImport.h"
#include "core/schedule/ContractForm.h"
#include "core/settings/SettingsPaths.h"

#include <iostream>

namespace kivora::cli {
namespace {

namespace fs = std::filesystem;

// document is set only by update-csv; bureau and type only by import-csv; deleteUnmatched and yes
// only by update-csv. import-csv's prompt therefore always gets yes = false.
struct CsvOptions {
    std::string document;
    std::string csv;
    std::string out;
    std::string dataDir;
    bool deleteUnmatched = false;
    bool yes = false;
    std::string bureau;
    std::string type;
};

// Nothing is written unless the whole import succeeded.
void Save(TCoEditWorkspace& ws, const CliPrompt& prompt, const std::string& out) {
    // A failed write ends the command with the prompt's refusal.
    if (!ws.WriteDocument(out, false)) throw prompt.Refusal(out + " に保存できません。");
}

void ImportNew(const CsvOptions& o) {
    CliPrompt prompt(o.yes);
    TCoEditWorkspace ws(prompt, UserConfigHome());
    // The workspace is started from the data folder before the import, and the cache is handed to
    // the import call.
    StartWorkspace(ws, prompt, o.dataDir);
    TMDbCacheList cache;
    // The contract data are confirmed as read from the file.
    const bool adopted = ImportCsvAsNew(
        ws, o.csv, prompt,
        [&](TXMLTag& built) {
            // The form is built on the document made from the CSV, in view mode {0, 0}, with the
            // workspace's bureau and type lists. Its result decides whether the import adopts the
            // document.
            TContractForm form(built, TViewMode{0, 0}, ws.Bureaus(), ws.ConstructionTypes());
            return ConfirmContractAsRead(form, o.bureau, o.type, prompt);
        },
        cache);
    // When the document was not adopted, the command stops before Save, so no file is written.
    if (!adopted) throw prompt.Refusal(o.csv + " could not be read as a new document");
    Save(ws, prompt, o.out);
}

void Update(const CsvOptions& o) {
    CliPrompt prompt(o.yes);
    TCoEditWorkspace ws(prompt, UserConfigHome());
    StartWorkspace(ws, prompt, o.dataDir);
    // The document is opened and recomputed before the merge; a refused or stopped merge ends the
    // command before SaveTo.
    OpenRecomputed(ws, prompt, o.document);
    TMDbCacheList cache;
    if (!UpdateFromCsv(ws, o.csv, o.deleteUnmatched, prompt, cache))
        throw prompt.Refusal("the update was stopped; nothing written");
    SaveTo(ws, prompt, o.out);
}

// Both subcommands share --output, which is required, and --data.
void AddCommon(CLI::App* cmd, CsvOptions& o) {
    cmd->add_option("-o,--output", o.out, "Document to write")->required();
    cmd->add_option("--data", o.dataDir,
                    "Folder of the files beside the program (QKZTR.res, 工事区分Ab.dat, 整備局コード.dat, "
                    "SekouNichi.db); default: beside kivora-cli");
}

// import-csv and update-csv each get their own options object, so their defaults do not mix.
const RegisterCommand reg([](CLI::App& app) {
    auto newOptions = std::make_shared<CsvOptions>();
    auto* create = app.add_subcommand("import-csv",
                                      "Make a schedule document from a reference CSV (工程計画情報参考資料)");
    create->add_option("FILE", newOptions->csv, "Reference CSV (*.csv)")->required();
    AddCommon(create, *newOptions);
    create->add_option("--bureau", newOptions->bureau,
                       "整備局 of the contract form (a name of 整備局コード.dat)");
    create->add_option("--type", newOptions->type,
                       "対象工事区分 of the contract form (a name of 工事区分Ab.dat)");
    create->callback([newOptions] { ImportNew(*newOptions); });

    auto updateOptions = std::make_shared<CsvOptions>();
    auto* update = app.add_subcommand("update-csv", "Merge a reference CSV into a schedule document");
    update->add_option("DOC", updateOptions->document, "Schedule document (*.xml)")->required();
    update->add_option("FILE", updateOptions->csv, "Reference CSV (*.csv)")->required();
    AddCommon(update, *updateOptions);
    update->add_flag(
        "--delete-unmatched", updateOptions->deleteUnmatched,
        "Remove lines of levels 1 to 4 that the file does not hold (対象外の既存工種を削除する)");
    update->add_flag("--yes", updateOptions->yes,
                     "Continue when the contract name or start date differ (the questions are answered yes)");
    update->callback([updateOptions] { Update(*updateOptions); });
});

} // namespace
} // namespace kivora::cli

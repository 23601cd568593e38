// kivora-cli case register, case register-folder and case list: schedules stored as cases of the
// case database, as "工程表登録(AI)" stores them, and the cases listed.
#include "cli/CliAssistDb.h"
#include "cli/CliPrompt.h"
#include "core/app/CoEditWorkspace.h"
#include "core/document/ScheduleSchema.h"
#include "core/plandb/CaseFolder.h"
#include "core/plandb/CaseRegistration.h"
#include "core/schedule/ContractForm.h"

#include <fmt/format.h>
#include <iostream>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

namespace fs = std::filesystem;

// Options of register and register-folder: path is a document for register and a folder for
// register-folder. Mode is cast to std::uint8_t when files are opened. Only register sets bureau,
// and yes goes to its CliPrompt.
struct CaseRegisterOptions {
    std::string path; // document or folder
    int mode = 0;
    std::string bureau;
    bool yes = false;
    AssistDbOptions db;
};

// The lookup tables beside the program.
struct Lookups {
    // Both tables are loaded once on construction, and the form reads them for every file it
    // registers.
    Lookups() {
        LoadBesideProgram(types, kConstructionTypeFile);
        LoadBesideProgram(bureaus, kRegionalBureauFile);
    }
    TTAbList types;
    TSbkList bureaus;
};

// The case database of the options; a missing file is the message of the editor.
TAssistDbPlace CasePlace(const AssistDbOptions& o) {
    const TAssistDbPlace place = AssistPlace(o);
    if (const auto missing = MissingCaseDatabase(place)) throw CommandError(*missing);
    return place;
}

// The standard breakdown is read once per command; register-folder reuses it for every file. A
// database error becomes a CommandError carrying its text.
TtTaikeiList ReadStandard(const TAssistDbPlace& place) {
    try {
        return ReadStandardBreakdown(place);
    } catch (const EDbError& e) {
        throw CommandError(e.what());
    }
}

// An empty code keeps the bureau that Fill took from the document. Otherwise the first row whose
// code matches exactly is selected; for example, code "81" on row 2 calls SelectBureau(2). A code
// with no match is an error.
void SelectBureauCode(TCaseRegisterForm& form, const TSbkList& bureaus, const std::string& code) {
    if (code.empty()) return;
    for (int i = 0; i < bureaus.Count(); ++i)
        if (bureaus[i]->code == code) {
            form.SelectBureau(i);
            return;
        }
    throw CommandError("整備局コード " + code + " is not in 整備局コード.dat");
}

// The database is checked first, so a missing file fails before the document is opened. The form
// is then filled from the document, the bureau override is applied, and Check runs before the
// standard breakdown is read and the case is written.
void Register(const CaseRegisterOptions& o) {
    const TAssistDbPlace place = CasePlace(o.db);
    const Lookups l;
    CliPrompt prompt(o.yes);
    TCoEditWorkspace ws(prompt, UserConfigHome());
    if (!ws.OpenDocument(o.path, static_cast<std::uint8_t>(o.mode))) throw prompt.Refusal(o.path + " を開けません。");
    TCaseRegisterForm form(l.bureaus, l.types);
    form.Fill(ws.Document());
    SelectBureauCode(form, l.bureaus, o.bureau);
    // When Check refuses the form, the command ends without touching the database.
    if (!form.Check(prompt)) throw prompt.Refusal("the case was not registered");
    TtTaikeiList standard = ReadStandard(place);
    TCaseWriteResult result;
    try {
        result = form.Register(prompt, ws.Model(), place, standard);
    } catch (const EDbError& e) {
        throw CommandError(e.what());
    }
    // written is false when a case with the same dates, bureau, classification and name already
    // exists and was left alone. The command fails, and the message points to --yes.
    if (!result.written)
        throw CommandError("a case with the same dates, bureau, classification and name is registered; "
                           "nothing written (use --yes to overwrite)");
    // replaced tells an overwrite from a new case; the case number and the form's contract name
    // are printed after it.
    std::cout << fmt::format("{} case {}: {}\n", result.replaced ? "overwrote" : "registered", result.dNo,
                             form.Header().cName);
}

// The prompt of a bulk registration: warnings and errors are kept for the summary, where each
// skipped file stands with its reason, instead of going to stderr apart from it.
class FolderPrompt : public CliPrompt {
public:
    // kept holds only the latest warning or error; WorkspaceHost::Open clears it before each file.
    FolderPrompt() : CliPrompt(false, true) {}
    // The message is kept for the summary and also passed on to CliPrompt.
    void Warn(std::string_view message) override {
        kept = message;
        CliPrompt::Warn(message);
    }
    void Error(std::string_view message) override {
        kept = message;
        CliPrompt::Error(message);
    }
    std::string kept;
};

// The bulk registration over the workspace: each file opened as the editor opens it.
class WorkspaceHost : public ICaseFolderHost {
public:
    // Open clears the kept message first. After that, Refusal returns the last message raised
    // since that file was opened, or an empty string if none was raised.
    WorkspaceHost(TCoEditWorkspace& ws, FolderPrompt& prompt) : ws_(ws), prompt_(prompt) {}
    bool Open(const fs::path& file, std::uint8_t mode) override {
        prompt_.kept.clear();
        return ws_.OpenDocument(file, mode);
    }
    std::string Refusal() const override { return prompt_.kept; }
    TScheduleModel& Model() override { return ws_.Model(); }

private:
    TCoEditWorkspace& ws_;
    FolderPrompt& prompt_;
};

// A reason on one line of the tab-separated summary.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

// Registered entries are printed first, then the skipped ones, then the counts. New cases are
// counted as registered minus overwritten: 5 entries with 2 replaced print 登録 3件、上書き 2件. The
// kCaseFolderDone line comes last.
void PrintFolderReport(const TCaseFolderReport& report) {
    int overwritten = 0;
    for (const auto& entry : report.registered) {
        overwritten += entry.replaced ? 1 : 0;
        std::cout << fmt::format("{}\t{}\t{}\n", entry.replaced ? "overwritten" : "registered", entry.dNo,
                                 entry.file.string());
    }
    for (const auto& [file, reason] : report.skipped)
        std::cout << fmt::format("skipped\t{}\t{}\n", file.string(), OneLine(reason));
    std::cout << fmt::format("登録 {}件、上書き {}件、スキップ {}件\n",
                             report.registered.size() - static_cast<std::size_t>(overwritten), overwritten,
                             report.skipped.size());
    std::cout << kCaseFolderDone << "\n";
}

void RegisterFolder(const CaseRegisterOptions& o) {
    std::error_code ec;
    // The error_code overload keeps a failing status check from throwing, so a path that cannot be
    // read is reported as "not a folder".
    if (!fs::is_directory(o.path, ec)) throw CommandError(o.path + " is not a folder");
    // One workspace, prompt, form and standard breakdown serve every file of the folder tree, and
    // the same mode applies to all of them.
    const TAssistDbPlace place = CasePlace(o.db);
    const Lookups l;
    FolderPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    WorkspaceHost host(ws, prompt);
    TCaseRegisterForm form(l.bureaus, l.types);
    TtTaikeiList standard = ReadStandard(place);
    PrintFolderReport(RegisterCaseFiles(CaseFolderFiles(o.path), static_cast<std::uint8_t>(o.mode), form,
                                        standard, place, prompt, host));
}

// Each listed case gets its row count from tCaseData. counts is filled in the same order as cases,
// so counts[i] belongs to cases[i]. A database error anywhere ends the listing with a
// CommandError.
void List(const AssistDbOptions& o, bool json) {
    const TAssistDbPlace place = CasePlace(o);
    std::vector<TtCLItem> cases;
    std::vector<std::int64_t> counts;
    try {
        auto db = place.Open(TAssistDb::Cases, true);
        cases = ReadCaseList(*db);
        for (const auto& c : cases) {
            // This runs one count query per case, so the number of queries grows with the number
            // of registered cases.
            auto rs = TDbMDB::OpenRecordset(*db, "select count(*) from tCaseData where dNo = ?", {c.dNo});
            counts.push_back(ValueInteger(rs->Value(0)));
        }
    } catch (const EDbError& e) {
        throw CommandError(e.what());
    }
    if (json) {
        // nlohmann::json stores object keys in a sorted map, so each case's keys are dumped in
        // alphabetical order, not in the order written here.
        nlohmann::json out = nlohmann::json::array();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& c = cases[i];
            out.push_back({{"dNo", c.dNo}, {"start", c.cSYMD}, {"end", c.cEYMD}, {"bureau", c.cSbkCd},
                           {"business", c.cJigoKubn}, {"category", c.cKojiKubn}, {"type", c.cTAbKubn},
                           {"name", c.cName}, {"place", c.cTisaki}, {"cost", c.dKojiKingaku},
                           {"registered", c.cNYMD}, {"updated", c.cUYMD}, {"rows", counts[i]}});
        }
        std::cout << nlohmann::json{{"cases", out}}.dump(2) << "\n";
        return;
    }
    // Text output has 11 tab-separated columns; the cost is formatted with ContractWholeText, and
    // the row count comes last.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        std::cout << fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", c.dNo, c.cSYMD, c.cEYMD, c.cSbkCd,
                                 c.cJigoKubn, c.cKojiKubn, c.cTAbKubn, c.cName, c.cTisaki,
                                 ContractWholeText(c.dKojiKingaku), counts[i]);
    }
}

// Only 0, 3 and 4 pass the check; without --mode the struct's default of 0 is used.
void AddModeOption(CLI::App* cmd, int& mode) {
    cmd->add_option("--mode", mode, "Schedule to register: 0 発注工程 (default), 3 実施工程, 4 実績工程")
        ->check(CLI::IsMember({0, 3, 4}));
}

// Each subcommand has its own options object. register-folder offers no --bureau or --yes, so its
// bureau stays empty and its prompt is a FolderPrompt. list keeps its flag in a separate shared
// bool.
const RegisterCommand reg([](CLI::App& app) {
    CLI::App* group = CaseGroup(app);

    auto* reg = group->add_subcommand("register", "Register a schedule document as a case (工程表登録(AI))");
    auto o = std::make_shared<CaseRegisterOptions>();
    reg->add_option("FILE", o->path, "Schedule document (*.xml)")->required();
    AddModeOption(reg, o->mode);
    reg->add_option("--bureau", o->bureau, "整備局コード when the document names none or another");
    reg->add_flag("--yes", o->yes, "Overwrite a case with the same dates, bureau, classification and name");
    AddAssistDbOptions(reg, o->db);
    reg->callback([o] { Register(*o); });

    auto* folder = group->add_subcommand("register-folder",
                                         "Register every *.xml schedule of a folder tree as cases, overwriting");
    auto f = std::make_shared<CaseRegisterOptions>();
    folder->add_option("DIR", f->path, "Folder")->required();
    AddModeOption(folder, f->mode);
    AddAssistDbOptions(folder, f->db);
    folder->callback([f] { RegisterFolder(*f); });

    auto* list = group->add_subcommand("list", "List the registered cases");
    auto l = std::make_shared<AssistDbOptions>();
    auto json = std::make_shared<bool>(false);
    list->add_flag("--json", *json, "Print as JSON");
    AddAssistDbOptions(list, *l);
    list->callback([l, json] { List(*l, *json); });
});

} // namespace
} // namespace kivora::cli

// kivora-cli contract: edits a schedule document's contract data as the dialog "工事情報等入力" does
// (every field left in screen order, then OK), recomputes and saves under a new name.
// kivora-cli new: the same dialog on a new document that holds the 準備工 and 後片付け工 lines.
#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "core/app/CoEditWorkspace.h"
#include "core/app/NewSchedule.h"
#include "core/common/Cp932.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/ContractForm.h"
#include "core/settings/SettingsPaths.h"

#include <algorithm>
#include <array>
#include <map>

namespace kivora::cli {
namespace {

// --set names: the cover's element names, and the chain lines' names for their days.
constexpr std::array<std::pair<std::string_view, ContractField>, 14> kFieldNames{{
    {"工事名", ContractField::Name},
    {"工事地名", ContractField::Site},
    {"事業区分", ContractField::Business},
    {"工事区分", ContractField::Category},
    {"工期自", ContractField::Start},
    {"工期至", ContractField::End},
    {"日数", ContractField::Days},
    {"直接工事費", ContractField::Cost},
    {"整備局", ContractField::Bureau},
    {"開始日", ContractField::ChartStart},
    {"対象工事区分", ContractField::Type},
    {"準備工", ContractField::Preparation},
    {"後片付け工", ContractField::ClearingUp},
    {"雨休率", ContractField::Rate},
}};

// This is the footer of both the contract and new subcommands; the names it lists are those of
// kFieldNames.
constexpr std::string_view kHelp = R"(Fields for --set NAME=VALUE (texts as typed into the dialog):
  工事名, 工事地名      contract name and site (at most 120 characters)
  工期自, 工期至        period start and end, e.g. 2026/04/01 or 20260401
  日数                  period in days (sets 工期至 from 工期自)
  直接工事費            direct cost in yen
  整備局                regional bureau: its code or its name
  開始日                schedule start date
  対象工事区分          construction type name (sets 準備工 and 後片付け工 from its row)
  準備工, 後片付け工    preparation and clearing-up days
  雨休率                rain/holiday rate, e.g. 0.35
事業区分 and 工事区分 are shown only and cannot be set.
When 雨休率 changes on a schedule with lines, --rate-change says how the lines follow:
  all (default, as the dialog preselects), partial (only lines with the old rate), none.)";

// Options of contract and new. new registers no --rate-change, so it always answers the rate
// question with "all". An empty dataDir means the folder of the program.
struct ContractOptions {
    std::string file;
    std::string out;
    std::vector<std::string> sets;
    std::string rateChange = "all";
    std::string dataDir;
};

// Answers the rate question with the method named on the command line.
class ContractPrompt : public CliPrompt {
public:
    // Every Choose call returns the fixed choice, whatever the question, the choices offered or
    // the default.
    explicit ContractPrompt(int choice) : choice_(choice) {}
    int Choose(std::string_view, const std::vector<std::string>&, int) override { return choice_; }

private:
    int choice_;
};

// Each --set is split at its first '=', so the value may itself contain '='; "日数=30" maps Days to
// "30". Without '=' the whole text is looked up and then rejected. Business and Category are
// refused. A field given twice keeps its last value.
std::map<ContractField, std::string> ParseSets(const std::vector<std::string>& sets) {
    std::map<ContractField, std::string> values;
    for (const std::string& set : sets) {
        const auto eq = set.find('=');
        const std::string_view name = std::string_view(set).substr(0, eq);
        const auto* found = std::find_if(kFieldNames.begin(), kFieldNames.end(),
                                         [name](const auto& entry) { return entry.first == name; });
        if (eq == std::string::npos || found == kFieldNames.end())
            throw CLI::ValidationError("--set", "unknown field in '" + set + "' (see --help)");
        if (found->second == ContractField::Business || found->second == ContractField::Category)
            throw CLI::ValidationError("--set", std::string(name) + " is shown only and cannot be set");
        values[found->second] = set.substr(eq + 1);
    }
    return values;
}

// This is the reverse lookup in kFieldNames; a field missing from the table gives an empty name.
std::string NameOf(ContractField field) {
    for (const auto& [name, f] : kFieldNames)
        if (f == field) return std::string(name);
    return {};
}

// Returns the index of the first entry that satisfies match, or -1 when none does.
template <typename List, typename Match> int FindRow(const List& list, Match match) {
    for (int i = 0; i < list.Count(); ++i)
        if (match(*list[i])) return i;
    return -1;
}

void Select(TContractForm& form, ContractField field, const std::string& value, const TSbkList& bureaus,
            const TTAbList& types) {
    // A bureau matches by its code or its name; a construction type matches by name only.
    const bool bureau = field == ContractField::Bureau;
    const int row =
        bureau ? FindRow(bureaus, [&](const TSbkItem& r) { return r.code == value || r.name == value; })
               : FindRow(types, [&](const TTAbItem& r) { return r.name == value; });
    if (row < 0)
        throw CommandError((bureau ? "整備局" : "対象工事区分") + std::string(": no such entry: ") + value);
    // Returning before SelectBureau or SelectType is what lets a locked list accept the entry it
    // already shows; any other row on a locked list is refused.
    if (row == (bureau ? form.BureauIndex() : form.TypeIndex())) return; // already chosen, even when locked
    if (!(bureau ? form.SelectBureau(row) : form.SelectType(row)))
        throw CommandError((bureau ? "整備局" : "対象工事区分") +
                           std::string(" is locked in this change design"));
}

// Types the given values and leaves every editable field in screen order, as a user tabbing
// through the dialog would.
void FillForm(TContractForm& form, const std::map<ContractField, std::string>& values,
              const TSbkList& bureaus, const TTAbList& types) {
    // Fields are visited in enum order, from 0 to kContractFieldCount - 1. Lists are selected
    // before the editable check, so a locked or hidden list still gets the Select call.
    for (int i = 0; i < kContractFieldCount; ++i) {
        const auto field = static_cast<ContractField>(i);
        const auto it = values.find(field);
        const bool list = field == ContractField::Bureau || field == ContractField::Type;
        // A locked list still accepts the entry it already shows.
        if (it != values.end() && list) Select(form, field, it->second, bureaus, types);
        // A value given for a text field that cannot be edited or is hidden is an error. A list
        // value has already been handled above, so the field is simply skipped.
        if (!form.Editable(field) || !form.Visible(field)) {
            if (it != values.end() && !list)
                throw CommandError(NameOf(field) + " cannot be edited in this document");
            continue;
        }
        if (it != values.end() && !list) {
            // A limit of 0 or less means no limit. Otherwise CharCount of the value is compared
            // with it, so with a limit of 120 a value counted as 121 fails.
            const int limit = TContractForm::MaxLength(field);
            if (limit > 0 && CharCount(it->second) > static_cast<std::size_t>(limit))
                throw CommandError(NameOf(field) + ": at most " + std::to_string(limit) + " characters");
            form.SetText(field, it->second);
        }
        // Leave runs on every editable, visible field, typed or not, so each field's leave
        // handling happens in screen order as a user tabbing through the dialog would trigger it.
        form.Leave(field);
    }
}

// all gives 0 and partial gives 1; anything else, which after the option check can only be none,
// gives -1. The value becomes ContractPrompt's fixed answer.
int RateChoice(const std::string& method) {
    if (method == "all") return 0;
    if (method == "partial") return 1;
    return -1;
}

// The dialog on the workspace's document, then the save to the output file.
void EditAndSave(TCoEditWorkspace& ws, ContractPrompt& prompt, const ContractOptions& options,
                 const std::map<ContractField, std::string>& values) {
    const std::filesystem::path folder =
        options.dataDir.empty() ? ProgramPath().parent_path() : std::filesystem::path(options.dataDir);
    TTAbList types;
    TSbkList bureaus;
    // A failure to load either table becomes a CommandError carrying its text.
    try {
        types.LoadFromFile(folder / kConstructionTypeFile);
        bureaus.LoadFromFile(folder / kRegionalBureauFile);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }

    TScheduleModel& model = ws.Model();
    // The form works on the workspace's document, its view and the model's lines, together with
    // the two lists just loaded.
    TContractForm form(ws.Document(), model.View(), bureaus, types, &model.Lines());
    FillForm(form, values, bureaus, types);
    // When Confirm refuses, the command ends before any reload, recompute or write.
    if (!form.Confirm(prompt)) throw prompt.Refusal("the contract data were not confirmed; nothing saved");
    // After confirmation the chain days are reloaded, the document is marked modified and
    // recomputed, and only then is it written to --output.
    ReloadChainDays(ws, prompt);
    ws.SetModified(true);
    ws.Recompute();
    if (!ws.WriteDocument(options.out, false)) throw prompt.Refusal(options.out + " に保存できません。");
}

void Run(const ContractOptions& options) {
    // --set values are parsed before anything is opened, so a bad field fails before any file is
    // read.
    const auto values = ParseSets(options.sets);
    ContractPrompt prompt(RateChoice(options.rateChange));
    TCoEditWorkspace ws(prompt, UserConfigHome());
    if (!ws.OpenDocument(options.file)) throw prompt.Refusal(options.file + " を開けません。");
    EditAndSave(ws, prompt, options, values);
}

// A new document: the standard lines, then the contract data as the dialog takes them.
void RunNew(const ContractOptions& options) {
    const auto values = ParseSets(options.sets);
    ContractPrompt prompt(RateChoice(options.rateChange));
    TCoEditWorkspace ws(prompt, UserConfigHome());
    // NewScheduleDefaults reads its defaults from the workspace. The built tag becomes the
    // workspace's document, and the dialog and the save then run as for contract.
    TXMLTag built;
    BuildNewSchedule(built, NewScheduleDefaults(ws));
    ws.AdoptDocument(built);
    EditAndSave(ws, prompt, options, values);
}

// The contract subcommand requires both FILE and --output; --set may be repeated.
const RegisterCommand reg([](CLI::App& app) {
    auto* cmd =
        app.add_subcommand("contract", "Edit the contract data (工事情報等入力) of a schedule document");
    auto options = std::make_shared<ContractOptions>();
    cmd->footer(std::string(kHelp));
    cmd->add_option("FILE", options->file, "Schedule document (*.xml)")->required();
    cmd->add_option("-o,--output", options->out, "Document to write")->required();
    cmd->add_option("--set", options->sets, "NAME=VALUE: a field typed into the dialog (see below)");
    cmd->add_option("--rate-change", options->rateChange, "How a changed 雨休率 reaches the lines")
        ->check(CLI::IsMember({"all", "partial", "none"}));
    cmd->add_option("--data", options->dataDir,
                    "Folder of 工事区分Ab.dat and 整備局コード.dat (default: beside the program)");
    cmd->callback([options] { Run(*options); });
});

// new takes no FILE and no --rate-change, so the options keep their rate default of "all".
const RegisterCommand regNew([](CLI::App& app) {
    auto* cmd = app.add_subcommand("new", "Create a schedule document: the contract data (工事情報等入力), "
                                          "then the 準備工 and 後片付け工 lines");
    auto options = std::make_shared<ContractOptions>();
    cmd->footer(std::string(kHelp));
    cmd->add_option("-o,--output", options->out, "Document to write")->required();
    cmd->add_option("--set", options->sets, "NAME=VALUE: a field typed into the dialog (see below)");
    cmd->add_option("--data", options->dataDir,
                    "Folder of 工事区分Ab.dat and 整備局コード.dat (default: beside the program)");
    cmd->callback([options] { RunNew(*options); });
});

} // namespace
} // namespace kivora::cli

// kivora-cli breakdown delete|add|edit|move|copy: the edits of the dialog "工種体系" on a schedule
// document, through the same form model; a refusal saves nothing.
#include "cli/CliWorkspace.h"
#include "core/app/CoTrEdit.h"

#include <algorithm>
#include <fmt/format.h>
#include <memory>
#include <tuple>

namespace kivora::cli {
namespace {

// The parsed flags of one breakdown subcommand. Each subcommand owns its own instance, so defaults
// such as place "before" and level 4 hold unless that subcommand's flags change them. The optional
// strings tell a field left alone (no value) apart from one set to empty text.
struct BreakdownOptions {
    std::string file;
    std::string out;
    bool yes = false;
    std::int32_t line = 0;
    std::int32_t to = 0;
    std::string place = "before";
    int level = 4;
    std::optional<std::string> name;
    std::optional<std::string> workType;
    std::optional<std::string> kind;
    std::optional<std::string> grade; // 規格
    std::optional<std::string> unit;
    std::optional<std::string> quantity;
    std::optional<std::string> dailyWork;
};

using BreakdownAction = std::function<bool(TCoEditWorkspace&, CliPrompt&, const BreakdownOptions&)>;

// Resolves a 番号 to a line and throws unless the pointer found is a schedule line, so callers may
// bind the result to a reference without a null check.
TSlObj& LineOrFail(TScheduleModel& model, std::int32_t number) {
    TSlObj* line = model.FindLine(number);
    if (!IsScheduleLine(line)) throw CommandError(fmt::format("no schedule line with 番号 {}", number));
    return *line;
}

// Opens and recomputes the document, runs the edit, then recomputes again and saves to --output. A
// throw or a false result from the edit leaves the output unwritten.
void Run(const BreakdownOptions& options, const BreakdownAction& action) {
    CliPrompt prompt(options.yes);
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, options.file);
    // The breakdown is edited in the order schedules, as the editor offers it.
    if (!IsOrderMode(ws.Model().View())) throw CommandError("the breakdown is edited in an order schedule");
    // The prompt's last message is noted before the edit so that a failure can tell a new warning
    // from an old one. Only a message that changed during the edit becomes the error; otherwise
    // the --yes hint is given.
    const std::string before = prompt.LastMessage();
    if (!action(ws, prompt, options))
        throw CommandError(prompt.LastMessage() != before
                               ? prompt.LastMessage()
                               : std::string("the edit was not confirmed (use --yes); nothing saved"));
    ws.Recompute();
    SaveTo(ws, prompt, options.out);
}

// Adds a subcommand with the three options every breakdown edit needs. They are bound into the
// shared options, which the callback keeps alive.
CLI::App* AddCommand(CLI::App& parent, const char* name, const char* description,
                     const std::shared_ptr<BreakdownOptions>& options) {
    auto* cmd = parent.add_subcommand(name, description);
    cmd->add_option("FILE", options->file, "Schedule document (*.xml)")->required();
    cmd->add_option("-o,--output", options->out, "File to save the result to")->required();
    cmd->add_option("--line", options->line, "番号 of the line (as periods --json prints it)")->required();
    return cmd;
}

void AddValueOptions(CLI::App* cmd, BreakdownOptions& o) {
    cmd->add_option("--spec", o.grade, "規格");
    cmd->add_option("--unit", o.unit, "単位");
    cmd->add_option("--quantity", o.quantity, "数量 (read as typed: 1,234.5 is 1234.5; empty is 0)");
    cmd->add_option("--daily-work", o.dailyWork, "日当り作業量");
}

void AddPlaceOption(CLI::App* cmd, BreakdownOptions& o) {
    cmd->add_option("--place", o.place,
                    "before: above the line in its 種別; after or child: directly below the line")
        ->check(CLI::IsMember({"before", "after", "child"}));
}

// The placement of the form from --place and --level; refused when the form does not offer it.
TrPlace ChoosePlace(TCoTrEditForm& form, const BreakdownOptions& o) {
    // Both "after" and "child" give DetailBelow. --level 2 or 3 then overrides the choice, so
    // --place after --level 3 yields Kind.
    TrPlace place = o.place == "before" ? TrPlace::Detail : TrPlace::DetailBelow;
    if (o.level == 2) place = TrPlace::WorkType;
    if (o.level == 3) place = TrPlace::Kind;
    // Only placements in the form's Offered list are accepted, and the caption of a refused one
    // goes into the error.
    const auto& offered = form.Offered();
    if (std::find(offered.begin(), offered.end(), place) == offered.end())
        throw CommandError(
            fmt::format("\"{}\" is not offered for line {}", form.PlaceCaption(place), o.line));
    form.Choose(place);
    return place;
}

// The options given go into the fields, each left as the user leaves it.
void SetFields(TCoTrEditForm& form, const BreakdownOptions& o) {
    TTrEditFields& f = form.Fields();
    // Each entry ties an option to its field and to the field id the form checks. Entries are
    // handled in this order, so 工種 and 種別 are set before the 細別 and the values.
    const std::pair<const std::optional<std::string>*, std::pair<std::string*, TrField>> map[] = {
        {&o.workType, {&f.workType, TrField::WorkType}},
        {&o.kind, {&f.kind, TrField::Kind}},
        {&o.name, {&f.detail, TrField::Detail}},
        {&o.grade, {&f.grade, TrField::Grade}},
        {&o.unit, {&f.unit, TrField::Unit}},
        {&o.quantity, {&f.quantity, TrField::Quantity}},
        {&o.dailyWork, {&f.dailyWork, TrField::DailyWork}},
    };
    for (const auto& [value, target] : map) {
        if (!*value) continue;
        if (form.ReadOnly(target.second))
            throw CommandError(fmt::format("the field cannot be changed for line {}", o.line));
        *target.first = **value;
        // Leave is called right after each assignment, once per given field, before the next field
        // is set.
        form.Leave(target.second);
    }
}

bool RunForm(TCoEditWorkspace& ws, CliPrompt& prompt, const BreakdownOptions& o, TrEditMode mode) {
    TScheduleModel& model = ws.Model();
    // For move and copy, --to names the target the line is placed beside and --line names the
    // source. For add and edit, --line is the target and there is no source.
    const bool paste = mode == TrEditMode::Move || mode == TrEditMode::Copy;
    TSlObj& target = LineOrFail(model, paste ? o.to : o.line);
    TSlObj* source = paste ? &LineOrFail(model, o.line) : nullptr;
    // A move the source line refuses is reported through the prompt and returns false, so Run
    // turns that warning into the command's error.
    if (mode == TrEditMode::Move && !MoveRefusal(*source).empty()) {
        prompt.Warn(MoveRefusal(*source));
        return false;
    }
    TCoTrEditForm form(model, mode, target, source);
    // Edit keeps the line where it is, so only the other modes pick a placement.
    if (mode != TrEditMode::Edit) ChoosePlace(form, o);
    SetFields(form, o);
    return form.Ok(model, prompt);
}

const RegisterCommand breakdown([](CLI::App& app) {
    auto* group =
        app.add_subcommand("breakdown", "Edit the breakdown: delete, add, edit, move or copy a line");
    group->require_subcommand(1);

    auto del = std::make_shared<BreakdownOptions>();
    auto* cmdDelete =
        AddCommand(*group, "delete", "Delete a line (and the 種別 and 工種 it leaves empty)", del);
    cmdDelete->add_flag("--yes", del->yes, "Confirm the deletion");
    cmdDelete->callback([del] {
        Run(*del, [](TCoEditWorkspace& ws, CliPrompt& prompt, const BreakdownOptions& o) {
            // Checked first so that a missing 番号 gives this command's own message before the
            // delete runs.
            LineOrFail(ws.Model(), o.line);
            return TBreakdownDelete{o.line}.Run(ws.Model(), prompt);
        });
    });

    auto add = std::make_shared<BreakdownOptions>();
    auto* cmdAdd = AddCommand(*group, "add", "Add a line beside the given line", add);
    AddPlaceOption(cmdAdd, *add);
    cmdAdd
        ->add_option(
            "--level", add->level,
            "4: a new line; 3: with a new 種別 above the line's; 2: with a new 工種 above the line's")
        ->check(CLI::Range(2, 4));
    cmdAdd->add_option("--name", add->name, "細別 (the new line's name)")->required();
    cmdAdd->add_option("--kind", add->kind, "種別 of a new 種別 (--level 2 or 3)");
    cmdAdd->add_option("--work-type", add->workType, "工種 of a new 工種 (--level 2)");
    AddValueOptions(cmdAdd, *add);
    cmdAdd->callback([add] {
        Run(*add, [](TCoEditWorkspace& ws, CliPrompt& prompt, const BreakdownOptions& o) {
            return RunForm(ws, prompt, o, TrEditMode::Add);
        });
    });

    auto edit = std::make_shared<BreakdownOptions>();
    auto* cmdEdit = AddCommand(*group, "edit", "Change a line's name, 規格 (grade), unit or quantity", edit);
    cmdEdit->add_option("--name", edit->name, "細別");
    cmdEdit->add_option("--kind", edit->kind, "種別 of the line");
    cmdEdit->add_option("--work-type", edit->workType, "工種 of the line");
    AddValueOptions(cmdEdit, *edit);
    cmdEdit->callback([edit] {
        Run(*edit, [](TCoEditWorkspace& ws, CliPrompt& prompt, const BreakdownOptions& o) {
            return RunForm(ws, prompt, o, TrEditMode::Edit);
        });
    });

    // move and copy differ only in mode and text, so one loop registers both. The init-capture
    // copies mode because a structured binding cannot be captured by name before C++20.
    for (const auto& [name, mode, description] :
         {std::tuple{"move", TrEditMode::Move, "Move a line (cut and paste) beside another"},
          std::tuple{"copy", TrEditMode::Copy, "Copy a line (copy and paste) beside another"}}) {
        auto o = std::make_shared<BreakdownOptions>();
        auto* cmd = AddCommand(*group, name, description, o);
        cmd->add_option("--to", o->to, "番号 of the line to place it beside")->required();
        AddPlaceOption(cmd, *o);
        cmd->callback([o, mode = mode] {
            Run(*o, [mode](TCoEditWorkspace& ws, CliPrompt& prompt, const BreakdownOptions& opts) {
                return RunForm(ws, prompt, opts, mode);
            });
        });
    }
});

} // namespace
} // namespace kivora::cli

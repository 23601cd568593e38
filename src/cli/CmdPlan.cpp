// kivora-cli plan register|assist|list: a schedule registered as a plan in the plan database, the
// links of a schedule rebuilt from a registered plan, and the registered plans listed.
#include "cli/CliAssistDb.h"
#include "cli/CliWorkspace.h"
#include "core/document/ScheduleSchema.h"
#include "core/plandb/PlanAssist.h"
#include "core/plandb/PlanRegistration.h"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

// A single instance is bound by all three subcommands; only the fields of the subcommand that runs
// carry its flags.
struct PlanOptions {
    AssistDbOptions db;
    std::string file;
    std::string out;
    std::int64_t plan = 0;
    bool yes = false;
    bool json = false;
};

// Errors of the database become the command's error.
template <class F> auto WithDatabase(F&& f) {
    // The call returns what f returns; only EDbError is turned into the command's error, and other
    // exceptions pass through.
    try {
        return f();
    } catch (const EDbError& e) {
        throw CommandError(e.what());
    }
}

// The plan database, made from its template when it is missing (a folder without either file is
// reported).
void RequirePlanDatabase(const TAssistDbPlace& place) {
    // The creation from the template runs first, so the check that follows reports only a place
    // where the database could not be made.
    EnsurePlanDatabase(place);
    if (const auto missing = MissingPlanDatabase(place)) throw CommandError(*missing);
}

void Register(const PlanOptions& o) {
    // --yes is passed to the prompt, so the question about overwriting a plan with the same 工事情報
    // is answered yes.
    CliPrompt prompt(o.yes);
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, o.file);
    const TAssistDbPlace place = AssistPlace(o.db);
    RequirePlanDatabase(place);

    // The drop-down offers the types of 工事区分Ab.dat: a 対象工事区分 that is not among them is
    // refused as the window refuses an empty choice.
    TTAbList types;
    LoadBesideProgram(types, kConstructionTypeFile);
    TPlanRegisterForm form(ws.Document(), types);
    // Database errors while writing become the command's error; false means the write was
    // declined.
    const bool written = WithDatabase([&] { return form.Register(prompt, ws.Model(), place); });
    if (!written)
        throw prompt.Refusal(
            "a plan with the same 工事情報 is registered (--yes overwrites it); nothing written");
    // The database is compacted only when it is a file; a server place is left as it is.
    if (!place.IsServer()) TDbMDB().Compact(place.File(TAssistDb::PlanAssist));
    // The new plan's number goes to stdout, where the assist subcommand's --plan can take it.
    std::cout << form.PlanNumber() << "\n";
}

void Assist(const PlanOptions& o) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, o.file);
    // A schedule outside the order modes is refused before the database is touched.
    if (!IsOrderMode(ws.Model().View())) throw CommandError("the plan assist works on an order schedule");
    const TAssistDbPlace place = AssistPlace(o.db);
    RequirePlanDatabase(place);
    const auto rows = WithDatabase([&] {
        auto db = place.Open(TAssistDb::PlanAssist, true);
        const auto plans = ReadPlanList(*db);
        // The number is checked against the plan list first, so an unknown --plan is reported
        // together with the database's description.
        if (std::none_of(plans.begin(), plans.end(), [&](const TtPLItem& p) { return p.dNo == o.plan; }))
            throw CommandError(
                fmt::format("no plan {} in {}", o.plan, place.Describe(TAssistDb::PlanAssist)));
        return ReadPlanRows(*db, o.plan);
    });
    // The plan's rows are applied, the model is recomputed and marked modified, and only then is
    // it saved to the output file.
    ApplyPlan(ws.Model(), rows);
    ws.Recompute();
    ws.SetModified(true);
    SaveTo(ws, prompt, o.out);
}

void List(const PlanOptions& o) {
    const TAssistDbPlace place = AssistPlace(o.db);
    RequirePlanDatabase(place);
    const auto plans = WithDatabase([&] {
        auto db = place.Open(TAssistDb::PlanAssist, true);
        return ReadPlanList(*db);
    });
    // The JSON form also carries the registered and updated dates, which the tab-separated form
    // leaves out.
    if (o.json) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const TtPLItem& p : plans)
            out.push_back({{"dNo", p.dNo},
                           {"start", p.cSYMD},
                           {"end", p.cEYMD},
                           {"事業区分", p.cJigoKubn},
                           {"工事区分", p.cKojiKubn},
                           {"対象工事区分", p.cTAbKubn},
                           {"name", p.cName},
                           {"registered", p.cNYMD},
                           {"updated", p.cUYMD}});
        std::cout << out.dump(2) << "\n";
        return;
    }
    for (const TtPLItem& p : plans)
        std::cout << fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\n", p.dNo, p.cSYMD, p.cEYMD, p.cJigoKubn,
                                 p.cKojiKubn, p.cTAbKubn, p.cName);
}

const RegisterCommand reg([](CLI::App& app) {
    auto* group =
        app.add_subcommand("plan", "Register schedules as plans and build links from them (工程表アシスト)");
    // Exactly one of register, assist or list must follow plan.
    group->require_subcommand(1);
    auto o = std::make_shared<PlanOptions>();

    auto* reg = group->add_subcommand("register", "Register the document's schedule as a plan (工程表登録)");
    reg->add_option("FILE", o->file, "Schedule document (*.xml)")->required();
    reg->add_flag("--yes", o->yes, "Overwrite a plan with the same 工事情報");
    AddAssistDbOptions(reg, o->db);
    reg->callback([o] { Register(*o); });

    auto* assist =
        group->add_subcommand("assist", "Rebuild the document's links from a plan (工程表アシスト)");
    assist->add_option("FILE", o->file, "Schedule document (*.xml)")->required();
    assist->add_option("--plan", o->plan, "The plan's number (dNo, as plan list prints it)")->required();
    assist->add_option("-o,--output", o->out, "File to save the result to")->required();
    AddAssistDbOptions(assist, o->db);
    assist->callback([o] { Assist(*o); });

    auto* list = group->add_subcommand("list", "List the registered plans");
    list->add_flag("--json", o->json, "Print as JSON");
    AddAssistDbOptions(list, o->db);
    list->callback([o] { List(*o); });
});

} // namespace
} // namespace kivora::cli

// kivora-cli case assist: the links of a schedule rebuilt from the registered cases that resemble it
// (工程表アシスト(AI)), saved to a new file; the cases used and the links built are printed.
#include "cli/CliAssistDb.h"
#include "cli/CliWorkspace.h"
#include "core/plandb/AiAssist.h"
#include "core/plandb/CaseRegistration.h"

#include <fmt/format.h>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

struct CaseAssistOptions {
    AssistDbOptions db;
    std::string file;
    std::string out;
    bool json = false;
    bool sameBureau = false;
};

nlohmann::ordered_json CaseJson(const TAiCase& c) {
    return {{"dNo", c.head.dNo},
            {"name", c.head.cName},
            {"bureau", c.head.cSbkCd},
            {"start", c.head.cSYMD},
            {"cost", c.head.dKojiKingaku},
            {"scores",
             {{"business", c.business},
              {"construction", c.construction},
              {"targetType", c.targetType},
              {"place", c.place},
              {"cost", c.cost},
              {"month", c.month}}},
            {"matchRate", c.MatchRate()},
            {"ownHits", c.ownHits},
            {"linkHits", c.linkHits},
            {"rows", c.rows.size()}};
}

void Run(const CaseAssistOptions& o) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, o.file);
    // Only a schedule in order mode is accepted; any other view mode stops the command before the
    // case database is looked at.
    if (!IsOrderMode(ws.Model().View())) throw CommandError("工程表アシスト(AI) works on an order schedule");
    const TAssistDbPlace place = AssistPlace(o.db);
    // A missing case database is reported with its own message before any query runs.
    if (const auto problem = MissingCaseDatabase(place)) throw CommandError(*problem);
    TAiAssistResult result;
    try {
        // The document's cover, its lines and the --same-bureau flag go to the job; a database
        // error while it runs becomes a CommandError, so the command fails with the database's
        // text.
        result = TAiAssistJob(place, ReadAiCover(ws.Document()), AiDocumentLines(ws.Model()), o.sameBureau).Run();
    } catch (const EDbError& e) {
        throw CommandError(e.what());
    }
    const std::vector<const TAiCase*> shown = result.Shown();
    // Throwing here, before BuildAiLinks and SaveTo, means the output file is never written when
    // no case was shown.
    if (shown.empty()) throw CommandError("no registered case resembles the schedule; nothing written");

    // The links are rebuilt on the model from the shown result, recomputed, and the model is
    // marked modified before the save.
    BuildAiLinks(ws.Model(), result);
    ws.Recompute();
    ws.SetModified(true);
    SaveTo(ws, prompt, o.out);

    // The links are read back from the model after the save, so what is printed matches what the
    // saved document holds.
    const std::vector<TAiLink> links = ScheduleLinks(ws.Model());
    if (o.json) {
        // The JSON form holds two arrays: one object per shown case (built by CaseJson) and one
        // from/to pair of [line, period] per link.
        nlohmann::ordered_json out{{"cases", nlohmann::ordered_json::array()}, {"links", nlohmann::ordered_json::array()}};
        for (const TAiCase* c : shown)
            out["cases"].push_back(CaseJson(*c));
        for (const TAiLink& l : links)
            out["links"].push_back({{"from", {l.fromLine, l.fromPeriod}}, {"to", {l.toLine, l.toPeriod}}});
        std::cout << out.dump(2) << "\n";
        return;
    }
    // Text output: one tab-separated row per case (number, bureau, match rate with %, name), then
    // one "line/period -> line/period" row per link.
    for (const TAiCase* c : shown)
        std::cout << fmt::format("{}\t{}\t{}%\t{}\n", c->head.dNo, c->head.cSbkCd, c->MatchRate(), c->head.cName);
    for (const TAiLink& l : links)
        std::cout << fmt::format("{}/{} -> {}/{}\n", l.fromLine, l.fromPeriod, l.toLine, l.toPeriod);
}

// The options live in a shared_ptr captured by the callback, so the fields bound by add_option and
// add_flag still exist when the subcommand runs after parsing.
const RegisterCommand reg([](CLI::App& app) {
    auto o = std::make_shared<CaseAssistOptions>();
    auto* cmd = CaseGroup(app)->add_subcommand(
        "assist", "Rebuild the document's links from the registered cases that resemble it (工程表アシスト(AI))");
    cmd->add_option("FILE", o->file, "Schedule document (*.xml)")->required();
    cmd->add_option("-o,--output", o->out, "File to save the result to")->required();
    cmd->add_flag("--json", o->json, "Print the cases used and the links built as JSON");
    cmd->add_flag("--same-bureau", o->sameBureau, "Only cases of the document's regional bureau (整備局判定)");
    AddAssistDbOptions(cmd, o->db);
    cmd->callback([o] { Run(*o); });
});

} // namespace
} // namespace kivora::cli

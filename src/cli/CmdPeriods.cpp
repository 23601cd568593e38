// kivora-cli periods: every detail line's periods of a schedule document, recomputed in full.
#include "cli/CliWorkspace.h"
#include "core/common/NumberText.h"

#include <cmath>
#include <fmt/format.h>
#include <iostream>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

// A stored value: null when cleared, a number when the text is one, else the text as stored.
nlohmann::ordered_json Value(const std::string& text) {
    if (text.empty()) return nullptr;
    // Any character besides digits, signs and the dot keeps the text as a string, and so does a
    // lone "-" or "."; only the rest reaches ReadNumber.
    if (text.find_first_not_of("+-.0123456789") != std::string::npos || text == "-" || text == ".")
        return text;
    const double number = ReadNumber(text);
    // Whole numbers print without a fraction (day numbers, crews).
    if (number == std::trunc(number) && std::abs(number) < 1e15) return static_cast<std::int64_t>(number);
    return number;
}

// p is null when the line has no such period: every field then prints null and the predecessor
// list is empty, so each line lists the same number of periods.
nlohmann::ordered_json PeriodJson(const TTlObj& v, const TDtObj* p, std::int32_t number, bool order) {
    nlohmann::ordered_json out{{"number", number}};
    // The helper takes a pointer to a string member of TDtObj, so one lambda reads every column
    // and covers the null period.
    const auto field = [&](const char* key, const std::string TDtObj::*member) {
        out[key] = p ? Value(p->*member) : nullptr;
    };
    field("start", &TDtObj::start);
    field("displayStart", &TDtObj::placedStart);
    field("days", &TDtObj::days);
    field("added", &TDtObj::added);
    field("crews", &TDtObj::crews);
    field("correction", &TDtObj::correction);
    // The 雨休 column shows the manual days when the line has closure or weather days.
    const bool manual = order && ReadNumber(v.rainClosure) + ReadNumber(v.rainWeather) > 0;
    field("rain", manual ? &TDtObj::rainMark : &TDtObj::rainDays);
    field("other", &TDtObj::otherDays);
    field("end", &TDtObj::end);
    field("critical", &TDtObj::critical);
    nlohmann::ordered_json links = nlohmann::ordered_json::array();
    if (p)
        for (const auto& end : p->predecessors)
            links.push_back({end->line, end->period});
    out["predecessors"] = links;
    return out;
}

nlohmann::ordered_json LinesJson(TCoEditWorkspace& ws) {
    TScheduleModel& model = ws.Model();
    // The variant of each line is taken for the slot edited in the current view, so the output
    // follows the --mode the document was opened in.
    const Slot slot = EditedSlot(model.View());
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (TSlObj* line : model.Rows()) {
        TTlObj& v = line->Variant(slot);
        nlohmann::ordered_json periods = nlohmann::ordered_json::array();
        // Periods are numbered from 1 to the model's PeriodCount, and every number gets an entry,
        // even those the line lacks.
        for (std::int32_t n = 1; n <= model.PeriodCount(); ++n)
            periods.push_back(PeriodJson(v, v.periods.FindPeriod(n, false), n, IsOrderMode(model.View())));
        out.push_back({{"number", line->number},
                       {"name", line->node ? line->node->name : std::string{}},
                       {"quantity", Value(v.quantity)},
                       {"dailyWork", Value(v.dailyWork)},
                       {"standardDays", Value(v.standardDays)},
                       {"rainTotal", Value(v.rainDays)},
                       {"rainByRate", Value(v.rainRate)},
                       {"remaining", Value(v.remainingDays)},
                       {"periods", periods}});
    }
    return out;
}

std::string Cell(const nlohmann::ordered_json& value) {
    if (value.is_null()) return "";
    // Strings print without JSON quotes and null prints as nothing; numbers and other values use
    // their JSON text.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

void PrintTable(const nlohmann::ordered_json& lines) {
    // The header uses the same widths as the period rows below, so the columns line up.
    std::cout << fmt::format("{:>6} {:>3} {:>6} {:>6} {:>8} {:>4} {:>4} {:>4} {:>4} {:>4} {:>6}  {}\n",
                             "番号", "期", "開始", "表示", "日数", "加算", "班数", "日補", "雨休", "他",
                             "終了", "接続");
    for (const auto& line : lines) {
        // Each line gets one summary row with its number, name, standard days, rain total and
        // remaining days, and its period rows follow it.
        std::cout << line["number"].dump() << " " << Cell(line["name"]) << "  標準作業日数 "
                  << Cell(line["standardDays"]) << "  雨休 " << Cell(line["rainTotal"]) << "  設定残 "
                  << Cell(line["remaining"]) << "\n";
        for (const auto& p : line["periods"]) {
            std::string links;
            for (const auto& end : p["predecessors"])
                links += fmt::format("{}{},{}", links.empty() ? "" : " ", end[0].dump(), end[1].dump());
            std::cout << fmt::format(
                "{:>6} {:>3} {:>6} {:>6} {:>8} {:>4} {:>4} {:>4} {:>4} {:>4} {:>6}  {}\n", "",
                p["number"].dump(), Cell(p["start"]), Cell(p["displayStart"]), Cell(p["days"]),
                Cell(p["added"]), Cell(p["crews"]), Cell(p["correction"]), Cell(p["rain"]), Cell(p["other"]),
                Cell(p["end"]), links);
        }
    }
}

void Run(const std::string& file, std::optional<int> mode, bool json) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, file, mode);
    const nlohmann::ordered_json lines = LinesJson(ws);
    if (json)
        std::cout << lines.dump(2) << "\n";
    else
        PrintTable(lines);
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd = app.add_subcommand("periods", "Recompute a schedule document and print every line's periods");
    auto file = std::make_shared<std::string>();
    auto mode = std::make_shared<std::optional<int>>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("FILE", *file, "Schedule document (*.xml)")->required();
    cmd->add_option("--mode", *mode, "View mode 0-6 (0-2 order, 3 implementation, 4-6 actual)")
        ->check(CLI::Range(0, 6));
    cmd->add_flag("--json", *json, "Print as JSON");
    cmd->callback([file, mode, json] { Run(*file, *mode, *json); });
});

} // namespace
} // namespace kivora::cli

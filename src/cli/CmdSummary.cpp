// kivora-cli summary: the construction-period summary of a schedule document, recomputed in full.
#include "cli/CliWorkspace.h"
#include "core/schedule/ScheduleSummary.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

// An absent mode is passed through to OpenRecomputed as an empty optional.
struct SummaryOptions {
    std::string file;
    bool json = false;
    std::optional<int> mode;
};

// An absent date becomes JSON null, which Text later prints as "-".
nlohmann::json DateJson(const std::optional<TDate>& date) {
    return date ? nlohmann::json(FormatDate(*date, "YYYY-MM-DD")) : nlohmann::json(nullptr);
}

template <typename T> nlohmann::json ValueJson(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

std::string Text(const nlohmann::json& value) {
    if (value.is_null()) return "-";
    return value.is_string() ? value.get<std::string>() : value.dump();
}

void Run(const SummaryOptions& options) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, options.file, options.mode);
    const TScheduleSummary& s = ws.Summary();
    // Judgement::None is treated like a missing value, so it prints as null or "-".
    const nlohmann::json judgement =
        s.judgement == Judgement::None ? nlohmann::json(nullptr) : nlohmann::json(JudgementText(s.judgement));
    // ordered_json keeps the keys in the order written here, so the JSON output lists them in this
    // order.
    const nlohmann::ordered_json out{
        {"contractStart", DateJson(s.cover.contractStart)},
        {"contractEnd", DateJson(s.cover.contractEnd)},
        {"contractDays", ValueJson(s.range.contractDays)},
        {"displayStart", DateJson(s.range.displayStart)},
        {"displayEnd", DateJson(s.range.displayEnd)},
        {"chartStart", DateJson(s.range.chartStart)},
        {"chartColumns", ValueJson(s.range.chartColumns)},
        {"earliestStart", DateJson(s.span.earliestStart)},
        {"latestEnd", DateJson(s.span.latestEnd)},
        {"plannedDays", ValueJson(s.range.plannedDays)},
        {"formulaDays", ValueJson(s.formulaDays)},
        {"judgement", judgement},
        {"rate", s.cover.rate},
        {"preparationDays", ValueJson(s.preparationDays)},
        {"clearingDays", ValueJson(s.clearingDays)},
    };
    if (options.json) {
        std::cout << out.dump(2) << "\n";
        return;
    }
    // The text form reads each value back from out by key, so both forms print the same values;
    // every key here must also be present in out.
    static const std::pair<const char*, const char*> captions[] = {
        {"contractStart", "工期 自"},
        {"contractEnd", "工期 至"},
        {"contractDays", "工期日数"},
        {"displayStart", "表示開始"},
        {"displayEnd", "表示終了"},
        {"chartStart", "工程表開始"},
        {"chartColumns", "工程表列数"},
        {"earliestStart", "最早開始"},
        {"latestEnd", "最遅終了"},
        {"plannedDays", "工程表工期日数"},
        {"formulaDays", "算定式による日数"},
        {"judgement", "判定"},
        {"rate", "雨休率"},
        {"preparationDays", "準備工(日数)"},
        {"clearingDays", "後片付け工(日数)"},
    };
    for (const auto& [key, caption] : captions)
        std::cout << caption << ": " << Text(out[key]) << "\n";
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd =
        app.add_subcommand("summary", "Recompute a schedule document and print its construction period");
    auto options = std::make_shared<SummaryOptions>();
    // The document is opened and recomputed in full before the summary is read, so the figures
    // reflect the current lines.
    cmd->add_option("FILE", options->file, "Schedule document (*.xml)")->required();
    cmd->add_flag("--json", options->json, "Print as JSON");
    // Only modes 0 through 6 pass the parse-time range check.
    cmd->add_option("--mode", options->mode, "View mode 0-6 (0-2 order, 3 implementation, 4-6 actual)")
        ->check(CLI::Range(0, 6));
    cmd->callback([options] { Run(*options); });
});

} // namespace
} // namespace kivora::cli

// kivora-cli rate: non-working rates from a precipitation folder and a WBGT folder; with --apply
// they are carried into a schedule document's construction-period conditions.
#include "cli/CliCalendar.h"
#include "cli/CliWorkspace.h"
#include "cli/Command.h"
#include "core/app/WorkspaceRateHost.h"
#include "core/calendar/CalendarData.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/common/NumberText.h"
#include "core/document/ScheduleSchema.h"
#include "core/document/UnitXMLTag.h"
#include "core/settings/SettingsPaths.h"
#include "core/weather/NonWorkingRate.h"
#include "core/weather/RateConditions.h"

#include <array>
#include <filesystem>
#include <fmt/format.h>
#include <iostream>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

namespace fs = std::filesystem;

// By default 10 years are averaged for holidays and precipitation and 5 for WBGT, with a 10 mm
// threshold and a WBGT threshold of 31 over hours 8 to 17.
struct RateOptions {
    std::string precipFolder;
    std::string wbgtFolder;
    int holidayYear = 0, holidayYears = 10;
    int precipYear = 0, precipYears = 10;
    int wbgtYear = 0, wbgtYears = 5;
    double precipThreshold = 10;
    int precipCondition = 0;
    int wbgtStart = 8, wbgtEnd = 17;
    double wbgtThreshold = 31;
    int wbgtCondition = 0;
    bool json = false;
    std::string applyTo; // schedule document to carry the rates into
    std::string output;
    std::string dataDir; // folder of the lookup files
};

// A year from the offered list; 0 gives the newest.
int OfferedYear(const TZTR_NendoList& years, int year, std::string_view option) {
    // A nonzero year passes only when Resolve maps it to itself; otherwise the error gives the
    // range from the list's last entry to its first.
    if (year == 0 || years.Resolve(year) == year) return years.Resolve(year);
    throw CommandError(fmt::format("{} {}: 対象年度は {}～{} から選んでください", option, year,
                                   years[years.Count() - 1]->Year, years[0]->Year));
}

std::string IsoDate(TDate date) {
    return FormatDate(date, "YYYY-MM-DD");
}

nlohmann::json PeriodJson(const TZTR_Period& period) {
    // A period prints as a two-element array of its first and last dates in ISO form.
    return nlohmann::json::array({IsoDate(period.First), IsoDate(period.Last)});
}

nlohmann::json RateJson(const std::optional<TZTR_Rates>& rates, double TZTR_Rates::*member) {
    // With no rates every rate prints as null, in the same way as totalRate.
    if (!rates) return nullptr;
    return (*rates).*member;
}

nlohmann::json RatesJson(const TZTR_PRECList& precs, const TZTR_WBGTList& wbgts, const TZTR_SDATList& days,
                         const std::optional<TZTR_Rates>& rates) {
    nlohmann::json out;
    out["precipStation"] = precs.StationName;
    out["wbgtStation"] = wbgts.StationName;
    out["holidayPeriod"] = PeriodJson(days.Holiday);
    out["precipPeriod"] = PeriodJson(days.Precip);
    out["wbgtPeriod"] = PeriodJson(days.Wbgt);
    out["restDays"] = days.RestDays;
    out["rainDays"] = days.RainDays;
    out["wbgtDays"] = days.WbgtDays;
    out["precipErrorDays"] = days.PrecipErrorDays;
    out["wbgtErrorDays"] = days.WbgtErrorDays;
    out["holidayRate"] = RateJson(rates, &TZTR_Rates::Holiday);
    out["rainRate"] = RateJson(rates, &TZTR_Rates::Rain);
    out["wbgtRate"] = RateJson(rates, &TZTR_Rates::Wbgt);
    out["totalRate"] = rates ? nlohmann::json(rates->Total()) : nlohmann::json(nullptr);
    return out;
}

std::string RateText(const std::optional<TZTR_Rates>& rates, double value) {
    // Without rates a dash is shown; otherwise the value rounded to two places is followed by its
    // full value in brackets.
    if (!rates) return "－";
    return fmt::format("{:.2f} ({})", RoundRate(value), WriteFloat(value));
}

void PrintText(const TZTR_PRECList& precs, const TZTR_WBGTList& wbgts, const TZTR_SDATList& days,
               const std::optional<TZTR_Rates>& rates) {
    const auto period = [](const TZTR_Period& p) { return PeriodLabel(p); };
    std::cout << "地点(降水量)\t" << precs.StationName << '\n'
              << "地点(WBGT)\t" << wbgts.StationName << '\n'
              << "期間(休日)\t" << period(days.Holiday) << '\n'
              << "期間(降水量)\t" << period(days.Precip) << '\n'
              << "期間(WBGT)\t" << period(days.Wbgt) << '\n'
              << "不稼働日数(休日)\t" << days.RestDays << '\n'
              << "不稼働日数(降水量)\t" << days.RainDays << '\n'
              << "不稼働日数(WBGT)\t" << WriteFloat(days.WbgtDays) << '\n'
              << "エラー日数(降水量)\t" << days.PrecipErrorDays << '\n'
              << "エラー日数(WBGT)\t" << days.WbgtErrorDays << '\n'
              << "雨休率(休日)\t" << RateText(rates, rates ? rates->Holiday : 0) << '\n'
              << "雨休率(降雨)\t" << RateText(rates, rates ? rates->Rain : 0) << '\n'
              << "雨休率(WBGT)\t" << RateText(rates, rates ? rates->Wbgt : 0) << '\n'
              << "雨休率(全体)\t" << RateText(rates, rates ? rates->Total() : 0) << '\n';
    if (!rates) std::cout << "不稼働日数が期間の日数以上のため、率を計算できません。\n";
}

// The contract form is confirmed as it stands; a changed rate is not carried to the lines.
class ApplyPrompt : public CliPrompt {
public:
    // Every choice question gets -1, whatever its text, options or default.
    int Choose(std::string_view, const std::vector<std::string>&, int) override { return -1; }
};

// The transfer and the closing write-back as the computation window does them, then the save.
TConditionFields Apply(const RateOptions& o, const TZTR_PRECList& precs, const TZTR_WBGTList& wbgts,
                       const std::optional<TZTR_Rates>& rates) {
    // ApplyPrompt is used so that questions asked by the rate host are answered -1, as its class
    // comment describes.
    ApplyPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, o.applyTo);
    // Without --data the lookup files are read from the program's own folder.
    const fs::path folder = o.dataDir.empty() ? ProgramPath().parent_path() : fs::path(o.dataDir);
    TTAbList types;
    TSbkList bureaus;
    try {
        // A lookup file that fails to load becomes the command's error before anything is
        // transferred.
        types.LoadFromFile(folder / kConstructionTypeFile);
        bureaus.LoadFromFile(folder / kRegionalBureauFile);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    TTransferSource source;
    // The transfer source takes the rate group, the rates, and whether each weather folder held
    // data.
    source.Group = RateGroupOf(rates);
    source.Rates = rates;
    source.HasPrecipitation = !precs.Empty();
    source.HasWbgt = !wbgts.Empty();
    TWorkspaceRateHost host(ws, prompt, bureaus, types);
    // The group's total is the proposed rate; if it is not confirmed the function throws before
    // SaveTo, so the document is not saved.
    if (!host.ConfirmContract(source.Group.Total))
        throw prompt.Refusal("the contract data were not confirmed; nothing saved");
    // Working days are computed only after confirmation, from the host's schedule span and
    // suppressions.
    source.WorkingDays = RealWorkingDays(ws.Document(), host.ScheduleSpan(), host.Suppressions());
    // The stored conditions are read, changed by the transfer and written back, so fields the
    // transfer leaves alone keep their stored values.
    TConditionFields fields = ReadConditions(ws.Document());
    TransferInto(fields, source);
    WriteConditions(ws.Document(), fields);
    SaveTo(ws, prompt, o.output);
    // The fields returned are the ones written, for PrintApplied to report.
    return fields;
}

void PrintApplied(const TConditionFields& f, nlohmann::json* json) {
    // Names are given in cause index order, which the rate and day arrays share.
    static constexpr std::array<std::string_view, kCauseCount> kNames{"休日", "降雨", "WBGT"};
    // With JSON the applied fields are added to the rates object under "applied", one {rate, days}
    // entry per cause in index order.
    if (json) {
        nlohmann::json applied;
        applied["workingDays"] = f.WorkingDays;
        for (std::size_t i = 0; i < kCauseCount; ++i)
            applied["causes"].push_back({{"rate", f.Rates[i]}, {"days", f.Days[i]}});
        (*json)["applied"] = applied;
        return;
    }
    // Each cause's text row shows its name, rate and days, separated by tabs.
    std::cout << "実工事日数\t" << f.WorkingDays << '\n';
    for (std::size_t i = 0; i < kCauseCount; ++i)
        std::cout << "不能日数(" << kNames[i] << ")\t" << f.Rates[i] << '\t' << f.Days[i] << '\n';
}

void Run(const RateOptions& o) {
    TZTR_PRECList precs;
    // The threshold and condition are set on the list before the folder is loaded, and they are
    // set again in the aggregate settings below.
    precs.Threshold = o.precipThreshold;
    precs.Condition = static_cast<std::uint8_t>(o.precipCondition);
    if (!LoadPrecipitationFolder(o.precipFolder, precs))
        throw CommandError(fmt::format("フォルダがありません: {}", o.precipFolder));
    TZTR_WBGTList wbgts;
    if (!LoadWbgtFolder(o.wbgtFolder, StationListPath(), wbgts))
        throw CommandError(fmt::format("フォルダがありません: {}", o.wbgtFolder));

    TCalendarTables tables;
    LoadCalendar(tables);
    TZTR_NendoList years;
    // The year list is built from the calendar's eras up to the current year; an empty list stops
    // the command before OfferedYear reads its entries.
    years.Build(tables.Eras, TDate::Today().Year());
    if (years.Empty()) throw CommandError("暦の元号データがありません");

    TZTR_AggregateSettings s;
    // Each averaging period is built from the offered year that ends it and the number of years it
    // spans.
    s.Holiday = AveragingPeriod(OfferedYear(years, o.holidayYear, "--holiday-year"), o.holidayYears);
    s.Precip = AveragingPeriod(OfferedYear(years, o.precipYear, "--precip-year"), o.precipYears);
    s.Wbgt = AveragingPeriod(OfferedYear(years, o.wbgtYear, "--wbgt-year"), o.wbgtYears);
    s.PrecipThreshold = o.precipThreshold;
    s.PrecipCondition = static_cast<std::uint8_t>(o.precipCondition);
    s.WbgtStart = o.wbgtStart;
    s.WbgtEnd = o.wbgtEnd;
    s.WbgtThreshold = o.wbgtThreshold;
    s.WbgtCondition = static_cast<std::uint8_t>(o.wbgtCondition);

    TCalendarCoEx calendar(&tables.Holidays, &tables.Sixdays);
    TZTR_SDATList days;
    Aggregate(precs, wbgts, s, calendar, days);
    // Rates of folders without usable data would read 0.00 and, applied, overwrite a real rate.
    if (const auto reason = MissingDataReason(days)) throw CommandError(*reason);
    // Warnings go to stderr, so the JSON on stdout stays parseable.
    for (const std::string& warning : WeatherDataWarnings(precs, wbgts, days))
        std::cerr << "警告: " << warning << '\n';
    // The rates are optional; they are empty in the case PrintText reports instead of showing
    // rates.
    const auto rates = ComputeRates(days, o.holidayYears, o.precipYears, o.wbgtYears);
    std::optional<TConditionFields> applied;
    // The apply runs before anything is printed, so a refused or failed apply prints no rates.
    if (!o.applyTo.empty()) applied = Apply(o, precs, wbgts, rates);
    if (o.json) {
        nlohmann::json out = RatesJson(precs, wbgts, days, rates);
        if (applied) PrintApplied(*applied, &out);
        std::cout << out.dump(2) << '\n';
    } else {
        PrintText(precs, wbgts, days, rates);
        if (applied) PrintApplied(*applied, nullptr);
    }
}

const RegisterCommand reg([](CLI::App& app) {
    auto o = std::make_shared<RateOptions>();
    auto* cmd = app.add_subcommand("rate", "Compute the non-working rates from weather series folders");
    cmd->add_option("--precip", o->precipFolder, "Folder of daily precipitation CSV files")->required();
    cmd->add_option("--wbgt", o->wbgtFolder, "Folder of hourly WBGT CSV files")->required();
    // Each validator is built once and shared by the options that use it.
    const auto years = CLI::Range(1, 10);
    const auto hours = CLI::Range(1, 24);
    const auto condition = CLI::IsMember({0, 1});
    cmd->add_option("--holiday-year", o->holidayYear, "Fiscal year ending the holiday period (0 = newest)");
    cmd->add_option("--holiday-years", o->holidayYears, "Years averaged for holidays (1-10)")->check(years);
    cmd->add_option("--precip-year", o->precipYear, "Fiscal year ending the precipitation period");
    cmd->add_option("--precip-years", o->precipYears, "Years averaged for precipitation")->check(years);
    cmd->add_option("--wbgt-year", o->wbgtYear, "Fiscal year ending the WBGT period");
    cmd->add_option("--wbgt-years", o->wbgtYears, "Years averaged for WBGT")->check(years);
    cmd->add_option("--precip-threshold", o->precipThreshold, "Precipitation threshold, mm per day");
    cmd->add_option("--precip-condition", o->precipCondition, "0 = at or above, 1 = above")->check(condition);
    cmd->add_option("--wbgt-start", o->wbgtStart, "First hour of the WBGT window (1-24)")->check(hours);
    cmd->add_option("--wbgt-end", o->wbgtEnd, "Last hour of the WBGT window (1-24)")->check(hours);
    cmd->add_option("--wbgt-threshold", o->wbgtThreshold, "WBGT threshold, degrees Celsius");
    cmd->add_option("--wbgt-condition", o->wbgtCondition, "0 = at or above, 1 = above")->check(condition);
    cmd->add_flag("--json", o->json, "Print the result as JSON");
    cmd->footer("With --apply FILE -o OUT the result is carried into FILE as the window's transfer does:\n"
                "the contract data are confirmed as they stand with 全体 as the proposed 雨休率 (the lines\n"
                "keep their own rates), 実工事日数 and the non-working days by cause are written into\n"
                "鏡ブロック/工期設定条件, and the document is saved as OUT.");
    auto* apply =
        cmd->add_option("--apply", o->applyTo,
                        "Schedule document (*.xml) whose construction-period conditions take the rates");
    auto* output = cmd->add_option("-o,--output", o->output, "Document to write (with --apply)");
    // Each option needs the other, so --apply and -o are given together or not at all.
    apply->needs(output);
    output->needs(apply);
    cmd->add_option("--data", o->dataDir,
                    "Folder of 工事区分Ab.dat and 整備局コード.dat (default: beside the program)");
    cmd->callback([o] { Run(*o); });
});

} // namespace
} // namespace kivora::cli

// kivora-cli holidays, day, parse-date and suppressed: the calendar of the parameter file and the
// suppression periods of a schedule document, asked about single dates or stretches of days.
#include "cli/CliCalendar.h"
#include "cli/CliWorkspace.h"
#include "core/calendar/DateReader.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/common/TextUtil.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

using nlohmann::ordered_json;

// The ISO form used for output, whatever format the input was read with.
std::string IsoText(TDate date) {
    return FormatDate(date, "YYYY-MM-DD");
}

// Dates on the command line are read with the YYYY/MM/DD format, and a parse failure becomes the
// command's error.
TDate ReadDate(std::string_view text) {
    try {
        return ParseDate(text, "YYYY/MM/DD");
    } catch (const EDateError& e) {
        throw CommandError(e.what());
    }
}

struct THolidayRow {
    TDate date;
    std::string name;
    bool dayOff;
};

// The rows the month builder gives for the days of one month (not its neighbours), without repeats.
std::vector<THolidayRow> MonthRows(TCalendarMonth& month, int year, int m) {
    month.BuildMonth(year, m);
    std::vector<THolidayRow> rows;
    for (const THoliday_Item& item : month.MonthHolidays().Items()) {
        // Items dated outside year and m are dropped, so days of adjacent months from the build
        // are not counted twice across the loop in Holidays.
        if (item.Year != year || item.Month != m) continue;
        THolidayRow row{TDate::FromYmd(item.Year, item.Month, item.Day), item.Name, item.IsDayOff()};
        // Duplicates are matched on date, name and day-off together, so two different names on one
        // date both stay.
        const bool seen = std::any_of(rows.begin(), rows.end(), [&](const THolidayRow& r) {
            return r.date == row.date && r.name == row.name && r.dayOff == row.dayOff;
        });
        if (!seen) rows.push_back(std::move(row));
    }
    return rows;
}

// Collects all twelve months through one TCalendarMonth that is given only the Holidays table.
void Holidays(int year, bool json) {
    TCalendarTables tables;
    LoadCalendar(tables);
    TCalendarMonth month(&tables.Holidays, nullptr);
    std::vector<THolidayRow> rows;
    for (int m = 1; m <= 12; ++m)
        for (THolidayRow& row : MonthRows(month, year, m))
            rows.push_back(std::move(row));
    // Day-off holidays first, then the named-only days, each in date order.
    std::stable_sort(rows.begin(), rows.end(), [](const THolidayRow& a, const THolidayRow& b) {
        // dayOff rows sort before the rest, and within each group earlier dates come first. The
        // stable sort keeps rows of the same date in builder order. Example: a named-only 1
        // January follows a day-off 11 February.
        return a.dayOff != b.dayOff ? a.dayOff : a.date < b.date;
    });
    if (json) {
        ordered_json out = ordered_json::array();
        for (const THolidayRow& row : rows)
            out.push_back({{"date", IsoText(row.date)}, {"name", row.name}, {"dayOff", row.dayOff}});
        std::cout << out.dump(2) << "\n";
        return;
    }
    for (const THolidayRow& row : rows)
        std::cout << IsoText(row.date) << " " << row.name << (row.dayOff ? "" : " (休日でない)") << "\n";
}

// "令和７年", the first year of an era written "元".
std::string EraYearText(const TJpnYear_Item& era, int year) {
    // EraYear turns the calendar year into the year within the era. Only its digits are widened;
    // the era name is used as stored.
    const int eraYear = era.EraYear(year);
    return era.Name + (eraYear == 1 ? std::string("元") : ToFullWidth(std::to_string(eraYear))) + "年";
}

void Day(const std::string& text, bool json) {
    // The date is read before the tables load, so a bad date fails without opening the parameter
    // file.
    const TDate date = ReadDate(text);
    TCalendarTables tables;
    LoadCalendar(tables);
    // The day-off answer comes from IsHoliday of a calendar given both the holiday and six-day
    // tables. The holiday names come from rebuilding the date's month and keeping the rows of that
    // date.
    TCalendarCoEx calendar(&tables.Holidays, &tables.Sixdays);
    const bool dayOff = calendar.IsHoliday(date);
    const TYmd ymd = date.Ymd();
    ordered_json names = ordered_json::array();
    for (const THolidayRow& row : MonthRows(calendar, ymd.Year, ymd.Month))
        if (row.date == date) names.push_back(row.name);
    const std::string sixday(tables.Sixdays.SixdayName(date));
    // EraOfYear can return null for a year no era covers. Then every era field is null in JSON and
    // "なし" in text.
    const TJpnYear_Item* era = tables.Eras.EraOfYear(ymd.Year);
    if (json) {
        // An empty six-day name is written as JSON null rather than an empty string.
        ordered_json out{{"date", IsoText(date)},
                         {"weekday", std::string(WeekdayName(date))},
                         {"holidays", names},
                         {"dayOff", dayOff},
                         {"sixday", sixday.empty() ? ordered_json() : ordered_json(sixday)}};
        out["era"] = era ? ordered_json(era->Name) : ordered_json();
        out["eraYear"] = era ? ordered_json(era->EraYear(ymd.Year)) : ordered_json();
        out["eraText"] = era ? ordered_json(EraYearText(*era, ymd.Year)) : ordered_json();
        std::cout << out.dump(2) << "\n";
        return;
    }
    std::string joined;
    for (const auto& name : names)
        joined += (joined.empty() ? "" : ", ") + name.get<std::string>();
    std::cout << FormatDate(date, "YYYY/MM/DD") << " (" << WeekdayName(date) << ")\n"
              << "祝日: " << (joined.empty() ? "なし" : joined) << "\n"
              << "休日: " << (dayOff ? "はい" : "いいえ") << "\n"
              << "六曜: " << (sixday.empty() ? "なし" : sixday) << "\n"
              << "和暦: " << (era ? EraYearText(*era, ymd.Year) : "なし") << "\n";
}

// Unlike the other commands, here the caller chooses the reading format; the output is always
// YYYY/MM/DD.
void ParseDateText(const std::string& text, const std::string& format) {
    try {
        std::cout << FormatDate(ParseDate(text, format), "YYYY/MM/DD") << "\n";
    } catch (const EDateError& e) {
        throw CommandError(e.what());
    }
}

void Suppressed(const std::string& file, const std::string& fromText, const std::string& toText, bool json) {
    const TDate from = ReadDate(fromText);
    const TDate to = ReadDate(toText);
    // The range is inclusive at both ends, so --from equal to --to checks one day.
    if (to < from) throw CommandError("--to は --from 以降の日付にしてください");
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    // The document is opened without recomputing, and an open that fails reports the prompt's last
    // message.
    if (!ws.OpenDocument(file)) throw CommandError(prompt.LastMessage());
    TCoHoliday_List& list = ws.Suppressions();
    ordered_json days = ordered_json::array();
    for (TDate d = from; d <= to; d += 1) {
        // The entry that counts comes first (the first enabled one in date order).
        const TCoHoliday_Item* first = list.FindCovering(d);
        // Days no entry covers are left out, so the printed count is of covered days, not of every
        // day in the range.
        if (!first) continue;
        ordered_json reasons = ordered_json::array({first->Reason});
        // Every other enabled entry covering the day follows in list order. The first is skipped
        // by address so it is not listed twice.
        for (int i = 0; i < list.Count(); ++i) {
            const TCoHoliday_Item& item = *list[i];
            if (&item != first && item.Enabled && item.Covers(d)) reasons.push_back(item.Reason);
        }
        days.push_back({{"date", IsoText(d)}, {"reasons", reasons}});
    }
    if (json) {
        std::cout << ordered_json{{"from", IsoText(from)},
                                  {"to", IsoText(to)},
                                  {"days", days.size()},
                                  {"covered", days}}
                         .dump(2)
                  << "\n";
        return;
    }
    for (const auto& day : days) {
        std::string reasons;
        for (const auto& r : day["reasons"])
            reasons += (reasons.empty() ? "" : ", ") + r.get<std::string>();
        std::cout << day["date"].get<std::string>() << " " << reasons << "\n";
    }
    std::cout << "抑制日数: " << days.size() << "\n";
}

// Each command keeps its values in shared_ptrs captured by its callback, since the registration
// lambda returns before parsing fills them.
const RegisterCommand holidays([](CLI::App& app) {
    auto* cmd =
        app.add_subcommand("holidays", "List the holidays of a year: day-off holidays, then named-only days");
    auto year = std::make_shared<int>(0);
    auto json = std::make_shared<bool>(false);
    // CLI11 refuses years outside 1 to 9999 before Holidays runs.
    cmd->add_option("YEAR", *year, "Calendar year")->required()->check(CLI::Range(1, 9999));
    cmd->add_flag("--json", *json, "Print as JSON");
    cmd->callback([year, json] { Holidays(*year, *json); });
});

const RegisterCommand day([](CLI::App& app) {
    auto* cmd =
        app.add_subcommand("day", "Describe a date: weekday, holidays, day off, six-day name, era year");
    auto date = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("DATE", *date, "Date (2025/05/05, 20250505, 2025年5月5日, …)")->required();
    cmd->add_flag("--json", *json, "Print as JSON");
    cmd->callback([date, json] { Day(*date, *json); });
});

const RegisterCommand parseDate([](CLI::App& app) {
    auto* cmd =
        app.add_subcommand("parse-date", "Read a date text as the program does and print it as YYYY/MM/DD");
    auto text = std::make_shared<std::string>();
    auto format = std::make_shared<std::string>("YYYY/MM/DD");
    cmd->add_option("TEXT", *text, "Date text")->required();
    // capture_default_str shows YYYY/MM/DD as the default in the help.
    cmd->add_option("--format", *format, "Reading format (YYYY/MM/DD, YYYYMMDD, YYYY/MM, …)")
        ->capture_default_str();
    cmd->callback([text, format] { ParseDateText(*text, *format); });
});

const RegisterCommand suppressed([](CLI::App& app) {
    auto* cmd =
        app.add_subcommand("suppressed", "List the days a schedule document's suppression periods cover");
    auto file = std::make_shared<std::string>();
    auto from = std::make_shared<std::string>();
    auto to = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("FILE", *file, "Schedule document (*.xml)")->required();
    cmd->add_option("--from", *from, "First date")->required();
    cmd->add_option("--to", *to, "Last date")->required();
    cmd->add_flag("--json", *json, "Print as JSON");
    cmd->callback([file, from, to, json] { Suppressed(*file, *from, *to, *json); });
});

} // namespace
} // namespace kivora::cli

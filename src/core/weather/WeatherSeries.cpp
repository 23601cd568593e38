/*
 * Reads CP932 CSV files of a folder into sorted series, one file at a time. Each file's lines are
 * converted to UTF-8 and its header cells are found among the first lines. Every dated data line
 * is then merged into the list through FindOrAdd, so a later file overwrites an earlier one's
 * value for the same day or hour. After all files, the Finish step adds empty items for missing
 * days (and, for WBGT, missing hours) and flags every item lacking a text as an error. The station
 * list that names WBGT stations by the number in the file name, and the fiscal years offered for
 * averaging, are also built here.
 */
#include "core/weather/WeatherSeries.h"

#include "core/calendar/DateReader.h"
#include "core/calendar/JpnYearList.h"
#include "core/common/Cp932.h"
#include "core/common/LibCSV.h"
#include "core/common/NumberText.h"
#include "core/common/RegExp.h"
#include "core/common/TextUtil.h"
#include "core/document/UnitXMLTag.h"
#include "core/document/XmlSafeFile.h"
#include "core/settings/SettingsPaths.h"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>

namespace kivora {

namespace fs = std::filesystem;

namespace {

// Three-way result for Search and Sort callbacks: negative, zero or positive as a lies before,
// equals or lies after b.
int Compare(std::int32_t a, std::int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The file's lines in UTF-8, split at CR LF, LF or CR as the text-file loader splits them.
std::vector<std::string> TextLines(std::string_view bytes) {
    const std::string text = Cp932ToUtf8(bytes);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // A CR directly followed by LF is skipped as one break, and a lone CR or LF is one break.
        // A trailing break adds no empty last line, but blank lines inside are kept: "a\r\n\nb"
        // gives "a", "", "b".
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// The non-empty fields of the first lines of a file, looked up in the order text (CP932 bytes),
// column, line.
class THeaderCells {
public:
    // Only the first lineCount lines are scanned; a shorter file simply yields fewer cells.
    THeaderCells(const std::vector<std::string>& lines, std::size_t lineCount) {
        for (std::size_t line = 0; line < std::min(lineCount, lines.size()); ++line) {
            const TCSVList fields(lines[line]);
            for (std::size_t col = 0; col < fields.Count(); ++col)
                if (!fields[col].empty())
                    cells_.push_back({Utf8ToCp932(fields[col]), fields[col], static_cast<int>(col),
                                      static_cast<int>(line)});
        }
        // The order by CP932 key, then column, then line fixes which cell a lookup returns when
        // several match: of two equal texts, the one further left wins, then the one higher up.
        std::sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) {
            return std::tie(a.key, a.col, a.line) < std::tie(b.key, b.col, b.line);
        });
    }

    struct Cell {
        std::string key; // CP932 form, for the ordinal order
        std::string text;
        int col = 0;
        int line = 0;
    };

    // Linear scan in sorted order: the first match wins, and nullptr means none.
    const Cell* ByText(std::string_view text) const {
        for (const Cell& cell : cells_)
            if (cell.text == text) return &cell;
        return nullptr;
    }
    const Cell* ByPattern(const TRegExp& pattern) const {
        for (const Cell& cell : cells_)
            if (pattern.Test(cell.text)) return &cell;
        return nullptr;
    }
    // Empty when no cell sits there, which includes line -1 when the value header is on the file's
    // first line.
    std::string ByPosition(int col, int line) const {
        for (const Cell& cell : cells_)
            if (cell.col == col && cell.line == line) return cell.text;
        return {};
    }

private:
    std::vector<Cell> cells_;
};

// A short line or a negative column yields an empty field instead of an out-of-range access.
std::string FieldAt(const TCSVList& fields, int col) {
    return col >= 0 && static_cast<std::size_t>(col) < fields.Count() ? fields[static_cast<std::size_t>(col)]
                                                                      : std::string();
}

// The day of a date field, or nothing (counted) for an empty or unreadable one.
std::optional<TEntDT> ReadDateField(const std::string& text, TZTR_ReadCounts* counts) {
    // With counts given, each line adds to exactly one of RowsNoDate, RowsBadDate or Rows.
    if (text.empty()) {
        if (counts) ++counts->RowsNoDate;
        return std::nullopt;
    }
    const auto date = ReadShortDate(StripSpaces(text), "YYYY/MM/DD");
    // Observations lie within the calendar's years; a date far outside them would make the gap
    // filling between the first and the last date build a series of unbounded length.
    if (!date || date->Serial() == 0 || date->Year() < kFirstWeatherYear || date->Year() > kLastWeatherYear) {
        if (counts) ++counts->RowsBadDate;
        return std::nullopt;
    }
    if (counts) ++counts->Rows;
    // Text keeps the field as written, spaces included; only the parse uses the stripped form.
    return TEntDT{text, date->Serial(), static_cast<double>(date->Serial())};
}

TEntDT GeneratedDate(TDate date) {
    // The generated date text is not empty, so a filled gap is flagged as an error only through
    // its empty value text.
    return {FormatDate(date, "YYYY/M/D"), date.Serial(), static_cast<double>(date.Serial())};
}

TEntDT TimeOf(std::string text) {
    // The clamp keeps a huge number in the field from overflowing the 32-bit hhmm; DateTime stays
    // 0 for a time.
    const auto hhmm =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(ReadInteger(text), INT32_MIN, INT32_MAX));
    return {std::move(text), hhmm, 0};
}

// A file that is no regular file (a FIFO, a device) or larger than the ceiling counts as unreadable.
std::optional<std::string> ReadFileBytes(const fs::path& path) {
    try {
        // Only runtime_error maps to nothing, which the folder load counts as a skipped file;
        // other exceptions pass to the caller.
        return ReadWholeFile(path, kWeatherFileCeiling);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

const TRegExp& PrecipitationHeader() {
    // Built once on first use. The pattern is anchored at the start, so the header cell must begin
    // with this text but may carry more after it.
    static const TRegExp pattern("^降水量の合計", {.ignoreCase = true});
    return pattern;
}

void NoteStation(std::vector<std::string>& stations, const std::string& station) {
    // Keeps the order in which stations are first met, without duplicates; an empty name is never
    // noted.
    if (!station.empty() && std::find(stations.begin(), stations.end(), station) == stations.end())
        stations.push_back(station);
}

} // namespace

bool MeetsCondition(double value, double threshold, std::uint8_t condition) {
    // Only kAbove is strict; every other condition value judges at or above. With threshold 10, a
    // value of 10 fails under kAbove and passes otherwise.
    return condition == kAbove ? value > threshold : value >= threshold;
}

int TZTR_PRECList::Find(std::int32_t day) const {
    return Search([day](const TZTR_PRECItem& item) { return Compare(item.Date.Day, day); });
}

TZTR_PRECItem& TZTR_PRECList::FindOrAdd(const TEntDT& date) {
    // Files run in date order: try the end before searching.
    if (!Empty() && Item(Count() - 1)->Date.Day < date.Day) {
        auto item = std::make_unique<TZTR_PRECItem>();
        item->Date = date;
        return Add(std::move(item));
    }
    const int index = Find(date.Day);
    // An existing day is returned as it is and the caller overwrites its value, so the later file
    // in name order wins.
    if (index >= 0) return *Item(index);
    auto item = std::make_unique<TZTR_PRECItem>();
    item->Date = date;
    // Reached only right after a failed Find of the same day, with no other search in between.
    return Add(std::move(item), false);
}

int TZTR_WBGTList::Find(std::int32_t day, std::int32_t hhmm) const {
    return Search([day, hhmm](const TZTR_WBGTItem& item) {
        const int byDay = Compare(item.Date.Day, day);
        return byDay != 0 ? byDay : Compare(item.Time.Day, hhmm);
    });
}

TZTR_WBGTItem& TZTR_WBGTList::FindOrAdd(const TEntDT& date, const TEntDT& time) {
    if (!Empty()) {
        const TZTR_WBGTItem& last = *Item(Count() - 1);
        // The same fast path, comparing the (day, hhmm) pair as a tuple.
        if (std::tie(last.Date.Day, last.Time.Day) < std::tie(date.Day, time.Day)) {
            auto item = std::make_unique<TZTR_WBGTItem>();
            item->Date = date;
            item->Time = time;
            return Add(std::move(item));
        }
    }
    const int index = Find(date.Day, time.Day);
    if (index >= 0) return *Item(index);
    auto item = std::make_unique<TZTR_WBGTItem>();
    item->Date = date;
    item->Time = time;
    return Add(std::move(item), false);
}

template <class List, class Item> static TZTR_Link<Item> MakeLinkOf(const List& list, bool errorsOnly) {
    TZTR_Link<Item> link;
    for (const auto& item : list) {
        // ErrorCount counts every error of the series, even when only error items are kept.
        if (item->Error) ++link.ErrorCount;
        // The pointers refer to items the list owns and are valid only while those items stay in
        // the list.
        if (!errorsOnly || item->Error) link.Items.push_back(item.get());
    }
    return link;
}

TZTR_PRECLink MakeLink(const TZTR_PRECList& list, bool errorsOnly) {
    return MakeLinkOf<TZTR_PRECList, TZTR_PRECItem>(list, errorsOnly);
}

TZTR_WBGTLink MakeLink(const TZTR_WBGTList& list, bool errorsOnly) {
    return MakeLinkOf<TZTR_WBGTList, TZTR_WBGTItem>(list, errorsOnly);
}

bool ReadPrecipitationBytes(std::string_view bytes, TZTR_PRECList& list, TZTR_ReadCounts* counts) {
    const std::vector<std::string> lines = TextLines(bytes);
    const THeaderCells cells(lines, 10);
    const auto* dateHeader = cells.ByText("年月日");
    const auto* valueHeader = cells.ByPattern(PrecipitationHeader());
    // Returns before touching the list when either header is missing.
    if (!dateHeader || !valueHeader) return false;
    // The station name is the cell directly above the value header in the same column; each file
    // that passes overwrites it, possibly with an empty name.
    list.StationName = cells.ByPosition(valueHeader->col, valueHeader->line - 1);
    NoteStation(list.Stations, list.StationName);
    // Data starts on the line after the date header, whatever line the value header is on.
    for (std::size_t i = static_cast<std::size_t>(dateHeader->line) + 1; i < lines.size(); ++i) {
        const TCSVList fields(lines[i]);
        const auto date = ReadDateField(FieldAt(fields, dateHeader->col), counts);
        if (!date) continue;
        TZTR_PRECItem& item = list.FindOrAdd(*date);
        // The value text is stored even when empty, so FinishPrecipitation later flags that day as
        // an error.
        item.Prec.Text = FieldAt(fields, valueHeader->col);
        item.Prec.Value = ReadNumber(item.Prec.Text);
    }
    return true;
}

bool ReadWbgtBytes(std::string_view bytes, std::string_view stationName, TZTR_WBGTList& list,
                   TZTR_ReadCounts* counts) {
    const std::vector<std::string> lines = TextLines(bytes);
    // Only the first two lines are searched, and all three headers must match exactly.
    const THeaderCells cells(lines, 2);
    const auto* dateHeader = cells.ByText("Date");
    const auto* timeHeader = cells.ByText("Time");
    const auto* valueHeader = cells.ByText("WBGT");
    if (!dateHeader || !timeHeader || !valueHeader) return false;
    if (!stationName.empty()) list.StationName = std::string(stationName);
    for (std::size_t i = static_cast<std::size_t>(dateHeader->line) + 1; i < lines.size(); ++i) {
        const TCSVList fields(lines[i]);
        const auto date = ReadDateField(FieldAt(fields, dateHeader->col), counts);
        if (!date) continue;
        TZTR_WBGTItem& item = list.FindOrAdd(*date, TimeOf(FieldAt(fields, timeHeader->col)));
        item.WBGT.Text = FieldAt(fields, valueHeader->col);
        item.WBGT.Value = ReadNumber(item.WBGT.Text);
    }
    return true;
}

void FinishPrecipitation(TZTR_PRECList& list) {
    if (!list.Empty()) {
        // Gap items are appended and sorted once: inserting each in place would be quadratic.
        const TDate first(list[0]->Date.Day);
        const TDate last(list[list.Count() - 1]->Date.Day);
        std::vector<TDate> gaps;
        for (TDate day = first; day <= last; day += 1)
            if (list.Find(day.Serial()) < 0) gaps.push_back(day);
        for (TDate day : gaps) {
            auto item = std::make_unique<TZTR_PRECItem>();
            item->Date = GeneratedDate(day);
            list.Add(std::move(item));
        }
        if (!gaps.empty())
            list.Sort([](const TZTR_PRECItem& a, const TZTR_PRECItem& b) {
                return Compare(a.Date.Day, b.Date.Day);
            });
    }
    // Covers all items, read or generated: an empty date text, a zero day or an empty value text
    // marks an error.
    for (const auto& item : list)
        item->Error = item->Date.Text.empty() || item->Date.Day == 0 || item->Prec.Text.empty();
}

void FinishWbgt(TZTR_WBGTList& list) {
    if (!list.Empty()) {
        const TDate first(list[0]->Date.Day);
        const TDate last(list[list.Count() - 1]->Date.Day);
        std::vector<std::pair<TDate, int>> gaps;
        for (TDate day = first; day <= last; day += 1) {
            // Only April to October get hourly gaps; readings in other months are kept but never
            // filled around.
            if (day.Month() < 4 || day.Month() > 10) continue;
            for (int hour = 1; hour <= 24; ++hour)
                if (list.Find(day.Serial(), hour * 100) < 0) gaps.emplace_back(day, hour);
        }
        for (const auto& [day, hour] : gaps) {
            auto item = std::make_unique<TZTR_WBGTItem>();
            item->Date = GeneratedDate(day);
            // Gap time text such as "7:00" for hour 7.
            item->Time = TimeOf(fmt::format("{}:00", hour));
            list.Add(std::move(item));
        }
        if (!gaps.empty())
            list.Sort([](const TZTR_WBGTItem& a, const TZTR_WBGTItem& b) {
                const int byDay = Compare(a.Date.Day, b.Date.Day);
                return byDay != 0 ? byDay : Compare(a.Time.Day, b.Time.Day);
            });
    }
    for (const auto& item : list)
        item->Error = item->Date.Text.empty() || item->Date.Day == 0 || item->Time.Text.empty() ||
                      item->Time.Day == 0 || item->WBGT.Text.empty();
}

std::vector<fs::path> WeatherFiles(const fs::path& folder) {
    // Compared case-insensitively against the path's extension text, so ".CSV" and ".csv" both
    // qualify.
    static const TRegExp extension(".csv", {.ignoreCase = true});
    std::vector<fs::path> files;
    std::error_code error;
    // An iteration error ends the listing with the files found so far instead of throwing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) continue;
        if (extension.Test(it->path().extension().string())) files.push_back(it->path());
    }
    // Name order fixes which file overwrites which for a repeated day or hour.
    std::sort(files.begin(), files.end());
    return files;
}

bool LoadPrecipitationFolder(const fs::path& folder, TZTR_PRECList& list, TZTR_ReadCounts* counts,
                             const TZTR_LoadProgress& progress) {
    std::error_code error;
    // A missing folder returns false before the list is cleared.
    if (!fs::is_directory(folder, error)) return false;
    // Items and station data are reset; Threshold and Condition are kept.
    list.Clear();
    list.StationName.clear();
    list.Stations.clear();
    const std::vector<fs::path> files = WeatherFiles(folder);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto bytes = ReadFileBytes(files[i]);
        const bool taken = bytes && ReadPrecipitationBytes(*bytes, list, counts);
        // Every listed file counts once, either as taken or as skipped.
        if (counts) ++(taken ? counts->Files : counts->FilesSkipped);
        // Reported after each file, skipped ones included; a callback that throws leaves the list
        // partly read and without FinishPrecipitation.
        if (progress) progress(static_cast<int>(i + 1), static_cast<int>(files.size()));
    }
    FinishPrecipitation(list);
    return true;
}

bool LoadWbgtFolder(const fs::path& folder, const fs::path& stationListFile, TZTR_WBGTList& list,
                    TZTR_ReadCounts* counts, const TZTR_LoadProgress& progress) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    TZTR_LocNoList stations;
    stations.LoadFromFile(stationListFile);
    list.Clear();
    list.StationName.clear();
    list.Stations.clear();
    const std::vector<fs::path> files = WeatherFiles(folder);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The number comes from the file name; a name without one, or a number missing from the
        // list, gives a null station.
        const std::string number = StationNumberFromPath(files[i].string());
        const TZTR_LocNoItem* station = stations.Find(number);
        const auto bytes = ReadFileBytes(files[i]);
        const bool taken = bytes && ReadWbgtBytes(*bytes, station ? station->Name : "", list, counts);
        // A taken file whose station has no list entry is noted by its number; a file name without
        // a number notes nothing.
        if (taken) NoteStation(list.Stations, station ? station->Name : number);
        if (counts) ++(taken ? counts->Files : counts->FilesSkipped);
        if (progress) progress(static_cast<int>(i + 1), static_cast<int>(files.size()));
    }
    FinishWbgt(list);
    return true;
}

std::string StationNumberFromPath(std::string_view path) {
    static const TRegExp number("wbgt_[0-9]+_", {.ignoreCase = true});
    static const TRegExp letters("[a-z_]", {.ignoreCase = true, .global = true});
    // The first match is used, and removing letters and underscores from "wbgt_36126_" leaves
    // "36126".
    const auto matches = number.Execute(path);
    if (matches.empty()) return {};
    return letters.Replace(matches.front().text, "");
}

void TZTR_LocNoList::LoadFromFile(const fs::path& path) {
    Clear();
    TXMLTag xml;
    try {
        xml.LoadFromFile(path);
    } catch (const std::exception&) {
        return; // a missing or broken list names no station
    }
    for (XmlNode node = xml.FindTag(xml.RootTag(), "地点"); node; node = TXMLTag::NextSameTag(node)) {
        auto item = std::make_unique<TZTR_LocNoItem>();
        item->Region = TXMLTag::ReadAttr(node, "地方");
        item->Office = TXMLTag::ReadAttr(node, "振興局");
        item->Number = TXMLTag::ReadAttr(node, "番号");
        item->Name = TXMLTag::ReadAttr(node, "観測所名");
        // Entries without a number or a name are dropped.
        if (!item->Number.empty() && !item->Name.empty()) Add(std::move(item));
    }
    // Station numbers are digit texts, whose UTF-8 and CP932 byte orders agree.
    Sort([](const TZTR_LocNoItem& a, const TZTR_LocNoItem& b) { return a.Number.compare(b.Number); });
}

const TZTR_LocNoItem* TZTR_LocNoList::Find(std::string_view number) const {
    // An empty number returns nullptr without searching.
    if (number.empty()) return nullptr;
    // Compares the same way as the sort in LoadFromFile, so the search order matches the list
    // order.
    const int index = Search([number](const TZTR_LocNoItem& item) { return item.Number.compare(number); });
    return index < 0 ? nullptr : Item(index);
}

fs::path StationListPath() {
    return ProgramPath().parent_path() / std::string(kStationListFileName);
}

void TZTR_NendoList::Build(const TJpnYear_List& eras, int currentYear) {
    Clear();
    // Fifteen years counting down from currentYear: 2024 gives 2024 through 2010, newest first.
    for (int year = currentYear; year > currentYear - 15; --year) {
        const TJpnYear_Item* era = eras.EraOfYear(year);
        if (!era) continue;
        auto item = std::make_unique<TZTR_NendoItem>();
        item->Year = year;
        item->EraName = era->Name;
        item->EraYear = era->EraYear(year);
        // An era's first year is labelled 元 instead of 1, and the whole label is turned into
        // full-width characters.
        const std::string eraYear = item->EraYear == 1 ? "元" : std::to_string(item->EraYear);
        item->Label = ToFullWidth(fmt::format("{}{}年", era->Name, eraYear));
        Add(std::move(item));
    }
}

int TZTR_NendoList::Resolve(int storedYear) const {
    for (const auto& item : *this)
        if (item->Year == storedYear) return storedYear;
    // With 2024 through 2010 offered, 2015 resolves to itself and 2000 resolves to 2024.
    return Empty() ? 0 : Item(0)->Year;
}

} // namespace kivora

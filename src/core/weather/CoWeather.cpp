/*
 * Imports a CP932 weather CSV into the document. The file is read whole and split into lines. Up
 * to 11 header lines are scanned, and their cells are scored against the date/time and element
 * names to map columns to elements. Data lines are then merged into records sorted by date and
 * time. Missing weather is carried forward, records outside the checked hours are dropped, and the
 * result replaces the document's weather rows. ScanWeatherHeader must run before ReadWeatherData,
 * because it sets HeaderLines and DateColumn. The hour-choice list round-trips through a CSV
 * setting text.
 */
#include "core/weather/CoWeather.h"

#include "core/calendar/Date.h"
#include "core/calendar/DateReader.h"
#include "core/common/Cp932.h"
#include "core/common/LibCSV.h"
#include "core/document/ScheduleSchema.h"
#include "core/document/XmlSafeFile.h"
#include "core/exchange/LibMdlSimilarity.h"
#include "core/weather/WeatherSeries.h"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kivora {

namespace {

// Header cells that mark a column as no element of its own.
constexpr std::array<std::string_view, 4> kNotElements{"品質情報", "均質番号", "現象なし情報", "風向"};

// A header cell counts as a match only when its similarity score is strictly above this.
constexpr double kHeaderLikeness = 80; // a header cell names an element above this score
constexpr std::size_t kHeaderScanLines = 11;

} // namespace

// --- hour choice ---

std::string TWHHList::Key(int hour) {
    // Two-digit keys such as "07" match the first two characters of a record's HHMM time in
    // KeepHours.
    return fmt::format("{:02d}", hour);
}

std::string TWHHList::Caption(int hour) {
    return fmt::format("{}時台", hour);
}

// A key that names no hour, such as "24", reads as unchecked.
bool TWHHList::KeyChecked(std::string_view key) const {
    for (int h = 0; h < kWeatherHourCount; ++h)
        if (Key(h) == key) return Checked(h);
    return false;
}

int TWHHList::CheckedCount() const {
    return static_cast<int>(std::count(checked_.begin(), checked_.end(), true));
}

std::vector<std::string> TWHHList::CheckedCaptions() const {
    std::vector<std::string> captions;
    for (int h = 0; h < kWeatherHourCount; ++h)
        if (Checked(h)) captions.push_back(Caption(h));
    return captions;
}

// Writes one boolean per hour at the hour's own position. FromSettingText reads them back, and any
// entry that is absent reads as false.
std::string TWHHList::SettingText() const {
    TCSVList csv;
    for (int h = 0; h < kWeatherHourCount; ++h)
        csv.WriteBool(h, Checked(h));
    return csv.Text();
}

TWHHList TWHHList::FromSettingText(std::string_view text) {
    const TCSVList csv(text);
    TWHHList hours;
    for (int h = 0; h < kWeatherHourCount; ++h)
        hours.SetChecked(h, csv.ReadBool(h, false));
    return hours;
}

// --- column map ---

const TWCSVItem* TWCSVList::Find(int column) const {
    const auto it = items_.find(column);
    return it == items_.end() ? nullptr : &it->second;
}

void TWCSVList::Register(int column, std::string_view name, std::string_view header) {
    // try_emplace keeps the first registration for a column, so a later name matched by the same
    // column does not replace it.
    items_.try_emplace(column, TWCSVItem{std::string(name), std::string(header), column});
}

bool TWCSVList::HasName(std::string_view name) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const auto& entry) { return entry.second.Name == name; });
}

std::vector<int> TWCSVList::ColumnsOf(std::string_view name) const {
    std::vector<int> columns;
    for (const auto& [column, item] : items_)
        if (item.Name == name) columns.push_back(column);
    return columns;
}

// --- records ---

std::string& TWDATItem::Value(std::string_view element) {
    // Any other element name, the wind speed element included, returns the WindSpeed field.
    if (element == weather::Weather) return Weather;
    if (element == weather::Temperature) return Temperature;
    if (element == weather::Precipitation) return Precipitation;
    if (element == weather::Snowfall) return Snowfall;
    return WindSpeed;
}

const std::string& TWDATItem::Value(std::string_view element) const {
    // The const overload reuses the mutable one and only reads the reference it returns.
    return const_cast<TWDATItem&>(*this).Value(element);
}

TWDATItem& TWDATList::FindOrAdd(const std::string& date, const std::string& time) {
    // Items stay sorted by (Date, Time). Both are fixed-width digit strings (YYYYMMDD, HHMM), so
    // string order is time order.
    const auto before = [](const TWDATItem& item,
                           const std::pair<const std::string&, const std::string&>& key) {
        return std::tie(item.Date, item.Time) < std::tie(key.first, key.second);
    };
    const auto key = std::pair<const std::string&, const std::string&>(date, time);
    auto it = std::lower_bound(items_.begin(), items_.end(), key, before);
    // A date and time already present returns the existing record, so lines with the same time
    // merge into one record.
    if (it != items_.end() && it->Date == date && it->Time == time) return *it;
    TWDATItem item;
    item.Date = date;
    item.Time = time;
    // Inserting at the lower bound keeps the order.
    return *items_.insert(it, std::move(item));
}

// An empty weather value takes the last non-empty one before it. Records before the first weather
// value stay empty.
void TWDATList::CarryWeatherForward() {
    std::string last;
    for (TWDATItem& item : items_) {
        if (item.Weather.empty())
            item.Weather = last;
        else
            last = item.Weather;
    }
}

void TWDATList::KeepHours(const TWHHList& hours) {
    // The hour is taken from the first two characters of Time.
    std::erase_if(items_, [&](const TWDATItem& item) { return !hours.KeyChecked(item.Time.substr(0, 2)); });
}

// --- date cells ---

namespace {

std::string_view Trimmed(std::string_view text) {
    // Only spaces and tabs are trimmed. An all-blank text gives an empty view.
    const auto first = text.find_first_not_of(" \t");
    if (first == text.npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ReadSmallNumber(std::string_view text, int& value) {
    // Only one or two digits are accepted, so "", "007" and "1a" are rejected.
    if (text.empty() || text.size() > 2) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

struct TClock {
    int Hour = 0;
    int Minute = 0;
};

// "H:MM" or "H:MM:SS"; hour 24 only as 24:00(:00). Read by hand: GCC 12 has no std::chrono::parse,
// and the date part already goes through the calendar's date reader.
std::optional<TClock> ReadClock(std::string_view text) {
    std::vector<std::string_view> parts;
    // Splitting on every colon keeps empty parts. "1::2" yields an empty middle part, which
    // ReadSmallNumber then rejects.
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == text.npos ? text.npos : colon - start));
        if (colon == text.npos) break;
        start = colon + 1;
    }
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    int values[3] = {0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!ReadSmallNumber(parts[i], values[i])) return std::nullopt;
    // "24:00" and "24:00:00" pass, while "24:30" and "9:60" fail. Seconds are checked but dropped
    // from the result.
    if (values[1] > 59 || values[2] > 59 || values[0] > 24) return std::nullopt;
    if (values[0] == 24 && (values[1] != 0 || values[2] != 0)) return std::nullopt;
    return TClock{values[0], values[1]};
}

std::optional<TObservationTime> MakeTime(TDate date, TClock clock) {
    // 24:00 becomes 0:00 of the following day.
    if (clock.Hour == 24) {
        date += 1;
        clock.Hour = 0;
    }
    // Years above 9999 are refused, so Date always stays eight digits.
    if (date.Year() > 9999) return std::nullopt;
    return TObservationTime{FormatDate(date, "YYYYMMDD"),
                            fmt::format("{:02d}{:02d}", clock.Hour, clock.Minute)};
}

} // namespace

std::optional<TObservationTime> ReadObservationTime(std::string_view cell) {
    const std::string_view text = Trimmed(cell);
    const std::size_t space = text.find(' ');
    // The first space separates the date from the time, and the rest is trimmed before it is read
    // as a clock.
    if (space != text.npos) {
        const auto date = ReadShortDate(text.substr(0, space), "YYYY/MM/DD");
        const auto clock = ReadClock(Trimmed(text.substr(space)));
        if (!date || !clock) return std::nullopt;
        return MakeTime(*date, *clock);
    }
    // A date with no time gives time 0000.
    if (const auto date = ReadShortDate(text, "YYYY/MM/DD")) return MakeTime(*date, {});
    // A lone time is a time on serial day 0, and 0:00 there is the zero value.
    const auto clock = ReadClock(text);
    // A lone time is placed on serial day 0, where 0:00 is the zero value and so reads as no time.
    if (!clock || (clock->Hour == 0 && clock->Minute == 0)) return std::nullopt;
    return MakeTime(TDate(0), *clock);
}

// --- reading the file ---

std::vector<std::string> ReadWeatherLines(const std::filesystem::path& file) {
    // Checked to be a regular file within the ceiling before anything is read.
    std::string bytes;
    try {
        // Only runtime_error is turned into EWeatherFileError, with the open message put before
        // its text. Other exceptions pass through.
        bytes = ReadWholeFile(file, kWeatherFileCeiling);
    } catch (const std::runtime_error& e) {
        throw EWeatherFileError(fmt::format("気象データファイルを開けません。\r\n{}", e.what()));
    }
    const std::string text = Cp932ToUtf8(bytes);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // CRLF, a lone CR and a lone LF each end a line. Blank lines in between stay as empty
        // strings, but a final line break adds no empty last line.
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == text.npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

namespace {

struct THeaderNames {
    TtList_Words dateTime;
    std::array<TtList_Words, weather::Elements.size()> elements;
    std::array<TtList_Words, kNotElements.size()> notElements;

    // The names are tokenized once. The single static instance in ScanWeatherHeader is built on
    // first use.
    THeaderNames() {
        Tokenize(weather::DateTime, dateTime);
        for (std::size_t i = 0; i < elements.size(); ++i)
            Tokenize(weather::Elements[i], elements[i]);
        for (std::size_t i = 0; i < notElements.size(); ++i)
            Tokenize(kNotElements[i], notElements[i]);
    }
};

bool Likens(const TtList_Words& name, const TtList_Words& cell) {
    return Score(kSimilarityEditJaro, name, cell) > kHeaderLikeness;
}

// Where several header cells match the date name, the last one scanned sets DateColumn. A cell
// matching a not-element name is unregistered even after matching an element.
void ScanHeaderCell(const THeaderNames& names, int column, const std::string& text, TWeatherRead& read) {
    TtList_Words cell;
    Tokenize(text, cell);
    if (Likens(names.dateTime, cell)) {
        read.Columns.Register(column, weather::Date, text);
        read.DateColumn = column;
    }
    for (std::size_t i = 0; i < names.elements.size(); ++i)
        if (Likens(names.elements[i], cell)) read.Columns.Register(column, weather::Elements[i], text);
    for (const TtList_Words& words : names.notElements)
        if (Likens(words, cell)) read.Columns.Remove(column);
}

std::optional<TObservationTime> DateCell(const TCSVList& csv, int dateColumn) {
    // A negative date column, or one beyond this line's cells, gives no time.
    if (dateColumn < 0 || static_cast<std::size_t>(dateColumn) >= csv.Count()) return std::nullopt;
    return ReadObservationTime(csv[static_cast<std::size_t>(dateColumn)]);
}

void MergeLine(const TCSVList& csv, const TObservationTime& when, TWeatherRead& read) {
    TWDATItem& record = read.Records.FindOrAdd(when.Date, when.Time);
    for (const std::string_view element : weather::Elements) {
        std::string& value = record.Value(element);
        // Several columns mapped to one element, and repeated lines for the same time, are joined
        // with '/' and empty cells are skipped. Example: "A" and "B" become "A/B".
        for (const int column : read.Columns.ColumnsOf(element)) {
            const std::string& text = csv.ReadText(column);
            if (text.empty()) continue;
            if (!value.empty()) value += '/';
            value += text;
        }
    }
}

} // namespace

void ScanWeatherHeader(const std::vector<std::string>& lines, TWeatherRead& read) {
    static const THeaderNames names;
    const std::size_t limit = std::min(lines.size(), kHeaderScanLines);
    for (std::size_t i = 0; i < limit; ++i) {
        const TCSVList csv(lines[i]);
        for (std::size_t column = 0; column < csv.Count(); ++column)
            ScanHeaderCell(names, static_cast<int>(column), csv[column], read);
        // A line whose date cell already reads as a time ends the header, and that line becomes
        // the first data line. When no line qualifies, HeaderLines is the number of lines scanned.
        if (DateCell(csv, read.DateColumn)) {
            read.HeaderLines = i; // this line is the first data line
            break;
        }
        read.HeaderLines = i + 1;
    }
    // Every element left without a column is reported, and ImportWeather then imports nothing.
    for (const std::string_view element : weather::Elements)
        if (!read.Columns.HasName(element)) read.Missing.emplace_back(element);
}

void ReadWeatherData(const std::vector<std::string>& lines, TWeatherRead& read) {
    for (std::size_t i = read.HeaderLines; i < lines.size(); ++i) {
        const TCSVList csv(lines[i]);
        const auto when = DateCell(csv, read.DateColumn);
        // Lines with no readable date and time are counted and skipped rather than failing the
        // import.
        if (!when) {
            ++read.SkippedLines;
            continue;
        }
        MergeLine(csv, *when, read);
        ++read.DataLines;
    }
}

std::string BracketList(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        // Texts are joined with "、" inside 【】. An empty list gives "【】".
        if (!joined.empty()) joined += "、";
        joined += text;
    }
    return "【" + joined + "】";
}

int StoreWeather(TXMLTag& doc, const TWDATList& records) {
    XmlNode block = doc.FindOrAddTag(doc.RootTagCreate(), tag::WeatherBlock);
    // Existing weather rows are deleted one by one until none is found, so the import replaces
    // them rather than adding to them.
    while (doc.FindTag(block, tag::WeatherRow) != nullptr)
        doc.DeleteTag(block, tag::WeatherRow);
    for (const TWDATItem& item : records.Items()) {
        XmlNode row = doc.AddTag(block, tag::WeatherRow);
        TXMLTag::WriteAttr(row, std::string_view(item.Date), tag::AttrWeatherDate);
        TXMLTag::WriteAttr(row, std::string_view(item.Time), tag::AttrWeatherTime);
        // Each element is written as an attribute named by the element, empty values included.
        for (const std::string_view element : weather::Elements)
            TXMLTag::WriteAttr(row, std::string_view(item.Value(element)), element);
    }
    return static_cast<int>(records.Count());
}

int ImportWeather(TXMLTag& doc, const std::filesystem::path& file, const TWHHList& hours, IPrompt& prompt) {
    const std::vector<std::string> lines = ReadWeatherLines(file);
    TWeatherRead read;
    ScanWeatherHeader(lines, read);
    // When columns are missing, the user is warned and the document is left untouched.
    if (!read.Missing.empty()) {
        prompt.Warn("気象データに下記の項目が見つかりません。\r\n\r\n" + BracketList(read.Missing));
        return 0;
    }
    ReadWeatherData(lines, read);
    // Weather is carried forward before hours are filtered, so a value seen in a dropped hour
    // still fills later kept records.
    read.Records.CarryWeatherForward();
    read.Records.KeepHours(hours);
    // With no records left the document is not changed and 0 is returned.
    if (read.Records.Count() == 0) return 0;
    return StoreWeather(doc, read.Records);
}

} // namespace kivora

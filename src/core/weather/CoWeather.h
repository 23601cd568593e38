#pragma once
// UnitCoWeather: the import of a JMA hourly observation file (気象庁 CSV) into the document's
// 気象ブロック. Columns are recognised by the likeness of their header cells to the element names,
// observations are kept per date and time, and only the chosen hours of the day are stored.
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

inline constexpr int kWeatherHourCount = 24;
inline constexpr int kWeatherMaxHours = 3;

// The observation file cannot be opened or read.
class EWeatherFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The hour choice: 24 hours, key "00" … "23", caption "0時台" … "23時台".
class TWHHList {
public:
    static std::string Key(int hour);
    static std::string Caption(int hour);

    bool Checked(int hour) const { return checked_.at(static_cast<std::size_t>(hour)); }
    void SetChecked(int hour, bool on) { checked_.at(static_cast<std::size_t>(hour)) = on; }
    bool KeyChecked(std::string_view key) const;
    int CheckedCount() const;
    std::vector<std::string> CheckedCaptions() const;

    // The settings-file form: 24 CSV fields, field h "1" when hour h is chosen, else "0".
    std::string SettingText() const;
    // Reads that form by the number rule; missing fields leave their hours unchecked.
    static TWHHList FromSettingText(std::string_view csv);

private:
    std::array<bool, kWeatherHourCount> checked_{};
};

// The element names of the file's header cells.
namespace weather {
inline constexpr std::string_view DateTime = "年月日時";
inline constexpr std::string_view Date = "日付";
inline constexpr std::string_view Weather = "天気";
inline constexpr std::string_view Temperature = "気温";
inline constexpr std::string_view Precipitation = "降水量";
inline constexpr std::string_view Snowfall = "降雪";
inline constexpr std::string_view WindSpeed = "風速";
inline constexpr std::array<std::string_view, 5> Elements{Weather, Temperature, Precipitation, Snowfall,
                                                          WindSpeed};
} // namespace weather

// One recognised column.
struct TWCSVItem {
    std::string Name;   // element name, or 日付 for the date column
    std::string Header; // the header text found
    int Column = -1;
};

// The column map, keyed by column index.
class TWCSVList {
public:
    const TWCSVItem* Find(int column) const;
    // Registers the column under the name unless it is registered already.
    void Register(int column, std::string_view name, std::string_view header);
    void Remove(int column) { items_.erase(column); }
    bool HasName(std::string_view name) const;
    // The columns registered under the name, in column order.
    std::vector<int> ColumnsOf(std::string_view name) const;
    std::size_t Count() const { return items_.size(); }

private:
    std::map<int, TWCSVItem> items_;
};

// One observation time; values are the file's texts (several stations joined by "/").
struct TWDATItem {
    std::string Date; // "YYYYMMDD"
    std::string Time; // "HHMM"
    std::string Weather, Temperature, Precipitation, Snowfall, WindSpeed;

    std::string& Value(std::string_view element);
    const std::string& Value(std::string_view element) const;
};

// Records kept sorted by (日付, 時刻).
class TWDATList {
public:
    TWDATItem& FindOrAdd(const std::string& date, const std::string& time);
    const std::vector<TWDATItem>& Items() const { return items_; }
    std::size_t Count() const { return items_.size(); }
    // A record with an empty 天気 takes the last non-empty 天気 before it.
    void CarryWeatherForward();
    // Removes the records whose hour is not chosen.
    void KeepHours(const TWHHList& hours);

private:
    std::vector<TWDATItem> items_;
};

// A date cell read as an observation time.
struct TObservationTime {
    std::string Date; // "YYYYMMDD"
    std::string Time; // "HHMM"
};

// Reads "Y/M/D H:MM[:SS]", "Y/M/D" or "H:MM[:SS]" (the date-time, date and time forms tried in
// that order). Nothing for another text or a zero value (a lone time of 0:00). An hour of 24 with
// no minutes is midnight at the end of that day, so it reads as 0:00 of the next day.
std::optional<TObservationTime> ReadObservationTime(std::string_view cell);

// What the reading of a file found; every line is a header line, a data line, or a skipped one.
struct TWeatherRead {
    TWCSVList Columns;
    int DateColumn = -1;
    std::size_t HeaderLines = 0;      // lines consumed by the header scan
    std::size_t DataLines = 0;        // lines that gave an observation
    std::size_t SkippedLines = 0;     // lines after the header that could not be read
    std::vector<std::string> Missing; // element names without a column
    TWDATList Records;
};

// The file as UTF-8 lines (CP932 on disk; CR LF, LF or CR line ends).
std::vector<std::string> ReadWeatherLines(const std::filesystem::path& file);
// The header scan over lines 0 to 10: the column map, the date column and where data begin.
void ScanWeatherHeader(const std::vector<std::string>& lines, TWeatherRead& read);
// The data lines after the header, merged into the records.
void ReadWeatherData(const std::vector<std::string>& lines, TWeatherRead& read);

// "【%s】" with the texts joined by "、".
std::string BracketList(const std::vector<std::string>& texts);

// Replaces the 気象 elements of 気象ブロック with one per record; returns the number written.
int StoreWeather(TXMLTag& doc, const TWDATList& records);

// The import: reads the file, warns about missing element columns, keeps the chosen hours and
// stores them when any remain. Returns the number of records stored (0 leaves the document as it
// was). Raises EWeatherFileError when the file cannot be read.
int ImportWeather(TXMLTag& doc, const std::filesystem::path& file, const TWHHList& hours, IPrompt& prompt);

} // namespace kivora

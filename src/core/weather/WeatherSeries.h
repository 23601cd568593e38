#pragma once
// Weather observation series of one station: daily precipitation and hourly WBGT (暑さ指数) read
// from folders of CSV files (CP932), the station list that names WBGT stations, and the fiscal
// years offered for averaging.
#include "core/calendar/Date.h"
#include "core/common/ListObject.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

class TJpnYear_List;

// A date (or a time of day) as read and as parsed. For a time, Day holds the hhmm integer and
// DateTime stays 0.
struct TEntDT {
    std::string Text;
    std::int32_t Day = 0; // serial day number; 0 = none
    double DateTime = 0;
};

struct TEntInteger {
    std::string Text;
    std::int32_t Value = 0;
};

struct TEntExtended {
    std::string Text;
    double Value = 0;
};

// Judging condition: 0 = at or above the threshold ("以上"), 1 = above it ("を超える").
enum TZTR_Condition : std::uint8_t { kAtOrAbove = 0, kAbove = 1 };

bool MeetsCondition(double value, double threshold, std::uint8_t condition);

struct TZTR_PRECItem {
    TEntDT Date;
    TEntExtended Prec; // millimetres
    std::uint8_t Error = 0;
    std::uint8_t NonWorking = 0;
};

// Days in ascending order, at most one item per day.
class TZTR_PRECList : public TListObject<TZTR_PRECItem> {
public:
    std::string StationName;
    // Every station whose files were read, in the order met (a folder should hold only one).
    std::vector<std::string> Stations;
    double Threshold = 10;
    std::uint8_t Condition = kAtOrAbove;

    // Index of the day's item or -1; remembers where the search ended.
    int Find(std::int32_t day) const;
    // The day's item, added in order when missing (with the given date record).
    TZTR_PRECItem& FindOrAdd(const TEntDT& date);
};

struct TZTR_WBGTItem {
    TEntDT Date;
    TEntDT Time; // Text "13:00", Day = 1300
    TEntExtended WBGT;
    std::uint8_t Error = 0;
    std::uint8_t NonWorking = 0;
};

// Readings in ascending order of (day, hhmm), at most one per pair.
class TZTR_WBGTList : public TListObject<TZTR_WBGTItem> {
public:
    std::string StationName;
    // Every station whose files were read (its name, else its number), in the order met.
    std::vector<std::string> Stations;
    std::int32_t StartHour = 8;
    std::int32_t EndHour = 17;
    double Threshold = 31;
    std::uint8_t Condition = kAtOrAbove;

    int Find(std::int32_t day, std::int32_t hhmm) const;
    TZTR_WBGTItem& FindOrAdd(const TEntDT& date, const TEntDT& time);
};

// Views: a filtered subset of a series' items, not owned.
template <class Item> struct TZTR_Link {
    std::vector<const Item*> Items;
    std::int32_t ErrorCount = 0; // errors of the whole series
};
using TZTR_PRECLink = TZTR_Link<TZTR_PRECItem>;
using TZTR_WBGTLink = TZTR_Link<TZTR_WBGTItem>;
// All items, or only those in error.
TZTR_PRECLink MakeLink(const TZTR_PRECList& list, bool errorsOnly);
TZTR_WBGTLink MakeLink(const TZTR_WBGTList& list, bool errorsOnly);

// --- reading ---

// What a load did, for the caller's own accounting.
// The years a weather date may carry; a date outside them counts as a date that does not read.
inline constexpr int kFirstWeatherYear = 1900;
inline constexpr int kLastWeatherYear = 2100;

// The largest weather file read: a year of hourly values of one station is a few megabytes.
inline constexpr std::uint64_t kWeatherFileCeiling = 64u << 20;

struct TZTR_ReadCounts {
    int Files = 0;        // files taken (readable, with the header cells)
    int FilesSkipped = 0; // CSV files unreadable or without the header cells
    int Rows = 0;         // data lines that gave a value
    int RowsNoDate = 0;   // lines after the header with an empty date field
    int RowsBadDate = 0;  // lines whose date did not read
};

// Reads one precipitation file's bytes (CP932) into the list; false when the header cells are
// missing (the list is then untouched).
bool ReadPrecipitationBytes(std::string_view bytes, TZTR_PRECList& list, TZTR_ReadCounts* counts = nullptr);
// stationName is the name found for the file's path ("" for none: the list keeps its name).
bool ReadWbgtBytes(std::string_view bytes, std::string_view stationName, TZTR_WBGTList& list,
                   TZTR_ReadCounts* counts = nullptr);

// Gap filling and error flags, run after all files of a folder are read.
void FinishPrecipitation(TZTR_PRECList& list);
void FinishWbgt(TZTR_WBGTList& list);

// The CSV files of a folder (extension matching ".csv" ignoring case), in file-name order so
// that which file overrides which does not depend on the file system.
std::vector<std::filesystem::path> WeatherFiles(const std::filesystem::path& folder);

// Told after each file of a folder: files done, files in all.
using TZTR_LoadProgress = std::function<void(int done, int total)>;

// Clears the list and reads every CSV file of the folder. False when the folder does not exist.
bool LoadPrecipitationFolder(const std::filesystem::path& folder, TZTR_PRECList& list,
                             TZTR_ReadCounts* counts = nullptr, const TZTR_LoadProgress& progress = {});
// The station list file is read afresh for every load.
bool LoadWbgtFolder(const std::filesystem::path& folder, const std::filesystem::path& stationListFile,
                    TZTR_WBGTList& list, TZTR_ReadCounts* counts = nullptr,
                    const TZTR_LoadProgress& progress = {});

// The station number in a path ("…/final_wbgt_36126_201905.csv" gives "36126"), or "".
std::string StationNumberFromPath(std::string_view path);

// --- station list ---

struct TZTR_LocNoItem {
    std::string Region; // 地方
    std::string Office; // 振興局
    std::string Number; // 番号
    std::string Name;   // 観測所名
};

class TZTR_LocNoList : public TListObject<TZTR_LocNoItem> {
public:
    // Clears the list and reads the file; a missing or unreadable file gives an empty list.
    void LoadFromFile(const std::filesystem::path& path);
    const TZTR_LocNoItem* Find(std::string_view number) const;
};

inline constexpr std::string_view kStationListFileName = "地点番号一覧.dat";
// "地点番号一覧.dat" in the program's folder.
std::filesystem::path StationListPath();

// --- years offered for averaging ---

struct TZTR_NendoItem {
    std::int32_t Year = 0; // the fiscal year beginning on 1 April of this year
    std::string EraName;
    std::int32_t EraYear = 0;
    std::string Label; // "令和５年"
};

class TZTR_NendoList : public TListObject<TZTR_NendoItem> {
public:
    // The years currentYear, currentYear − 1, … (fifteen candidates), newest first; a year
    // without an era in the table is left out.
    void Build(const TJpnYear_List& eras, int currentYear);
    // The stored year when offered, else the newest offered year; 0 when the list is empty.
    int Resolve(int storedYear) const;
};

} // namespace kivora

#include "core/weather/WeatherSeries.h"

#include "core/calendar/JpnYearList.h"
#include "core/common/Cp932.h"
#include "core/weather/CoWeather.h"
#include "core/weather/WeatherJobs.h"
#include "core/weather/WeatherSettings.h"
#include "support/FileGuards.h"

#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = KIVORA_FIXTURES;
const fs::path kData = KIVORA_TEST_DATA;

const TZTR_PRECItem& Day(const TZTR_PRECList& list, TDate date) {
    const int index = list.Find(date.Serial());
    EXPECT_GE(index, 0) << FormatDate(date, "YYYY/MM/DD");
    return *list[index];
}

// A load job reads into a list of its own; stopped between two files it gives nothing.
TEST(WeatherLoadJob, ReadsTheFolderOrStopsBetweenFiles) {
    TPrecipitationLoadJob job(kFixtures / "precip");
    std::vector<int> done;
    ASSERT_TRUE(job.Run({}, [&](int step, int) { done.push_back(step); }));
    const auto list = job.TakeResult();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 30);
    EXPECT_FALSE(done.empty());

    TWbgtLoadJob stopped(kFixtures / "wbgt", kFixtures / "stations.dat");
    std::stop_source stop;
    EXPECT_FALSE(stopped.Run(stop.get_token(), [&](int, int) { stop.request_stop(); }));
    EXPECT_EQ(stopped.TakeResult(), nullptr);
}

TEST(WeatherPrecipitation, FolderMergesFilesFillsGapsAndFlagsErrors) {
    TZTR_PRECList list;
    TZTR_ReadCounts counts;
    ASSERT_TRUE(LoadPrecipitationFolder(kFixtures / "precip", list, &counts));
    // a.csv and b.CSV are read; c_noheader.csv lacks the header; notes.txt and the folder named
    // folder.csv are no CSV files.
    EXPECT_EQ(counts.Files, 2);
    EXPECT_EQ(counts.FilesSkipped, 1);
    EXPECT_EQ(counts.Rows, 10 + 12);
    EXPECT_EQ(counts.RowsBadDate, 2);
    EXPECT_EQ(counts.RowsNoDate, 4);       // the sub-header line and the blank line of each file
    EXPECT_EQ(list.StationName, "別地点"); // the last file read decides

    ASSERT_EQ(list.Count(), 30); // 1 to 30 April
    const TDate april1 = TDate::FromYmd(2020, 4, 1);
    // The later file's value stands; the item keeps the date text of the file that created it.
    EXPECT_EQ(Day(list, april1 + 9).Prec.Text, "99");
    EXPECT_EQ(Day(list, april1 + 9).Date.Text, "2020/4/10");
    // Two hyphens: shown as read, counted as 0, not an error.
    EXPECT_EQ(Day(list, april1 + 4).Prec.Text, "--");
    EXPECT_EQ(Day(list, april1 + 4).Prec.Value, 0);
    EXPECT_FALSE(Day(list, april1 + 4).Error);
    // The leftmost of the columns headed alike is the value column.
    EXPECT_EQ(Day(list, april1 + 2).Prec.Value, 9.5);
    // An empty value and the gap days 11 to 19 are errors; gap days get generated date texts.
    EXPECT_TRUE(Day(list, april1 + 5).Error);
    EXPECT_EQ(Day(list, april1 + 10).Date.Text, "2020/4/11");
    EXPECT_TRUE(Day(list, april1 + 10).Error);
    EXPECT_EQ(MakeLink(list, true).Items.size(), 10u);
    EXPECT_EQ(MakeLink(list, false).ErrorCount, 10);
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_EQ(list[i]->Date.Day, list[i - 1]->Date.Day + 1);
}

TEST(WeatherPrecipitation, FolderReadsOnlyRegularFilesWithinTheCeilingAndNamesItsStations) {
    const fs::path dir = fs::temp_directory_path() / ("kivora_weather_hostile_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto file = [&](const char* name, const char* station, const char* day) {
        std::ofstream(dir / name, std::ios::binary)
            << Utf8ToCp932(fmt::format("\r\n,{}\r\n年月日,降水量の合計(mm)\r\n{},12\r\n", station, day));
    };
    file("a.csv", "仙台", "2020/4/1");
    file("b.csv", "石巻", "2020/4/2");
    // A FIFO without a writer, an endless device and a file beyond the ceiling: none is read, and
    // none blocks the load.
    ASSERT_EQ(::mkfifo((dir / "c_pipe.csv").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "d_zero.csv");
    std::ofstream(dir / "e_big.csv").close();
    fs::resize_file(dir / "e_big.csv", kWeatherFileCeiling + 1);
    EXPECT_TRUE(testing::EndsWithin(
        [&] {
            TZTR_PRECList list;
            TZTR_ReadCounts counts;
            return LoadPrecipitationFolder(dir, list, &counts) && counts.Files == 2 &&
                   counts.FilesSkipped == 3 && list.Stations == std::vector<std::string>{"仙台", "石巻"} &&
                   list.Count() == 2;
        },
        30));
    EXPECT_TRUE(testing::EndsWithin(
        [&] {
            try {
                ReadWeatherLines(dir / "c_pipe.csv");
            } catch (const EWeatherFileError&) {
                return true;
            }
            return false;
        },
        30));
    fs::remove_all(dir);
}

TEST(WeatherPrecipitation, HeaderInFirstLineLeavesStationEmpty) {
    TZTR_PRECList list;
    list.StationName = "前の地点";
    ASSERT_TRUE(LoadPrecipitationFolder(kFixtures / "precip_top", list));
    EXPECT_EQ(list.StationName, "");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Prec.Value, 3);
}

TEST(WeatherPrecipitation, MissingFolderLeavesSeriesAlone) {
    TZTR_PRECList list;
    ASSERT_TRUE(LoadPrecipitationFolder(kFixtures / "precip_top", list));
    EXPECT_FALSE(LoadPrecipitationFolder(kFixtures / "no such folder", list));
    EXPECT_EQ(list.Count(), 1);
}

TEST(WeatherPrecipitation, BrokenBytesNeverThrow) {
    TZTR_PRECList list;
    const std::string cases[] = {"", "年月日",
                                 "年月日,降水量の合計\n,\n\"\n2020/2/30,1\n9999999/1/1,1\n2020/1/1",
                                 std::string("\x82\xa0\xff\x00,\r\r\n", 8)};
    for (const std::string& bytes : cases)
        EXPECT_NO_THROW(ReadPrecipitationBytes(bytes, list));
}

TEST(WeatherWbgt, DatesOutsideTheCalendarYearsArePassedOver) {
    // Without the bound, 0100/4/1 and 9000/4/1 would make gap filling build millions of hours.
    const std::string bytes = Utf8ToCp932("Date,Time,WBGT\n0100/4/1,1:00,20\n2019/4/1,1:00,21\n"
                                          "9000/4/1,1:00,22\n");
    TZTR_WBGTList list;
    TZTR_ReadCounts counts;
    ASSERT_TRUE(ReadWbgtBytes(bytes, "", list, &counts));
    FinishWbgt(list);
    EXPECT_EQ(counts.Rows, 1);
    EXPECT_EQ(counts.RowsBadDate, 2);
    EXPECT_EQ(list.Count(), 24); // the one day, filled to 24 hours
}

TEST(WeatherWbgt, FolderFillsAprilToOctoberOnly) {
    TZTR_WBGTList list;
    TZTR_ReadCounts counts;
    ASSERT_TRUE(LoadWbgtFolder(kFixtures / "wbgt", kFixtures / "stations.dat", list, &counts));
    EXPECT_EQ(counts.Files, 1);
    EXPECT_EQ(counts.FilesSkipped, 1); // no "Time" header
    EXPECT_EQ(list.StationName, "試験所");
    // 25 and 26 October: 24 each (one filled); 27 October: hour 0 and 5 read, 23 filled; 28 to 31
    // October filled; 1 to 3 November absent; 4 November 24, 5 November 11 as read.
    EXPECT_EQ(list.Count(), 24 + 24 + 25 + 4 * 24 + 24 + 11);
    const TDate oct26 = TDate::FromYmd(2020, 10, 26);
    const int filled = list.Find(oct26.Serial(), 1300);
    ASSERT_GE(filled, 0);
    EXPECT_EQ(list[filled]->Date.Text, "2020/10/26");
    EXPECT_EQ(list[filled]->Time.Text, "13:00");
    EXPECT_TRUE(list[filled]->Error);
    const int midnight = list.Find((oct26 + 2).Serial(), 2400);
    ASSERT_GE(midnight, 0);
    EXPECT_EQ(list[midnight]->Time.Text, "24:00");
    EXPECT_LT(list.Find((oct26 + 6).Serial(), 100), 0); // 1 November is not filled
    // Errors: the filled hour of 26 October, hour 0, the empty value, 23 + 96 filled hours.
    EXPECT_EQ(MakeLink(list, true).Items.size(), 1u + 1 + 1 + 23 + 96);
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT(std::pair(list[i - 1]->Date.Day, list[i - 1]->Time.Day),
                  std::pair(list[i]->Date.Day, list[i]->Time.Day));
}

TEST(WeatherWbgt, NoStationNumberInPathKeepsNameEmpty) {
    TZTR_WBGTList list;
    list.StationName = "前の地点";
    ASSERT_TRUE(LoadWbgtFolder(kFixtures / "wbgt_nostation", kFixtures / "stations.dat", list));
    EXPECT_EQ(list.StationName, "");
    ASSERT_EQ(list.Count(), 24); // July is filled to 24 hours
    EXPECT_EQ(list[0]->WBGT.Value, 25.5);
    EXPECT_EQ(list[0]->Time.Day, 100);
}

TEST(WeatherStations, NumberFromPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/moe/final_wbgt_36126_201905.csv", "36126"},
        {"C:\\x\\WBGT_42251_2019.CSV", "42251"},
        {"/data/wbgt_/x_1_.csv", ""},
        {"/data/wbgt_12a_3.csv", ""},
        {"", ""},
    };
    for (const auto& [path, number] : cases)
        EXPECT_EQ(StationNumberFromPath(path), number) << path;
}

TEST(WeatherStations, ListKeepsNamedEntriesSorted) {
    TZTR_LocNoList list;
    list.LoadFromFile(kFixtures / "stations.dat");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->Number, "00001");
    ASSERT_NE(list.Find("99999"), nullptr);
    EXPECT_EQ(list.Find("99999")->Region, "関東");
    EXPECT_EQ(list.Find("11111"), nullptr);
    list.LoadFromFile(kFixtures / "missing.dat");
    EXPECT_EQ(list.Count(), 0);
}

TEST(WeatherStations, ShippedListNamesTheStations) {
    TZTR_LocNoList list;
    list.LoadFromFile(fs::path(KIVORA_DATA_DIR) / std::string(kStationListFileName));
    EXPECT_EQ(list.Count(), 841);
    ASSERT_NE(list.Find("42251"), nullptr);
    EXPECT_EQ(list.Find("42251")->Name, "前橋");
    EXPECT_EQ(list.Find("11001")->Office, "宗谷");
    EXPECT_EQ(list.Find("11001")->Region, "北海道");
}

TEST(WeatherYears, ListFromEraTable) {
    TJpnYear_List eras;
    eras.Add("平成", "H", TDate::FromYmd(1989, 1, 8));
    eras.Add("令和", "R", TDate::FromYmd(2019, 5, 1));
    TZTR_NendoList years;
    years.Build(eras, 2021);
    ASSERT_EQ(years.Count(), 15);
    EXPECT_EQ(years[0]->Year, 2021);
    EXPECT_EQ(years[0]->Label, "令和３年");
    // The year an era begins belongs to the new era as a whole.
    EXPECT_EQ(years[2]->Label, "令和元年");
    EXPECT_EQ(years[3]->Label, "平成３０年");
    EXPECT_EQ(years[14]->Year, 2007);
    EXPECT_EQ(years.Resolve(0), 2021);
    EXPECT_EQ(years.Resolve(2010), 2010);
    EXPECT_EQ(years.Resolve(1990), 2021);
    // Years before the first era are left out.
    years.Build(eras, 1995);
    EXPECT_EQ(years.Count(), 1995 - 1989 + 1);
}

TEST(WeatherSettings, DefaultsReadAndWrittenBack) {
    const fs::path dir = fs::temp_directory_path() / "kivora_weather_settings";
    fs::create_directories(dir);
    const fs::path file = dir / "QKZTR.ini";
    {
        std::ofstream out(file, std::ios::binary);
        out << Utf8ToCp932("[降水量]\r\n閾値=12.5\r\n");
    }
    {
        TZTR_INIObj settings(file);
        EXPECT_EQ(settings.PrecipThreshold, 12.5);
        EXPECT_EQ(settings.RainHolidayRate, "0.70");
        EXPECT_EQ(settings.WbgtYears, 5);
        EXPECT_EQ(settings.WbgtThreshold, 31);
        settings.WbgtStart = 9;
        settings.PrecipFolder = FolderSetting("/data/rain");
    }
    const TZTR_INIObj again(file);
    EXPECT_EQ(again.WbgtStart, 9);
    EXPECT_EQ(again.PrecipFolder, "/data/rain/");
    EXPECT_EQ(again.HolidayYears, 10);
    fs::remove_all(dir);
}

// --- the real files ---

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Data lines counted apart from the reader: lines starting with a Y/M/D date, and the others
// below the header line.
struct TLineCount {
    int dated = 0;
    int other = 0;
};

TLineCount CountLines(const fs::path& folder, int headerLine) {
    static const std::regex date(R"(^\d{4}/\d{1,2}/\d{1,2},)");
    TLineCount count;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::istringstream in(Bytes(entry.path()));
        std::string line;
        for (int n = 0; std::getline(in, line); ++n) {
            if (n <= headerLine) continue;
            ++(std::regex_search(line, date) ? count.dated : count.other);
        }
    }
    return count;
}

TEST(WeatherRealData, TokyoTenYearsOfDailyPrecipitation) {
    const fs::path folder = kData / "jma-daily";
    // Only the Tokyo files: the Fukuoka file would add its own days.
    const fs::path tokyo = fs::temp_directory_path() / "kivora_weather_tokyo";
    fs::remove_all(tokyo);
    fs::create_directories(tokyo);
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("tokyo_")) fs::copy(entry.path(), tokyo);

    TZTR_PRECList list;
    TZTR_ReadCounts counts;
    ASSERT_TRUE(LoadPrecipitationFolder(tokyo, list, &counts));
    const TLineCount lines = CountLines(tokyo, 3);
    EXPECT_EQ(counts.Files, 10);
    EXPECT_EQ(counts.Rows, lines.dated);
    EXPECT_EQ(counts.RowsNoDate, lines.other); // the two sub-header lines of each file
    EXPECT_EQ(counts.RowsBadDate, 0);
    EXPECT_EQ(lines.dated, 3652);
    EXPECT_EQ(list.Count(), 3652); // one item per day, no gaps, no overlaps
    EXPECT_EQ(list.StationName, "東京");
    EXPECT_EQ(list[0]->Date.Text, "2013/10/20");
    EXPECT_EQ(list[0]->Prec.Text, "61.0");
    EXPECT_EQ(MakeLink(list, false).ErrorCount, 0);
    fs::remove_all(tokyo);
}

TEST(WeatherRealData, WbgtOfOneStationMayToOctober) {
    const fs::path folder = kData / "wbgt" / "moe_final_2019";
    const fs::path maebashi = fs::temp_directory_path() / "kivora_weather_maebashi";
    fs::remove_all(maebashi);
    fs::create_directories(maebashi);
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find("_42251_") != std::string::npos)
            fs::copy(entry.path(), maebashi);

    TZTR_WBGTList list;
    TZTR_ReadCounts counts;
    ASSERT_TRUE(LoadWbgtFolder(maebashi, fs::path(KIVORA_DATA_DIR) / std::string(kStationListFileName), list,
                               &counts));
    const TLineCount lines = CountLines(maebashi, 0);
    EXPECT_EQ(counts.Files, 6);
    EXPECT_EQ(counts.Rows, lines.dated);
    EXPECT_EQ(lines.other, 0);
    EXPECT_EQ(counts.Rows, 184 * 24);
    EXPECT_EQ(list.Count(), 184 * 24);
    EXPECT_EQ(list.StationName, "前橋");
    EXPECT_EQ(MakeLink(list, false).ErrorCount, 0);
    fs::remove_all(maebashi);
}

TEST(WeatherRealData, AllStationsInOneFolderMergeByHour) {
    const fs::path folder = kData / "wbgt" / "moe_final_2019";
    TZTR_WBGTList list;
    TZTR_ReadCounts counts;
    ASSERT_TRUE(
        LoadWbgtFolder(folder, fs::path(KIVORA_DATA_DIR) / std::string(kStationListFileName), list, &counts));
    const TLineCount lines = CountLines(folder, 0);
    EXPECT_EQ(counts.Files, 60);
    EXPECT_EQ(counts.Rows, lines.dated);
    EXPECT_EQ(counts.Rows, 10 * 184 * 24);
    EXPECT_EQ(list.Count(), 184 * 24); // later files overwrite earlier readings of the same hour
    // The last file in name order (88317, 鹿児島) names the station.
    EXPECT_EQ(list.StationName, "鹿児島");
}

} // namespace
} // namespace kivora

/*
 * Tests the weather import: reading observation times from date cells, matching header cells to
 * the date and element columns, the hour selection and its setting text, the confirmation form
 * with its settings file and prompts, and importing CSV fixtures into a schedule document. Most
 * tests are tables of cases, each one traced with SCOPED_TRACE. Import tests build a document
 * holding an older weather row and a suppression row, then check the weather rows that replace it
 * and that the suppression row is unchanged, or that a refused import leaves the document's saved
 * bytes as they were.
 */
#include "core/weather/CoWeather.h"

#include "core/common/Cp932.h"
#include "core/document/ScheduleSchema.h"
#include "core/settings/IniFile.h"
#include "core/weather/WeatherImportForm.h"
#include "support/RecordingPrompt.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RecordingPrompt;
using test::TempFolder;
using testing::ScriptedPrompt;

// Path of a named CSV in the import folder below KIVORA_FIXTURES.
fs::path Fixture(std::string_view name) {
    return fs::path(KIVORA_FIXTURES) / "import" / name;
}

// Only the listed hours are checked; HoursOf({9, 12, 15}) checks three hours and leaves the rest
// unchecked.
TWHHList HoursOf(std::initializer_list<int> hours) {
    TWHHList list;
    for (const int h : hours)
        list.SetChecked(h, true);
    return list;
}

// A schedule document with an earlier weather row and a suppression row beside it.
void MakeDocument(TXMLTag& doc) {
    doc.NewDocument();
    XmlNode root = doc.RootTag();
    doc.WriteText(doc.FindOrAddTag(root, tag::Cover), "工事", tag::ContractName);
    doc.FindOrAddTag(root, tag::Breakdown);
    // Import tests read this row back afterwards to show that the import touches only the weather
    // block.
    doc.AddText(doc.FindOrAddTag(root, tag::SuppressionBlock), "年末年始,12,29,,,1,3,1", "休日");
    // The stale row has only a date, so if it survived an import WeatherRows would show it as
    // "19990101 - - - - - -".
    XmlNode old = doc.AddTag(doc.FindOrAddTag(root, tag::WeatherBlock), "気象");
    TXMLTag::WriteAttr(old, std::string_view("19990101"), "日付");
}

// The 気象 rows as "日付 時刻 天気 気温 降水量 降雪 風速".
std::vector<std::string> WeatherRows(const TXMLTag& doc) {
    std::vector<std::string> rows;
    XmlNode block = doc.FindTag(doc.RootTag(), tag::WeatherBlock);
    for (XmlNode row = doc.FindTag(block, "気象"); row != nullptr; row = TXMLTag::NextSameTag(row)) {
        std::string text;
        for (const char* name : {"日付", "時刻", "天気", "気温", "降水量", "降雪", "風速"}) {
            if (!text.empty()) text += ' ';
            // An absent attribute prints as "-", while an empty value leaves two spaces in a row,
            // as in expected rows whose snow reading is blank.
            text += TXMLTag::ReadAttr(row, name, "-");
        }
        rows.push_back(text);
    }
    return rows;
}

// Each column index in [0, columns) that the scan mapped becomes "index:name " with a trailing
// space; unmapped columns are left out, so a scan that matched nothing gives an empty string.
std::string ColumnMap(const TWeatherRead& read, int columns) {
    std::string map;
    for (int c = 0; c < columns; ++c)
        if (const TWCSVItem* item = read.Columns.Find(c)) map += std::to_string(c) + ":" + item->Name + " ";
    return map;
}

TEST(WeatherObservationTime, ReadsTheDateCellForms) {
    struct Case {
        const char* cell;
        const char* date; // nullptr: unreadable
        const char* time;
    };
    // Dates come out as YYYYMMDD and times as HHMM. A 24:00 reading rolls over to 0000 of the next
    // day, even across a year end, while 24:30, 25:00, an impossible date and a rollover past
    // 9999/12/31 are all refused.
    const Case cases[] = {
        {"2023/1/1 9:00:00", "20230101", "0900"},
        {" 2023/01/01 09:30 ", "20230101", "0930"},
        {"2023/1/1", "20230101", "0000"},
        {"2023/1/1 24:00:00", "20230102", "0000"}, // midnight closing the day
        {"2023/12/31 24:00", "20240101", "0000"},
        {"9:30", "18991230", "0930"}, // a lone time is a time on day 0
        {"0:00", nullptr, nullptr},   // zero value
        {"2023/1/1 24:30", nullptr, nullptr},
        {"2023/1/1 25:00", nullptr, nullptr},
        {"9999/12/31 24:00", nullptr, nullptr},
        {"2023/2/30 1:00", nullptr, nullptr},
        {"2022", nullptr, nullptr}, // the year column of a split date
        {"", nullptr, nullptr},
        {"合計", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const auto when = ReadObservationTime(c.cell);
        // A null expected date marks a cell that must not read as a time at all.
        if (c.date == nullptr) {
            EXPECT_FALSE(when);
            continue;
        }
        ASSERT_TRUE(when);
        EXPECT_EQ(when->Date, c.date);
        EXPECT_EQ(when->Time, c.time);
    }
}

TEST(WeatherHeader, MatchesHeaderCellsByLikeness) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int columns;
        const char* map;
        const char* missing;
    };
    // A unit suffix such as (℃) still matches its element. In the quality case only columns 1 and
    // 4 keep their element, the ones whose cell on the second line is empty. In the registration
    // case columns 1 and 2 both stay 気温, so the second line's names go unmatched and are reported
    // missing.
    const Case cases[] = {
        {"plain names",
         {"年月日時,天気,気温,降水量,降雪,風速"},
         6,
         "0:日付 1:天気 2:気温 3:降水量 4:降雪 5:風速 ",
         ""},
        {"units after the names",
         {"年月日時,気温(℃),降水量(mm),降雪(cm),風速(m/s),天気"},
         6,
         "0:日付 1:気温 2:降水量 3:降雪 4:風速 5:天気 ",
         ""},
        {"quality columns of a later line are dropped",
         {"年月日時,気温(℃),気温(℃),気温(℃),風速(m/s),風速(m/s)", ",,品質情報,均質番号,,風向"},
         6,
         "0:日付 1:気温 4:風速 ",
         "天気 降水量 降雪 "},
        {"first registration wins",
         {"年月日時,気温,気温", "天気,降水量,降雪"},
         3,
         "0:日付 1:気温 2:気温 ",
         "天気 降水量 降雪 風速 "},
        {"no likeness", {"日時,雨,温度,風力"}, 4, "", "天気 気温 降水量 降雪 風速 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWeatherRead read;
        ScanWeatherHeader(c.lines, read);
        EXPECT_EQ(ColumnMap(read, c.columns), c.map);
        std::string missing;
        for (const std::string& name : read.Missing)
            missing += name + " ";
        EXPECT_EQ(missing, c.missing);
    }
}

TEST(WeatherHeader, StopsAtTheFirstDataLine) {
    const std::vector<std::string> lines{"地点,東京", "年月日時,天気", "2023/1/1 1:00:00,2",
                                         "2023/1/1 2:00:00,"};
    TWeatherRead read;
    ScanWeatherHeader(lines, read);
    EXPECT_EQ(read.DateColumn, 0);
    // Both leading lines are counted as header; the scan ends before the first row whose date cell
    // reads as a time.
    EXPECT_EQ(read.HeaderLines, 2u);
    ReadWeatherData(lines, read);
    // The row with an empty weather cell still counts as data, not as skipped.
    EXPECT_EQ(read.DataLines, 2u);
    EXPECT_EQ(read.SkippedLines, 0u);
}

TEST(WeatherHours, KeysCaptionsAndSetting) {
    EXPECT_EQ(TWHHList::Key(0), "00");
    EXPECT_EQ(TWHHList::Key(23), "23");
    EXPECT_EQ(TWHHList::Caption(0), "0時台");
    EXPECT_EQ(TFrmCoWeather::BoxName(9), "ChkH09");

    const TWHHList hours = HoursOf({0, 12, 23});
    // The setting holds one 0 or 1 per hour, comma separated, hour 0 first; {0, 12, 23} sets
    // positions 0, 12 and 23 of 24.
    EXPECT_EQ(hours.SettingText(), "1,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,1");
    EXPECT_EQ(TWHHList::FromSettingText(hours.SettingText()).CheckedCaptions(),
              (std::vector<std::string>{"0時台", "12時台", "23時台"}));

    struct Case {
        const char* text;
        int count;
    };
    // Any non-zero ASCII number counts as checked, so "0,1,2" gives 2, while an x or a full-width
    // digit does not, so "x,１,1" gives 1; empty text checks nothing.
    for (const Case& c : {Case{"", 0}, Case{"0,1,2", 2}, Case{"1,1,1,1", 4}, Case{"x,１,1", 1}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TWHHList::FromSettingText(c.text).CheckedCount(), c.count);
    }
}

// Converted to CP932 before it is written. It lists only 13 hour values, with hours 9 and 12 set;
// hours 13 to 23 are absent and read as unchecked.
constexpr const char* kSettings = "[設定]\r\n気象時間帯設定=0,0,0,0,0,0,0,0,0,1,0,0,1\r\n";

TEST(WeatherForm, ReadsTheSettingAndEnablesTheButton) {
    TempFolder folder;
    TIniFile settings(folder.Write("QKZTR.ini", Utf8ToCp932(kSettings)));
    RecordingPrompt prompt;
    TFrmCoWeather form("/tmp/data.csv", prompt, &settings);
    EXPECT_EQ(form.Hours().CheckedCaptions(), (std::vector<std::string>{"9時台", "12時台"}));
    EXPECT_TRUE(form.CanImport());

    // A settings file that does not exist gives no checked hours, so the button is disabled and
    // Confirm returns false without a single prompt message.
    TIniFile none(folder / "missing.ini");
    TFrmCoWeather empty("/tmp/data.csv", prompt, &none);
    EXPECT_FALSE(empty.CanImport());
    EXPECT_FALSE(empty.Confirm());
    EXPECT_TRUE(prompt.others.empty());
    EXPECT_EQ(TFrmCoWeather::PromptText(), "取得する気象データの時間帯を選択してください。\r\n(最大3つ)");
}

TEST(WeatherForm, ConfirmLimitsHoursAndAsksBeforeReplacing) {
    struct Case {
        const char* name;
        std::vector<int> hours;
        Answer answer;
        bool closes;
        bool asked;
        const char* warning;
        const char* saved; // the setting afterwards
    };
    // Confirm checks the count first: four hours give a warning, no question and an unchanged
    // file. Three hours lead to the question, and only Yes closes the form and saves the full
    // 24-value setting; No leaves the original 13-value text.
    const Case cases[] = {
        {"three hours, yes",
         {0, 12, 18},
         Answer::Yes,
         true,
         true,
         nullptr,
         "1,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0"},
        {"answered no", {0, 12, 18}, Answer::No, false, true, nullptr, "0,0,0,0,0,0,0,0,0,1,0,0,1"},
        {"four hours",
         {0, 6, 12, 18},
         Answer::Yes,
         false,
         false,
         "取得する時間帯は３つまでです。",
         "0,0,0,0,0,0,0,0,0,1,0,0,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path file = folder.Write("QKZTR.ini", Utf8ToCp932(kSettings));
        TIniFile settings(file);
        ScriptedPrompt prompt;
        prompt.answers.push_back(c.answer);
        TFrmCoWeather form("/data/jma/tokyo.csv", prompt, &settings);
        // Clears the hours read from the file so that only the case's hours are checked.
        for (int h = 0; h < kWeatherHourCount; ++h)
            form.SetChecked(h, false);
        for (const int h : c.hours)
            form.SetChecked(h, true);
        EXPECT_EQ(form.Confirm(), c.closes);
        // The one scripted answer is taken only if Ask was called, so an empty queue shows the
        // question was asked.
        EXPECT_EQ(prompt.answers.empty(), c.asked);
        if (c.warning != nullptr) {
            EXPECT_NE(std::find(prompt.messages.begin(), prompt.messages.end(), c.warning),
                      prompt.messages.end());
        }
        EXPECT_EQ(TIniFile(file).ReadString("設定", "気象時間帯設定"), c.saved);
    }
}

TEST(WeatherForm, QuestionNamesFileAndHours) {
    RecordingPrompt prompt;
    TFrmCoWeather form("/data/jma/tokyo.csv", prompt, nullptr);
    form.SetChecked(0, true);
    form.SetChecked(12, true);
    // The question names the file without its folder and joins the hour captions with 、.
    EXPECT_EQ(form.ConfirmText(),
              "工程計画情報に気象情報を取り込みます。\r\n既存の気象データは破棄されますがよろしいですか？"
              "\r\n\r\n気象データ\r\n【tokyo.csv】\r\n\r\n時間帯\r\n【0時台、12時台】");
    // With a null settings pointer Confirm still succeeds when the prompt gives its default
    // answer.
    EXPECT_TRUE(form.Confirm());
}

TEST(WeatherForm, NoSettingsFileIsNeverCreated) {
    TempFolder folder;
    TIniFile settings(folder / "QKZTR.ini");
    RecordingPrompt prompt;
    TFrmCoWeather form("x.csv", prompt, &settings);
    form.SetChecked(3, true);
    EXPECT_TRUE(form.Confirm());
    EXPECT_FALSE(fs::exists(folder / "QKZTR.ini"));
}

TEST(WeatherImport, StoresTheChosenHours) {
    struct Case {
        const char* name;
        const char* file;
        std::vector<int> hours;
        std::vector<std::string> rows;
    };
    // Each expected row reads "date time weather temperature precipitation snow wind", in the
    // order the rows are stored; a double space marks a blank snow reading.
    const Case cases[] = {
        {"one column per element group, weather carried forward",
         "groups.csv",
         {0, 9, 11},
         {"20230101 0900 2 5.2 0.0 0 2.1", "20230101 1100 2 7.1 1.0  3.0", "20230102 0900 4 4.9 0.0 2 1.0",
          "20230102 1100 4 5.5 0.0 1 1.2", "20230103 0000 4 3.0 0.0 0 0.8"}},
        {"noon only", "groups.csv", {12}, {"20230101 1200 10 7.8 0.0 0 3.2"}},
        {"two stations joined by a slash",
         "two_stations.csv",
         {12},
         {"20230101 1200 2 12.3/11.8 0.0  2.0/3.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLTag doc;
        MakeDocument(doc);
        RecordingPrompt prompt;
        TWHHList hours;
        for (const int h : c.hours)
            hours.SetChecked(h, true);
        // ImportWeather returns the number of weather rows written, which must match the expected
        // rows.
        EXPECT_EQ(ImportWeather(doc, Fixture(c.file), hours, prompt), static_cast<int>(c.rows.size()));
        EXPECT_EQ(WeatherRows(doc), c.rows);
        EXPECT_TRUE(prompt.warnings.empty());
        EXPECT_EQ(doc.ReadText(doc.FindTag(doc.RootTag(), tag::SuppressionBlock), "休日"),
                  "年末年始,12,29,,,1,3,1");
    }
}

TEST(WeatherImport, RowsOfTheFileAreAccountedFor) {
    const auto lines = ReadWeatherLines(Fixture("groups.csv"));
    TWeatherRead read;
    ScanWeatherHeader(lines, read);
    ReadWeatherData(lines, read);
    EXPECT_EQ(read.HeaderLines, 5u);
    EXPECT_EQ(read.DataLines, 7u);
    // Each of the 7 data lines becomes one record.
    EXPECT_EQ(read.SkippedLines, 2u); // the 合計 line and the blank line
    EXPECT_EQ(read.Records.Count(), 7u);
}

TEST(WeatherImport, RefusalsLeaveTheDocumentAsItWas) {
    struct Case {
        const char* name;
        const char* file;
        std::vector<int> hours;
        std::vector<std::string> warnings;
    };
    // Each refusal returns 0. Missing element columns give a warning naming them inside 【】, joined
    // with 、, and then the abort notice; a file with no date column, or with no record in the
    // chosen hours, gives only the abort notice.
    const Case cases[] = {
        {"element columns missing",
         "missing.csv",
         {12},
         {"気象データに下記の項目が見つかりません。\r\n\r\n【天気、降雪、風速】",
          "気象データが見つからないため処理を中止しました。"}},
        {"no date column", "no_date.csv", {12}, {"気象データが見つからないため処理を中止しました。"}},
        {"no record in the chosen hours",
         "groups.csv",
         {3},
         {"気象データが見つからないため処理を中止しました。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLTag doc;
        MakeDocument(doc);
        // The bytes saved before the import are the reference showing that nothing was written.
        const std::string before = doc.SaveToBytes();
        RecordingPrompt prompt;
        TFrmCoWeather form(Fixture(c.file), prompt, nullptr);
        for (const int h : c.hours)
            form.SetChecked(h, true);
        EXPECT_EQ(ImportWeatherAndReport(form, doc, prompt), 0);
        EXPECT_EQ(prompt.warnings, c.warnings);
        EXPECT_EQ(doc.SaveToBytes(), before);
    }
}

TEST(WeatherImport, ReportsTheCountAndRaisesForAMissingFile) {
    TXMLTag doc;
    MakeDocument(doc);
    RecordingPrompt prompt;
    TFrmCoWeather form(Fixture("groups.csv"), prompt, nullptr);
    form.SetChecked(9, true);
    // Hour 9 of groups.csv gives the two rows of Jan 1 and Jan 2, and that count appears in the
    // single information message.
    EXPECT_EQ(ImportWeatherAndReport(form, doc, prompt), 2);
    EXPECT_EQ(prompt.others, std::vector<std::string>{"気象データを取り込ました。(2件)"});

    TFrmCoWeather gone(Fixture("absent.csv"), prompt, nullptr);
    gone.SetChecked(9, true);
    // A file that does not exist throws EWeatherFileError from Import instead of ending in a
    // warning.
    EXPECT_THROW(gone.Import(doc), EWeatherFileError);
}

// The real download splits the date into 年,月,日,時 and holds 気温 alone: it is refused for the
// missing elements, and none of its data rows reads as an observation time.
TEST(WeatherImport, RealSplitDateDownload) {
    const fs::path file =
        fs::path(KIVORA_TEST_DATA) / "jma-hourly" / "sakata_hourly_temp_2022-10_2023-02_data-11.csv";
    const auto lines = ReadWeatherLines(file);
    // 5 lines before the data plus 3648 data rows.
    ASSERT_EQ(lines.size(), 5u + 3648u);
    TWeatherRead read;
    ScanWeatherHeader(lines, read);
    EXPECT_EQ(ColumnMap(read, 7), "0:日付 4:気温 ");
    EXPECT_EQ(read.Missing, (std::vector<std::string>{"天気", "降水量", "降雪", "風速"}));
    EXPECT_EQ(read.HeaderLines, 11u); // no line of the scan has a date: 6 data rows pass as header
    ReadWeatherData(lines, read);
    EXPECT_EQ(read.DataLines, 0u);
    // Every row past the first 5 is either taken into the header scan or skipped; none is read as
    // data.
    EXPECT_EQ(read.HeaderLines - 5 + read.SkippedLines, 3648u);

    TXMLTag doc;
    MakeDocument(doc);
    const std::string before = doc.SaveToBytes();
    RecordingPrompt prompt;
    // The import stops at the missing-element warning; unlike the refusals above, no abort notice
    // follows it.
    EXPECT_EQ(ImportWeather(doc, file, HoursOf({9, 12, 15}), prompt), 0);
    EXPECT_EQ(prompt.warnings,
              std::vector<std::string>{
                  "気象データに下記の項目が見つかりません。\r\n\r\n【天気、降水量、降雪、風速】"});
    EXPECT_EQ(doc.SaveToBytes(), before);
}

} // namespace
} // namespace kivora

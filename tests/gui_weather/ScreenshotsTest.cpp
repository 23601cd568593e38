// Review pictures of the weather windows on real data: ten years of Tokyo precipitation and one
// summer of Maebashi WBGT. Runs only when KIVORA_SHOTS_DIR names the folder to write them to.
#include "core/calendar/CalendarData.h"
#include "core/calendar/CoHolidayList.h"
#include "core/weather/UnitFrmUkyWBGT.h"
#include "core/weather/WeatherSettings.h"
#include "gui/weather/CoWeatherWindow.h"
#include "gui/weather/UkyWbgtWindow.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// KIVORA_TEST_DATA is a macro defined outside this file, giving the folder that holds the
// jma-daily, wbgt and jma-hourly data read below.
const fs::path kData = KIVORA_TEST_DATA;

// The files of a shared folder whose names start with prefix, copied into a folder of their own.
fs::path CopyFiles(const fs::path& from, std::string_view prefix, const fs::path& to) {
    // The target must exist first: fs::copy into a path that is not an existing directory would
    // create a file of that name instead of placing files inside it.
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.path().filename().string().starts_with(prefix)) fs::copy(entry.path(), to);
    return to;
}

// Host accepts every contract question, reports a fixed schedule span and keeps a suppression list
// that the window may edit.
class Host : public IRateTransferHost {
public:
    TCoHoliday_List suppressions;
    bool ConfirmContract(const std::string&) override { return true; }
    TVariantSpan ScheduleSpan() override {
        return {TDate::FromYmd(2026, 4, 1), TDate::FromYmd(2026, 11, 30)};
    }
    TCoHoliday_List& Suppressions() override { return suppressions; }
};

TEST(WeatherScreenshots, RateAndImportWindows) {
    const char* out = std::getenv("KIVORA_SHOTS_DIR");
    // Skipped rather than failed, so ordinary runs write no pictures.
    if (!out) GTEST_SKIP() << "KIVORA_SHOTS_DIR not set";
    const fs::path shots = out;
    fs::create_directories(shots);
    test::TempFolder temp;
    TXMLTag parameters;
    parameters.LoadFromFile(fs::path(KIVORA_DATA_DIR) / "QKZTR.res");
    TCalendarTables tables;
    // The calendar tables come from the resource in the data folder; without them nothing below
    // can run, hence ASSERT.
    ASSERT_TRUE(LoadCalendarTables(parameters, tables));
    // An empty settings file gives TZTR_INIObj a file at that path; the folder, year and
    // year-count fields are then set in memory below.
    temp.Write("QKZTR.ini", "");
    TZTR_INIObj settings(temp / "QKZTR.ini");
    settings.PrecipFolder = FolderSetting(CopyFiles(kData / "jma-daily", "tokyo_", temp / "precip"));
    settings.WbgtFolder =
        FolderSetting(CopyFiles(kData / "wbgt" / "moe_final_2019", "final_wbgt_42251_", temp / "wbgt"));
    settings.HolidayYear = settings.PrecipYear = 2022;
    settings.HolidayYears = settings.PrecipYears = 9;
    settings.WbgtYear = 2019;
    settings.WbgtYears = 1;

    TXMLTag doc;
    doc.LoadFromString("<ROOT><鏡ブロック><雨休率>0.5</雨休率></鏡ブロック></ROOT>");
    TFrmUkyWBGT form(doc, tables, settings, true, TDate::Today().Year(),
                     fs::path(KIVORA_DATA_DIR) / std::string(kStationListFileName));
    testing::ScriptedPrompt prompt;
    Host host;
    TUkyWbgtWindow window(nullptr, form, prompt, host);
    window.resize(1180, 780);
    window.show();
    // Waits up to 60 seconds for the background aggregation to produce rates and for the window to
    // go idle; pictures taken earlier would show empty sheets.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Rates() && !window.Busy(); }, 60000));
    window.Transfer(); // shows the transferred fields
    const std::array<const char*, 3> names{"rate_precipitation.png", "rate_wbgt.png", "rate_summary.png"};
    // One picture per tab, saved under names in tab order; on tab 1 the row 24 × 70 = 1680 is
    // scrolled to the top.
    for (int tab = 0; tab < 3; ++tab) {
        window.Tabs()->setCurrentIndex(tab);
        // Summer rows, where the WBGT and the rain columns have something to show.
        if (tab == 1)
            window.Sheet(1)->scrollTo(window.Sheet(1)->model()->index(24 * 70, 0),
                                      QAbstractItemView::PositionAtTop);
        // On tab 2 row 365 × 5 + 120 = 1945 goes to the top.
        if (tab == 2)
            window.Sheet(2)->scrollTo(window.Sheet(2)->model()->index(365 * 5 + 120, 0),
                                      QAbstractItemView::PositionAtTop);
        // A short wait lets the tab switch and the scroll repaint before grab.
        QTest::qWait(50);
        EXPECT_TRUE(window.grab().save(
            QString::fromStdString((shots / names[static_cast<std::size_t>(tab)]).string())));
    }

    // The import form gets one hourly CSV, the same prompt and a null third argument.
    TFrmCoWeather importForm(kData / "jma-hourly" / "sakata_hourly_temp_2022-10_2023-02_data-11.csv", prompt,
                             nullptr);
    TCoWeatherWindow importWindow(nullptr, importForm);
    // Three hour boxes are checked so that the picture shows a selection.
    for (int hour : {9, 12, 15})
        importWindow.HourBox(hour)->setChecked(true);
    importWindow.show();
    QTest::qWait(50);
    EXPECT_TRUE(importWindow.grab().save(QString::fromStdString((shots / "import.png").string())));
}

} // namespace
} // namespace kivora

// The weather windows over their form models: the rate window aggregates the fixture series off
// the window's thread and shows the rates, a changed threshold aggregates again after the timer,
// the transfer fills the result fields and closing writes them; the import window's hour boxes.
#include "gui/weather/WeatherWindows.h"

#include "core/app/CoEditWorkspace.h"
#include "core/calendar/CalendarData.h"
#include "core/settings/SettingsPaths.h"
#include "core/weather/RateConditions.h"
#include "core/weather/UnitFrmUkyWBGT.h"
#include "core/weather/WeatherSettings.h"
#include "gui/common/QtText.h"
#include "gui/weather/CoWeatherWindow.h"
#include "gui/weather/UkyWbgtWindow.h"
#include "support/ModalDriver.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

const fs::path kWeather = fs::path(KIVORA_FIXTURES).parent_path().parent_path() / "weather" / "fixtures";

class FakeHost : public IRateTransferHost {
public:
    std::string proposed;
    TCoHoliday_List suppressions;
    bool ConfirmContract(const std::string& presetRate) override {
        proposed = presetRate;
        return true;
    }
    TVariantSpan ScheduleSpan() override {
        return {TDate::FromYmd(2026, 4, 1), TDate::FromYmd(2026, 11, 30)};
    }
    TCoHoliday_List& Suppressions() override { return suppressions; }
};

class RateWindow : public ::testing::Test {
protected:
    test::TempFolder temp;
    TCalendarTables tables;
    std::unique_ptr<TZTR_INIObj> settings;
    TXMLTag doc;
    ScriptedPrompt prompt;
    FakeHost host;

    void SetUp() override {
        tables.Eras.Add("平成", "H", TDate::FromYmd(1989, 1, 8));
        tables.Eras.Add("令和", "R", TDate::FromYmd(2019, 5, 1));
        temp.Write("QKZTR.ini", "");
        settings = std::make_unique<TZTR_INIObj>(temp / "QKZTR.ini");
        settings->PrecipFolder = FolderSetting(kWeather / "precip");
        settings->WbgtFolder = FolderSetting(kWeather / "wbgt");
        settings->HolidayYear = settings->PrecipYear = settings->WbgtYear = 2020;
        settings->HolidayYears = settings->PrecipYears = settings->WbgtYears = 1;
        doc.LoadFromString("<ROOT><鏡ブロック><雨休率>0.5</雨休率></鏡ブロック></ROOT>");
    }
};

TEST_F(RateWindow, AggregatesOnOpeningAndAfterAChangedThreshold) {
    TFrmUkyWBGT form(doc, tables, *settings, true, 2021, kWeather / "stations.dat");
    TUkyWbgtWindow window(nullptr, form, prompt, host);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Rates() && !window.Busy(); }, 10000));
    EXPECT_EQ(window.Sheet(2)->model()->rowCount(), 365);
    EXPECT_GT(window.Sheet(0)->model()->rowCount(), 0);
    EXPECT_EQ(window.RateGroupEdit(kHolidayCause)->text(), Q(TwoDecimals(form.Rates()->Holiday)));
    EXPECT_EQ(window.TotalEdit()->text(), Q(TwoDecimals(form.Rates()->Total())));
    const double rain = form.Rates()->Rain;
    ASSERT_GT(rain, 0);

    // A threshold above every value: the timer aggregates again and the rain rate drops to 0.
    window.PrecipThresholdEdit()->setText("1000");
    emit window.PrecipThresholdEdit()->editingFinished();
    EXPECT_TRUE(window.AggregationTimer().isActive());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form.Rates() && form.Rates()->Rain == 0 && !window.Busy(); }, 10000));
    EXPECT_EQ(window.RateGroupEdit(kRainCause)->text(), "0.00");
}

TEST_F(RateWindow, WarnsOfYearsWithoutData) {
    // Three years of precipitation over files of one year: the average counts two empty years.
    settings->PrecipYears = 3;
    TFrmUkyWBGT form(doc, tables, *settings, true, 2021, kWeather / "stations.dat");
    TUkyWbgtWindow window(nullptr, form, prompt, host);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Rates() && !window.Busy(); }, 10000));
    const auto* warning = window.findChild<QLabel*>("dataWarning");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().contains("2018年度、2019年度")) << warning->text().toStdString();
}

// 中止 ends a running load and drops what it read; closing the window while a load runs stops it
// and closes once it has stopped, and a window that goes while a job runs waits for it.
TEST_F(RateWindow, StopAndCloseWhileAJobRuns) {
    // Many files, so that a load is still running when it is stopped.
    const fs::path many = temp.MakeFolder("many");
    for (int i = 0; i < 1500; ++i)
        fs::copy_file(kWeather / "precip" / "a.csv", many / ("p" + std::to_string(10000 + i) + ".csv"));
    settings->PrecipFolder = FolderSetting(many);
    TFrmUkyWBGT form(doc, tables, *settings, true, 2021, kWeather / "stations.dat");
    const TWeatherFilePicker pick = [&](const TWeatherFileDialog&) { return many / "p10000.csv"; };
    {
        TUkyWbgtWindow window(nullptr, form, prompt, host, pick);
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.Busy(); }, 5000)); // the opening load
        EXPECT_TRUE(window.StopButton()->isVisible());
        QTest::mouseClick(window.StopButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Busy(); }, 10000));
        EXPECT_TRUE(form.Precipitation().Empty());
        EXPECT_TRUE(form.Wbgt().Empty()); // the opening loads end with the stopped one
        EXPECT_FALSE(window.StopButton()->isVisible());
        EXPECT_TRUE(prompt.messages.empty());

        window.LoadPrecipitation();
        ASSERT_TRUE(window.Busy());
        window.reject();
        EXPECT_TRUE(window.isVisible()); // until the job has stopped
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
        EXPECT_FALSE(window.Busy());
        EXPECT_TRUE(form.Precipitation().Empty());
        EXPECT_FALSE(window.Changed());
    }
    TUkyWbgtWindow window(nullptr, form, prompt, host, pick);
    window.LoadPrecipitation();
    EXPECT_TRUE(window.Busy()); // the window's end stops the job and waits for it
}

TEST_F(RateWindow, TransferFillsTheFieldsAndClosingWritesThem) {
    TFrmUkyWBGT form(doc, tables, *settings, true, 2021, kWeather / "stations.dat");
    TUkyWbgtWindow window(nullptr, form, prompt, host);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Rates() && !window.Busy(); }, 10000));
    prompt.answers = {Answer::Yes};
    QTest::mouseClick(window.TransferButton(), Qt::LeftButton);
    EXPECT_EQ(host.proposed, window.TotalEdit()->text().toStdString());
    EXPECT_EQ(window.WorkingDaysEdit()->text(), "163"); // 244 days / 1.5
    EXPECT_EQ(window.RateEdit(kHolidayCause)->text(), window.RateGroupEdit(kHolidayCause)->text());

    // A rate typed by hand is normalised when left, and its days follow.
    window.RateEdit(kRainCause)->setFocus();
    window.RateEdit(kRainCause)->selectAll();
    QTest::keyClicks(window.RateEdit(kRainCause), "0.1");
    emit window.RateEdit(kRainCause)->editingFinished();
    EXPECT_EQ(window.RateEdit(kRainCause)->text(), "0.10");
    EXPECT_EQ(window.DaysEdit(kRainCause)->text(), "16"); // 163 × 0.1

    window.reject();
    EXPECT_TRUE(window.Changed());
    const TConditionFields written = ReadConditions(doc);
    EXPECT_EQ(written.WorkingDays, "163");
    EXPECT_EQ(written.Rates[kRainCause], "0.10");
    EXPECT_EQ(written.Days[kRainCause], "16");
}

TEST(WeatherImportWindow, HourBoxesLimitAndImport) {
    test::TempFolder temp;
    ScriptedPrompt prompt;
    TCoEditWorkspace ws(prompt, temp / "config"); // not initialised: no settings file
    prompt.answers = {Answer::Yes};
    bool refused = false;
    const auto driver = testing::WhenModal<TCoWeatherWindow>([&](TCoWeatherWindow& window) {
        for (int hour : {0, 9, 11, 12})
            window.HourBox(hour)->setChecked(true);
        window.ImportClicked();
        refused = window.isVisible();
        window.HourBox(0)->setChecked(false);
        QTest::mouseClick(window.OkButton(), Qt::LeftButton);
    });
    const bool stored =
        ShowWeatherImportWindow(nullptr, ws, prompt, [] { return kWeather / "import" / "groups.csv"; });
    EXPECT_TRUE(refused);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(ws.Modified());
    ASSERT_GE(prompt.messages.size(), 3u);
    EXPECT_EQ(prompt.messages[0], "取得する時間帯は３つまでです。");
    EXPECT_TRUE(prompt.messages.back().starts_with("気象データを取り込ました。"));
    TXMLTag& doc = ws.Document();
    int rows = 0;
    for (XmlNode row = doc.FindTag(doc.RootTag(), {"気象ブロック", "気象"}); row;
         row = TXMLTag::NextSameTag(row)) {
        const std::string time = TXMLTag::ReadAttr(row, "時刻");
        EXPECT_TRUE(time == "0900" || time == "1100" || time == "1200") << time;
        ++rows;
    }
    EXPECT_GT(rows, 0);
}

} // namespace
} // namespace kivora

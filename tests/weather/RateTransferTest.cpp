// The rates carried into 鏡ブロック/工期設定条件: the real working days, the transfer, the manual edits,
// the closing write-back with its change record, and the computation window's model end to end.
#include "core/calendar/CoHolidayList.h"
#include "core/schedule/ScheduleModel.h"
#include "core/weather/RateConditions.h"
#include "core/weather/UnitFrmUkyWBGT.h"
#include "core/weather/WeatherSettings.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

// Fixture folder comes from the build definition KIVORA_FIXTURES; the window-model tests read its
// precip and wbgt subfolders and stations.dat.
const fs::path kFixtures = KIVORA_FIXTURES;

// A cover with a rate and previous results, and the two chain lines at level 4.
constexpr std::string_view kDocument = R"(<?xml version="1.0"?>
<ROOT>
  <鏡ブロック>
    <工期自>20260401</工期自>
    <雨休率>0.7</雨休率>
    <工期設定条件>
      <実工事日数><日数>143</日数></実工事日数>
      <不能日数その他><率 計算値="0.4237">0.42</率><日数>60</日数></不能日数その他>
      <不能日数降雨><率 計算値="0.19">0.19</率><日数>27</日数></不能日数降雨>
    </工期設定条件>
  </鏡ブロック>
  <体系ブロック>
    <体系><レベル>1</レベル><名称>準備工</名称>
      <体系><レベル>4</レベル><名称>準備工</名称><施工日数>30</施工日数></体系>
    </体系>
    <体系><レベル>4</レベル><名称>後片付け工</名称><施工日数>20</施工日数></体系>
  </体系ブロック>
</ROOT>)";

// Parses the text into a heap-owned TXMLTag, so tests can keep the owner and work through a
// reference; the default is the cover above, and other tests pass bare documents such as
// "<ROOT/>".
std::unique_ptr<TXMLTag> Document(std::string_view text = kDocument) {
    auto doc = std::make_unique<TXMLTag>();
    doc->LoadFromString(text);
    return doc;
}

TVariantSpan Span(TDate first, TDate last) {
    return {first, last};
}

// The expected counts follow from the span length less the level-4 lines' 施工日数 and the enabled
// suppression days, divided by 1 plus 雨休率.
TEST(RateConditions, RealWorkingDays) {
    const auto owned = Document();
    TXMLTag& doc = *owned;
    TCoHoliday_List suppressions;
    // Only this entry, whose last argument is true, is taken off: 13 to 16 August gives the 4 in
    // the expectation; the September entry passed false adds nothing.
    suppressions.Add("お盆休み", 8, 13, 8, 16, 2026, 2026, true);
    suppressions.Add("使わない", 9, 1, 9, 30, 2026, 2026, false);
    // April to November is 30+31+30+31+31+30+31+30 = 244 days.
    const TVariantSpan span = Span(TDate::FromYmd(2026, 4, 1), TDate::FromYmd(2026, 11, 30)); // 244 days
    // (244 − 30 − 20 − 4) / 1.7 = 111.76
    EXPECT_EQ(RealWorkingDays(doc, span, suppressions), 112);

    // A default-constructed span yields no value at all rather than a count.
    EXPECT_EQ(RealWorkingDays(doc, TVariantSpan{}, suppressions), std::nullopt);
    // A rate of −1 would divide by zero: the field stays empty.
    doc.WriteText(doc.FindTag(doc.RootTag(), "鏡ブロック"), "-1", "雨休率");
    EXPECT_EQ(RealWorkingDays(doc, span, suppressions), std::nullopt);

    // The chain lines' 施工日数 count with their decimals: (244 − 10.9 − 20 − 4) / 1.7 = 123.0
    // where 10 days would give 123.59 and so 124.
    doc.WriteText(doc.FindTag(doc.RootTag(), "鏡ブロック"), "0.7", "雨休率");
    // The level argument picks the level-4 準備工 line, not its level-1 parent of the same name.
    doc.WriteText(FindLineByName(doc, "準備工", 4), "10.9", "施工日数");
    EXPECT_EQ(RealWorkingDays(doc, span, suppressions), 123);

    // Without chain lines and rate nothing is taken off.
    const auto bare = Document("<ROOT><鏡ブロック/></ROOT>");
    // With no 雨休率 and no chain lines the divisor is 1 and the span passes through whole: 244 / 1 =
    // 244.
    TCoHoliday_List none;
    EXPECT_EQ(RealWorkingDays(*bare, span, none), 244);
}

// TransferInto shows each rate with two decimals, keeps the unrounded number in Computed, and
// derives each cause's days from the working days times the shown rate.
TEST(RateConditions, TransferTakesShownRatesAndUnroundedValues) {
    TConditionFields fields;
    TTransferSource source;
    // The order of the three values matches the holiday, rain and WBGT positions checked below.
    source.Rates = TZTR_Rates{0.4237, 0, 0.0512};
    source.Group = RateGroupOf(source.Rates);
    source.HasPrecipitation = false; // only WBGT data read
    source.HasWbgt = true;
    source.WorkingDays = 150;
    TransferInto(fields, source);
    EXPECT_EQ(fields.WorkingDays, "150");
    // The rain rate shows "0.00" even though HasPrecipitation is false, because a rate group
    // exists.
    EXPECT_EQ(fields.Rates, (std::array<std::string, 3>{"0.42", "0.00", "0.05"}));
    EXPECT_EQ(fields.Days, (std::array<std::string, 3>{"63", "0", "8"})); // 150 × 0.42 = 63, × 0.05 = 7.5
    EXPECT_DOUBLE_EQ(fields.Computed[kHolidayCause].Value, 0.4237);
    EXPECT_EQ(fields.Computed[kRainCause].Text, "0.00");
    EXPECT_EQ(fields.Computed[kRainCause].Value, 0);
    EXPECT_DOUBLE_EQ(fields.Computed[kWbgtCause].Value, 0.0512);

    // No aggregation and no previous results: "－" everywhere, no computed values, no days.
    TConditionFields empty;
    // Days are preset so the test can show that an empty transfer leaves them as they were.
    empty.Days = {"1", "2", "3"};
    TransferInto(empty, TTransferSource{});
    EXPECT_EQ(empty.Rates, (std::array<std::string, 3>{"－", "－", "－"}));
    EXPECT_FALSE(empty.Computed[kHolidayCause].Has());
    EXPECT_EQ(empty.WorkingDays, "");
    EXPECT_EQ(empty.Days, (std::array<std::string, 3>{"1", "2", "3"}));
}

TEST(RateConditions, ManualEdits) {
    TConditionFields f;
    f.WorkingDays = "111.5";
    f.Rates = {"0.42", "－", "0.1"};
    f.Days = {"", "9", ""};
    // Working days are rounded from 111.5 to 112, then every cause with a numeric rate gets days
    // from 112 × rate, while "－" keeps the typed 9.
    LeaveWorkingDays(f);
    EXPECT_EQ(f.WorkingDays, "112");
    EXPECT_EQ(f.Days, (std::array<std::string, 3>{"47", "9", "11"})); // 47.04, "－" keeps 9, 11.2

    // Each case gives the text typed into the rain rate, the text shown after leaving the field,
    // and the days expected after that.
    struct Case {
        std::string typed, shown, days;
    };
    for (const Case& c : {Case{"0.355", "0.36", "40"}, Case{"", "－", "40"}, Case{"－", "－", "40"},
                          Case{"abc", "0.00", "0"}}) {
        f.Rates[kRainCause] = c.typed;
        // Days are reset to "40" so that every case starts from the same state.
        f.Days[kRainCause] = "40";
        LeaveRate(f, kRainCause);
        EXPECT_EQ(f.Rates[kRainCause], c.shown) << c.typed;
        EXPECT_EQ(f.Days[kRainCause], c.shown == "0.36" ? "40" : c.days) << c.typed; // 112 × 0.36 = 40.32
    }
}

TEST(RateConditions, WriteBackAndChangeRecord) {
    const auto owned = Document();
    TXMLTag& doc = *owned;
    // ReadConditions takes the shown rate from each 率 text and the unrounded value from its 計算値
    // attribute.
    TConditionFields f = ReadConditions(doc);
    EXPECT_EQ(f.WorkingDays, "143");
    EXPECT_EQ(f.Computed[kHolidayCause].Text, "0.4237");
    EXPECT_FALSE(f.Computed[kWbgtCause].Has()); // element missing
    const TFieldData opening = MakeFieldData(f);
    // Reading the same document twice must compare equal; this is the baseline the change record
    // is checked against.
    EXPECT_TRUE(SameFieldData(opening, MakeFieldData(ReadConditions(doc))));

    // Only the computed number differs: still a change.
    TConditionFields g = f;
    // 0.4238 shows the same two-decimal text as 0.4237, yet the comparison still reports a change.
    g.Computed[kHolidayCause].Value = 0.4238;
    EXPECT_FALSE(SameFieldData(opening, MakeFieldData(g)));

    f.Rates[kRainCause] = "－";
    f.Computed[kRainCause] = {};
    f.Rates[kWbgtCause] = "0.10";
    f.Computed[kWbgtCause] = {"0.10", 0.0987654321};
    f.Days[kWbgtCause] = "14";
    EXPECT_FALSE(SameFieldData(opening, MakeFieldData(f)));
    // The WBGT cause has no element in the cover, so the write must create 不能日数WBGT with its 率 and
    // 日数.
    WriteConditions(doc, f);

    XmlNode c = doc.FindTag(doc.RootTag(), {"鏡ブロック", "工期設定条件"});
    XmlNode rain = doc.FindTag(c, {"不能日数降雨", "率"});
    EXPECT_EQ(doc.ReadText(rain), "－");
    // A cause whose computed value was cleared gets no 計算値 attribute at all.
    EXPECT_FALSE(TXMLTag::FindAttr(rain, "計算値"));
    XmlNode wbgt = doc.FindTag(c, {"不能日数WBGT", "率"});
    EXPECT_EQ(doc.ReadText(wbgt), "0.10");
    // The computed value is written with eight decimals: 0.0987654321 becomes "0.09876543".
    EXPECT_EQ(TXMLTag::ReadAttr(wbgt, "計算値"), "0.09876543");
    EXPECT_EQ(doc.ReadText(doc.FindTag(c, "不能日数WBGT"), "日数"), "14");
}

TEST(RateConditions, RateGroupFromPreviousResults) {
    const TRateGroup previous = RateGroupOf(ReadConditions(*Document()));
    EXPECT_EQ(previous.Rates, (std::array<std::string, 3>{"0.42", "0.19", ""}));
    EXPECT_EQ(previous.Total, "0.61"); // 0.4237 + 0.19
    // An empty document gives empty rates but still a total of "0.00", whereas rates that could
    // not be computed give an empty total.
    const TRateGroup none = RateGroupOf(ReadConditions(*Document("<ROOT/>")));
    EXPECT_EQ(none.Rates, (std::array<std::string, 3>{"", "", ""}));
    EXPECT_EQ(none.Total, "0.00");
    EXPECT_EQ(RateGroupOf(std::optional<TZTR_Rates>{}).Total, ""); // rates that could not be computed
}

// The transfer's partner: records the proposed rate and answers as told.
class FakeHost : public IRateTransferHost {
public:
    bool confirm = true;
    std::string proposed;
    TCoHoliday_List suppressions;
    bool ConfirmContract(const std::string& presetRate) override {
        proposed = presetRate;
        return confirm;
    }
    // Same 1 April to 30 November span as the RealWorkingDays test, so transfers work on 244 days.
    TVariantSpan ScheduleSpan() override {
        return Span(TDate::FromYmd(2026, 4, 1), TDate::FromYmd(2026, 11, 30));
    }
    // Suppressions start empty, so a transfer here takes no suppression days off.
    TCoHoliday_List& Suppressions() override { return suppressions; }
};

class RateWindowModel : public ::testing::Test {
protected:
    test::TempFolder temp;
    TCalendarTables tables; // weekends only, one era for the year list
    std::unique_ptr<TZTR_INIObj> settings;
    std::unique_ptr<TXMLTag> owned = Document();
    TXMLTag& doc = *owned;

    void SetUp() override {
        tables.Eras.Add("平成", "H", TDate::FromYmd(1989, 1, 8));
        tables.Eras.Add("令和", "R", TDate::FromYmd(2019, 5, 1));
        // An empty QKZTR.ini is created in the temporary folder before TZTR_INIObj opens it.
        temp.Write("QKZTR.ini", "");
        settings = std::make_unique<TZTR_INIObj>(temp / "QKZTR.ini");
        settings->PrecipFolder = FolderSetting(kFixtures / "precip");
        settings->WbgtFolder = FolderSetting(kFixtures / "wbgt");
        settings->HolidayYear = settings->PrecipYear = settings->WbgtYear = 2020;
        settings->HolidayYears = settings->PrecipYears = 1;
        settings->WbgtYears = 0; // out of range: becomes 1
    }
    std::unique_ptr<TFrmUkyWBGT> Open(bool editable = true) {
        return std::make_unique<TFrmUkyWBGT>(doc, tables, *settings, editable, 2021,
                                             kFixtures / "stations.dat");
    }
};

// Before any load the window shows the previous results from the cover, so the group total is the
// 0.61 also checked from ReadConditions.
TEST_F(RateWindowModel, OpensWithPreviousResultsAndAggregatesLoadedSeries) {
    auto form = Open();
    EXPECT_EQ(form->Notes()[0], "(前回計算結果)");
    EXPECT_EQ(form->RateGroup().Total, "0.61");
    EXPECT_EQ(form->Inputs().YearCount[kWbgtPeriod], 1);
    // Holiday year 2020 with one year gives fiscal year 2020, 1 April to 31 March, 365 days.
    EXPECT_EQ(form->PeriodLabel(kHolidayPeriod), "2020/4/1～2021/3/31  365日間");
    EXPECT_EQ(form->PrecipitationStationLabel(), "≪降水量データを取得してください。≫");

    ASSERT_TRUE(form->LoadPrecipitationNow());
    ASSERT_TRUE(form->LoadWbgtNow());
    EXPECT_EQ(form->WbgtStationLabel(), "地点：試験所");
    // Loading a series makes an aggregation due, and AggregateNow clears it along with the
    // previous-results note.
    EXPECT_TRUE(form->AggregationDue());
    ASSERT_TRUE(form->AggregateNow());
    EXPECT_FALSE(form->AggregationDue());
    EXPECT_EQ(form->Notes()[0], "");
    EXPECT_EQ(form->Days().Count(), 365);
    ASSERT_TRUE(form->Rates());
    EXPECT_EQ(form->RateGroup().Rates[kHolidayCause], TwoDecimals(form->Rates()->Holiday));

    // A changed threshold judges again and makes an aggregation due; setting it back does not.
    form->Inputs().PrecipThreshold = "20";
    // Judging again at 20 marks an aggregation due; putting the threshold back to 10, the value
    // the aggregation used, clears it without judging again.
    form->JudgePrecipitationAgain();
    EXPECT_TRUE(form->AggregationDue());
    form->Inputs().PrecipThreshold = "10";
    EXPECT_FALSE(form->AggregationDue());
}

TEST_F(RateWindowModel, TransferAndCloseWriteTheConditions) {
    auto form = Open();
    ASSERT_TRUE(form->LoadPrecipitationNow());
    ASSERT_TRUE(form->AggregateNow());
    ScriptedPrompt prompt;
    FakeHost host;
    // The prompt has no scripted answers here; its first message is the apply question, and the
    // host is then offered the group total.
    ASSERT_TRUE(form->Transfer(prompt, host));
    EXPECT_EQ(prompt.messages.at(0), TFrmUkyWBGT::kAskApply);
    EXPECT_EQ(host.proposed, form->RateGroup().Total);
    // 244 days less 30 and 20 for the chain lines, over 1.7.
    EXPECT_EQ(form->Fields().WorkingDays, "114");
    EXPECT_DOUBLE_EQ(form->Fields().Computed[kHolidayCause].Value, form->Rates()->Holiday);
    EXPECT_EQ(form->Fields().Rates[kWbgtCause], "0.00"); // no WBGT data: the shown rate

    // Close writes the transferred fields back into the document and stores the rate total and the
    // resolved years in the settings.
    EXPECT_TRUE(form->Close());
    const TConditionFields written = ReadConditions(doc);
    EXPECT_EQ(written.WorkingDays, "114");
    EXPECT_EQ(written.Rates, form->Fields().Rates);
    EXPECT_EQ(written.Computed[kWbgtCause].Text, "0");
    EXPECT_EQ(settings->RainHolidayRate, form->RateGroup().Total);
    // The out-of-range 0 set up in SetUp is stored back as 1.
    EXPECT_EQ(settings->WbgtYears, 1);
    EXPECT_EQ(settings->HolidayYear, 2020);
}

// Each path that is refused must leave the document byte for byte as it was loaded.
TEST_F(RateWindowModel, RefusalsAndUntouchedCloseChangeNothing) {
    const std::string before = doc.SaveToBytes();
    auto form = Open();
    ScriptedPrompt prompt;
    FakeHost host;
    // With nothing aggregated, the transfer first asks whether to initialise; answering No ends it
    // before the host is consulted.
    prompt.answers = {Answer::No};
    EXPECT_FALSE(form->Transfer(prompt, host));
    EXPECT_EQ(prompt.messages.at(0), TFrmUkyWBGT::kAskInitialise); // nothing aggregated
    EXPECT_TRUE(host.proposed.empty());
    host.confirm = false; // the contract dialog cancelled
    // The second transfer reaches the host with the previous-results total 0.61; the host's
    // refusal leaves the working days at the cover's 143.
    EXPECT_FALSE(form->Transfer(prompt, host));
    EXPECT_EQ(host.proposed, "0.61");
    EXPECT_EQ(form->Fields().WorkingDays, "143");
    // Nothing was transferred, so Close reports no write.
    EXPECT_FALSE(form->Close());
    EXPECT_EQ(doc.SaveToBytes(), before);
}

// A window opened with editable false returns false from Transfer and Close even after a field was
// edited.
TEST_F(RateWindowModel, ReadOnlyDocumentIsNeverWritten) {
    const std::string before = doc.SaveToBytes();
    auto form = Open(false);
    form->Fields().WorkingDays = "1";
    ScriptedPrompt prompt;
    FakeHost host;
    EXPECT_FALSE(form->Transfer(prompt, host));
    EXPECT_FALSE(form->Close());
    EXPECT_EQ(doc.SaveToBytes(), before);
}

} // namespace
} // namespace kivora

/*
 * Tests the summary computations that sit on top of the schedule model. ComputeRange turns cover
 * dates and the span of the variant's periods into contract, planned, display and chart extents.
 * ChartHeader labels the chart columns, and FormulaDays with Judge compares the planned days
 * against a formula from the cover coefficients. CoverTexts formats the summary panel from
 * ComputeSummary's result, and the rollup tests merge neighbouring rows of one work type into
 * groups and sheet rows.
 */
#include "core/schedule/ScheduleSummary.h"

#include "ScheduleFixture.h"
#include "core/schedule/RollupSheet.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::Lines;
using testing::ScheduleFixture;

// Shorthand for building calendar dates in the expectations.
TDate Ymd(int y, int m, int d) {
    return TDate::FromYmd(y, m, d);
}

TEST(ScheduleRange, ContractAndPlannedSpans) {
    const TDate start = Ymd(2024, 4, 1);
    TCoverValues cover;
    cover.contractStart = start;
    cover.contractEnd = Ymd(2024, 9, 30);
    const TVariantSpan span{DateOfDay(start, {10}), DateOfDay(start, {150})};
    TScheduleRange r = ComputeRange(cover, span);
    // Counting both ends, 1 April to 30 September is 30 + 31 + 30 + 31 + 31 + 30 = 183 days. Days
    // 10 to 150 are 141 days.
    EXPECT_EQ(r.contractDays, 183);
    EXPECT_EQ(r.plannedDays, 141);
    EXPECT_EQ(r.displayStart, start);
    EXPECT_EQ(r.displayEnd, cover.contractEnd);
    EXPECT_EQ(r.chartStart, start);
    EXPECT_EQ(r.chartColumns, 21);

    // A period ending after the contract end extends the display end.
    r = ComputeRange(cover, {span.earliestStart, Ymd(2024, 10, 20)});
    EXPECT_EQ(r.displayEnd, Ymd(2024, 10, 20));
    // An earlier cover 開始日 moves the chart start; a later one is ignored.
    cover.chartStart = Ymd(2024, 3, 20);
    EXPECT_EQ(ComputeRange(cover, span).chartStart, Ymd(2024, 3, 20));
    cover.chartStart = Ymd(2024, 5, 1);
    EXPECT_EQ(ComputeRange(cover, span).chartStart, start);
    // Without a contract start the earliest start leads.
    cover.contractStart.reset();
    EXPECT_EQ(ComputeRange(cover, span).displayStart, span.earliestStart);
    // Without a contract start there is no contract length.
    EXPECT_FALSE(ComputeRange(cover, span).contractDays);
    // Nothing known: nothing shown.
    EXPECT_FALSE(ComputeRange({}, {}).chartColumns);
}

TEST(ChartHeader, LabelsEverySecondColumn) {
    TScheduleRange r;
    r.displayStart = r.chartStart = Ymd(2024, 4, 1);
    r.chartColumns = 5;
    // Each column spans ten days: column 2 falls on 4/21 and column 4 on day 1 + 40 = 41. Dates
    // are printed on even columns only.
    auto columns = ChartHeader(r);
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[0].date, "4/1");
    EXPECT_EQ(columns[0].day, "1");
    EXPECT_EQ(columns[1].date, "");
    EXPECT_EQ(columns[2].date, "4/21");
    EXPECT_EQ(columns[4].day, "41");
    r.chartStart = Ymd(2024, 3, 20); // earlier than the display start: no day numbers
    columns = ChartHeader(r);
    // From 3/20, column 2 falls 20 days later on 4/9. Day numbers are blank because the chart
    // begins before the display start.
    EXPECT_EQ(columns[2].date, "4/9");
    EXPECT_EQ(columns[2].day, "");
}

TEST(FormulaAndJudgement, RoundUpAndRatio) {
    TCoverValues cover;
    // Without the cover's coefficients no formula days exist, and Judge then gives None.
    EXPECT_FALSE(FormulaDays(cover, 1e8));
    EXPECT_EQ(Judge(560, std::nullopt), Judgement::None);
    cover.formulaA = 2.5;
    cover.formulaB = 0.3;
    const auto days = FormulaDays(cover, 100'000'000);
    // With A = 2.5, b = 0.3 and a cost of 100,000,000, the rounded-up result is 628.
    EXPECT_EQ(days, 628);
    // 560 planned days against 628 calls for a check, while 600 shows "－". Zero formula days gives
    // an empty text.
    EXPECT_EQ(Judge(560, days), Judgement::Check);
    EXPECT_EQ(JudgementText(Judge(560, days)), "工期要確認");
    EXPECT_EQ(JudgementText(Judge(600, days)), "－");
    EXPECT_EQ(JudgementText(Judge(600, 0)), "");
}

TEST(CoverTexts, FormatsTheSummaryPanel) {
    ScheduleFixture f(Lines{{1}},
                      "<事業区分>河川</事業区分><工期自>20240401</工期自><工期至>20240930</工期至>"
                      "<直接工事費>100000000</直接工事費><雨休率>0.345</雨休率><変更回数>2</変更回数>"
                      "<対象工事区分 A=\"2.5\" b=\"0.3\"/>"
                      "<工期設定条件><実工事日数><日数>143</日数></実工事日数>"
                      "<不能日数降雨><率>0.19</率><日数>27</日数></不能日数降雨></工期設定条件>");
    // Set returns the period. A start of 10 and an end of 569 give 569 - 10 + 1 = 560 planned
    // days.
    f.Set(1, 1, "10", "5").end = "569";
    const TScheduleSummary s = ComputeSummary(f.model);
    const TCoverTexts t = CoverTexts(f.model, s);
    // The change count 2 appears in full-width digits after the contract name.
    EXPECT_EQ(t.contractName, "試験工事（変更　第２回）");
    EXPECT_EQ(t.businessCategory, "河川");
    EXPECT_EQ(t.contractStart, "2024年4月1日");
    EXPECT_EQ(t.contractDays, "183 日");
    EXPECT_EQ(t.plannedDays, "560 日");
    EXPECT_EQ(t.directCost, "100,000,000 円    ");
    // The rate 0.345 shows as 0.35 and is padded to a fixed width, as is the cost.
    EXPECT_EQ(t.rate, "0.35        ");
    EXPECT_EQ(t.formulaDays, "628 日");
    EXPECT_EQ(t.judgement, "工期要確認");
    EXPECT_EQ(t.workingDays, "143 日間");
    EXPECT_EQ(t.unworkableRates[1], "0.19");
    EXPECT_EQ(t.unworkableDays[1], "27 日間");
    EXPECT_EQ(t.unworkableDays[0], "");
    EXPECT_EQ(t.preparationDays, "");
}

TEST(CoverTexts, MissingCoverValuesShowNothing) {
    // Neither the era word nor "abc" parses, so the cover values stay unset.
    ScheduleFixture f(Lines{{1}}, "<工期自>令和</工期自><直接工事費>abc</直接工事費>");
    f.Set(1, 1, "x", "y").end = "z";
    const TScheduleSummary s = ComputeSummary(f.model);
    EXPECT_FALSE(s.cover.contractStart);
    EXPECT_FALSE(s.formulaDays);
    EXPECT_FALSE(s.span.earliestStart); // day numbers name no dates without the contract start
    EXPECT_FALSE(s.range.chartColumns);
    const TCoverTexts t = CoverTexts(f.model, s);
    EXPECT_EQ(t.contractStart, "");
    EXPECT_EQ(t.formulaDays, "");
    EXPECT_EQ(t.judgement, "");
}

TEST(GroupedNumber, Thousands) {
    // Negative numbers keep their sign in front of the grouped digits.
    EXPECT_EQ(GroupedNumber(0), "0");
    EXPECT_EQ(GroupedNumber(999), "999");
    EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
    EXPECT_EQ(GroupedNumber(-1000), "-1,000");
}

TEST(RollUp, MergesAdjacentPeriodsOfOneWorkType) {
    ScheduleFixture f(Lines{
        {1, "a", "m3", "土工"}, {2, "b", "m3", "土工"}, {3, "c", "m3", "護岸工"}, {4, "d", "m3", "土工"}});
    auto set = [&](int line, int period, const char* start, const char* end, const char* other = "") {
        TDtObj& p = f.Set(line, period, start, "1");
        p.end = end;
        p.otherDays = other;
    };
    set(1, 1, "1", "10", "2");
    set(2, 1, "11", "20", "3");
    f.Values(1).amount = "100";
    f.Values(2).amount = "250";
    f.Values(2).suppressionOn = "0";
    set(3, 1, "1", "10");
    set(3, 2, "12", "20");
    const auto groups = RollUpByWorkType(f.model.Rows(), 2);
    ASSERT_EQ(groups.size(), 3u); // line 4 follows another work type: a group of its own
    EXPECT_EQ(groups[0].name, "土工");
    EXPECT_EQ(groups[0].first, &f.Line(1));
    EXPECT_EQ(groups[0].amounts[0], 350);
    EXPECT_EQ(groups[0].suppressionOn[0], "0");
    ASSERT_EQ(groups[0].periods[0].size(), 1u);
    const TRollupPeriod& merged = groups[0].periods[0][0];
    EXPECT_EQ(merged.start, 1);
    EXPECT_EQ(merged.end, 20);
    EXPECT_EQ(merged.days, 20);
    EXPECT_EQ(merged.other, 3);
    ASSERT_EQ(groups[1].periods[0].size(), 2u);
    EXPECT_EQ(groups[1].periods[0][1].number, 2);
    EXPECT_TRUE(groups[2].periods[0].empty());

    const TRollupSheet sheet = BuildRollupSheet(f.model.Rows(), 2, Slot::Current);
    EXPECT_EQ(sheet.header, (std::vector<std::string>{"工種", "金額", "休日", "期間1", "期間2"}));
    ASSERT_EQ(sheet.rows.size(), 3u);
    EXPECT_EQ(sheet.rows[0], (std::vector<std::string>{"土工", "350", "0", "1日～20日 (20日)", ""}));
    EXPECT_EQ(sheet.rows[1],
              (std::vector<std::string>{"護岸工", "", "1", "1日～10日 (1日)", "12日～20日 (1日)"}));
    EXPECT_EQ(sheet.rows[2], (std::vector<std::string>{"土工", "", "1", "", ""}));
}

} // namespace
} // namespace kivora

/*
 * Tests the per-line schedule arithmetic and cell entry. RecalcLine derives a line's standard,
 * rain and remaining days from its values and periods and returns marks for highlighting.
 * NormalizeCellText rounds and clamps typed text by column rule. TCellEdit stores text on one or
 * more lines, refuses bad input with a message, and asks through the prompt whether period 1
 * should follow. The display helpers format quantities, comparisons and period marks.
 */
#include "core/schedule/LineCalc.h"

#include "ScheduleFixture.h"
#include "core/common/NumberText.h"
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>
#include <vector>

namespace kivora {
namespace {

using testing::Lines;
using testing::ScheduleFixture;
using testing::ScriptedPrompt;

// The order-schedule view, which works on the default slot; kImplementation works on the
// Implementation slot, as OtherScheduleDerivesTheDailyWork shows.
constexpr TViewMode kOrder{0, 0};
constexpr TViewMode kImplementation{0, 3};

// 1200 / 350 = 3.428…, shown as 3.43. The rain days are ⌈3.428… × 0.35⌉ = ⌈1.2⌉ = 2. Period 1
// holds 3 days, so 0.43 remains and is marked. The rate mark appears once the rate passed in, 0.4,
// differs from the line's 0.35.
TEST(RecalcLine, OrderScheduleStandardDaysAndRateDays) {
    ScheduleFixture f(Lines{{1}});
    TTlObj& v = f.Values(1);
    v.derivedDailyWorkUnusable = 0;
    v.quantity = "1200";
    v.dailyWork = "350";
    v.rate = "0.35";
    f.Set(1, 1, "1", "3");
    const TLineMarks marks = RecalcLine(f.Line(1), kOrder, 1, 0.35);
    EXPECT_EQ(v.standardDays, "3.43");
    EXPECT_EQ(v.rainRate, "2"); // ⌈3.428… × 0.35⌉, not from 3.43
    EXPECT_EQ(v.rainDays, "2");
    EXPECT_EQ(v.remainingDays, "0.43");
    EXPECT_TRUE(marks.remaining);
    EXPECT_FALSE(marks.rate);
    EXPECT_FALSE(marks.dailyWork);
    EXPECT_TRUE(RecalcLine(f.Line(1), kOrder, 1, 0.4).rate);
}

TEST(RecalcLine, RemainingDaysAreExactInHundredths) {
    struct Case {
        const char* standard;
        std::vector<const char*> periods;
        const char* remaining;
    } cases[] = {
        {"23.68", {"11.56", "8.22", "3.53"}, "0.37"},
        {"3.33", {"1.11", "2.21"}, "0.01"},
        {"3.33", {"1.11", "2.22"}, "0"},
        {"1.239", {"1.1"}, "0.13"},  // more decimals: truncated toward zero
        {"1.231", {"1.3"}, "-0.06"}, // a negative rest also toward zero
        {"5", {"2.5", "2.6"}, "-0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.standard);
        ScheduleFixture f(Lines{{1}}, "", static_cast<int>(c.periods.size()));
        TTlObj& v = f.Values(1);
        // With the flag at 1 the standard days are taken from subItemDays, as
        // StandardDaysWithoutDailyWork shows.
        v.derivedDailyWorkUnusable = 1;
        v.subItemDays = ReadNumber(c.standard);
        for (std::size_t i = 0; i < c.periods.size(); ++i)
            f.Set(1, static_cast<int>(i + 1), "1", c.periods[i]);
        const TLineMarks marks = RecalcLine(f.Line(1), kOrder, static_cast<int>(c.periods.size()), 0);
        EXPECT_EQ(v.remainingDays, c.remaining);
        EXPECT_EQ(marks.remaining, std::string(c.remaining) != "0");
    }
}

// With no daily work, a flag of 0 clears the standard days, while a flag of 1 takes subItemDays,
// 12.5, and sets the dailyWork mark.
TEST(RecalcLine, StandardDaysWithoutDailyWork) {
    ScheduleFixture f(Lines{{1}});
    TTlObj& v = f.Values(1);
    v.quantity = "100";
    v.dailyWork = "";
    v.standardDays = "7";
    v.subItemDays = 12.5;
    v.derivedDailyWorkUnusable = 0;
    RecalcLine(f.Line(1), kOrder, 1, 0);
    EXPECT_EQ(v.standardDays, "");
    v.derivedDailyWorkUnusable = 1;
    EXPECT_TRUE(RecalcLine(f.Line(1), kOrder, 1, 0).dailyWork);
    EXPECT_EQ(v.standardDays, "12.5");
}

// Rain days are closure plus weather days, 3 + 2 = 5, and rateDaysSecond is marked. The Rain
// period cell is editable with those days set, but not after both are zero, which RecalcLine
// clears to empty.
TEST(RecalcLine, ClosureAndWeatherDays) {
    ScheduleFixture f(Lines{{1}});
    TTlObj& v = f.Values(1);
    v.quantity = "100";
    v.dailyWork = "10";
    v.rate = "0.5";
    v.rainClosure = "3";
    v.rainWeather = "2";
    const TLineMarks marks = RecalcLine(f.Line(1), kOrder, 1, 0.5);
    EXPECT_EQ(v.rainDays, "5");
    EXPECT_EQ(v.rainRate, "5");
    EXPECT_TRUE(marks.rateDaysSecond);
    EXPECT_TRUE(IsPeriodCellEditable(f.Line(1), nullptr, kOrder, PeriodColumn::Rain));
    v.rainClosure = "0";
    v.rainWeather = "0";
    RecalcLine(f.Line(1), kOrder, 1, 0.5);
    EXPECT_EQ(v.rainClosure, "");
    EXPECT_EQ(v.rainWeather, "");
    EXPECT_FALSE(IsPeriodCellEditable(f.Line(1), nullptr, kOrder, PeriodColumn::Rain));
}

// In the implementation view the daily work is derived from the quantity and the days: 100 m3 over
// 8 days gives 12.5, no days gives 0, and a 式 line of 1 over 10 days gives 1. An empty quantity
// keeps the stored 200, and standard and remaining days are cleared in this view.
TEST(RecalcLine, OtherScheduleDerivesTheDailyWork) {
    struct Case {
        const char* unit;
        const char* quantity;
        const char* days;
        const char* daily;
    } cases[] = {
        {"式", "1", "10", "1"}, {"m3", "100", "8", "12.5"}, {"m3", "100", "", "0"}, {"式", "0", "4", "0"},
        // Without a quantity of the variant's own the stored daily work stays.
        {"m3", "", "27", "200"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit + std::string(" ") + c.quantity);
        ScheduleFixture f(Lines{{1, "x", c.unit}});
        TTlObj& v = f.Values(1, Slot::Implementation);
        v.quantity = c.quantity;
        v.dailyWork = "200";
        v.standardDays = "3";
        f.Set(1, 1, "1", c.days, Slot::Implementation);
        RecalcLine(f.Line(1), kImplementation, 1, 0);
        EXPECT_EQ(v.dailyWork, c.daily);
        EXPECT_EQ(v.standardDays, "");
        EXPECT_EQ(v.remainingDays, "");
    }
}

// Closure is clamped to 0..999, and Rate rounds to two decimals with a ceiling of 99. Amount is
// trimmed and rounds 1234.5 to 1235. Full-width digits with the ideographic stop read as 12.5, and
// a non-number becomes 0 while empty stays empty. Period Days have a floor of 0.01, Start of 1 and
// Critical of 0.
TEST(CellText, NormalisesRoundsAndClamps) {
    struct Case {
        LineColumn column;
        const char* text;
        const char* stored;
    } cases[] = {
        {LineColumn::Closure, "1200", "999"},     {LineColumn::Closure, "-5", "0"},
        {LineColumn::Rate, "12.345", "12.35"},    {LineColumn::Rate, "150", "99"},
        {LineColumn::Amount, " 1234.5 ", "1235"}, {LineColumn::DailyWork, "１２。５", "12.5"},
        {LineColumn::Quantity, "", ""},           {LineColumn::StandardDays, "abc", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeCellText(c.text, RuleOf(c.column)), c.stored) << c.text;
    EXPECT_EQ(NormalizeCellText("0", RuleOf(PeriodColumn::Days)), "0.01");
    EXPECT_EQ(NormalizeCellText("0", RuleOf(PeriodColumn::Start)), "1");
    EXPECT_EQ(NormalizeCellText("-3", RuleOf(PeriodColumn::Critical)), "0");
}

// What cannot be a number, or a negative amount, quantity or count, is refused with a message;
// nothing is stored and nothing else is asked.
TEST(CellEdit, RefusesTextsThatAreNoNumberAndNegativeQuantities) {
    struct Case {
        LineColumn column;
        const char* text;
        std::string_view message; // empty: stored
    } cases[] = {
        {LineColumn::DailyWork, "-350", kNoNegative},
        {LineColumn::DailyWork, "abc", kNotANumber},
        {LineColumn::DailyWork, "35０", ""},
        {LineColumn::DailyWork, "1,200", ""},
        {LineColumn::DailyWork, "1.2.3", kNotANumber},
        {LineColumn::Amount, "-1", kNoNegative},
        {LineColumn::Closure, "三", kNotANumber},
        {LineColumn::Closure, "-5", ""}, // clamped to 0
        {LineColumn::Rate, "-0.5", ""},
        {LineColumn::Usage1, "-", kNotANumber},
        {LineColumn::Remarks, "abc", ""},
    };
    // Full-width digits and thousands separators are accepted; Closure −5 is clamped rather than
    // refused, and Remarks takes any text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScheduleFixture f(Lines{{1}});
        f.model.SetPeriodCount(2); // no question about period 1
        f.Values(1).dailyWork = "100";
        ScriptedPrompt prompt;
        TCellEdit edit(f.model, prompt, 0);
        TSlObj* rows[] = {&f.Line(1)};
        // EnterLine takes the selected lines and returns whether the text was stored; on refusal
        // exactly one message is shown, the daily work stays 100 and the model is not marked
        // modified.
        const bool stored = edit.EnterLine(rows, c.column, c.text);
        EXPECT_EQ(stored, c.message.empty());
        if (c.message.empty()) continue;
        EXPECT_EQ(prompt.messages, std::vector<std::string>{std::string(c.message)});
        EXPECT_EQ(f.Values(1).dailyWork, "100");
        EXPECT_FALSE(f.model.Modified());
    }
    ScheduleFixture f(Lines{{1}});
    ScriptedPrompt prompt;
    TCellEdit edit(f.model, prompt, 0);
    TSlObj* rows[] = {&f.Line(1)};
    // Period entry follows the same rule: a kanji numeral is refused, while Added accepts a
    // negative count.
    EXPECT_FALSE(edit.EnterPeriod(rows, 1, PeriodColumn::Days, "十日"));
    EXPECT_EQ(prompt.messages, std::vector<std::string>{std::string(kNotANumber)});
    EXPECT_TRUE(edit.EnterPeriod(rows, 1, PeriodColumn::Added, "-2"));
    EXPECT_EQ(f.Period(1, 1).added, "-2");
}

// A zero closure is stored without a question, and the next RecalcLine clears it to empty.
TEST(CellEdit, ZeroClosureIsClearedAfterEntry) {
    ScheduleFixture f(Lines{{1}});
    ScriptedPrompt prompt;
    TCellEdit edit(f.model, prompt, 0);
    TSlObj* rows[] = {&f.Line(1)};
    EXPECT_TRUE(edit.EnterLine(rows, LineColumn::Closure, "0"));
    RecalcLine(f.Line(1), kOrder, 1, 0);
    EXPECT_EQ(f.Values(1).rainClosure, "");
    EXPECT_TRUE(prompt.messages.empty());
}

// With two lines selected, one question covers both. Quantity 100 at 30 a day gives 3.33 days in
// each line's period 1, and the same value is written to each line's breakdown element.
TEST(CellEdit, DailyWorkAsksOnceAndSetsPeriodOne) {
    ScheduleFixture f(Lines{{1}, {2}});
    for (int n : {1, 2}) {
        f.Values(n).quantity = "100";
        f.Values(n).derivedDailyWorkUnusable = 0;
    }
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    TCellEdit edit(f.model, prompt, 0);
    TSlObj* rows[] = {&f.Line(1), &f.Line(2)};
    EXPECT_TRUE(edit.EnterLine(rows, LineColumn::DailyWork, "30"));
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"期間１の日数も変更しますか？"}));
    EXPECT_EQ(f.Period(1, 1).days, "3.33");
    EXPECT_EQ(f.Period(2, 1).days, "3.33");
    EXPECT_TRUE(f.model.Modified());
    // The new 標準作業日数 is also the breakdown's 施工日数 of each line.
    for (int n : {1, 2})
        EXPECT_EQ(f.doc.ReadText(f.Line(n).Element(), "施工日数"), "3.33") << n;
}

// Clearing the daily work empties the standard days but asks nothing and leaves period 1's days
// and end untouched.
TEST(CellEdit, ClearingTheDailyWorkAsksNothing) {
    ScheduleFixture f(Lines{{1}});
    f.Values(1).quantity = "100";
    f.Values(1).dailyWork = "30";
    f.Values(1).derivedDailyWorkUnusable = 0;
    f.Set(1, 1, "1", "3.33").end = "4";
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    TCellEdit edit(f.model, prompt, 0);
    TSlObj* rows[] = {&f.Line(1)};
    EXPECT_TRUE(edit.EnterLine(rows, LineColumn::DailyWork, " "));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(f.Values(1).standardDays, "");
    EXPECT_EQ(f.Period(1, 1).days, "3.33");
    EXPECT_EQ(f.Period(1, 1).end, "4");
}

// With two period columns, period 1 is not changed; each change that would have asked shows a
// notice instead, one for days and one for rain.
TEST(CellEdit, SeveralPeriodColumnsGiveANoticeInstead) {
    ScheduleFixture f(Lines{{1}}, "", 2);
    f.Values(1).quantity = "100";
    f.Values(1).derivedDailyWorkUnusable = 0;
    f.Set(1, 1, "1", "8");
    ScriptedPrompt prompt;
    TCellEdit edit(f.model, prompt, 0);
    TSlObj* rows[] = {&f.Line(1)};
    edit.EnterLine(rows, LineColumn::DailyWork, "25");
    edit.EnterLine(rows, LineColumn::Closure, "2");
    EXPECT_EQ(prompt.messages,
              (std::vector<std::string>{"期間が複数あるため、期間欄の日数は手動で更新する必要があります。",
                                        "期間が複数あるため、期間欄の雨休は手動で更新する必要があります。"}));
    EXPECT_EQ(f.Period(1, 1).days, "8");
}

// Closure 3 plus the existing weather 2 gives 5, which the accepted question writes into period
// 1's rain mark.
TEST(CellEdit, ClosureDaysOfferTheManualRainDays) {
    ScheduleFixture f(Lines{{1}});
    f.Values(1).rainWeather = "2";
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    TCellEdit edit(f.model, prompt, 0);
    TSlObj* rows[] = {&f.Line(1)};
    edit.EnterLine(rows, LineColumn::Closure, "3");
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"期間１の雨休も変更しますか？"}));
    EXPECT_EQ(f.Period(1, 1).rainMark, "5");
}

// StandardDays refuses entry; with a predecessor on period 1, Start refuses too, and so does Rain
// with no closure or weather days. Period 2 is beyond the one column, and Crews accepts 0 but
// stores 1.
TEST(CellEdit, ReadOnlyCellsAreLeftAlone) {
    ScheduleFixture f(Lines{{1}});
    f.Period(1, 1).predecessors.AddEnd(5, 1);
    ScriptedPrompt prompt;
    TCellEdit edit(f.model, prompt, 0);
    TSlObj* rows[] = {&f.Line(1)};
    EXPECT_FALSE(edit.EnterLine(rows, LineColumn::StandardDays, "4"));
    EXPECT_FALSE(edit.EnterPeriod(rows, 1, PeriodColumn::Start, "4"));
    EXPECT_FALSE(edit.EnterPeriod(rows, 1, PeriodColumn::Rain, "4"));
    EXPECT_FALSE(edit.EnterPeriod(rows, 2, PeriodColumn::Days, "4")); // beyond the columns
    EXPECT_TRUE(edit.EnterPeriod(rows, 1, PeriodColumn::Crews, "0"));
    EXPECT_EQ(f.Period(1, 1).crews, "1");
}

TEST(CellEdit, PreparationTimingAsksForAlignment) {
    ScheduleFixture f(Lines{{1, "準備工", "式", "準備工"}, {2}});
    f.Set(2, 1, "3", "2");
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    TCellEdit edit(f.model, prompt, 0);
    TSlObj* rows[] = {&f.Line(1)};
    edit.EnterPeriod(rows, 1, PeriodColumn::Days, "10");
    EXPECT_EQ(prompt.messages,
              (std::vector<std::string>{"各工種体系の開始日を準備工の工期で調整しますか？"}));
    EXPECT_EQ(f.Period(2, 1).unplaced, 1);
}

// Quantities round to three decimals by default, while roundKind 2 with 0 digits cuts 12.9 to 12.
// ComparisonText shows the second value only when it differs, and '-' when only the first is
// empty. PeriodMarks flags a start of 12 against its standard 11 but not equal days. With a
// predecessor, the start text is marked instead of the start, and the rain mark shows in the order
// view but not the implementation view.
TEST(LineDisplay, QuantityComparisonAndHighlights) {
    ScheduleFixture f(Lines{{1}});
    TSlObj& line = f.Line(1);
    EXPECT_EQ(QuantityDisplayText(line, "12.3456"), "12.346");
    line.roundKind = 2; // truncate to whole units (式, 回, 日)
    line.roundDigits = 0;
    EXPECT_EQ(QuantityDisplayText(line, "12.9"), "12");
    EXPECT_EQ(QuantityDisplayText(line, ""), "");

    EXPECT_EQ(ComparisonText("5", "5"), "");
    EXPECT_EQ(ComparisonText("5", "4"), "4");
    EXPECT_EQ(ComparisonText("", "4"), "-");
    EXPECT_EQ(ComparisonText("5", ""), "");

    TDtObj& p = f.Set(1, 1, "12", "10");
    p.startStandard = "11";
    p.daysStandard = "10";
    EXPECT_TRUE(PeriodMarks(line, p, kOrder).start);
    EXPECT_FALSE(PeriodMarks(line, p, kOrder).days);
    p.predecessors.AddEnd(2, 1);
    EXPECT_TRUE(PeriodMarks(line, p, kOrder).startText);
    EXPECT_FALSE(PeriodMarks(line, p, kOrder).start);
    f.Values(1).rainClosure = "2";
    p.rainMark = "2";
    p.rainDays = "4";
    EXPECT_TRUE(PeriodMarks(line, p, kOrder).rain);
    EXPECT_FALSE(PeriodMarks(line, p, kImplementation).rain);
}

} // namespace
} // namespace kivora

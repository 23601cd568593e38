/*
 * Tests TPeriodAdjustForm, which is built from a model, a TPeriodCalc and one line, optionally
 * with a run of period numbers. It shows the run's totals in fields, updates linked fields as
 * entries are made, and on Apply replaces the run with new periods and relinks them. Schedule
 * pairs a ScheduleFixture with document lists. Each test recalculates, builds the form from a
 * fresh Calc, and after Apply recalculates again before reading results. Refused entries report
 * through the prompt and leave the line unchanged.
 */
#include "core/schedule/PeriodAdjustForm.h"

#include "core/schedule/Links.h"
#include "schedule/ScheduleFixture.h"
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::Lines;
using testing::ScheduleFixture;
using testing::ScriptedPrompt;

using Ends = std::vector<std::pair<int, int>>;

// Reduces a link list to sorted (line, period) pairs, so the checks do not depend on the list's
// own order.
Ends EndsOf(const TPaList& list) {
    Ends out;
    for (const auto& e : list)
        out.emplace_back(e->line, e->period);
    std::sort(out.begin(), out.end());
    return out;
}

struct Schedule {
    Schedule(const Lines& lines, int columns) : f(lines, "", columns) {}
    // A fresh calculation: the column count may change with a split.
    void Recalc() {
        SyncLinks(f.model);
        // The empty TDate makes the form show day numbers rather than dates, as in the range texts
        // below.
        TPeriodCalc calc(f.model.Lines(), f.model.View(), TDate(), f.model.PeriodCount(), lists);
        calc.RecalcPeriods(f.model.Rows(), nullptr);
    }
    // Built on demand because Apply can change PeriodCount, and a calc takes the count at
    // construction.
    TPeriodCalc Calc() {
        return TPeriodCalc(f.model.Lines(), f.model.View(), TDate(), f.model.PeriodCount(), lists);
    }
    std::vector<std::string> Starts(int line) {
        std::vector<std::string> out;
        for (const auto& p : f.Values(line).periods)
            if (p->number <= f.model.PeriodCount()) out.push_back(p->start + "-" + p->end);
        return out;
    }
    ScheduleFixture f;
    TDocumentLists lists;
};

// Enters the field, types and leaves it, in that order, so each check sees the form after a
// complete entry.
void Enter(TPeriodAdjustForm& form, TAdjustField field, const char* text) {
    form.EnterField(field);
    form.SetText(field, text);
    form.LeaveField(field);
}

// Line 1: periods of 4 and 6 days (days 1-4 and, with 3 crews, 7-8): the second starts 3 days
// after the first ends.
struct TwoPeriods : Schedule {
    // Period 2's 6 days over 3 crews take 2 working days, so it covers days 7-8 and the run spans
    // days 1-8.
    explicit TwoPeriods(int columns = 2) : Schedule(Lines{{1}, {2, "盛土"}}, columns) {
        f.Set(1, 1, "1", "4");
        f.Set(1, 2, "7", "6").crews = "3";
        f.Set(2, 1, "30", "2");
        Recalc();
    }
};

TEST(PeriodAdjustForm, OpeningValues) {
    TwoPeriods s;
    TPeriodCalc calc = s.Calc();
    TPeriodAdjustForm form(s.f.model, calc, s.f.Line(1));
    EXPECT_EQ(form.Text(TAdjustField::Start), "1");
    EXPECT_EQ(form.Text(TAdjustField::Days), "10");
    EXPECT_EQ(form.Text(TAdjustField::Crews), "2"); // ceil(10 / (4/1 + 6/3))
    EXPECT_EQ(form.Text(TAdjustField::Count), "2");
    EXPECT_EQ(form.Text(TAdjustField::Interval), "3"); // period 1 ends on day 4, period 2 starts on 7
    EXPECT_EQ(form.RangeText(), "期間1～2 [1日～8日]");
    EXPECT_TRUE(form.StartEditable());
}

TEST(PeriodAdjustForm, SplitIntoThreeEqualPeriods) {
    TwoPeriods s;
    TPeriodCalc calc = s.Calc();
    TPeriodAdjustForm form(s.f.model, calc, s.f.Line(1));
    // 10 days over 3 periods, with 1 crew and a 1-day interval: each period covers 4 calendar
    // days, and each starts the day after the previous one ends.
    Enter(form, TAdjustField::Count, "3");
    Enter(form, TAdjustField::Crews, "1");
    Enter(form, TAdjustField::Interval, "1");
    EXPECT_EQ(form.RangeText(), "期間1～3 [1日～12日]"); // 4 days each: 1-4, 5-8, 9-12
    ScriptedPrompt prompt;
    ASSERT_TRUE(form.Apply(prompt));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(s.f.model.PeriodCount(), 3);
    s.Recalc();
    EXPECT_EQ(s.Starts(1), (std::vector<std::string>{"1-4", "5-8", "9-12"}));
    // 10 / 3 is rounded up to 3.34, not down to 3.33, so the three periods hold 10.02 days, at
    // least the original 10.
    for (const auto& p : s.f.Values(1).periods)
        EXPECT_EQ(p->days, "3.34");
    // Each new period follows the one before it, so period 3 follows period 2.
    EXPECT_EQ(EndsOf(s.f.Period(1, 3).predecessors), (Ends{{1, 2}}));
    EXPECT_TRUE(s.f.model.Modified());
}

TEST(PeriodAdjustForm, TrailingEmptyColumnsAreDropped) {
    // The two periods become three, so only three of the four columns are needed, and the empty
    // fourth is dropped, giving 3 rather than 4.
    TwoPeriods s(4); // columns 3 and 4 are empty everywhere
    TPeriodCalc calc = s.Calc();
    TPeriodAdjustForm form(s.f.model, calc, s.f.Line(1));
    Enter(form, TAdjustField::Count, "3");
    ScriptedPrompt prompt;
    ASSERT_TRUE(form.Apply(prompt));
    EXPECT_EQ(s.f.model.PeriodCount(), 3);
}

TEST(PeriodAdjustForm, RefusalsLeaveTheScheduleAlone) {
    struct Case {
        const char* days;
        const char* count;
        const char* message;
    };
    // 1 day over 3 periods is 0.33 days each, under the 0.5 minimum the first message names; an
    // empty count is refused before any split.
    const Case cases[] = {
        {"1", "3", "１期間当りの日数は0.5以上となるように調整してください。"},
        {"10", "", "期間数を指定してください。"},
    };
    for (const auto& c : cases) {
        TwoPeriods s;
        TPeriodCalc calc = s.Calc();
        TPeriodAdjustForm form(s.f.model, calc, s.f.Line(1));
        Enter(form, TAdjustField::Days, c.days);
        Enter(form, TAdjustField::Count, c.count);
        ScriptedPrompt prompt;
        EXPECT_FALSE(form.Apply(prompt));
        EXPECT_EQ(prompt.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(s.f.Values(1).periods.Count(), 2);
        EXPECT_EQ(s.f.Period(1, 2).days, "6");
    }
}

TEST(PeriodAdjustForm, SelectedRunIsReplacedAndEverythingRelinked) {
    // Line 1: periods 1..4; 2 and 3 are split into 3. Line 2 follows period 3 from its end,
    // line 3 follows period 3 from its start, line 4 follows period 4; period 2 follows line 5.
    Schedule s(Lines{{1}, {2, "盛土"}, {3, "法面"}, {4, "舗装"}, {5, "準備"}}, 4);
    s.f.Set(1, 1, "1", "2");
    s.f.Set(1, 2, "3", "2").predecessors.AddEnd(5, 1);
    s.f.Set(1, 3, "5", "2").predecessors.AddEnd(1, 2);
    s.f.Set(1, 4, "20", "2").predecessors.AddEnd(1, 3);
    s.f.Set(2, 1, "1", "1").predecessors.AddEnd(1, 3);
    TDtObj& fromStart = s.f.Set(3, 1, "1", "1");
    fromStart.predecessors.AddEnd(1, 3);
    fromStart.linkPoint = 0;
    s.f.Set(4, 1, "1", "1").predecessors.AddEnd(1, 4);
    s.f.Set(5, 1, "1", "1");
    s.Recalc();

    TPeriodCalc calc = s.Calc();
    // Splitting the run {2, 3} into 3 turns 4 periods into 5: new periods 2-4, with old period 4
    // becoming 5. Links to the run's end move to the last new period and links to its start move
    // to the first. The run's outside predecessor stays on the first new period, and links to
    // periods after the run follow the renumbering.
    TPeriodAdjustForm form(s.f.model, calc, s.f.Line(1), {2, 3});
    EXPECT_FALSE(form.StartEditable()); // period 2 has a predecessor outside the run
    Enter(form, TAdjustField::Count, "3");
    ScriptedPrompt prompt;
    ASSERT_TRUE(form.Apply(prompt));
    EXPECT_EQ(s.f.model.PeriodCount(), 5);
    EXPECT_EQ(form.Renumbered(), (TNewPaList{{{1, 4}, 5}}));
    s.Recalc();

    EXPECT_EQ(EndsOf(s.f.Period(1, 2).predecessors), (Ends{{5, 1}}));
    EXPECT_EQ(EndsOf(s.f.Period(1, 3).predecessors), (Ends{{1, 2}}));
    EXPECT_EQ(EndsOf(s.f.Period(1, 4).predecessors), (Ends{{1, 3}}));
    EXPECT_EQ(EndsOf(s.f.Period(1, 5).predecessors), (Ends{{1, 4}})); // old 4 follows the last new
    EXPECT_EQ(EndsOf(s.f.Period(2, 1).predecessors), (Ends{{1, 4}}));
    EXPECT_EQ(EndsOf(s.f.Period(3, 1).predecessors), (Ends{{1, 2}}));
    EXPECT_EQ(EndsOf(s.f.Period(4, 1).predecessors), (Ends{{1, 5}})); // renumbered reference
    EXPECT_EQ(EndsOf(s.f.Period(1, 1).successors), Ends{});
    EXPECT_EQ(EndsOf(s.f.Period(1, 4).successors), (Ends{{1, 5}, {2, 1}}));
}

TEST(PeriodAdjustForm, QuantityAndCountFollowEachOther) {
    // Quantity 100 over 20 standard days; the chosen periods hold 10 of them: Qp = 50.
    TwoPeriods s;
    s.f.Values(1).quantity = "100";
    s.f.Values(1).standardDays = "20";
    TPeriodCalc calc = s.Calc();
    TPeriodAdjustForm form(s.f.model, calc, s.f.Line(1));
    EXPECT_EQ(form.TargetQuantity(), 50);
    // The 50 shared over the current 2 periods gives 25 per period.
    EXPECT_EQ(form.Text(TAdjustField::Quantity), "25");
    EXPECT_EQ(form.UnitText(), "m3 (対象期間の数量は50m3(参考値)です)");
    form.SetByQuantity(true);
    Enter(form, TAdjustField::Quantity, "12");
    EXPECT_EQ(form.Text(TAdjustField::Count), "5"); // ceil(50 / 12)
    Enter(form, TAdjustField::Count, "4");
    // With 4 periods, 50 / 4 = 12.5.
    EXPECT_EQ(form.Text(TAdjustField::Quantity), "12.5");
}

TEST(PeriodAdjustForm, LumpSumLineDividesByCountOnly) {
    // The unit 式 makes the line a lump sum: by-quantity mode stays off, and the unit text carries
    // no reference quantity.
    Schedule s(Lines{{1, "仮設", "式"}}, 1);
    s.f.Values(1).quantity = "1";
    s.f.Values(1).standardDays = "10";
    s.f.Set(1, 1, "1", "10");
    s.Recalc();
    TPeriodCalc calc = s.Calc();
    TPeriodAdjustForm form(s.f.model, calc, s.f.Line(1));
    EXPECT_TRUE(form.LumpSum());
    form.SetByQuantity(true);
    EXPECT_FALSE(form.ByQuantity());
    EXPECT_EQ(form.UnitText(), "式");
    Enter(form, TAdjustField::Count, "2");
    EXPECT_EQ(form.Text(TAdjustField::Quantity), "1");
}

TEST(PeriodAdjustForm, ChartSelectionMustBeOneRunOnOneLine) {
    Schedule s(Lines{{1}, {2, "盛土"}}, 4);
    for (int n = 1; n <= 4; ++n)
        s.f.Set(1, n, std::to_string(n * 5), n == 2 ? "" : "2");
    s.f.Set(2, 1, "1", "2");
    TDtObj* p1 = &s.f.Period(1, 1);
    TDtObj* p3 = &s.f.Period(1, 3);
    TDtObj* p4 = &s.f.Period(1, 4);
    struct Case {
        std::vector<TDtObj*> selected;
        bool adjustable;
    };
    const Case cases[] = {
        {{p1, p3}, true}, // period 2 has no days: 1 and 3 are neighbours
        {{p1, p4}, false}, {{p3, &s.f.Period(2, 1)}, false}, {{&s.f.Period(1, 2)}, false}, {{p4}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPeriodAdjustForm::SelectionAdjustable(s.f.model, c.selected), c.adjustable);
}

} // namespace
} // namespace kivora

/*
 * Tests the period calculation. TPeriodCalc is built from the lines, a view mode, a base date, a
 * period count and the document lists. It works out a period's end from the day formula, its shown
 * start past suppressed days, and its start from its predecessors. Further tests cover RecalcAll's
 * ordering over links and its alignment after the preparation line, the question that flags
 * periods for that alignment, adding and deleting period columns, and TDtObjCalc previewing
 * changes on a copy.
 */
#include "core/schedule/PeriodCalc.h"

#include "ScheduleFixture.h"
#include "core/common/NumberText.h"
#include "core/schedule/ScheduleRecalc.h"
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::Lines;
using testing::ScheduleFixture;
using testing::ScriptedPrompt;

// Under kImplementation the day formula ignores rate and crews, as the DayFormula cases show;
// EditedSlot picks the line variant each view edits.
constexpr TViewMode kOrder{0, 0};
constexpr TViewMode kImplementation{0, 3};
const TDate kBase = TDate::FromYmd(2024, 4, 1);
// Days 6 to 8 of a schedule based on 2024-04-01.
const std::string kSuppressDays6To8 = "出水期,4,6,2024,9999,4,8,1";

struct DayFormulaCase {
    const char* what;
    TViewMode view;
    const char* days;
    const char* added;
    const char* crews;
    const char* rate;
    const char* closure;
    const char* manualRain;
    std::vector<std::string> restrictions;
    const char* end;
    const char* correction;
    const char* rain;
};

// The start is day 5 in every case. With rate 0.35 and 10 days, ceil(3.5) = 4 rain days make 14
// days, so the period runs days 5-18. Two crews halve 14 to 7, ending on 11. A 2-day restriction
// gives 12 + ceil(4.2) = 17 days, ending on 21. Closure 3 gives 13, ending on 17. The
// implementation view counts 10 + 2 = 12, ending on 16. A total of zero, whether from -20 added or
// from an unreadable day count, ends on day 4, the day before the start.
TEST(EndOfPeriod, DayFormula) {
    const DayFormulaCase cases[] = {
        {"rate", kOrder, "10", "", "1", "0.35", "", "", {}, "18", "", "4"},
        {"two crews", kOrder, "10", "0", "2", "0.35", "", "", {}, "11", "", "4"},
        {"restriction of 2 days", kOrder, "10", "", "1", "0.35", "", "", {"制限,,2,,,,,1"}, "21", "2", "5"},
        {"closure days use N", kOrder, "10", "", "1", "0.35", "3", "3", {}, "17", "", "4"},
        {"implementation ignores rate and crews",
         kImplementation,
         "10",
         "2",
         "3",
         "0.35",
         "",
         "",
         {},
         "16",
         "",
         ""},
        {"negative addition", kOrder, "10", "-20", "1", "0.35", "", "", {}, "4", "", "4"},
        {"crews below 1 count as 1", kOrder, "10", "", "0", "0", "", "", {}, "14", "", ""},
        {"text that is no number", kOrder, "１０日", "x", "", "abc", "", "", {}, "4", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduleFixture f(Lines{{1}});
        const Slot slot = EditedSlot(c.view);
        TTlObj& v = f.Values(1, slot);
        v.rate = c.rate;
        v.rainClosure = c.closure;
        TDtObj& p = f.Set(1, 1, "5", c.days, slot);
        p.added = c.added;
        p.crews = c.crews;
        p.rainMark = c.manualRain;
        TDocumentLists lists;
        lists.SetRows(c.restrictions, {});
        TPeriodCalc calc(f.model.Lines(), c.view, kBase, 1, lists);
        EXPECT_EQ(calc.EndOfPeriod(p, f.Line(1)), c.end);
        EXPECT_EQ(p.end, c.end);
        EXPECT_EQ(p.correction, c.correction);
        EXPECT_EQ(p.rainDays, c.rain);
        // Crews below 1, whether empty or 0, are written back as at least 1.
        EXPECT_GE(ReadInteger(p.crews), 1);
    }
}

TEST(EndOfPeriod, SkipsSuppressedDaysOnlyWhenTheLineAllowsIt) {
    ScheduleFixture f(Lines{{1}});
    TDocumentLists lists;
    lists.SetRows({}, {kSuppressDays6To8});
    TPeriodCalc calc(f.model.Lines(), kImplementation, kBase, 1, lists);
    TDtObj& p = f.Set(1, 1, "5", "3", Slot::Implementation);
    EXPECT_EQ(calc.EndOfPeriod(p, f.Line(1)), "10"); // days 5, 9, 10
    EXPECT_EQ(p.otherDays, "3");
    // With suppression off on the line, the three days run 5-7 and the other-day count is cleared.
    f.Values(1, Slot::Implementation).suppressionOn = "0";
    EXPECT_EQ(calc.EndOfPeriod(p, f.Line(1)), "7");
    EXPECT_EQ(p.otherDays, "");
}

TEST(EndOfPeriod, PeriodOwnListsReplaceTheDocumentLists) {
    ScheduleFixture f(Lines{{1}});
    TDocumentLists lists;
    lists.SetRows({}, {kSuppressDays6To8});
    TPeriodCalc calc(f.model.Lines(), kImplementation, kBase, 1, lists);
    TDtObj& p = f.Set(1, 1, "5", "3", Slot::Implementation);
    // allSettings 0 makes the period use only its own lists; with no suppressions of its own, days
    // 6-8 no longer count and the end is 7.
    p.allSettings = 0;
    p.restrictions = {"制限,,2,,,,,1"}; // not used outside order schedules
    EXPECT_EQ(calc.EndOfPeriod(p, f.Line(1)), "7");
    // Its own row suppresses day 5 alone, so the three working days become 6-8.
    p.suppressions = {"点検,4,5,2024,2024,4,5,1"};
    EXPECT_EQ(calc.EndOfPeriod(p, f.Line(1)), "8");
}

TEST(EndOfPeriod, EmptyStartOrDaysClearsTheEnd) {
    ScheduleFixture f(Lines{{1}});
    TDocumentLists lists;
    TPeriodCalc calc(f.model.Lines(), kOrder, kBase, 1, lists);
    TDtObj& p = f.Set(1, 1, "", "10");
    p.end = "30";
    EXPECT_EQ(calc.EndOfPeriod(p, f.Line(1)), "");
    EXPECT_EQ(p.end, "");
}

TEST(EndOfPeriod, AbsurdValuesStayBounded) {
    ScheduleFixture f(Lines{{1}});
    TDocumentLists lists;
    // Every day of every year suppressed: the period can never finish its working days.
    lists.SetRows({}, {"全日,1,1,1,9999,12,31,1"});
    TPeriodCalc calc(f.model.Lines(), kImplementation, kBase, 1, lists);
    // A start and an addition far beyond any day, under a suppression covering every day, must
    // still give an end within kMaxDayNumber.
    TDtObj& p = f.Set(1, 1, "99999999999", "5", Slot::Implementation);
    p.added = "999999999999";
    EXPECT_FALSE(calc.EndOfPeriod(p, f.Line(1)).empty());
    EXPECT_LE(ReadInteger(p.end), kMaxDayNumber);
    EXPECT_FALSE(calc.DisplayStart(p, f.Line(1)).empty());
}

TEST(DisplayStart, MovesPastSuppressedDaysAtTheStart) {
    ScheduleFixture f(Lines{{1}});
    TDocumentLists lists;
    lists.SetRows({}, {kSuppressDays6To8});
    TPeriodCalc calc(f.model.Lines(), kOrder, kBase, 1, lists);
    TDtObj& p = f.Set(1, 1, "6", "4");
    // Day 6 falls in the suppressed days 6-8, so the shown start moves to 9; with 0 days or with
    // suppression off it stays 6.
    EXPECT_EQ(calc.DisplayStart(p, f.Line(1)), "9");
    p.days = "0";
    EXPECT_EQ(calc.DisplayStart(p, f.Line(1)), "6");
    p.days = "4";
    f.Values(1).suppressionOn = "0";
    EXPECT_EQ(calc.DisplayStart(p, f.Line(1)), "6");
}

TEST(StartFromLinks, CountsFromTheLatestStartOrEndOfThePredecessors) {
    ScheduleFixture f(Lines{{1}, {2}, {3}});
    f.Set(1, 1, "3", "1").end = "10";
    f.Set(2, 1, "5", "1").end = "8";
    TDtObj& p = f.Set(3, 1, "1", "1");
    p.predecessors.AddEnd(1, 1);
    p.predecessors.AddEnd(2, 1);
    p.predecessors.AddEnd(77, 1); // missing: skipped
    TDocumentLists lists;
    TPeriodCalc calc(f.model.Lines(), kOrder, kBase, 1, lists);
    EXPECT_EQ(calc.StartFromLinks(p), "11");
    p.linkPoint = 0;
    p.linkDays = 2;
    EXPECT_EQ(calc.StartFromLinks(p), "7");
    p.linkPoint = 1;
    p.linkDays = 0;
    EXPECT_EQ(calc.StartFromLinks(p), "10");
    p.predecessors.Clear();
    // With no predecessors, the period starts on day 1.
    EXPECT_EQ(calc.StartFromLinks(p), "1");
}

TEST(StartFromLinks, AMissingPredecessorCountsAsDayZero) {
    ScheduleFixture f(Lines{{1}, {2}});
    f.Set(1, 1, "-8", "1").end = "-3";
    TDtObj& p = f.Set(2, 1, "1", "1");
    p.predecessors.AddEnd(1, 1);
    TDocumentLists lists;
    TPeriodCalc calc(f.model.Lines(), kOrder, kBase, 1, lists);
    EXPECT_EQ(calc.StartFromLinks(p), "-2");
    p.predecessors.AddEnd(77, 1);
    // The missing line counts as day 0, which is later than the end -3, so the start becomes 1.
    EXPECT_EQ(calc.StartFromLinks(p), "1");
    p.linkPoint = 0;
    EXPECT_EQ(calc.StartFromLinks(p), "1");
}

TEST(RecalcAll, ComputesPredecessorsFirstAndSurvivesCycles) {
    ScheduleFixture f(Lines{{1}, {2}, {3}, {4}});
    // Line 1 follows line 2, which is listed later on the sheet.
    f.Set(2, 1, "1", "5", Slot::Implementation);
    f.Set(1, 1, "1", "3", Slot::Implementation).predecessors.AddEnd(2, 1);
    // Lines 3 and 4 link to each other.
    f.Set(3, 1, "1", "2", Slot::Implementation).predecessors.AddEnd(4, 1);
    f.Set(4, 1, "1", "2", Slot::Implementation).predecessors.AddEnd(3, 1);
    TDocumentLists lists;
    RecalcAll(f.model.Lines(), f.model.Rows(), kImplementation, kBase, 1, nullptr, lists, 0);
    EXPECT_EQ(f.Period(1, 1, Slot::Implementation).start, "6");
    EXPECT_EQ(f.Period(1, 1, Slot::Implementation).end, "8");
    // The 3-4 cycle must not stop the computation: both periods still get an end.
    EXPECT_FALSE(f.Period(3, 1, Slot::Implementation).end.empty());
    EXPECT_FALSE(f.Period(4, 1, Slot::Implementation).end.empty());
}

TEST(RecalcAll, AlignsFlaggedPeriodsAfterThePreparationPeriod) {
    ScheduleFixture f(Lines{{1, "準備工", "式", "準備工"}, {2}, {3}});
    ASSERT_TRUE(IsChainLine(f.Line(1)));
    f.Set(1, 1, "1", "10", Slot::Implementation);
    TDtObj& early = f.Set(2, 1, "3", "2", Slot::Implementation);
    early.unplaced = 1;
    early.startStandard = "*";
    TDtObj& late = f.Set(3, 1, "20", "2", Slot::Implementation);
    late.unplaced = 1;
    TDocumentLists lists;
    RecalcAll(f.model.Lines(), f.model.Rows(), kImplementation, kBase, 1, FirstPreparationLine(f.model),
              lists, 0);
    // The preparation line ends on day 10. The flagged period starting on 3 therefore moves to 11,
    // its standard start moves too, and the flag clears. The flagged period on 20 already lies
    // after it and stays.
    EXPECT_EQ(early.start, "11");
    EXPECT_EQ(early.startStandard, "11");
    EXPECT_EQ(early.unplaced, 0);
    EXPECT_EQ(late.start, "20");
}

TEST(RecalcAll, AlignmentLeavesEveryPreparationLine) {
    ScheduleFixture f(Lines{{1, "準備工", "式", "準備工"}, {2, "準備工", "式", "準備工"}, {3}});
    f.Set(1, 1, "1", "10", Slot::Implementation);
    f.Set(2, 1, "3", "2", Slot::Implementation).unplaced = 1;
    f.Set(3, 1, "3", "2", Slot::Implementation).unplaced = 1;
    TDocumentLists lists;
    RecalcAll(f.model.Lines(), f.model.Rows(), kImplementation, kBase, 1, FirstPreparationLine(f.model),
              lists, 0);
    EXPECT_EQ(f.Period(2, 1, Slot::Implementation).start, "3");
    EXPECT_EQ(f.Period(3, 1, Slot::Implementation).start, "11");
}

TEST(AlignQuestion, FlagsEveryPeriodWithAStartOnYes) {
    ScheduleFixture f(Lines{{1}, {2}});
    f.Set(1, 1, "4", "1");
    f.Set(2, 1, "", "1");
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    EXPECT_TRUE(AskAlignToPreparation(f.model, prompt));
    EXPECT_EQ(prompt.messages,
              (std::vector<std::string>{"各工種体系の開始日を準備工の工期で調整しますか？"}));
    EXPECT_EQ(f.Period(1, 1).unplaced, 1);
    EXPECT_EQ(f.Period(2, 1).unplaced, 0);
}

TEST(PeriodColumns, AddGivesEveryLineAnEmptyPeriod) {
    ScheduleFixture f(Lines{{1}, {2}});
    AddPeriodColumn(f.model);
    EXPECT_EQ(f.model.PeriodCount(), 2);
    EXPECT_NE(f.Values(2).periods.FindPeriod(2, false), nullptr);
    EXPECT_TRUE(f.model.Modified());
}

TEST(PeriodColumns, DeleteRefusesAndAsks) {
    {
        ScheduleFixture f(Lines{{1}});
        ScriptedPrompt prompt;
        EXPECT_FALSE(DeletePeriodColumn(f.model, prompt));
        // With one column left, nothing can be deleted.
        EXPECT_EQ(prompt.messages, (std::vector<std::string>{"期間の削除はできません"}));
    }
    {
        ScheduleFixture f(Lines{{1}, {2}}, "", 2);
        f.Set(2, 2, "5", "3", Slot::Initial).end = "7";
        ScriptedPrompt prompt;
        EXPECT_FALSE(DeletePeriodColumn(f.model, prompt));
        EXPECT_EQ(prompt.messages, (std::vector<std::string>{
                                       "当初[期間2]に設定されているデータが存在するため削除出来ません。"}));
        EXPECT_EQ(f.model.PeriodCount(), 2);
    }
    {
        ScheduleFixture f(Lines{{1}, {2}, {3}}, "", 2);
        f.Set(1, 2, "5", "3").end = "7";
        f.Set(3, 2, "5", "3").end = "7";
        ScriptedPrompt prompt;
        // Two questions are asked and both need Yes; a No on the second keeps both columns.
        prompt.answers = {Answer::Yes, Answer::No};
        EXPECT_FALSE(DeletePeriodColumn(f.model, prompt));
        EXPECT_EQ(prompt.messages.size(), 2u);
        EXPECT_EQ(f.model.PeriodCount(), 2);
        prompt.answers = {Answer::Yes, Answer::Yes};
        EXPECT_TRUE(DeletePeriodColumn(f.model, prompt));
        EXPECT_EQ(prompt.messages.back(), "[期間2]に設定されているデータは削除されますがよろしいですか？");
        EXPECT_EQ(f.model.PeriodCount(), 1);
    }
}

TEST(DtObjCalc, PreviewsWithoutTouchingThePeriod) {
    ScheduleFixture f(Lines{{1}, {2}});
    f.Set(1, 1, "3", "5").end = "12";
    TDtObj& p = f.Set(2, 1, "1", "4");
    p.end = "4";
    TDocumentLists lists;
    TPeriodCalc calc(f.model.Lines(), kOrder, kBase, 1, lists);
    TDtObjCalc preview(calc, f.Line(2), p);
    preview.Period().predecessors.AddEnd(1, 1);
    preview.Period().crews = "2";
    preview.Recalc();
    EXPECT_EQ(preview.Period().start, "13");
    EXPECT_EQ(preview.Period().end, "14");
    EXPECT_EQ(p.start, "1");
    EXPECT_EQ(p.end, "4");
    EXPECT_TRUE(p.predecessors.Empty());
}

} // namespace
} // namespace kivora

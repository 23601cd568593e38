/*
 * Exercises the link dialog form over small schedules. Each test builds a fixture, recalculates
 * the preview periods and opens a TLinkForm on one period. It drives the form in the order
 * EnterField, SetText, LeaveField, as a user would, then reads the shown texts or, after Apply,
 * the period itself. After each LeaveField the form has normalised the field and worked out the
 * dependent ones (start, link days, dates, added days) again from the preview calculation.
 * Predecessor edits go through a ScriptedPrompt that records every message and hands out queued
 * answers; the last tests cover TLinkTargetForm, the tree picker opened from a link form.
 */
#include "core/schedule/LinkForm.h"

#include "schedule/ScheduleFixture.h"
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::Lines;
using testing::ScheduleFixture;
using testing::ScriptedPrompt;

// Day 1 of every schedule here unless a test passes its own base, so 2024/04/14 reads as day 14.
const TDate kBase = TDate::FromYmd(2024, 4, 1);

// A schedule of detail lines computed with a preview calculation over it.
struct Schedule {
    // View {0, 0} is the order schedule used by most tests. The calc is built with lists, so lists
    // must stay declared before calc, since members are constructed in declaration order.
    explicit Schedule(const Lines& lines, TDate base = kBase, TViewMode view = {0, 0})
        : f(lines), calc(f.model.Lines(), view, base, 1, lists) {}
    // Links are mirrored before the periods are recalculated, so predecessors can place their
    // successors; call it again after changing fixture values.
    void Recalc() {
        SyncLinks(f.model);
        calc.RecalcPeriods(f.model.Rows(), nullptr);
    }
    ScheduleFixture f;
    TDocumentLists lists;
    TPeriodCalc calc;
};

// Line 1 runs days 3..10; line 2 has it as predecessor ("終了日より", 1 day after).
struct Linked : Schedule {
    Linked() : Schedule(Lines{{1, "掘削"}, {2, "盛土"}, {3, "法面"}}) {
        f.Set(1, 1, "3", "8");
        f.Set(2, 1, "1", "5").predecessors.AddEnd(1, 1);
        f.Set(3, 1, "20", "2");
        Recalc();
    }
};

TEST(LinkForm, StartAndOffsetFollowEachOther) {
    Linked s;
    TLinkForm form(s.f.model, s.calc, s.f.Period(2, 1));
    EXPECT_EQ(form.Text(TLinkField::Start), "11");
    EXPECT_EQ(form.Preview(), "期間1 [11日～15日]");
    EXPECT_EQ(form.Text(TLinkField::StartDate), "2024/04/11");

    form.EnterField(TLinkField::LinkDays);
    form.SetText(TLinkField::LinkDays, "3");
    form.LeaveField(TLinkField::LinkDays);
    EXPECT_EQ(form.Text(TLinkField::Start), "13");

    // Typing a start works the other way: 15 - 10 leaves link days 5, and the typed start is kept.
    form.EnterField(TLinkField::Start);
    form.SetText(TLinkField::Start, "15");
    form.LeaveField(TLinkField::Start);
    EXPECT_EQ(form.Text(TLinkField::LinkDays), "5");
    EXPECT_EQ(form.Text(TLinkField::Start), "15");

    // "開始日より" counts from the predecessors' latest start.
    form.SetLinkPoint(0);
    EXPECT_EQ(form.Text(TLinkField::LinkDays), "0");
    EXPECT_EQ(form.Text(TLinkField::Start), "3");
}

TEST(LinkForm, StartDateMovesTheOffsetAndAnEmptiedDateComesBack) {
    Linked s;
    TLinkForm form(s.f.model, s.calc, s.f.Period(2, 1));
    // Date mode swaps which of the day number and the date can be edited.
    form.SetDateMode(true);
    EXPECT_TRUE(form.Editable(TLinkField::StartDate));
    EXPECT_FALSE(form.Editable(TLinkField::Start));
    form.EnterField(TLinkField::StartDate);
    form.SetText(TLinkField::StartDate, "2024/4/14");
    form.LeaveField(TLinkField::StartDate);
    EXPECT_EQ(form.Text(TLinkField::Start), "14");
    EXPECT_EQ(form.Text(TLinkField::LinkDays), "4");
    EXPECT_EQ(form.Text(TLinkField::StartDate), "2024/04/14");

    form.EnterField(TLinkField::StartDate);
    // An emptied date is not taken: the previous day 14 comes back, and the start stays as it was.
    form.SetText(TLinkField::StartDate, "");
    form.LeaveField(TLinkField::StartDate);
    EXPECT_EQ(form.Text(TLinkField::StartDate), "2024/04/14");
    EXPECT_EQ(form.Text(TLinkField::Start), "14");
}

TEST(LinkForm, EndDateSetsTheAddition) {
    struct Case {
        const char* what;
        TViewMode view;
        const char* end;
        const char* added;
        const char* shownEnd;
    };
    // 日数 10, 班数 2, start day 1; rate 0.2 gives 雨休 2 in the order schedule.
    const Case cases[] = {
        {"order: 9 - ceil(12 / 2)", {0, 0}, "2024/04/09", "3", "2024/04/09"},
        {"implementation: 14 - 10", {0, 3}, "2024/04/14", "4", "2024/04/14"},
        {"end on the natural end leaves it empty", {0, 0}, "2024/04/06", "", "2024/04/06"},
    };
    // Each case builds a fresh schedule in its own view; EditedSlot picks the variant edited in
    // that view, so rate and crews land where the form reads them.
    for (const auto& c : cases) {
        Schedule s(Lines{{1}}, kBase, c.view);
        s.f.model.SelectMode(c.view.mode);
        s.f.Values(1, EditedSlot(c.view)).rate = "0.2";
        s.f.Set(1, 1, "1", "10", EditedSlot(c.view)).crews = "2";
        s.Recalc();
        TLinkForm form(s.f.model, s.calc, s.f.Period(1, 1, EditedSlot(c.view)));
        form.SetDateMode(true);
        form.EnterField(TLinkField::EndDate);
        // Order case: 10 days plus 2 rain days over 2 crews lay 6 days, ending on day 6, so ending
        // on day 9 adds 3. Ending on day 6 adds nothing, shown as empty rather than 0.
        form.SetText(TLinkField::EndDate, c.end);
        form.LeaveField(TLinkField::EndDate);
        EXPECT_EQ(form.Text(TLinkField::Added), c.added) << c.what;
        EXPECT_EQ(form.Text(TLinkField::EndDate), c.shownEnd) << c.what;
    }
}

// The typed end is where the period ends, restriction days (日補) included: 10 days with a
// restriction of 2 at rate 0.35 lay 17 days, so ending on day 30 adds 13.
TEST(LinkForm, EndDateCountsTheRestrictionDays) {
    Schedule s(Lines{{1}});
    s.lists.SetRows({"制限,,2,,,,,1"}, {});
    s.f.Values(1).rate = "0.35";
    s.f.Set(1, 1, "1", "10");
    s.Recalc();
    TLinkForm form(s.f.model, s.calc, s.f.Period(1, 1));
    // Before any edit the shown end already includes the restriction days: day 17.
    EXPECT_EQ(form.Text(TLinkField::EndDate), "2024/04/17");
    form.SetDateMode(true);
    form.EnterField(TLinkField::EndDate);
    form.SetText(TLinkField::EndDate, "2024/04/30");
    form.LeaveField(TLinkField::EndDate);
    // 30 - 17 = 13 added days.
    EXPECT_EQ(form.Text(TLinkField::Added), "13");
    EXPECT_EQ(form.Text(TLinkField::EndDate), "2024/04/30");
}

TEST(LinkForm, RainShownFollowsTheScheduleAndTheClosureDays) {
    struct Case {
        const char* what;
        TViewMode view;
        const char* closure;
        const char* rain;
    };
    // 日数 10 at rate 0.35 derives 4; the manual days are 6.
    const Case cases[] = {
        {"order, derived", {0, 0}, "", "4"},
        {"order with closure days, manual", {0, 0}, "3", "6"},
        {"implementation, nothing", {0, 3}, "", ""},
    };
    // Rain mark 6 is set in every case but shown only when closure days are given in the order
    // view. Without closure days the form shows the days derived from the rate, and the
    // implementation view shows none.
    for (const auto& c : cases) {
        Schedule s(Lines{{1}}, kBase, c.view);
        s.f.model.SelectMode(c.view.mode);
        const Slot slot = EditedSlot(c.view);
        s.f.Values(1, slot).rate = "0.35";
        s.f.Values(1, slot).rainClosure = c.closure;
        s.f.Set(1, 1, "1", "10", slot).rainMark = "6";
        s.Recalc();
        TLinkForm form(s.f.model, s.calc, s.f.Period(1, 1, slot));
        EXPECT_EQ(form.RainText(), c.rain) << c.what;
    }
}

TEST(LinkForm, OpeningWithoutPredecessorsResetsTheLinkSettings) {
    Linked s;
    TDtObj& target = s.f.Period(3, 1);
    target.linkPoint = 0;
    target.linkDays = 4;
    TLinkForm form(s.f.model, s.calc, target);
    EXPECT_EQ(form.LinkPoint(), 1);
    EXPECT_EQ(form.Text(TLinkField::LinkDays), "1");
    // Link days cannot be edited while there is nothing to link to.
    EXPECT_FALSE(form.Editable(TLinkField::LinkDays));
    form.Cancel();
    EXPECT_EQ(target.linkDays, 4); // cancel writes nothing
    // Apply writes the reset values the form opened with.
    form.Apply();
    EXPECT_EQ(target.linkPoint, 1);
    EXPECT_EQ(target.linkDays, 1);
}

TEST(LinkForm, FieldsAreNormalisedWhenLeft) {
    struct Case {
        TLinkField field;
        const char* typed;
        const char* shown;
    };
    // Days are rounded to two places and kept within 0.01..9999.99, and crews are at least 1. The
    // added days take full-width digits and round 2.6 to 3, and an empty days field stays empty.
    const Case cases[] = {
        {TLinkField::Days, "12.345", "12.35"},  {TLinkField::Days, "0", "0.01"},
        {TLinkField::Days, "20000", "9999.99"}, {TLinkField::Crews, "0", "1"},
        {TLinkField::Added, "２．６", "3"},     {TLinkField::Days, "", ""},
    };
    for (const auto& c : cases) {
        Linked s;
        TLinkForm form(s.f.model, s.calc, s.f.Period(3, 1));
        form.EnterField(c.field);
        form.SetText(c.field, c.typed);
        form.LeaveField(c.field);
        EXPECT_EQ(form.Text(c.field), c.shown) << c.typed;
    }
}

TEST(LinkForm, AddingAndDeletingPredecessors) {
    Linked s;
    TDtObj& target = s.f.Period(3, 1);
    TLinkForm form(s.f.model, s.calc, target);
    ScriptedPrompt prompt;
    EXPECT_FALSE(form.AddPredecessor(prompt, target));
    EXPECT_TRUE(form.AddPredecessor(prompt, s.f.Period(2, 1)));
    EXPECT_FALSE(form.AddPredecessor(prompt, s.f.Period(2, 1)));
    EXPECT_EQ(prompt.messages,
              (std::vector<std::string>{"他の期間を選択してください。", "その項目は既に選択されています。"}));
    // The predecessor just added becomes the selected row.
    EXPECT_EQ(form.Selected(), 0);
    EXPECT_EQ(form.Text(TLinkField::Start), "16"); // line 2 ends on day 15
    // Details carry the line's ancestors from the fixture tree, its name, and the range text of
    // the linked period.
    const TLinkDetails d = form.Details(0);
    EXPECT_EQ(d.workType, "土工");
    EXPECT_EQ(d.kind, "土工工");
    EXPECT_EQ(d.detail, "盛土");
    EXPECT_EQ(d.range, "期間1 [11日～15日]");

    prompt.messages.clear();
    // The first delete is answered No and keeps the row; the second, answered Yes, removes it. The
    // question names the line.
    prompt.answers = {Answer::No, Answer::Yes};
    EXPECT_FALSE(form.DeleteSelected(prompt));
    EXPECT_TRUE(form.DeleteSelected(prompt));
    EXPECT_EQ(prompt.messages.front(), "盛土を削除してもよろしいですか？");
    EXPECT_FALSE(form.HasPredecessors());
    EXPECT_EQ(form.Text(TLinkField::Start), "16"); // the start shown stays the period's own
    EXPECT_EQ(target.predecessors.Count(), 0);
}

TEST(LinkForm, CycleIsCheckedAgainstTheWorkingList) {
    Linked s;
    TDtObj& first = s.f.Period(1, 1);
    TLinkForm form(s.f.model, s.calc, first);
    ScriptedPrompt prompt;
    // Line 2 follows line 1: linking it before line 1 would close a cycle.
    EXPECT_FALSE(form.AddPredecessor(prompt, s.f.Period(2, 1)));
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"その作業は先行作業で選択されています。"});
    EXPECT_TRUE(first.predecessors.Empty()); // the check leaves the period as it was
}

TEST(LinkForm, ChartSelectionStopsAtTheFirstRefusal) {
    Linked s;
    TDtObj& target = s.f.Period(3, 1);
    TLinkForm form(s.f.model, s.calc, target);
    ScriptedPrompt prompt;
    EXPECT_FALSE(form.AddChartSelection(prompt, {&s.f.Period(1, 1), &target, &s.f.Period(2, 1)}));
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"自作業は選択出来ません。"});

    TLinkForm again(s.f.model, s.calc, s.f.Period(2, 1));
    EXPECT_TRUE(again.AddChartSelection(prompt, {&s.f.Period(1, 1), &s.f.Period(3, 1)}));
    EXPECT_EQ(again.Items().size(), 2u); // line 1 was already a predecessor
}

TEST(LinkForm, ApplyWritesFieldsAndPredecessors) {
    Linked s;
    TDtObj& target = s.f.Period(3, 1);
    TLinkForm form(s.f.model, s.calc, target);
    ScriptedPrompt prompt;
    ASSERT_TRUE(form.AddPredecessor(prompt, s.f.Period(1, 1)));
    // Priority is a plain flag on the form, written to the period as 1.
    form.Priority = true;
    form.EnterField(TLinkField::Crews);
    form.SetText(TLinkField::Crews, "2");
    form.LeaveField(TLinkField::Crews);
    form.Apply();
    EXPECT_EQ(target.priority, 1);
    EXPECT_EQ(target.crews, "2");
    EXPECT_EQ(target.start, "11");
    ASSERT_EQ(target.predecessors.Count(), 1);
    EXPECT_EQ(target.predecessors.Item(0)->line, 1);
}

TEST(LinkForm, UnscheduledPredecessorAsksFirst) {
    Schedule s(Lines{{1}, {2}});
    s.f.Set(2, 1, "1", "3");
    s.f.Period(1, 1);
    s.Recalc();
    TLinkForm form(s.f.model, s.calc, s.f.Period(2, 1));
    ScriptedPrompt prompt;
    // Each call asks once: No refuses and Yes accepts, which leaves two messages.
    prompt.answers = {Answer::No, Answer::Yes};
    EXPECT_FALSE(form.AddPredecessor(prompt, s.f.Period(1, 1)));
    EXPECT_TRUE(form.AddPredecessor(prompt, s.f.Period(1, 1)));
    EXPECT_EQ(prompt.messages.size(), 2u);
}

TEST(LinkForm, WithoutBaseDateDaysAreShownAsDayNumbers) {
    // A default TDate gives the schedule no base date.
    Schedule s(Lines{{1}}, TDate());
    s.f.Set(1, 1, "4", "3");
    s.Recalc();
    TLinkForm form(s.f.model, s.calc, s.f.Period(1, 1));
    EXPECT_EQ(form.Text(TLinkField::StartDate), "4日");
    // Start 4 for 3 days ends on day 6, shown with the day suffix instead of a date.
    EXPECT_EQ(form.Text(TLinkField::EndDate), "6日");
    form.SetDateMode(true);
    form.EnterField(TLinkField::StartDate);
    // The typed day number with its suffix is read back as day 8.
    form.SetText(TLinkField::StartDate, "8日");
    form.LeaveField(TLinkField::StartDate);
    EXPECT_EQ(form.Text(TLinkField::Start), "8");
}

// Detail lines without items of levels 2 and 3 above them stand at the top of the tree.
TEST(LinkTargetForm, DetailLinesWithoutAncestorsStandAtTheTop) {
    TXMLTag doc;
    const auto line = [](int n, const char* name) {
        return "<体系><レベル>4</レベル><番号>" + std::to_string(n) + "</番号><名称>" + name +
               "</名称><単位>m3</単位></体系>";
    };
    doc.LoadFromString(
        "<ROOT><鏡ブロック><ファイル名>x.xml</ファイル名><工程履歴 番号=\"0\"><期間数>1</期間数>"
        "</工程履歴></鏡ブロック><体系ブロック>" +
        line(1, "掘削") + line(2, "盛土") + "</体系ブロック></ROOT>");
    // BuildTree and then BuildLines(0) prepare the lines that FindLine and the calculation read.
    TScheduleModel model(doc);
    model.BuildTree();
    model.BuildLines(0);
    TDocumentLists lists;
    TPeriodCalc calc(model.Lines(), {0, 0}, kBase, 1, lists);
    TLinkForm link(model, calc, *model.FindLine(2)->Variant(Slot::Current).periods.FindPeriod(1, true));
    TLinkTargetForm target(link);
    ASSERT_EQ(target.Nodes().size(), 2u);
    EXPECT_EQ(target.Nodes()[0].depth, 0);
    EXPECT_EQ(target.Nodes()[1].depth, 0);
    EXPECT_EQ(target.InitialNode(), 1);
}

TEST(LinkTargetForm, TreePeriodsFindAndChoose) {
    Linked s;
    TLinkForm link(s.f.model, s.calc, s.f.Period(3, 1));
    TLinkTargetForm target(link);
    ASSERT_EQ(target.Nodes().size(), 5u); // 土工, 土工工 and the three lines
    EXPECT_EQ(target.Nodes()[static_cast<std::size_t>(target.InitialNode())].line->number, 3);
    EXPECT_EQ(target.PeriodTexts(2), std::vector<std::string>{"期間1 [3日～10日]"});
    EXPECT_TRUE(target.PeriodTexts(0).empty());

    ScriptedPrompt prompt;
    EXPECT_EQ(target.Find(prompt, "盛", 0, true, false), 3);
    EXPECT_EQ(target.Find(prompt, "盛", 3, true, false), -1);
    EXPECT_FALSE(target.Choose(prompt, 0, -1));
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"\"盛\" が見つかりません。", "接続出来ません。"}));
    EXPECT_TRUE(target.Choose(prompt, 2, 0));
    EXPECT_EQ(link.Items().size(), 1u);
}

} // namespace
} // namespace kivora

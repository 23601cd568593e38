/*
 * Tests the link helpers beneath the link form: how predecessor lists are mirrored into successor
 * lists, kept sorted and written, and cleared of dangling references and cycles. It also covers
 * the checks on a new predecessor, the critical-path numbering that rebuilds links, chain
 * selection, and link-dialog preparation. Each test sets up a ScheduleFixture, adds link ends by
 * line and period, and runs one helper. It then compares the link lists through Ends, or runs
 * RecalcAll to see where the links place the periods.
 */
#include "core/schedule/Links.h"

#include "ScheduleFixture.h"
#include "core/common/NumberText.h"
#include "core/schedule/PeriodCalc.h"
#include "core/schedule/ScheduleRecalc.h"
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::Lines;
using testing::ScheduleFixture;
using testing::ScriptedPrompt;

// Sorted copy of a list's (line, period) pairs, so expectations do not depend on the order in the
// list.
std::vector<std::pair<int, int>> Ends(const TPaList& list) {
    std::vector<std::pair<int, int>> out;
    for (const auto& e : list)
        out.emplace_back(e->line, e->period);
    std::sort(out.begin(), out.end());
    return out;
}

using EndList = std::vector<std::pair<int, int>>;

TEST(SyncLinks, MirrorsPredecessorsAndDropsDanglingReferences) {
    ScheduleFixture f(Lines{{1}, {2}, {3}});
    f.Period(2, 1).predecessors.AddEnd(1, 1);
    f.Period(2, 1).predecessors.AddEnd(9, 1); // deleted line
    f.Period(2, 1).predecessors.AddEnd(1, 4); // beyond the period columns
    f.Period(1, 1).successors.AddEnd(3, 1);   // 3 does not list 1
    f.Period(3, 1);
    SyncLinks(f.model);
    EXPECT_EQ(Ends(f.Period(2, 1).predecessors), (EndList{{1, 1}}));
    EXPECT_EQ(Ends(f.Period(1, 1).successors), (EndList{{2, 1}}));
}

// Link rows are kept, and so written, in (line, period) order whatever order they were added in.
TEST(LinkRows, KeptInLineAndPeriodOrder) {
    ScheduleFixture f(Lines{{1}, {2}, {10}, {11}});
    TDtObj& p = f.Period(11, 1);
    for (auto [line, period] : EndList{{10, 1}, {2, 1}, {1, 1}, {2, 1}, {10, 0}})
        p.predecessors.AddEnd(line, period);
    EndList order;
    for (const auto& e : p.predecessors)
        order.emplace_back(e->line, e->period);
    EXPECT_EQ(order, (EndList{{1, 1}, {2, 1}, {2, 1}, {10, 0}, {10, 1}}));
    EXPECT_EQ(p.predecessors.Find(2, 1) >= 0, true);

    p.predecessors.Clear();
    p.predecessors.AddEnd(10, 1);
    p.predecessors.AddEnd(2, 1);
    f.model.ResetView({0, 0});
    f.model.WriteLines(0);
    std::vector<std::string> rows;
    XmlNode period = f.doc.FindTag(f.Line(11).Element(), {"工程履歴", "期間"});
    for (XmlNode e = f.doc.FindTag(period, "接続"); e; e = TXMLTag::NextSameTag(e))
        rows.push_back(f.doc.ReadText(e));
    EXPECT_EQ(rows, (std::vector<std::string>{"2,1", "10,1"}));
}

TEST(SyncLinks, OnePeriod) {
    ScheduleFixture f(Lines{{1}, {2}});
    TDtObj& p = f.Period(2, 1);
    f.Period(1, 1).successors.AddEnd(2, 1);
    SyncLinks(f.model, &p); // p lists nothing: 1 loses its successor
    EXPECT_TRUE(f.Period(1, 1).successors.Empty());
    p.predecessors.AddEnd(1, 1);
    // Syncing the one period again restores the successor from its list.
    SyncLinks(f.model, &p);
    EXPECT_EQ(Ends(f.Period(1, 1).successors), (EndList{{2, 1}}));
}

TEST(CutCycles, DeletesTheReferenceThatClosesACycle) {
    ScheduleFixture f(Lines{{1}, {2}, {3}});
    f.Period(1, 1).predecessors.AddEnd(2, 1);
    f.Period(2, 1).predecessors.AddEnd(3, 1);
    f.Period(3, 1).predecessors.AddEnd(1, 1); // closes 1 → 2 → 3 → 1
    f.Period(3, 1).predecessors.AddEnd(3, 1); // self-reference: ignored
    EXPECT_EQ(CutCycles(f.model), 1);
    EXPECT_EQ(Ends(f.Period(3, 1).predecessors), (EndList{{3, 1}}));
    EXPECT_EQ(Ends(f.Period(1, 1).predecessors), (EndList{{2, 1}}));
    EXPECT_EQ(CutCycles(f.model), 0);
}

TEST(NewPredecessor, RefusalsAndQuestion) {
    ScheduleFixture f(Lines{{1}, {2}, {3}});
    // a runs days 1..3 and b days 4..6; the ends are set by hand because nothing is recalculated
    // here.
    TDtObj& a = f.Set(1, 1, "1", "3");
    a.end = "3";
    TDtObj& b = f.Set(2, 1, "4", "3");
    b.end = "6";
    TDtObj& c = f.Period(3, 1); // not scheduled
    a.predecessors.AddEnd(2, 1);
    SyncLinks(f.model);
    ScriptedPrompt prompt;
    // Each refusal records one message. The own period gives different texts through the dialog
    // and through the chart, b is already a's predecessor, and adding a before b would close a
    // cycle.
    EXPECT_FALSE(CheckNewPredecessor(f.model, prompt, a, a, LinkSource::Dialog));
    EXPECT_FALSE(CheckNewPredecessor(f.model, prompt, a, a, LinkSource::Chart));
    EXPECT_FALSE(CheckNewPredecessor(f.model, prompt, a, b, LinkSource::Dialog));
    EXPECT_FALSE(CheckNewPredecessor(f.model, prompt, b, a, LinkSource::Dialog));
    EXPECT_EQ(prompt.messages,
              (std::vector<std::string>{"他の期間を選択してください。", "自作業は選択出来ません。",
                                        "その項目は既に選択されています。",
                                        "その作業は先行作業で選択されています。"}));
    prompt.messages.clear();
    // For unscheduled c, the answer No through the chart refuses, with the refusal as the last
    // message; Yes through the dialog accepts.
    prompt.answers = {Answer::No, Answer::Yes};
    EXPECT_FALSE(CheckNewPredecessor(f.model, prompt, b, c, LinkSource::Chart));
    EXPECT_EQ(prompt.messages.back(), "接続出来ません。");
    EXPECT_TRUE(CheckNewPredecessor(f.model, prompt, b, c, LinkSource::Dialog));
}

TEST(CriticalPath, ChainsConsecutiveNumbers) {
    // Periods numbered 1, 2, 3, 5, 6, and a second period numbered 2.
    ScheduleFixture f(Lines{{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}});
    // Line number paired with the critical number set on its first period.
    const std::pair<int, const char*> numbers[] = {{1, "1"}, {2, "2"}, {3, "3"},
                                                   {4, "5"}, {5, "6"}, {6, "2"}};
    for (auto [line, number] : numbers)
        f.Set(line, 1, "1", "2").critical = number;
    f.Set(7, 1, "1", "2");
    f.Set(8, 1, "1", "2");
    // Existing links: the heads 1 and 5 keep theirs, 2, 3 and 6 lose theirs.
    for (int line : {1, 2, 3, 4, 5})
        f.Period(line, 1).predecessors.AddEnd(7, 1);
    f.Period(8, 1).predecessors.AddEnd(7, 1);
    SyncLinks(f.model);
    ScriptedPrompt prompt;
    prompt.answers = {Answer::No};
    // Declining the question returns false; accepting rebuilds the links.
    EXPECT_FALSE(RunCriticalPath(f.model, prompt, {}));
    prompt.answers = {Answer::Yes};
    EXPECT_TRUE(RunCriticalPath(f.model, prompt, {}));
    EXPECT_EQ(Ends(f.Period(1, 1).predecessors), (EndList{{7, 1}}));
    EXPECT_EQ(Ends(f.Period(2, 1).predecessors), (EndList{{1, 1}}));
    EXPECT_EQ(Ends(f.Period(6, 1).predecessors), (EndList{{1, 1}}));
    EXPECT_EQ(Ends(f.Period(3, 1).predecessors), (EndList{{2, 1}, {6, 1}}));
    EXPECT_EQ(Ends(f.Period(4, 1).predecessors), (EndList{{7, 1}}));
    EXPECT_EQ(Ends(f.Period(5, 1).predecessors), (EndList{{4, 1}}));
    EXPECT_EQ(Ends(f.Period(8, 1).predecessors), (EndList{{7, 1}})); // unnumbered: untouched
    EXPECT_EQ(Ends(f.Period(7, 1).successors), (EndList{{1, 1}, {4, 1}, {8, 1}}));
    EXPECT_TRUE(f.model.Modified());

    // Period 3 starts after the later end of the two periods numbered 2.
    f.Period(6, 1).days = "9";
    TDocumentLists lists;
    RecalcAll(f.model.Lines(), f.model.Rows(), {0, 3}, TDate::FromYmd(2024, 4, 1), 1, nullptr, lists, 0);
    EXPECT_EQ(f.Period(3, 1).start, std::to_string(ReadInteger(f.Period(6, 1).end) + 1));
}

TEST(CriticalPath, ModifierOptions) {
    ScheduleFixture f(Lines{{1}, {2}, {3}});
    f.Set(1, 1, "4", "2").critical = "1";
    f.Period(1, 1).startStandard = "2";
    f.Set(2, 1, "9", "2").startStandard = "*";
    f.Period(1, 1).predecessors.AddEnd(3, 1);
    f.Period(2, 1).predecessors.AddEnd(3, 1);
    f.Set(3, 1, "1", "1");
    SyncLinks(f.model);
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    EXPECT_TRUE(RunCriticalPath(f.model, prompt, {.clearAllLinks = true, .resetStarts = true}));
    EXPECT_TRUE(f.Period(1, 1).predecessors.Empty());
    EXPECT_TRUE(f.Period(2, 1).predecessors.Empty());
    EXPECT_TRUE(f.Period(3, 1).successors.Empty());
    EXPECT_EQ(f.Period(1, 1).start, "2");
    EXPECT_EQ(f.Period(2, 1).start, "9"); // "*" is no start to go back to
}

TEST(ChainOrder, PrefersPriorityThenTheFurthestReach) {
    ScheduleFixture f(Lines{{1}, {2}, {3}, {4}, {5}});
    f.Period(1, 1).end = "5";
    f.Period(2, 1).end = "30"; // own end later, but reaches no further
    f.Period(3, 1).end = "10";
    f.Period(4, 1).end = "40"; // reached through 3
    f.Period(5, 1).end = "10";
    for (int line : {2, 3, 5})
        f.Period(line, 1).predecessors.AddEnd(1, 1);
    f.Period(4, 1).predecessors.AddEnd(3, 1);
    SyncLinks(f.model);
    auto numbers = [&] {
        std::vector<int> out;
        for (TDtObj* p : ChainFrom(f.model, f.Period(1, 1)))
            out.push_back(p->line->number);
        return out;
    };
    EXPECT_EQ(numbers(), (std::vector<int>{1, 3, 4}));
    f.Period(5, 1).priority = 1;
    // A priority successor is taken even though it reaches only day 10.
    EXPECT_EQ(numbers(), (std::vector<int>{1, 5}));
}

TEST(LinkDialog, ResetsTheLinkPointOnlyWithoutPredecessors) {
    ScheduleFixture f(Lines{{1}, {2}});
    TDtObj& p = f.Period(2, 1);
    p.linkPoint = 0;
    p.linkDays = 5;
    // Without predecessors the link point and link days go back to 1 and 1; with one, the settings
    // are left alone.
    PrepareLinkDialog(p);
    EXPECT_EQ(std::pair(p.linkPoint, p.linkDays), std::pair(1, 1));
    p.linkPoint = 0;
    p.predecessors.AddEnd(1, 1);
    PrepareLinkDialog(p);
    EXPECT_EQ(p.linkPoint, 0);
}

TEST(DeletedLine, LinksFallBackToTheOwnStart) {
    ScheduleFixture f(Lines{{1}, {2}});
    f.Set(1, 1, "1", "5");
    f.Set(2, 1, "3", "2").predecessors.AddEnd(1, 1);
    f.model.Lines().FindLine(1)->active = 0; // no longer a schedule line
    SyncLinks(f.model);
    EXPECT_TRUE(f.Period(2, 1).predecessors.Empty());
}

// A 実施 schedule in which the predecessor's line has no 実施 data yet: the link is no dangling
// reference, so it stays, and it places nothing: the period keeps its typed start.
TEST(SyncLinks, KeepsLinksToPeriodsWithoutDataInTheVariant) {
    ScheduleFixture f(Lines{{1}, {2}});
    f.model.ResetView({0, 3});
    f.Set(2, 1, "12", "27", Slot::Implementation).predecessors.AddEnd(1, 1);
    SyncLinks(f.model);
    EXPECT_EQ(Ends(f.Period(2, 1, Slot::Implementation).predecessors), (EndList{{1, 1}}));
    TDocumentLists lists;
    // Start 12 for 27 days gives end 38 (12 + 27 - 1).
    RecalcAll(f.model.Lines(), f.model.Rows(), {0, 3}, TDate::FromYmd(2024, 4, 1), 1, nullptr, lists, 0);
    EXPECT_EQ(f.Period(2, 1, Slot::Implementation).start, "12");
    EXPECT_EQ(f.Period(2, 1, Slot::Implementation).end, "38");
}

} // namespace
} // namespace kivora

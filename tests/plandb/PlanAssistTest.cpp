// The plan assist: links rebuilt from a plan's rows by name path and site, the list of plans of the
// document's classification with deletion, and a registered schedule applied back to its lines.
#include "core/plandb/PlanAssist.h"

#include "PlanFixture.h"
#include "core/plandb/AssistLines.h"
#include "core/plandb/PlanRegistration.h"
#include "support/DbEngines.h"
#include "support/ScriptedPrompt.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::PlanDocument;
using testing::ScriptedPrompt;
using EndList = std::vector<std::pair<int, int>>;

EndList Ends(const TPaList& list) {
    EndList out;
    for (const auto& e : list)
        out.emplace_back(e->line, e->period);
    std::sort(out.begin(), out.end());
    return out;
}

// A plan row: own ← predecessor, linked from the predecessor's end (point 1) or start (0).
TtPDItem Row(TNamePath own, TNamePath predecessor, std::int64_t point = 1, std::int64_t days = 1) {
    TtPDItem r;
    r.myName = std::move(own);
    r.lnkName = std::move(predecessor);
    r.dMyDtNo = 1;
    r.dLnkDtNo = 1;
    r.dPKbm = point;
    r.dPDay = days;
    return r;
}

TNamePath P(std::string m, std::string j = "J") {
    return {std::move(j), "K", "L", std::move(m)};
}

TEST(ApplyPlan, ClearsEveryLinkAndChainsEachLinesPeriods) {
    PlanDocument d({{1, "J", "K", "L", "A"}, {2, "J", "K", "L", "B"}, {3, "J", "K", "L", "C"}});
    d.Place(1, 1, 1, 5);
    d.Place(1, 3, 9, 12).predecessors.AddEnd(3, 1);
    d.Place(1, 2, 6, 8);
    d.Period(1, 2).linkPoint = 0;
    d.Place(3, 1, 1, 3).successors.AddEnd(1, 3);
    d.Place(2, 1, 1, 2).predecessors.AddEnd(3, 1); // a line the plan does not name
    std::vector<int> steps;
    ApplyPlan(d.model, {}, [&](int step) { steps.push_back(step); });
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(d.Period(1, 1).predecessors.Empty());
    EXPECT_EQ(Ends(d.Period(1, 2).predecessors), (EndList{{1, 1}}));
    EXPECT_EQ(Ends(d.Period(1, 3).predecessors), (EndList{{1, 2}}));
    EXPECT_EQ(d.Period(1, 2).linkPoint, 1);
    EXPECT_EQ(Ends(d.Period(1, 1).successors), (EndList{{1, 2}}));
    EXPECT_TRUE(d.Period(2, 1).predecessors.Empty());
    EXPECT_TRUE(d.Period(3, 1).successors.Empty());
}

TEST(ApplyPlan, LinksFirstStartedPeriodToTheFirstOrLastOfThePredecessor) {
    PlanDocument d({{1, "J", "K", "L", "A"}, {2, "J", "K", "L", "B"}, {3, "J", "K", "L", "C"}});
    d.Place(1, 1, 1, 3);
    d.Place(1, 3, 8, 9);
    d.Period(2, 1); // not started: B's first started period is its second
    d.Place(2, 2, 10, 12);
    d.Place(3, 1, 20, 21);
    ApplyPlan(d.model, {Row(P("B"), P("A"), 1, 2), Row(P("C"), P("A"), 0, 4)});
    EXPECT_EQ(Ends(d.Period(2, 2).predecessors), (EndList{{1, 3}}));
    EXPECT_EQ(d.Period(2, 2).linkDays, 2);
    EXPECT_EQ(Ends(d.Period(3, 1).predecessors), (EndList{{1, 1}}));
    EXPECT_EQ(d.Period(3, 1).linkPoint, 0);
    EXPECT_EQ(d.Period(3, 1).linkDays, 4);
    EXPECT_TRUE(d.Period(2, 1).predecessors.Empty());
}

// Both lines of a repeated path are linked from their predecessor group. A row naming one path
// twice joins the lines of its two occurrence numbers, never a line to itself; with equal numbers
// it is a line's own chain and joins no two lines.
TEST(ApplyPlan, RepeatedPathsAreLinkedByTheirOccurrences) {
    PlanDocument d({{1, "J", "K", "L", "A"},
                    {2, "J", "K", "L", "B"},
                    {3, "J", "K", "L", "B"},
                    {4, "J", "K", "L", "C"},
                    {5, "J", "K", "L", "C"},
                    {6, "J", "K", "L", "C"}});
    for (int line = 1; line <= 6; ++line)
        d.Place(line, 1, line, line + 1);
    TtPDItem cc = Row(P("C"), P("C"));
    cc.dMySeq = 2;
    cc.dLnkSeq = 0;
    ApplyPlan(d.model, {Row(P("B"), P("A")), cc, Row(P("C"), P("C"))});
    EXPECT_EQ(Ends(d.Period(2, 1).predecessors), (EndList{{1, 1}}));
    EXPECT_EQ(Ends(d.Period(3, 1).predecessors), (EndList{{1, 1}}));
    EXPECT_TRUE(d.Period(4, 1).predecessors.Empty());
    EXPECT_TRUE(d.Period(5, 1).predecessors.Empty());
    EXPECT_EQ(Ends(d.Period(6, 1).predecessors), (EndList{{4, 1}}));
}

// Two lines of one path, each with two periods chained, applied their own plan: each keeps its
// chain, and neither follows the other (linking them both ways closed a cycle through the
// chains, which the cut resolved by breaking one).
TEST(ApplyPlan, LinesOfOnePathKeepTheirOwnChain) {
    PlanDocument d({{1, "J", "K", "L", "A"}, {2, "J", "K", "L", "B"}, {3, "J", "K", "L", "B"}}, 2);
    d.Place(1, 1, 1, 5);
    for (int line : {2, 3}) {
        d.Place(line, 1, 6, 10).predecessors.AddEnd(1, 1);
        d.Place(line, 2, 11, 12).predecessors.AddEnd(line, 1);
    }
    const std::vector<TtPDItem> rows = CollectPlanRows(d.model);
    ApplyPlan(d.model, rows);
    for (int line : {2, 3}) {
        EXPECT_EQ(Ends(d.Period(line, 1).predecessors), (EndList{{1, 1}})) << line;
        EXPECT_EQ(Ends(d.Period(line, 2).predecessors), (EndList{{line, 1}})) << line;
    }
}

// Site 2's line follows the site-2 line the plan names and the site-0 line of that name, not
// site 1's.
TEST(ApplyPlan, TwoSites) {
    PlanDocument d({{1, "工区", "K", "L", "A", 1},
                    {2, "工区", "K", "L", "B", 1},
                    {3, "工区", "K", "L", "A", 2},
                    {4, "工区", "K", "L", "B", 2},
                    {5, "工区", "K", "L", "A"}});
    for (int line = 1; line <= 5; ++line)
        d.Place(line, 1, 1, 2);
    ApplyPlan(d.model, {Row(P("B", "工区"), P("A", "工区"))});
    EXPECT_EQ(Ends(d.Period(4, 1).predecessors), (EndList{{3, 1}, {5, 1}}));
    EXPECT_EQ(Ends(d.Period(2, 1).predecessors), (EndList{{1, 1}, {5, 1}}));
}

// Without its full path in the plan a line takes the rows of levels 2 to 4; a line matched by
// neither keeps its own chain only.
TEST(ApplyPlan, PartialMatchOfLevelsTwoToFour) {
    PlanDocument d(
        {{1, "別工事", "K", "L", "A"}, {2, "別工事", "K", "L", "B"}, {3, "別工事", "K", "L", "D"}});
    d.Place(1, 1, 1, 2);
    d.Place(2, 1, 3, 4);
    d.Place(3, 1, 5, 6);
    d.Place(3, 2, 7, 8);
    ApplyPlan(d.model, {Row(P("B", "元工事"), P("A", "元工事")), Row(P("D", "元工事"), P("X", "元工事"))});
    EXPECT_EQ(Ends(d.Period(2, 1).predecessors), (EndList{{1, 1}}));
    EXPECT_TRUE(d.Period(3, 1).predecessors.Empty());
    EXPECT_EQ(Ends(d.Period(3, 2).predecessors), (EndList{{3, 1}}));
}

class PlanAssist : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
    }
    test::TestDbPlace db{GetParam()};
};

const std::string kCover = "<工期自>20240401</工期自><工期至>20240930</工期至><事業区分>道路</事業区分>"
                           "<工事区分>改良</工事区分><対象工事区分><名称>道路改良</名称></対象工事区分>";

TtPLItem Header(std::string start, std::string name, std::string tab = "道路改良") {
    TtPLItem h;
    h.cSYMD = std::move(start);
    h.cEYMD = "20250331";
    h.cJigoKubn = "道路";
    h.cKojiKubn = "改良";
    h.cTAbKubn = std::move(tab);
    h.cName = std::move(name);
    return h;
}

TEST_P(PlanAssist, ListsPlansOfTheClassificationLatestFirstAndDeletes) {
    ScriptedPrompt prompt;
    RegisterPlan(db.Place(), Header("20230401", "古い"), {Row(P("B"), P("A"))}, prompt);
    RegisterPlan(db.Place(), Header("20240401", "新しい"), {}, prompt);
    RegisterPlan(db.Place(), Header("20250401", "河川の"), {}, prompt, TDate::Today());
    RegisterPlan(db.Place(), Header("20250401", "他区分", "河川"), {}, prompt);
    PlanDocument d({{1, "J", "K", "L", "A"}}, 1, kCover);

    TPlanAssistForm form(d.doc, db.Place(), true);
    ASSERT_EQ(form.Count(), 3);
    EXPECT_EQ(form.Row(1), (std::array<std::string, 4>{"2", "2024/04/01", "2025/03/31", "新しい"}));
    EXPECT_FALSE(form.CanStart());
    EXPECT_FALSE(form.CanDelete());
    form.Select(2);
    EXPECT_TRUE(form.CanDelete());

    prompt.answers = {Answer::No};
    EXPECT_FALSE(form.DeleteSelected(prompt));
    EXPECT_EQ(form.Count(), 3);
    prompt.answers = {Answer::Yes};
    EXPECT_TRUE(form.DeleteSelected(prompt));
    EXPECT_EQ(prompt.messages.back(), TPlanAssistForm::kDeleteQuestion);
    ASSERT_EQ(form.Count(), 2);
    EXPECT_EQ(form.Row(1)[3], "新しい");
    auto database = db.Place().Open(TAssistDb::PlanAssist, true);
    EXPECT_TRUE(ReadPlanRows(*database, 1).empty());
    EXPECT_EQ(ReadPlanList(*database).size(), 3u);

    EXPECT_FALSE(TPlanAssistForm(d.doc, db.Place(), false).CanDelete());
}

// A registered schedule applied to itself after its links were lost gives them back.
TEST_P(PlanAssist, RegisteredLinksComeBack) {
    PlanDocument d({{1, "J", "K", "L", "A"}, {2, "J", "K", "L", "B"}, {3, "J", "K2", "L", "C"}}, 3, kCover);
    d.Place(1, 1, 1, 5);
    d.Place(2, 1, 6, 9).predecessors.AddEnd(1, 1);
    d.Place(3, 1, 3, 9).predecessors.AddEnd(1, 1);
    d.Period(3, 1).linkPoint = 0;
    d.Period(3, 1).linkDays = 3;
    ScriptedPrompt prompt;
    ASSERT_EQ(RegisterPlan(db.Place(), Header("20240401", "x"), CollectPlanRows(d.model), prompt), 1);
    ClearAllLinks(d.model);

    TPlanAssistForm form(d.doc, db.Place(), false);
    ASSERT_EQ(form.Count(), 1);
    EXPECT_FALSE(form.Start(d.model));
    form.Select(0);
    ASSERT_TRUE(form.Start(d.model));
    EXPECT_EQ(Ends(d.Period(2, 1).predecessors), (EndList{{1, 1}}));
    EXPECT_EQ(Ends(d.Period(3, 1).predecessors), (EndList{{1, 1}}));
    EXPECT_EQ(d.Period(3, 1).linkPoint, 0);
    EXPECT_EQ(d.Period(3, 1).linkDays, 3);
    EXPECT_EQ(Ends(d.Period(1, 1).successors), (EndList{{2, 1}, {3, 1}}));
}

TEST_P(PlanAssist, MissingPlanFile) {
    EXPECT_EQ(MissingPlanDatabase(db.Place()), std::nullopt);
    if (db.Place().IsServer()) return;
    const auto file = db.Place().File(TAssistDb::PlanAssist);
    std::filesystem::remove(file);
    EXPECT_EQ(MissingPlanDatabase(db.Place()),
              "工程表アシストデータベース(工程表アシスト.db)ファイルが見つかりません。\nフォルダ: " +
                  file.parent_path().string() + "\nkivora-cli db create \"" + file.string() +
                  "\" --role plan-assist で作成するか、環境設定の[工程表アシスト]でサーバーを指定してください"
                  "(kivora-cli では --data または --db)。");
}

INSTANTIATE_TEST_SUITE_P(Engines, PlanAssist, ::testing::ValuesIn(test::DbEngineNames()));

} // namespace
} // namespace kivora

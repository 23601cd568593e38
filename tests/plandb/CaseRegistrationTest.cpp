// Case registration: the standard breakdown merged from the versions of tTaikei, the standard
// names of a line, the rows of a case with implied predecessors, and the writing of a case on
// every database engine (overwrite, refusal, numbering, nothing half written).
#include "core/plandb/CaseRegistration.h"

#include "PlanFixture.h"
#include "support/DbEngines.h"
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace kivora {
namespace {

using testing::PlanDocument;
using testing::ScriptedPrompt;

class CaseDb : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
    }
    std::unique_ptr<TDbDatabase> Open() { return db.Place().Open(TAssistDb::Cases, false); }
    void AddTaikei(const std::vector<TtTaikeiRow>& rows) {
        auto d = Open();
        for (const auto& r : rows)
            TDbMDB::Execute(*d, "insert into tTaikei (cSekkei, cDspNo, cLevel, vName, cSYMD, cEYMD) values (?, ?, ?, ?, ?, ?)",
                            {r.cSekkei, r.cDspNo, std::int64_t{r.level}, r.name, r.cSYMD, r.cEYMD});
    }
    std::int64_t Count(const std::string& table) {
        auto d = Open();
        auto rs = TDbMDB::OpenRecordset(*d, "select count(*) from " + table);
        return ValueInteger(rs->Value(0));
    }

    test::TestDbPlace db{GetParam()};
};

// One breakdown of a version: 土工 / 掘削工 / 掘削 under a root, with extra level-4 names.
std::vector<TtTaikeiRow> Version(const std::string& from, const std::string& to, const std::string& sekkei,
                                 const std::vector<std::string>& details) {
    std::vector<TtTaikeiRow> rows{{sekkei, "00", 0, "道路改良", from, to},
                                  {sekkei, "01", 1, "道路土工", from, to},
                                  {sekkei, "02", 2, "掘削工", from, to},
                                  {sekkei, "03", 3, "掘削", from, to}};
    int n = 4;
    for (const auto& d : details)
        rows.push_back({sekkei, "0" + std::to_string(n++), 4, d, from, to});
    return rows;
}

TEST_P(CaseDb, StandardBreakdownKeepsAnItemOfTwoVersionsOnceFromTheNewer) {
    auto rows = Version("20200101", "20221231", "A", {"掘削", "旧工法"});
    rows.push_back({"A", "10", 1, "空の工種", "20200101", "20221231"}); // a branch without details
    rows.push_back({"A", "11", 2, "空の種別", "20200101", "20221231"});
    for (auto& r : Version("20230101", "99991231", "B", {"掘削"}))
        rows.push_back(r);
    AddTaikei(rows);
    const TtTaikeiList list = ReadStandardBreakdown(db.Place());

    std::vector<std::string> details;
    for (int i = 0; i < list.Count(); ++i) {
        const auto& item = list.Item(i);
        if (item.level == 4) details.push_back(item.cSekkei + ":" + item.name);
        EXPECT_NE(item.name, "空の工種");
        EXPECT_NE(item.name, "空の種別");
    }
    // The newer version first; of the older only what it alone has.
    EXPECT_EQ(details, (std::vector<std::string>{"B:掘削", "A:旧工法"}));
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Item(i).name == "旧工法") {
            EXPECT_EQ(TaikeiPath(list.Item(i)), (TNamePath{"道路土工", "掘削工", "掘削", "旧工法"}));
        }
    }
}

TEST(CaseStandardNames, AlikeNamesGiveTheStandardPathAndOrgNamesOnlyWhereTheyDiffer) {
    TtTaikeiList list;
    auto rows = Version("20200101", "99991231", "A", {"掘削", "盛土"});
    list.Build(rows);
    const TNamePath own{"道路土工", "掘削工", "掘削", "掘削工"};
    const auto standard = list.StandardNames(own);
    ASSERT_TRUE(standard);
    EXPECT_EQ(*standard, (TNamePath{"道路土工", "掘削工", "掘削", "掘削"}));
    EXPECT_EQ(OrgNames(own, standard), (TNamePath{"", "", "", "掘削"}));
    EXPECT_EQ(NormalisedPath(own, standard), *standard);

    const TNamePath exact{"道路土工", "掘削工", "掘削", "掘削"};
    EXPECT_EQ(OrgNames(exact, list.StandardNames(exact)), TNamePath{});

    // Nothing alike, or an empty level: no standard names, the own path stands.
    const TNamePath other{"橋梁下部", "橋台工", "躯体工", "鉄筋"};
    EXPECT_FALSE(list.StandardNames(other));
    EXPECT_FALSE(list.StandardNames({"道路土工", "", "掘削", "掘削"}));
    EXPECT_EQ(NormalisedPath(other, std::nullopt), other);
    TtTaikeiList empty;
    EXPECT_FALSE(empty.StandardNames(own));
}

std::string Describe(const TtCDItem& r) {
    return r.myName[3] + "/" + std::to_string(r.dMySeq) + "#" + std::to_string(r.dMyDtNo) + "<" + r.lnkName[3] +
           "/" + std::to_string(r.dLnkSeq) + "#" + std::to_string(r.dLnkDtNo) + " " + std::to_string(r.dPTop) +
           std::to_string(r.dPKbm) + " " + std::to_string(r.dPDay);
}

TEST(CaseRows, ImpliedPredecessorsExplicitOnesAndRowsWithout) {
    PlanDocument d({{1, "J", "K", "L", "A"},
                    {2, "J", "K", "L", "B"},
                    {3, "J", "K", "L", "C"},
                    {4, "J", "K", "L", "A"},
                    {5, "J", "K", "L", "D"}});
    d.Place(1, 1, 1, 5);
    d.Place(1, 2, 6, 8);   // the day after its own first period ends
    d.Place(2, 1, 6, 9);   // the day after line 1's first period ends
    d.Place(3, 1, 10, 12); // two days after line 1's second period: only line 2 ends the day before
    d.Place(4, 1, 11, 11); // two days after line 1's second, one after nothing: none
    TDtObj& explicitly = d.Place(5, 1, 6, 7);
    explicitly.predecessors.AddEnd(4, 1);
    explicitly.predecessors.AddEnd(2, 1);
    explicitly.predecessors.AddEnd(99, 1); // a line that does not exist gives no row
    explicitly.priority = 1;
    explicitly.linkPoint = 0;
    explicitly.linkDays = 3;
    d.Period(2, 2).start = "20"; // no 終了: no row

    TtTaikeiList none;
    std::vector<std::string> rows;
    for (const auto& r : CaseRows(d.model, none))
        rows.push_back(Describe(r));
    EXPECT_EQ(rows, (std::vector<std::string>{"A/0#0</0#0 00 1", "A/0#2<A/0#1 01 1", "B/0#1<A/0#1 01 1",
                                              "C/0#1<B/0#1 01 1", "A/1#0</0#0 00 11", "D/0#1<B/0#1 10 3",
                                              "D/0#1<A/1#1 10 3"}));
}

TEST(CaseRows, OccurrencesCountByTheNormalisedPath) {
    PlanDocument d({{1, "道路土工", "掘削工", "掘削", "掘削工"}, {2, "道路土工", "掘削工", "掘削", "掘削"}});
    d.Place(1, 1, 1, 2);
    d.Place(2, 1, 5, 6);
    TtTaikeiList list;
    list.Build(Version("20200101", "99991231", "A", {"掘削"}));
    const auto rows = CaseRows(d.model, list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].dMySeq, 0);
    EXPECT_EQ(rows[0].myOrgName[3], "掘削");
    EXPECT_EQ(rows[1].dMySeq, 1); // same standard path as line 1
    EXPECT_EQ(rows[1].myOrgName[3], "");
}

TtCLItem Header(const std::string& name = "国道1号改良工事") {
    TtCLItem h;
    h.cSYMD = "20240401";
    h.cEYMD = "20250331";
    h.cSbkCd = "3";
    h.cJigoKubn = "道路";
    h.cKojiKubn = "改良";
    h.cTAbKubn = "道路改良";
    h.cName = name;
    h.cTisaki = "千代田区";
    h.dKojiKingaku = 12345678;
    return h;
}

TEST_P(CaseDb, RegistersThenOverwritesKeepingNumberAndFirstDate) {
    PlanDocument d({{1, "J", "K", "L", "A"}, {2, "J", "K", "L", "B"}});
    d.Place(1, 1, 1, 5);
    d.Place(2, 1, 6, 9);
    TtTaikeiList none;
    ScriptedPrompt prompt;
    const auto first = RegisterCase(db.Place(), Header(), d.model, none, prompt, false, TDate::FromYmd(2026, 1, 5));
    ASSERT_TRUE(first.written);
    EXPECT_FALSE(first.replaced);
    EXPECT_TRUE(prompt.messages.empty());
    const auto other = RegisterCase(db.Place(), Header("別の工事"), d.model, none, prompt, false, TDate::FromYmd(2026, 1, 5));
    EXPECT_NE(other.dNo, first.dNo);

    // The same seven values: No writes nothing.
    d.Place(2, 1, 7, 9); // no longer implied: two rows without predecessor
    prompt.answers = {Answer::No};
    EXPECT_FALSE(RegisterCase(db.Place(), Header(), d.model, none, prompt, false, TDate::FromYmd(2026, 2, 1)).written);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], CaseOverwriteQuestion("国道1号改良工事"));
    auto rowsOf = [&](std::int64_t no) {
        auto db2 = Open();
        return ReadCaseRows(*db2, no, false);
    };
    EXPECT_EQ(rowsOf(first.dNo)[1].lnkName[3], "A");

    prompt.answers = {Answer::Yes};
    auto header = Header();
    header.cTisaki = "港区"; // not one of the seven values
    const auto again = RegisterCase(db.Place(), header, d.model, none, prompt, false, TDate::FromYmd(2026, 2, 1));
    ASSERT_TRUE(again.written);
    EXPECT_TRUE(again.replaced);
    EXPECT_EQ(again.dNo, first.dNo);
    auto db2 = Open();
    const auto cases = ReadCaseList(*db2);
    ASSERT_EQ(cases.size(), 2u);
    for (const auto& c : cases) {
        if (c.dNo != first.dNo) continue;
        EXPECT_EQ(c.cNYMD, "20260105");
        EXPECT_EQ(c.cUYMD, "20260201");
        EXPECT_EQ(c.cTisaki, "港区");
        EXPECT_DOUBLE_EQ(c.dKojiKingaku, 12345678);
    }
    const auto rows = rowsOf(first.dNo);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].dSeq, 2);
    EXPECT_EQ(rows[1].lnkName[3], "");
    EXPECT_EQ(rows[1].dPDay, 7);
    EXPECT_EQ(rows[1].cNYMD, "20260201");

    // Quiet: no question, overwritten.
    prompt.messages.clear();
    EXPECT_TRUE(RegisterCase(db.Place(), Header(), d.model, none, prompt, true).replaced);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_P(CaseDb, AFailedWriteLeavesNoHeaderBehind) {
    PlanDocument d({{1, "J", "K", "L", "A"}});
    d.Place(1, 1, 1, 5);
    {
        // A table of rows that takes none of the case's columns.
        auto d = Open();
        TDbMDB::Execute(*d, "drop table tCaseData", {});
        TDbMDB::Execute(*d, "create table tCaseData (dNo integer)", {});
    }
    TtTaikeiList none;
    ScriptedPrompt prompt;
    EXPECT_THROW(RegisterCase(db.Place(), Header(), d.model, none, prompt, true), EDbError);
    EXPECT_EQ(Count("tCaseList"), 0);
}

// Two engineers registering at once: every case gets a number of its own and all rows arrive.
TEST_P(CaseDb, RegistrationsAtOnceGetDistinctNumbers) {
    constexpr int kEach = 5;
    auto work = [&](const std::string& who) {
        PlanDocument d({{1, "J", "K", "L", "A"}, {2, "J", "K", "L", "B"}});
        d.Place(1, 1, 1, 5);
        d.Place(2, 1, 6, 9);
        TtTaikeiList none;
        ScriptedPrompt prompt;
        for (int i = 0; i < kEach; ++i)
            RegisterCase(db.Place(), Header(who + std::to_string(i)), d.model, none, prompt, true);
    };
    std::thread first(work, "甲");
    std::thread second(work, "乙");
    first.join();
    second.join();
    auto d = Open();
    const auto cases = ReadCaseList(*d);
    ASSERT_EQ(cases.size(), 2u * kEach);
    std::set<std::int64_t> numbers;
    for (const auto& c : cases) {
        numbers.insert(c.dNo);
        EXPECT_EQ(ReadCaseRows(*d, c.dNo, false).size(), 2u) << c.cName;
    }
    EXPECT_EQ(numbers.size(), cases.size());
}

INSTANTIATE_TEST_SUITE_P(Engines, CaseDb, ::testing::ValuesIn(test::DbEngineNames()));

} // namespace
} // namespace kivora

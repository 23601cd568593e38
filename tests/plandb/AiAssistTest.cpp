// 工程表アシスト(AI): selecting cases, matching rows with the document's lines, the match rate, and
// the links built from the best case rows, on both database engines.
#include "core/plandb/AiAssist.h"
#include "core/plandb/AiAssistForm.h"
#include "core/exchange/LibMdlSimilarity.h"
#include "core/plandb/AssistLines.h"
#include "core/plandb/CaseRegistration.h"
#include "core/schedule/Links.h"
#include "core/schedule/ScheduleRecalc.h"
#include "support/DbEngines.h"
#include "support/ScriptedPrompt.h"

#include "PlanFixture.h"

#include <gtest/gtest.h>
#include <random>

namespace kivora {
namespace {

using testing::PlanDocument;
using testing::PlanLine;

// The cover that ReadAiCover reads: bureau code 83, the same business, construction and target
// classifications and place as Head's defaults, and a direct cost of 50,000,000 against Head's
// 48,000,000.
const std::string kCover =
    "<事業区分>河川改修事業</事業区分><工事区分>一般土木工事</工事区分><整備局><コード>83</コード></整備局>"
    "<対象工事区分><名称>河川改修</名称></対象工事区分><工事地名>仙台市</工事地名>"
    "<直接工事費>50000000</直接工事費><工期自>20240401</工期自>";

// Only the bureau and the two classifications vary between cases; all other fields are fixed, and
// the name is 事例 followed by the number.
TtCLItem Head(std::int64_t dNo, const std::string& bureau = "83", const std::string& business = "河川改修事業",
              const std::string& construction = "一般土木工事") {
    TtCLItem h;
    h.dNo = dNo;
    h.cSYMD = "20230401";
    h.cEYMD = "20240331";
    h.cSbkCd = bureau;
    h.cJigoKubn = business;
    h.cKojiKubn = construction;
    h.cTAbKubn = "河川改修";
    h.cName = "事例" + std::to_string(dNo);
    h.cTisaki = "仙台市";
    h.dKojiKingaku = 48000000;
    h.cUYMD = "20240101";
    return h;
}

// Rows and lines share the first three levels, so only the last name decides whether they match.
TNamePath Path(const std::string& m) {
    return {"本工事", "河川土工", "掘削工", m};
}

// A case row of line m, following line lnk (none when empty).
TtCDItem Row(const std::string& m, const std::string& lnk = {}, std::int64_t lnkSeq = 0, std::int64_t kbm = 1,
             std::int64_t day = 1) {
    TtCDItem r;
    r.myName = Path(m);
    // Only a row with a predecessor gets link names, data numbers 1 and its kbm; a row without one
    // keeps dPKbm 0 even if kbm is given.
    if (!lnk.empty()) {
        r.lnkName = Path(lnk);
        r.dMyDtNo = 1;
        r.dLnkDtNo = 1;
    }
    // dLnkSeq is stored in either case; OccurrenceOfRepeatedLinesDecidesTheLinkMatch passes 3.
    r.dLnkSeq = lnkSeq;
    r.dPKbm = lnk.empty() ? 0 : kbm;
    r.dPDay = day;
    return r;
}

// Writes the header, then gives each row the case's dNo and a 1-based dSeq in the given order, and
// appends all rows in one call.
void AddCase(const TAssistDbPlace& place, const TtCLItem& head, std::vector<TtCDItem> rows) {
    auto db = place.Open(TAssistDb::Cases, false);
    WriteCaseHeader(*db, head, false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].dNo = head.dNo;
        rows[i].dSeq = static_cast<std::int64_t>(i + 1);
    }
    AppendCaseRows(*db, rows);
}

// The sixth field takes site, 0 unless given.
PlanLine Line(int number, const std::string& m, int site = 0) {
    return {number, "本工事", "河川土工", "掘削工", m, site};
}

// One job over the document's cover and lines; Indexed is the default, and Plain is the exhaustive
// walk that the agreement tests compare against.
TAiAssistResult RunJob(const TAssistDbPlace& place, PlanDocument& d, bool sameBureau = false,
                       TAiMatching matching = TAiMatching::Indexed) {
    return TAiAssistJob(place, ReadAiCover(d.doc), AiDocumentLines(d.model), sameBureau, matching).Run();
}

// Case numbers of the shown cases, in the order Shown gives them.
std::vector<std::int64_t> ShownNumbers(const TAiAssistResult& r) {
    std::vector<std::int64_t> out;
    for (const TAiCase* c : r.Shown())
        out.push_back(c->head.dNo);
    return out;
}

// Throws, so a missing case ends the test with an error instead of returning a bad reference.
const TAiCase& CaseNo(const TAiAssistResult& r, std::int64_t dNo) {
    for (const TAiCase& c : r.cases)
        if (c.head.dNo == dNo) return c;
    throw std::runtime_error("no such case");
}

// Links ending at the given line and period, in ScheduleLinks order; TAiLink values list the
// predecessor's line and period first, then the follower's.
std::vector<TAiLink> PredecessorsOf(PlanDocument& d, int line, int period = 1) {
    std::vector<TAiLink> out;
    for (const TAiLink& l : ScheduleLinks(d.model))
        if (l.toLine == line && l.toPeriod == period) out.push_back(l);
    return out;
}

// Links are synchronised first, then the schedule is recalculated with empty document lists.
void Recompute(PlanDocument& d) {
    SyncLinks(d.model);
    TDocumentLists lists;
    RecalcSchedule(d.model, lists);
}

// One fixture run per engine name from DbEngineNames; an engine that is not available skips with
// its reason.
class AiAssistDb : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
    }
    // db is built from the engine name when the fixture is constructed, before SetUp checks it.
    test::TestDbPlace db{GetParam()};
};

TEST(AiAssistMeasures, ClosenessOccurrenceAndScoreDifference) {
    // These pairs agree with smaller / larger × 100, as 10 / 15 gives 66.667 and 10 / 20 gives 50,
    // except that a document value 0 always gives 0.
    EXPECT_DOUBLE_EQ(Closeness(5, 5), 100);
    EXPECT_DOUBLE_EQ(Closeness(5, 0), 0); // a document value 0
    EXPECT_DOUBLE_EQ(Closeness(0, 0), 0);
    EXPECT_NEAR(Closeness(15, 10), 66.667, 1e-3);
    EXPECT_DOUBLE_EQ(Closeness(20, 10), 50);
    EXPECT_NEAR(OccurrenceCloseness(1, 0), 66.667, 1e-3);
    EXPECT_DOUBLE_EQ(OccurrenceCloseness(0, 3), 25);
    EXPECT_DOUBLE_EQ(OccurrenceCloseness(1, 3), 50);
    // A difference from a full 100 counts as 100 while 90 against 88 gives 2: a full score stands
    // apart from any lower one.
    EXPECT_DOUBLE_EQ(ScoreDifference(100, 98), 100);
    EXPECT_DOUBLE_EQ(ScoreDifference(90, 88), 2);
    EXPECT_DOUBLE_EQ(ScoreDifference(100, 100), 0);
}

// The bound that spares scoring pairs never lies below the score.
TEST(AiAssistMeasures, CharScoreBoundIsNeverBelowTheScore) {
    // The names include width and case variants, reorderings, one-character changes and the empty
    // name; all 625 ordered pairs are checked, each name with itself included.
    const std::vector<std::string> names = {"", "掘削", "掘削工", "床掘", "掘削（土砂）", "盛土", "路体盛土", "ＲＣ擁壁",
                                            "RC擁壁", "rc擁壁工", "法面整形", "法面保護", "整形法面", "護岸基礎",
                                            "基礎護岸", "ABCDEFGHIJ", "ABCDEFGHIK", "河川改修事業", "河川事改修事業",
                                            "河改修川", "鋼矢板打込", "鋼矢板引抜", "矢板", "aaab", "abab"};
    int close = 0;
    for (const auto& a : names)
        for (const auto& b : names) {
            const double score = CharScore(a, b);
            // The 1e-9 absorbs floating-point rounding between the two computations.
            EXPECT_GE(CharScoreBound(a, b) + 1e-9, score) << a << " / " << b;
            close += score >= 80 && a != b;
        }
    // More than ten ordered pairs of different names score at least 80, so the bound is also
    // tested on close pairs and not only on far ones.
    EXPECT_GT(close, 10);
}

TEST(AiAssistForm, CountTextsAndTheChecksBeforeTheWindow) {
    // Zero shows as "0" only when the flag is true and as empty otherwise; other counts get
    // thousands separators.
    EXPECT_EQ(CountText(0, true), "0");
    EXPECT_EQ(CountText(0, false), "");
    EXPECT_EQ(CountText(1234567, false), "1,234,567");
    EXPECT_EQ(CountText(999, true), "999");
    test::TempFolder empty;
    testing::ScriptedPrompt prompt;
    // An empty folder holds no database file, so ConfirmAiAssist refuses after exactly one
    // message.
    EXPECT_FALSE(ConfirmAiAssist(TAssistDbPlace::Folder(empty.path()), prompt));
    ASSERT_EQ(prompt.messages.size(), 1u);
    // rfind(prefix, 0) == 0 checks that the message starts with the missing-file text and the
    // folder line, allowing more text after them.
    EXPECT_EQ(prompt.messages[0].rfind("工程表アシスト(AI)データベース(工程事例データ.db)ファイルが見つかりません。\n"
                                       "フォルダ: " + empty.path().string() + "\n", 0),
              0u)
        << prompt.messages[0];
    test::TestDbPlace db("sqlite");
    prompt.messages.clear();
    EXPECT_FALSE(ConfirmAiAssist(db.Place(), prompt)); // No is preselected
    prompt.answers = {Answer::Yes};
    EXPECT_TRUE(ConfirmAiAssist(db.Place(), prompt));
    // Both calls asked the same question, so the refused one also reached the question rather than
    // failing earlier.
    EXPECT_EQ(prompt.messages, (std::vector<std::string>(2, std::string(kAiAssistQuestion))));
}

// Cases carry the codes of 整備局コード.dat; the rows "北海道" … "沖縄" count by them.
TEST(AiAssistCounts, BureausByTheCodesOfTheBureauTable) {
    TSbkList shipped;
    shipped.LoadFromFile(std::filesystem::path(KIVORA_DATA_DIR) / "整備局コード.dat");
    // A table of other codes and another order: the caption follows the bureau's name.
    TSbkList other;
    other.Add(std::make_unique<TSbkItem>(TSbkItem{"90", "沖縄総合事務局"}));
    other.Add(std::make_unique<TSbkItem>(TSbkItem{"81", "北海道開発局"}));
    std::vector<TAiCase> cases(6);
    // By the expectations below, 01 counts for 北海道, 02 twice for 東北 and 10 for 沖縄, while 99 and
    // the empty code count in no row.
    const char* const codes[] = {"01", "02", "02", "10", "99", ""};
    std::vector<const TAiCase*> shown;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i].head.cSbkCd = codes[i];
        shown.push_back(&cases[i]);
    }
    const auto counts = BureauCounts(shown, BureauRows(shipped));
    // There are always ten rows, one per region in fixed order, rows with 0 included.
    ASSERT_EQ(counts.size(), 10u);
    std::vector<std::pair<std::string, int>> seen;
    for (const TAiCountRow& row : counts)
        seen.emplace_back(row.caption, row.count);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"北海道", 1}, {"東北", 2}, {"関東", 0}, {"北陸", 0},
                                                             {"中部", 0}, {"近畿", 0}, {"中国", 0}, {"四国", 0},
                                                             {"九州", 0}, {"沖縄", 1}}));

    // Under the other table 北海道 takes key 81, so the first case, recoded to 81, counts there.
    cases[0].head.cSbkCd = "81";
    const auto byOther = BureauCounts(shown, BureauRows(other));
    EXPECT_EQ(byOther[0].key, "81");
    EXPECT_EQ(byOther[0].count, 1);
    EXPECT_EQ(byOther[1].key, ""); // 東北 is not in the table: the case without a code counts nowhere
    EXPECT_EQ(byOther[1].count, 0);
    EXPECT_EQ(byOther[9].key, "90");
    EXPECT_EQ(byOther[9].count, 0);
}

TEST(AiAssistCounts, CostBands) {
    std::vector<TAiCase> cases(5);
    const double costs[] = {9995000, 9994999, -1, 1e9, 300000000};
    std::vector<const TAiCase*> shown;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i].head.dKojiKingaku = costs[i];
        shown.push_back(&cases[i]);
    }
    // Eight bands: 300,000,000 lands in band 5, 1e9 in the last band.
    const auto bands = CostBandCounts(shown);
    ASSERT_EQ(bands.size(), 8u);
    // 9,994,999 yen is 999 units: below 1,000; 9,995,000 rounds to 1,000; -1 counts in no band.
    EXPECT_EQ(bands[0].count, 1);
    EXPECT_EQ(bands[1].caption, "1,000 万円以上");
    EXPECT_EQ(bands[1].count, 1);
    EXPECT_EQ(bands[5].caption, "3 億円以上");
    EXPECT_EQ(bands[5].count, 1);
    EXPECT_EQ(bands[7].count, 1);
}

// Case 2 differs only in bureau and is shown only without sameBureau; case 3's business name has
// one inserted character (similarity 89.5) and case 4 has another construction class, and neither
// is shown in either run.
TEST_P(AiAssistDb, SelectsCasesByClassificationAndBureau) {
    PlanDocument d({Line(1, "掘削")}, 1, kCover);
    AddCase(db.Place(), Head(1), {Row("掘削")});
    AddCase(db.Place(), Head(2, "84"), {Row("掘削")});
    AddCase(db.Place(), Head(3, "83", "河川事改修事業"), {Row("掘削")}); // 事業区分 similarity 89.5
    AddCase(db.Place(), Head(4, "83", "河川改修事業", "港湾浚渫"), {Row("掘削")});
    EXPECT_EQ(ShownNumbers(RunJob(db.Place(), d, false)), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(ShownNumbers(RunJob(db.Place(), d, true)), (std::vector<std::int64_t>{1}));
}

// The callback stops the job by returning false, here at 5 percent: the result is marked cancelled
// and shows nothing, and 5 is the last percent reported.
TEST_P(AiAssistDb, ProgressCanStopTheExtraction) {
    PlanDocument d({Line(1, "掘削")}, 1, kCover);
    for (int n = 1; n <= 3; ++n)
        AddCase(db.Place(), Head(n), {Row("掘削")});
    std::vector<int> seen;
    const TAiAssistResult r = TAiAssistJob(db.Place(), ReadAiCover(d.doc), AiDocumentLines(d.model), false)
                                  .Run([&](int percent) {
                                      seen.push_back(percent);
                                      return percent < 5;
                                  });
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.Shown().empty());
    EXPECT_EQ(seen.back(), 5);
    seen.clear();
    // A callback that always continues sees 0 first and 100 last, and all three cases are shown.
    EXPECT_EQ(TAiAssistJob(db.Place(), ReadAiCover(d.doc), AiDocumentLines(d.model), false)
                  .Run([&](int percent) {
                      seen.push_back(percent);
                      return true;
                  })
                  .Shown()
                  .size(),
              3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
}

TEST_P(AiAssistDb, MatchRateRoundsToTensAndHidesCasesBelowFifty) {
    PlanDocument d({Line(1, "掘削"), Line(2, "盛土"), Line(3, "法面整形"), Line(4, "護岸"), Line(5, "根固")}, 1,
                   kCover);
    // The first matched rows take document names in turn; the rest get unique ZZ names that match
    // no line.
    const auto rows = [](int matched, int total) {
        const std::string names[] = {"掘削", "盛土", "法面整形", "護岸", "根固"};
        std::vector<TtCDItem> out;
        for (int i = 0; i < total; ++i)
            out.push_back(Row(i < matched ? names[i % 5] : "ZZ" + std::to_string(i)));
        return out;
    };
    // 4 of 9 is 44 % and rounds to 40, which is hidden; 9 of 20 is 45 % and rounds up to 50, which
    // is shown, so 50 is the lowest rate shown.
    AddCase(db.Place(), Head(1), rows(4, 9));  // 44 %
    AddCase(db.Place(), Head(2), rows(9, 20)); // 45 %
    AddCase(db.Place(), Head(3), {});          // no rows
    const TAiAssistResult r = RunJob(db.Place(), d);
    EXPECT_EQ(CaseNo(r, 1).MatchRate(), 40);
    EXPECT_FALSE(CaseNo(r, 1).shown);
    EXPECT_EQ(CaseNo(r, 2).MatchRate(), 50);
    EXPECT_TRUE(CaseNo(r, 2).shown);
    EXPECT_EQ(CaseNo(r, 3).MatchRate(), 0);
    EXPECT_FALSE(CaseNo(r, 3).shown);
}

// The row's own and predecessor names match no line, but the standard names stored at index 3 do,
// giving two own hits and one link hit, and the link from 掘削 to 盛土.
TEST_P(AiAssistDb, StandardNamesStoredWithARowAreCompared) {
    PlanDocument d({Line(1, "掘削"), Line(2, "盛土")}, 1, kCover);
    TtCDItem row = Row("別名称", "ほかの名称");
    row.myOrgName[3] = "盛土";
    row.lnkOrgName[3] = "掘削";
    AddCase(db.Place(), Head(1), {Row("掘削"), row});
    TAiAssistResult r = RunJob(db.Place(), d);
    EXPECT_EQ(CaseNo(r, 1).ownHits, 2);
    EXPECT_EQ(CaseNo(r, 1).linkHits, 1);
    d.Place(1, 1, 1, 5);
    d.Place(2, 1, 1, 5);
    BuildAiLinks(d.model, r);
    EXPECT_EQ(PredecessorsOf(d, 2), (std::vector<TAiLink>{{1, 1, 2, 1}}));
}

// The second 掘削 line has occurrence 1; against the case's single 掘削 row it scores 66.667, as
// OccurrenceCloseness(1, 0) does, which still counts as a match.
TEST_P(AiAssistDb, OccurrenceOfRepeatedLinesDecidesTheLinkMatch) {
    PlanDocument d({Line(1, "掘削"), Line(2, "掘削"), Line(3, "盛土")}, 1, kCover);
    for (int n = 1; n <= 3; ++n)
        d.Place(n, 1, 1, 5);
    AddCase(db.Place(), Head(1), {Row("掘削"), Row("盛土", "掘削", 3)});
    TAiAssistResult r = RunJob(db.Place(), d);
    ASSERT_EQ(r.entries.size(), 3u);
    EXPECT_EQ(r.entries[1].doc.occurrence, 1);
    ASSERT_EQ(r.entries[1].ownMatches.size(), 1u);
    EXPECT_NEAR(r.entries[1].ownMatches[0].occurrence, 66.667, 1e-3); // still a match
    // Against dLnkSeq 3 the first line is 25 close (no link match), the second 50.
    const TAiRow& row = CaseNo(r, 1).rows[1];
    ASSERT_EQ(row.linkMatches.size(), 1u);
    EXPECT_EQ(row.linkMatches[0].entryIndex, 1);
    BuildAiLinks(d.model, r);
    EXPECT_EQ(PredecessorsOf(d, 3), (std::vector<TAiLink>{{2, 1, 3, 1}}));
}

TEST_P(AiAssistDb, ALineMatchedByTwoCasesTakesLinksFromTheBetterOne) {
    PlanDocument d({Line(1, "掘削"), Line(2, "盛土"), Line(3, "護岸")}, 1, kCover);
    for (int n = 1; n <= 3; ++n)
        d.Place(n, 1, 1, 5);
    // Case 1 matches every line and links 盛土 after 掘削; case 2 has an unmatched row (3 of 4,
    // rounded to 80) and links 盛土 after 護岸; the link comes from case 1.
    AddCase(db.Place(), Head(1), {Row("掘削"), Row("盛土", "掘削"), Row("護岸")});
    AddCase(db.Place(), Head(2), {Row("掘削"), Row("盛土", "護岸"), Row("護岸"), Row("ZZ")}); // rate 80
    TAiAssistResult r = RunJob(db.Place(), d);
    EXPECT_EQ(ShownNumbers(r), (std::vector<std::int64_t>{1, 2}));
    BuildAiLinks(d.model, r);
    EXPECT_EQ(PredecessorsOf(d, 2), (std::vector<TAiLink>{{1, 1, 2, 1}}));
}

TEST_P(AiAssistDb, LinkSettingsComeFromTheRowAndPickThePredecessorPeriod) {
    PlanDocument d({Line(1, "掘削"), Line(2, "盛土"), Line(3, "護岸")}, 2, kCover);
    d.Place(1, 1, 1, 5);
    d.Place(1, 2, 10, 12);
    d.Place(2, 1, 1, 5);
    d.Place(3, 1, 1, 5);
    // 盛土 two days after the start of 掘削; 護岸 after its end.
    AddCase(db.Place(), Head(1), {Row("掘削"), Row("盛土", "掘削", 0, 0, 2), Row("護岸", "掘削", 0, 1, 1)});
    TAiAssistResult r = RunJob(db.Place(), d);
    BuildAiLinks(d.model, r);
    EXPECT_EQ(PredecessorsOf(d, 2), (std::vector<TAiLink>{{1, 1, 2, 1}}));
    EXPECT_EQ(d.Period(2, 1).linkPoint, 0);
    EXPECT_EQ(d.Period(2, 1).linkDays, 2);
    // 護岸 follows the second period of 掘削, the one that ends latest.
    EXPECT_EQ(PredecessorsOf(d, 3), (std::vector<TAiLink>{{1, 2, 3, 1}}));
    // The second period of 掘削 follows its first, keeping the gap of 5 days.
    EXPECT_EQ(PredecessorsOf(d, 1, 2), (std::vector<TAiLink>{{1, 1, 1, 2}}));
    // linkDays 5 is the second period's start 10 minus the first period's end 5.
    EXPECT_EQ(d.Period(1, 2).linkDays, 5);
}

TEST_P(AiAssistDb, ALineWithoutCasePredecessorKeepsItsChainAndFeedsTheClearingUp) {
    PlanDocument d({Line(1, "掘削"), Line(2, "盛土"), Line(3, "後片付け工")}, 2, kCover);
    d.Place(1, 1, 1, 5);
    d.Place(2, 1, 1, 5);
    d.Place(2, 2, 8, 9);
    d.Place(3, 1, 20, 21);
    d.Period(3, 1).predecessors.AddEnd(2, 1); // an old link, cleared
    // The case's predecessor of 盛土, 土留め, matches no document line.
    AddCase(db.Place(), Head(1), {Row("掘削"), Row("盛土", "土留め")});
    TAiAssistResult r = RunJob(db.Place(), d);
    ASSERT_EQ(r.entries.size(), 2u); // the clearing-up line is no entry
    BuildAiLinks(d.model, r);
    // 盛土's first period gets no predecessor, while its second period is chained to its first.
    EXPECT_TRUE(PredecessorsOf(d, 2, 1).empty());
    EXPECT_EQ(PredecessorsOf(d, 2, 2), (std::vector<TAiLink>{{2, 1, 2, 2}}));
    // The clearing-up line loses its old link and follows the last placed period of each other
    // line.
    EXPECT_EQ(PredecessorsOf(d, 3), (std::vector<TAiLink>{{1, 1, 3, 1}, {2, 2, 3, 1}}));
    EXPECT_EQ(d.Period(1, 1).successors.Count(), 1); // re-synchronised
}

TEST_P(AiAssistDb, GapsAndPreparationStartSurviveTheRecomputation) {
    // A line ending day 10 and starting again on day 13; without a preparation line.
    PlanDocument plain({Line(1, "掘削")}, 2, kCover);
    plain.Place(1, 1, 1, 10);
    plain.Place(1, 2, 13, 15);
    TAiAssistResult r = RunJob(db.Place(), plain);
    BuildAiLinks(plain.model, r);
    // linkDays 3 is the second period's start 13 minus the first period's end 10; recomputation
    // then keeps both starts.
    EXPECT_EQ(plain.Period(1, 2).linkDays, 3);
    EXPECT_EQ(plain.Period(1, 1).unplaced, 1);
    Recompute(plain);
    EXPECT_EQ(plain.Period(1, 1).start, "1");
    EXPECT_EQ(plain.Period(1, 2).start, "13");

    // A preparation line keeps its start; the others start after it.
    PlanDocument prep({{1, "本工事", "準備", "準備", "準備工"}, Line(2, "掘削")}, 1, kCover);
    prep.Place(1, 1, 3, 7);
    prep.Place(2, 1, 20, 29);
    // The line flagged as preparation keeps start 3, and the other line's start moves to 1.
    prep.Line(1).preparation = 1;
    r = RunJob(db.Place(), prep);
    BuildAiLinks(prep.model, r);
    EXPECT_EQ(prep.Period(1, 1).start, "3");
    EXPECT_EQ(prep.Period(1, 1).unplaced, 0);
    EXPECT_EQ(prep.Period(2, 1).start, "1");
    EXPECT_EQ(prep.Period(2, 1).unplaced, 1);
}

// A registered schedule whose links were cleared gets the same links back from its own case.
TEST_P(AiAssistDb, RebuildsTheLinksOfARegisteredSchedule) {
    PlanDocument d({Line(1, "掘削"), Line(2, "盛土"), Line(3, "法面整形"), {4, "本工事", "護岸工", "護岸", "護岸", 0},
                    Line(5, "後片付け工")},
                   2, kCover);
    d.Place(1, 1, 1, 5);
    d.Place(2, 1, 4, 9);
    d.Place(2, 2, 15, 16);
    d.Place(3, 1, 1, 5);
    d.Place(4, 1, 1, 5);
    d.Place(5, 1, 1, 3);
    // kbm and day have the same meaning as in Row; the first member of the settings is false for
    // every link here.
    const auto link = [&](int line, int period, int fromLine, int fromPeriod, int kbm, int day) {
        AddPredecessor(d.Period(line, period), d.Period(fromLine, fromPeriod), {false, kbm, day});
    };
    link(2, 1, 1, 1, 0, 3);  // 盛土 3 days after 掘削 starts
    link(2, 2, 2, 1, 1, 6);  // its second period 6 days after its first
    link(3, 1, 2, 2, 1, 1);  // 法面整形 after 盛土
    link(4, 1, 1, 1, 1, 2);  // 護岸 two days after 掘削 ends
    link(5, 1, 3, 1, 1, 1);  // clearing up after the last two
    link(5, 1, 4, 1, 1, 1);
    Recompute(d);
    const std::vector<TAiLink> before = ScheduleLinks(d.model);
    std::vector<std::string> starts;
    for (int n = 1; n <= 5; ++n)
        starts.push_back(d.Period(n, 1).start);

    TtCLItem header = Head(0);
    TtTaikeiList none;
    testing::ScriptedPrompt prompt;
    // Registering the document as a case, then clearing its links, leaves that case as the only
    // source of links for the rerun.
    ASSERT_TRUE(RegisterCase(db.Place(), header, d.model, none, prompt, true).written);
    ClearAllLinks(d.model);
    TAiAssistResult r = RunJob(db.Place(), d);
    ASSERT_EQ(r.Shown().size(), 1u);
    BuildAiLinks(d.model, r);
    Recompute(d);
    // Rebuilt links, the link settings of 盛土 and every start equal those recorded before
    // registration.
    EXPECT_EQ(ScheduleLinks(d.model), before);
    EXPECT_EQ(d.Period(2, 1).linkPoint, 0);
    EXPECT_EQ(d.Period(2, 1).linkDays, 3);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(d.Period(n, 1).start, starts[static_cast<std::size_t>(n - 1)]) << "line " << n;
}

// A registered schedule whose lines have several periods comes back from its own case with the
// same links and starts: 盛土 follows the end of 掘削's first period, not of its small late second
// one; 護岸's second period follows 盛土; the clearing-up does not wait for 掘削's late period,
// as it did not before.
TEST_P(AiAssistDb, LinksJoinThePeriodsTheCaseNames) {
    PlanDocument d({Line(1, "掘削"), Line(2, "盛土"), Line(3, "護岸"), Line(4, "後片付け工")}, 2, kCover);
    d.Place(1, 1, 1, 10);
    // 掘削's second period lies after the clearing-up, so linking the clearing-up to it would move
    // the clearing-up.
    d.Place(1, 2, 40, 42); // on its own, after the clearing-up
    d.Place(2, 1, 11, 20);
    d.Place(3, 1, 1, 5);
    d.Place(3, 2, 21, 25);
    d.Place(4, 1, 26, 27);
    const auto link = [&](int line, int period, int fromLine, int fromPeriod) {
        AddPredecessor(d.Period(line, period), d.Period(fromLine, fromPeriod), {false, 1, 1});
    };
    link(2, 1, 1, 1);
    link(3, 2, 2, 1);
    link(4, 1, 3, 2);
    Recompute(d);
    const std::vector<TAiLink> before = ScheduleLinks(d.model);
    std::vector<std::string> starts;
    for (const auto& [line, period] : std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {3, 1}, {3, 2}, {4, 1}})
        starts.push_back(d.Period(line, period).start);

    TtTaikeiList none;
    testing::ScriptedPrompt prompt;
    ASSERT_TRUE(RegisterCase(db.Place(), Head(0), d.model, none, prompt, true).written);
    ClearAllLinks(d.model);
    TAiAssistResult r = RunJob(db.Place(), d);
    ASSERT_EQ(r.Shown().size(), 1u);
    BuildAiLinks(d.model, r);
    Recompute(d);
    // The links of before, and each line's own chain.
    std::vector<TAiLink> expected = before;
    // The expected list is before plus the chains of 掘削 and 護岸 from their first to their second
    // period, placed where ScheduleLinks orders them.
    expected.insert(expected.begin(), TAiLink{1, 1, 1, 2});
    expected.insert(expected.begin() + 3, TAiLink{3, 1, 3, 2});
    EXPECT_EQ(ScheduleLinks(d.model), expected);
    std::vector<std::string> after;
    for (const auto& [line, period] : std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {3, 1}, {3, 2}, {4, 1}})
        after.push_back(d.Period(line, period).start);
    EXPECT_EQ(after, starts);
}

// Equal texts are alike also when empty: a document without 事業区分 and 工事区分, with an unnamed
// 種別, finds its own case.
TEST_P(AiAssistDb, EmptyClassificationAndNamesFindTheirOwnCase) {
    // The cover has no business or construction text, and the third name level is empty in both
    // the lines and the rows.
    const std::string cover = "<整備局><コード>83</コード></整備局><対象工事区分><名称>河川改修</名称></対象工事区分>"
                              "<工期自>20240401</工期自>";
    PlanDocument d({{1, "本工事", "河川土工", "", "掘削"}, {2, "本工事", "河川土工", "", "盛土"}}, 1, cover);
    d.Place(1, 1, 1, 5);
    d.Place(2, 1, 1, 5);
    TtCDItem own;
    own.myName = {"本工事", "河川土工", "", "掘削"};
    TtCDItem linked = own;
    linked.myName[3] = "盛土";
    linked.lnkName = own.myName;
    linked.dMyDtNo = linked.dLnkDtNo = 1;
    linked.dPKbm = linked.dPDay = 1;
    AddCase(db.Place(), Head(1, "83", "", ""), {own, linked});
    // Both matchings must find the case, scoring the two empty business texts 100; BuildAiLinks
    // runs twice on the same model and must give the same predecessor both times.
    for (const TAiMatching matching : {TAiMatching::Plain, TAiMatching::Indexed}) {
        TAiAssistResult r = RunJob(db.Place(), d, true, matching);
        ASSERT_EQ(ShownNumbers(r), (std::vector<std::int64_t>{1}));
        EXPECT_EQ(r.Shown()[0]->business, 100);
        EXPECT_EQ(r.Shown()[0]->ownHits, 2);
        BuildAiLinks(d.model, r);
        EXPECT_EQ(PredecessorsOf(d, 2), (std::vector<TAiLink>{{1, 1, 2, 1}}));
    }
}

// Matches must agree in order and in every index and score, occurrence included, compared exactly.
void ExpectSameMatches(const std::vector<TAiMatch>& a, const std::vector<TAiMatch>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(std::tie(a[i].caseIndex, a[i].rowIndex, a[i].entryIndex),
                  std::tie(b[i].caseIndex, b[i].rowIndex, b[i].entryIndex));
        EXPECT_EQ(std::tie(a[i].j, a[i].k, a[i].l, a[i].m, a[i].occurrence),
                  std::tie(b[i].j, b[i].k, b[i].l, b[i].m, b[i].occurrence));
    }
}

// The plain result (every case read, every line against every row) and the fast one agree case
// by case and record by record; gives the number of own matches.
std::size_t ExpectSameResults(const TAiAssistResult& plain, const TAiAssistResult& fast) {
    EXPECT_EQ(plain.order, fast.order);
    EXPECT_EQ(plain.cases.size(), fast.cases.size());
    // Indexing stops at the shorter list, so a size mismatch that is already reported does not
    // read out of range.
    for (std::size_t c = 0; c < std::min(plain.cases.size(), fast.cases.size()); ++c) {
        const TAiCase& a = plain.cases[c];
        const TAiCase& b = fast.cases[c];
        EXPECT_EQ(std::tie(a.head.dNo, a.ownHits, a.linkHits, a.shown),
                  std::tie(b.head.dNo, b.ownHits, b.linkHits, b.shown));
        EXPECT_EQ(std::tie(a.business, a.construction, a.targetType, a.place, a.cost, a.month),
                  std::tie(b.business, b.construction, b.targetType, b.place, b.cost, b.month));
        EXPECT_EQ(a.MatchRate(), b.MatchRate());
        EXPECT_EQ(a.rows.size(), b.rows.size());
        for (std::size_t i = 0; i < std::min(a.rows.size(), b.rows.size()); ++i) {
            EXPECT_EQ(std::tie(a.rows[i].dSeq, a.rows[i].ownHit, a.rows[i].linkHit),
                      std::tie(b.rows[i].dSeq, b.rows[i].ownHit, b.rows[i].linkHit));
            ExpectSameMatches(a.rows[i].linkMatches, b.rows[i].linkMatches);
        }
    }
    // The count of own matches lets callers require that the comparison covered enough matches.
    std::size_t matched = 0;
    EXPECT_EQ(plain.entries.size(), fast.entries.size());
    for (std::size_t e = 0; e < std::min(plain.entries.size(), fast.entries.size()); ++e) {
        ExpectSameMatches(plain.entries[e].ownMatches, fast.entries[e].ownMatches);
        matched += plain.entries[e].ownMatches.size();
    }
    return matched;
}

// Builds the links from both results on two copies of the document; they must be the same.
void ExpectSameLinks(const std::vector<PlanLine>& lines, TAiAssistResult& plain, TAiAssistResult& fast) {
    // Both documents get the same placement (line i, period 1, from i to i + 4), so they differ
    // only in the result applied.
    PlanDocument a(lines, 1, kCover), b(lines, 1, kCover);
    for (std::size_t n = 1; n <= lines.size(); ++n) {
        const int i = static_cast<int>(n);
        a.Place(i, 1, i, i + 4);
        b.Place(i, 1, i, i + 4);
    }
    BuildAiLinks(a.model, plain);
    BuildAiLinks(b.model, fast);
    // A non-empty list keeps the equality from passing on two empty results.
    EXPECT_FALSE(ScheduleLinks(a.model).empty());
    EXPECT_EQ(ScheduleLinks(a.model), ScheduleLinks(b.model));
}

// Names with and without 工 and in full and half width give near but unequal scores.
const std::vector<std::string> kMixedNames = {"掘削", "掘削工", "盛土", "盛土工", "法面整形", "法面整形工",
                                              "護岸", "根固",   "床掘", "埋戻し", "ＲＣ擁壁", "RC擁壁"};
const std::vector<std::string> kMixedLs = {"掘削工", "盛土工", "護岸工"};

// A case row of random names: every third without a predecessor, one with a standard name.
TtCDItem MixedRow(std::mt19937& random, int i) {
    // Each pick draws from the shared generator, so the rows depend on the seed and on the order
    // of calls.
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    TtCDItem row;
    row.myName = {pick({"本工事", "付帯工事"}), "河川土工", pick(kMixedLs), pick(kMixedNames)};
    // Rows with i not divisible by 3 get a predecessor: dLnkSeq 1 for i 4 and 8, kbm alternating 0
    // and 1, and day running from 1 to 3.
    if (i % 3) {
        row.lnkName = {"本工事", "河川土工", pick(kMixedLs), pick(kMixedNames)};
        row.dLnkSeq = i % 4 == 0 ? 1 : 0;
        row.dPKbm = i % 2;
        row.dPDay = 1 + i % 3;
    }
    if (i == 5) row.myOrgName[3] = pick(kMixedNames);
    return row;
}

std::vector<PlanLine> MixedLines(std::mt19937& random, int count) {
    std::vector<PlanLine> lines;
    // Odd lines are 本工事 and even ones 付帯工事; the last four take 2 in the sixth field, the others 1.
    for (int n = 1; n <= count; ++n)
        lines.push_back(
            {n, n % 2 ? "本工事" : "付帯工事", "河川土工",
             kMixedLs[std::uniform_int_distribution<std::size_t>(0, kMixedLs.size() - 1)(random)],
             kMixedNames[std::uniform_int_distribution<std::size_t>(0, kMixedNames.size() - 1)(random)],
             n > count - 4 ? 2 : 1});
    return lines;
}

// The indexed matching gives exactly what scoring every line against every row gives.
TEST_P(AiAssistDb, IndexedMatchingAgreesWithThePlainWalk) {
    // A fixed seed gives the same document and cases on every run and engine.
    std::mt19937 random(7);
    const std::vector<PlanLine> lines = MixedLines(random, 14);
    PlanDocument d(lines, 1, kCover);
    for (int c = 1; c <= 12; ++c) {
        std::vector<TtCDItem> rows;
        for (int i = 0; i < 10; ++i)
            rows.push_back(MixedRow(random, i));
        // Every third case (c divisible by 3) has bureau 84.
        AddCase(db.Place(), Head(c, c % 3 ? "83" : "84"), rows);
    }
    TAiAssistResult plain = RunJob(db.Place(), d, false, TAiMatching::Plain);
    TAiAssistResult indexed = RunJob(db.Place(), d, false, TAiMatching::Indexed);
    ASSERT_FALSE(plain.Shown().empty());
    // More than 20 own matches must have been compared.
    EXPECT_GT(ExpectSameResults(plain, indexed), 20u);
    ExpectSameLinks(lines, plain, indexed);
}

// At 1,000 cases of mixed classifications, many of them starting the same day, the cases the
// database selects and the rows read in two streams give what reading every case gives.
TEST_P(AiAssistDb, FastPathAgreesWithThePlainPathAtAThousandCases) {
    std::mt19937 random(11);
    const std::vector<PlanLine> lines = MixedLines(random, 24);
    PlanDocument d(lines, 1, kCover);
    {
        // All 1,000 cases are written in one transaction, committed after the loop.
        auto database = db.Place().Open(TAssistDb::Cases, false);
        TDbTransaction transaction(*database);
        const std::string businesses[] = {"河川改修事業", "河川事業", "道路改良事業", "", "河川事改修事業"};
        const std::string constructions[] = {"一般土木工事", "一般土木", "港湾浚渫", ""};
        std::vector<TtCDItem> rows;
        for (int c = 1; c <= 1000; ++c) {
            // c % 5 and c % 7 % 4 cycle the classifications with different periods; c % 7 % 4 runs
            // 0, 1, 2, 3, 0, 1, 2.
            TtCLItem head = Head(c, c % 4 ? "83" : "84", businesses[c % 5], constructions[c % 7 % 4]);
            // Only three start values are used, so many cases share one.
            head.cSYMD = "2023" + std::to_string(10 + c % 3) + "01"; // many equal starts
            // Costs run from 20,000,000 to 69,000,000.
            head.dKojiKingaku = 1e6 * (20 + c % 50);
            // Every eleventh case has no target type.
            if (c % 11 == 0) head.cTAbKubn.clear();
            WriteCaseHeader(*database, head, false);
            rows.clear();
            for (int i = 0; i < 8; ++i) {
                rows.push_back(MixedRow(random, i));
                rows.back().dNo = c;
                rows.back().dSeq = i + 1;
                rows.back().dMySeq = i == 7 ? 1 : 0; // a repeated line is not read
            }
            AppendCaseRows(*database, rows);
        }
        transaction.Commit();
    }
    for (const bool sameBureau : {false, true}) {
        TAiAssistResult plain = RunJob(db.Place(), d, sameBureau, TAiMatching::Plain);
        TAiAssistResult fast = RunJob(db.Place(), d, sameBureau, TAiMatching::Indexed);
        // Between 100 and 500 of the 1,000 cases are selected, so the selection neither keeps
        // nearly all cases nor drops nearly all.
        ASSERT_GT(plain.cases.size(), 100u);
        ASSERT_LT(plain.cases.size(), 500u);
        // More than 1,000 own matches must agree.
        EXPECT_GT(ExpectSameResults(plain, fast), 1000u);
        ExpectSameLinks(lines, plain, fast);
    }
}

// Each engine name from DbEngineNames gets its own instance of every AiAssistDb test.
INSTANTIATE_TEST_SUITE_P(Engines, AiAssistDb, ::testing::ValuesIn(test::DbEngineNames()));

} // namespace
} // namespace kivora

/*
 * Exercises TScheduleModel on breakdown documents, either the bundled sample or small XML built by
 * LoadBreakdown and Line. Every test calls BuildTree before BuildLines: the tree is built from 体系
 * levels, and the lines then become rows carrying per-slot variants with quantities, periods and
 * links. WriteLines stores the rows back into the same TXMLTag, so the model is built over that
 * document rather than over a copy. ResetView picks which variants are written, and RecalcAll or
 * FindLinePeriod work on the rows that have already been built.
 */
#include "core/schedule/ScheduleModel.h"

#include "core/common/NumberText.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/PeriodCalc.h"
#include "core/schedule/ScheduleRecalc.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace kivora {
namespace {

// The sample sits under KIVORA_DATA_DIR and is shared by the fixture, the byte comparison and the
// model-building tests.
const std::filesystem::path kSample =
    std::filesystem::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";

// The file is read in binary so that line endings compare byte for byte with SaveToBytes. A file
// that cannot be read yields an empty string, and the comparison then fails.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A breakdown fixture: the lines given as XML inside 体系ブロック, with a cover.
void LoadBreakdown(TXMLTag& doc, const std::string& lines, const std::string& cover = "") {
    // The cover text goes inside 鏡ブロック after 工事名, and 工事名 becomes the name of the first top tree
    // node. The lines are placed inside 体系ブロック.
    doc.LoadFromString("<ROOT><鏡ブロック><ファイル名>x.xml</ファイル名><工事名>試験工事</工事名>" + cover +
                       "</鏡ブロック><体系ブロック>" + lines + "</体系ブロック></ROOT>");
}

// The rest text is appended after 名称, so child lines passed through it nest by XML containment.
// Their level is still whatever their own レベル says.
std::string Line(int level, int number, const std::string& name, const std::string& rest = "") {
    return "<体系><レベル>" + std::to_string(level) + "</レベル><番号>" + std::to_string(number) +
           "</番号><名称>" + name + "</名称>" + rest + "</体系>";
}

// Each test starts from the sample freshly loaded, with its tree and lines built in the order the
// model needs.
class SampleModel : public ::testing::Test {
protected:
    void SetUp() override {
        doc.LoadFromFile(kSample);
        model.BuildTree();
        model.BuildLines(0);
    }
    TXMLTag doc;
    // The model is declared after doc, so members are initialised in that order and doc exists
    // before the model is bound to it.
    TScheduleModel model{doc};
};

TEST_F(SampleModel, BuildsLinesVariantsPeriodsAndLinks) {
    // Only the sample's level-4 lines become rows, and they appear in document order.
    ASSERT_EQ(model.Rows().size(), 6u);
    std::vector<int> numbers;
    for (const TSlObj* line : model.Rows())
        numbers.push_back(line->number);
    EXPECT_EQ(numbers, (std::vector<int>{4, 8, 10, 13, 16, 20}));
    EXPECT_EQ(model.PeriodCount(), 3);
    // The first and last rows are left out of the summary, while the others count.
    EXPECT_EQ(model.Rows()[0]->countsInSummary, 0);
    EXPECT_EQ(model.Rows()[5]->countsInSummary, 0);
    EXPECT_EQ(model.Rows()[1]->countsInSummary, 1);

    TSlObj* dig = model.FindLine(8);
    ASSERT_NE(dig, nullptr);
    // The Current and Initial slots read different stored variants of the same line, so their
    // quantities and amounts differ.
    EXPECT_EQ(dig->Variant(Slot::Current).quantity, "3500");
    EXPECT_EQ(dig->Variant(Slot::Initial).quantity, "3200");
    EXPECT_EQ(dig->Variant(Slot::Current).amount, "7000000");
    EXPECT_EQ(dig->Variant(Slot::Initial).amount, "6400000");
    EXPECT_EQ(dig->Variant(Slot::Implementation).dailyWork, "200");
    // A rate the document leaves empty stays an empty string; it is not read as zero.
    EXPECT_EQ(dig->Variant(Slot::Implementation).rate, "");
    EXPECT_EQ(dig->Variant(Slot::Current).remarks, "出水期前に完了させる");
    // subItemDays sums the 施工日数 of the line's child items, as the daily-output test shows with 1.1
    // + 2.21 = 3.31.
    EXPECT_EQ(dig->Variant(Slot::Current).subItemDays, 15.91);
    // The child's full-width "ｍ３" folds to the line's "m3" and it has a daily output.
    EXPECT_EQ(dig->Variant(Slot::Current).derivedDailyWorkUnusable, 0);

    // FindPeriod with false only looks a period up, returning nullptr when none exists. The usage
    // tests pass true to create one.
    const TDtObj* first = dig->Variant(Slot::Current).periods.FindPeriod(1, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->start, "14");
    EXPECT_EQ(first->end, "49");
    EXPECT_EQ(first->rainMark, "11");
    ASSERT_EQ(first->predecessors.Count(), 1);
    EXPECT_EQ(first->predecessors[0]->line, 4);
    EXPECT_EQ(first->successors[0]->line, 10);
    const TDtObj* done = dig->Variant(Slot::Implementation).periods.FindPeriod(1, false);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->quantity, "3500");
    EXPECT_EQ(done->closure, "4");

    TSlObj* block = model.FindLine(13);
    // A single child without 日当り施工量 is enough to mark the derived daily work of the whole line as
    // unusable.
    EXPECT_EQ(block->Variant(Slot::Current).derivedDailyWorkUnusable, 1); // the level-5 child has no output
    EXPECT_EQ(block->Variant(Slot::Current).remarks, "第１回変更で延長増\r\n非出水期に施工");
    EXPECT_EQ(block->Variant(Slot::Current).periods.Count(), 2);
    EXPECT_NE(block->Variant(Slot::Current).periods.FindPeriod(3, false), nullptr);

    const TDtObj* own = model.FindLine(16)->Variant(Slot::Current).periods.FindPeriod(1, false);
    EXPECT_EQ(own->allSettings, 0);
    EXPECT_EQ(own->restrictions, (std::vector<std::string>{"夜間作業不可,0.1,0,,,,,1"}));
    EXPECT_EQ(own->suppressions, (std::vector<std::string>{"お盆休み,8,13,2026,2026,8,16,1"}));

    // The rounding kind and digits are taken from each line's unit.
    EXPECT_EQ(model.FindLine(10)->roundKind, 2); // 区 1 + 1
    EXPECT_EQ(model.FindLine(10)->roundDigits, 0);
    EXPECT_EQ(dig->roundKind, 1);
    EXPECT_EQ(model.FindLine(4)->roundKind, 2); // "式"
    // A number that no row carries yields nullptr.
    EXPECT_EQ(model.FindLine(99), nullptr);
}

TEST_F(SampleModel, WritesBackTheSameBytes) {
    model.ResetView({1, OpeningMode(0, 1)}); // writes back 今回 only
    model.WriteLines(0);
    // Indentation must be switched on for the saved layout to match the stored sample byte for
    // byte.
    doc.SetIndent(true);
    EXPECT_EQ(doc.SaveToBytes(), ReadBytes(kSample));
}

// A write-back leaves stored 期間 elements that already hold what it would write; a changed period
// or one holding anything else makes it write that variant's periods anew.
TEST_F(SampleModel, WriteBackKeepsOnlyPeriodsThatAlreadyHoldTheirValues) {
    // The first write brings the document to the form a write-back produces. The path then picks
    // the first variant of the first line nested four 体系 levels deep.
    model.WriteLines(0);
    XmlNode variant =
        doc.FindTag(doc.RootTag(), {"体系ブロック", "体系", "体系", "体系", "体系", "工程履歴"});
    ASSERT_NE(variant, nullptr);
    XmlNode first = doc.FindTag(variant, "期間");
    model.WriteLines(0);
    // Pointer equality shows that the element was kept and not rebuilt.
    EXPECT_EQ(doc.FindTag(variant, "期間"), first); // nothing changed: the very same element

    // This adds a child <余分>x</余分>, which no write-back produces, so the stored period no longer
    // matches.
    doc.AddText(first, "x", "余分"); // something a write-back would not write
    model.WriteLines(0);
    first = doc.FindTag(variant, "期間");
    // The period was written anew, so the extra child is gone.
    EXPECT_EQ(doc.FindTag(first, "余分"), nullptr);

    XmlNode line = TXMLTag::ParentTag(variant);
    // The model line that owns this variant is found through the 番号 of its XML parent.
    TSlObj* model_line = model.FindLine(static_cast<std::int32_t>(doc.ReadTextInt(line, "番号")));
    ASSERT_NE(model_line, nullptr);
    ASSERT_GT(model_line->Variant(Slot::Current).periods.Count(), 0);
    // Changing a period value makes the next write lay down that variant's periods with the new
    // value.
    model_line->Variant(Slot::Current).periods[0]->days = "99";
    model.WriteLines(0);
    EXPECT_EQ(doc.ReadText(doc.FindTag(variant, "期間"), "日数"), "99");
}

TEST_F(SampleModel, FindsPeriodsAndTheirExtent) {
    TSlObj* line = nullptr;
    TDtObj* period = nullptr;
    // FindLinePeriod reports false when the line has no such period in the chosen view. On success
    // it sets both out parameters.
    EXPECT_TRUE(model.FindLinePeriod({1, 2}, 13, 3, line, period));
    EXPECT_EQ(period->start, "126");
    EXPECT_FALSE(model.FindLinePeriod({1, 2}, 13, 2, line, period));
    EXPECT_TRUE(model.FindLinePeriod({1, 3}, 8, 1, line, period)); // implementation slot
    EXPECT_EQ(period->start, "12");

    const TDate base = *ReadDocumentDate("20260401");
    const TDateExtent edited = model.PeriodExtent({1, 2}, 0, base);
    // Day 1 is the base date itself, so day n falls n - 1 days later. For example, 30 + 31 + 30 +
    // 31 + 31 = 153 brings day 153 to 31 August, and day 158 to 5 September.
    EXPECT_EQ(FormatDocumentDate(*edited.start), "20260401");
    EXPECT_EQ(FormatDocumentDate(*edited.end), "20260905");        // day 158
    const TDateExtent shown = model.PeriodExtent({1, 2}, 1, base); // 当初: 工程当初, no entry for line 4
    EXPECT_EQ(FormatDocumentDate(*shown.start), "20260411");
    EXPECT_EQ(FormatDocumentDate(*shown.end), "20260721"); // day 112
}

// The breakdown mixes a level-4 line placed before any level 1, a level 3 nested inside a level-4
// element, and a level-6 line.
TEST(ScheduleTree, FollowsLevelsInDocumentOrder) {
    TXMLTag doc;
    LoadBreakdown(doc,
                  Line(4, 9, "直下の細別") + Line(1, 1, "道路改良", Line(2, 2, "舗装工")) +
                      Line(3, 3, "表層工", Line(4, 4, "表層", "<規格>t=5cm</規格>") + Line(6, 5, "施工")));
    TScheduleModel model(doc);
    model.BuildTree();
    const auto& top = model.Tree().TopNodes();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->name, "試験工事");
    EXPECT_EQ(top[1]->name, "直下の細別"); // no level-3 node before it
    // The path runs from the root to level 1, then level 2, then the level 3.
    const TTrObj* kind = top[0]->children[0]->children[0]->children[0];
    EXPECT_EQ(kind->name, "表層工"); // a level 3 nested under the block still hangs under the level 2
    EXPECT_EQ(kind->kind, TTrObj::kLevel3Kind);
    // Text() appends the 規格 to the name inside full-width parentheses.
    EXPECT_EQ(kind->children[0]->Text(), "表層（t=5cm）");
    EXPECT_EQ(model.Tree().Size(), 6u); // root + 5, no node for level 6
    model.BuildLines(0);
    // Only the two level-4 lines become rows; the level-6 line does not.
    EXPECT_EQ(model.Rows().size(), 2u);
}

TEST(ScheduleLines, QuantitiesAndPeriodColumns) {
    TXMLTag doc;
    // The stored periods are numbered 1, unnumbered, 4 and 3, while the cover sets 期間数 to 3.
    const std::string variant =
        "<工程履歴><期間 番号='1'><開始>1</開始></期間><期間><開始>7</開始></期間>"
        "<期間 番号='4'><開始>9</開始></期間><期間 番号='3'><開始>5</開始></期間></工程履歴>";
    LoadBreakdown(doc,
                  Line(4, 1, "一式", "<単位>式</単位><数量>2.5</数量>" + variant) +
                      Line(4, 2, "ゼロ", "<単位>式</単位><数量>0</数量>") +
                      Line(4, 3, "空", "<単位>m</単位><数量/>") +
                      Line(4, 4, "実数", "<単位>m</単位><数量 実績='1.50'>1.250</数量>"),
                  "<工程履歴 番号='0'><期間数>3</期間数></工程履歴>");
    TScheduleModel model(doc);
    model.BuildTree();
    model.BuildLines(0);
    // A nonzero quantity on a 式 line shows as "1" and zero stays "0". An empty quantity stays
    // empty, and trailing zeros are dropped, as in "1.250" becoming "1.25".
    EXPECT_EQ(model.FindLine(1)->Variant(Slot::Current).quantity, "1");
    EXPECT_EQ(model.FindLine(2)->Variant(Slot::Current).quantity, "0");
    EXPECT_EQ(model.FindLine(3)->Variant(Slot::Current).quantity, "");
    EXPECT_EQ(model.FindLine(4)->Variant(Slot::Current).quantity, "1.25");
    // The 実績 attribute feeds the Actual slot.
    EXPECT_EQ(model.FindLine(4)->Variant(Slot::Actual).quantity, "1.5");
    // No 番号 and 番号 above 期間数 are skipped.
    const auto& periods = model.FindLine(1)->Variant(Slot::Current).periods;
    // The kept periods come out in ascending number order, even though 4 was stored before 3.
    ASSERT_EQ(periods.Count(), 2);
    EXPECT_EQ(periods[0]->number, 1);
    EXPECT_EQ(periods[1]->number, 3);

    // Writing back lays one 期間 per column, up to 期間数.
    model.WriteLines(0);
    XmlNode line = doc.FindTag(doc.RootTag(), {"体系ブロック", "体系"});
    XmlNode p = doc.FindTag(line, {"工程履歴", "期間"});
    EXPECT_EQ(TXMLTag::ReadAttr(p, "番号"), "1");
    p = TXMLTag::NextSameTag(p);
    EXPECT_EQ(TXMLTag::FirstChildTag(p), nullptr); // column 2 without a period: empty
    EXPECT_FALSE(TXMLTag::FindAttr(p, "番号"));
    p = TXMLTag::NextSameTag(p);
    EXPECT_EQ(doc.ReadText(p, "開始"), "5");
    EXPECT_EQ(TXMLTag::NextSameTag(p), nullptr); // period 4 is lost
    // A line without 工程履歴 gets one numbered 0 when first written.
    XmlNode zero = TXMLTag::NextSameTag(line);
    EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(zero, "工程履歴"), "番号"), "0");
    EXPECT_EQ(doc.ReadText(zero, "数量"), "0");
}

// Link values are read in 64 bits and bounded before they are narrowed, and a huge stored start is
// bounded before its end is laid.
TEST(ScheduleLines, HugeLinkDaysAndStartsAreBounded) {
    // The helper builds a level-4 line whose single period 1 sits in 工程実施, the implementation
    // slot.
    const auto line = [](int n, const std::string& period) {
        return Line(4, n, "掘削",
                    "<単位>m3</単位><工程実施><期間 番号=\"1\">" + period + "</期間></工程実施>");
    };
    TXMLTag doc;
    LoadBreakdown(doc,
                  Line(1, 1, "工事",
                       Line(2, 2, "土工",
                            Line(3, 3, "掘削工",
                                 line(4, "<開始>1</開始><日数>10</日数>") +
                                     line(5, "<開始>1</開始><日数>1</日数><接続点>4294967296</接続点>"
                                             "<接続日>4294967297</接続日><接続>4,1</接続>") +
                                     line(6, "<開始>99999999999</開始><日数>3</日数>")))),
                  "<工程履歴 番号=\"0\"><期間数>1</期間数></工程履歴>");
    TScheduleModel model(doc);
    model.BuildTree();
    model.BuildLines(0);
    const auto period = [&](int n) -> TDtObj& {
        return *model.FindLine(n)->Variant(Slot::Implementation).periods.FindPeriod(1, false);
    };
    // Both stored values exceed 32 bits; 4294967296 is 2^32, which would wrap to 0 if it were
    // narrowed first. The point comes out as 1 and the days as kMaxDayNumber.
    EXPECT_EQ(period(5).linkPoint, 1);
    EXPECT_EQ(period(5).linkDays, kMaxDayNumber);
    TDocumentLists lists;
    RecalcAll(model.Lines(), model.Rows(), {0, 3}, TDate::FromYmd(2024, 4, 1), 1, nullptr, lists, 0);
    // The end is laid from the start and the days: 1 + 10 - 1 = 10.
    EXPECT_EQ(period(4).end, "10");
    EXPECT_EQ(period(5).start, std::to_string(kMaxDayNumber));
    // The linked start and the huge stored start are both capped at kMaxDayNumber.
    EXPECT_EQ(period(6).start, std::to_string(kMaxDayNumber));
    // Even from a capped start, the end is laid without wrapping below the start.
    EXPECT_GE(ReadInteger(period(6).end), ReadInteger(period(6).start));
}

TEST(ScheduleLines, AnEmptyDailyOutputIsNone) {
    struct Case {
        const char* output;
        int unusable;
    } cases[] = {{"<日当り施工量>12</日当り施工量>", 0},
                 {"<日当り施工量></日当り施工量>", 1},
                 {"<日当り施工量> </日当り施工量>", 1},
                 {"", 1}};
    // An empty, blank or missing 日当り施工量 marks the daily work as unusable, while 12 does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // The first child carries the output under test, and the second child always has an output
        // of 3. subItemDays is 1.1 + 2.21 = 3.31 in every case.
        const std::string sub =
            [&](int n, const char* days) {
                return Line(5, n, "小",
                            std::string("<単位>m3</単位><施工日数>") + days + "</施工日数>" + c.output);
            }(5, "1.1") +
            Line(5, 6, "小", "<単位>m3</単位><施工日数>2.21</施工日数><日当り施工量>3</日当り施工量>");
        TXMLTag doc;
        LoadBreakdown(
            doc, Line(1, 1, "工事",
                      Line(2, 2, "土工", Line(3, 3, "掘削工", Line(4, 4, "掘削", "<単位>m3</単位>" + sub)))));
        TScheduleModel model(doc);
        model.BuildTree();
        model.BuildLines(0);
        const TTlObj& v = model.FindLine(4)->Variant(Slot::Current);
        EXPECT_EQ(v.derivedDailyWorkUnusable, c.unusable);
        EXPECT_EQ(v.subItemDays, 3.31);
    }
}

// The unplaced mark is ignored on preparation lines only: a clearing-up period keeps it, is placed
// after the preparation period and keeps the mark and its "*" standard start when written back.
TEST(ScheduleLines, UnplacedMarkOnClearingUpLines) {
    // The helper builds a full level 1 to 4 chain. The levels above are numbered number*10 upward,
    // and the level-4 line carries the given number and a one-period, two-day 式 line with X="1" on
    // 開始.
    const auto chainLine = [](int number, const std::string& name, const std::string& start) {
        return Line(1, number * 10, name,
                    Line(2, number * 10 + 1, name,
                         Line(3, number * 10 + 2, name,
                              Line(4, number, name,
                                   "<単位>式</単位><工程実施><期間 番号=\"1\"><開始 X=\"1\">" + start +
                                       "</開始><日数>2</日数></期間></工程実施>"))));
    };
    TXMLTag doc;
    LoadBreakdown(doc, chainLine(1, "準備工", "1") + chainLine(2, "後片付け工", "1"),
                  "<工程履歴 番号=\"0\"><期間数>1</期間数></工程履歴>");
    TScheduleModel model(doc);
    model.BuildTree();
    model.BuildLines(0);
    TDtObj& preparation = *model.FindLine(1)->Variant(Slot::Implementation).periods.FindPeriod(1, false);
    TDtObj& clearingUp = *model.FindLine(2)->Variant(Slot::Implementation).periods.FindPeriod(1, false);
    EXPECT_EQ(preparation.unplaced, 0);
    EXPECT_EQ(clearingUp.unplaced, 1);
    EXPECT_EQ(clearingUp.startStandard, "*");

    model.ResetView({0, 3});
    model.WriteLines(0);
    // Element() gives the line's own XML element, so the stored 開始 can be read directly.
    XmlNode stored = doc.FindTag(model.FindLine(2)->Element(), {"工程実施", "期間", "開始"});
    EXPECT_EQ(TXMLTag::ReadAttr(stored, "X"), "1");
    EXPECT_EQ(TXMLTag::ReadAttr(stored, "V"), "*");

    TDocumentLists lists;
    // Passing the first preparation line places the clearing-up period after it. Preparation runs
    // over days 1 and 2, so clearing up starts on day 3.
    RecalcAll(model.Lines(), model.Rows(), {0, 3}, TDate::FromYmd(2024, 4, 1), 1, FirstPreparationLine(model),
              lists, 0);
    EXPECT_EQ(clearingUp.start, "3");
}

TEST(ScheduleLines, RenumberKeepsFirstOfDuplicates) {
    TXMLTag doc;
    // In document order the numbers are 5, 5, 0, 3, missing and 3.
    LoadBreakdown(doc, Line(1, 5, "a", Line(2, 5, "b") + Line(2, 0, "c")) + Line(1, 3, "d") +
                           "<体系><レベル>1</レベル><名称>e</名称></体系>" + Line(1, 3, "f"));
    RenumberLines(doc);
    std::vector<std::string> numbers;
    for (XmlNode e : AllLineElements(doc))
        numbers.push_back(doc.ReadText(e, "番号"));
    // The first 5 and the first 3 keep their numbers. The second 5, the 0, the missing number and
    // the second 3 take 6, 7, 8 and 9, counting on from the highest number, 5.
    EXPECT_EQ(numbers, (std::vector<std::string>{"5", "6", "7", "3", "8", "9"}));
}

TEST(ScheduleLines, FindLineByNameMatchesNameAndLevel) {
    TXMLTag doc;
    LoadBreakdown(doc,
                  Line(1, 1, "準備工", Line(4, 2, "準備工")) + Line(4, 3, "準備工") + Line(3, 4, "準備工"));
    std::vector<XmlNode> all;
    // Only level-4 lines named 準備工 match, whether nested or at the top, in document order. The
    // first match is returned and every match is appended to the vector.
    XmlNode first = FindLineByName(doc, "準備工", 4, &all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(first, all[0]);
    EXPECT_EQ(doc.ReadText(all[1], "番号"), "3");
    // A name that no line carries yields nullptr.
    EXPECT_EQ(FindLineByName(doc, "後片付け工", 4), nullptr);
}

} // namespace
} // namespace kivora

// The bundled sample recomputed in full; the expected periods were worked out by hand from the
// day formula (document restriction 0.3 × days, rate 0.7, 夏季休暇 8/13–8/15 suppressed).
#include "core/document/ScheduleSchema.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/ScheduleRecalc.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

// The sample document under the data directory that every test here loads.
const std::filesystem::path kSample =
    std::filesystem::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";

// Collects the text of each same-named tag under the given block, in document order.
std::vector<std::string> Rows(const TXMLTag& doc, std::string_view block, std::string_view name) {
    std::vector<std::string> rows;
    for (XmlNode e = doc.FindTag(doc.FindTag(doc.RootTag(), block), name); e; e = TXMLTag::NextSameTag(e))
        rows.push_back(doc.ReadText(e));
    return rows;
}

class SampleRecalc : public ::testing::Test {
protected:
    // The view is reset before the tree and lines are built. The lists come from the document's
    // own restriction and suppression blocks, and the schedule is recomputed once; each test reads
    // that result.
    void SetUp() override {
        doc.LoadFromFile(kSample);
        model.ResetView({1, OpeningMode(0, 1)});
        model.BuildTree();
        model.BuildLines(0);
        lists.SetRows(Rows(doc, tag::RestrictionBlock, tag::Restriction),
                      Rows(doc, tag::SuppressionBlock, tag::Suppression));
        summary = RecalcSchedule(model, lists);
    }
    TXMLTag doc;
    TScheduleModel model{doc};
    TDocumentLists lists;
    TScheduleSummary summary;
};

// Each row's span agrees with its day count: 8-1 runs days 14-49, which is 36 days, and 13-3 runs
// 126-148, which is 23 days: the 20 working days plus the 3 suppressed.
TEST_F(SampleRecalc, PeriodsFollowTheirLinks) {
    struct Expected {
        int line, period;
        const char *start, *end, *correction, *rain, *other;
    } expected[] = {
        {4, 1, "1", "13", "3", "", ""},       // 準備工: 10 + 3 days, no rate
        {8, 1, "14", "49", "5", "15", ""},    // after 準備工: ⌈20.8 × 1.7⌉ = 36 days
        {8, 2, "150", "155", "1", "2", ""},   // 1 added + ⌈2.6 × 1.7⌉ = 5
        {10, 1, "50", "80", "5", "13", ""},   // ⌈18.2 × 1.7⌉ = 31
        {13, 1, "81", "125", "6", "19", ""},  // ⌈26 × 1.7⌉ = 45
        {13, 3, "126", "148", "3", "8", "3"}, // 2 + 18 working days over 8/13–8/15
        {16, 1, "14", "25", "1", "5", ""},    // own lists: 0.1 × 6, suppression off on the line
        {20, 1, "149", "158", "3", "", ""},   // 後片付け工 after 13-3: 7 + 2.1 days
    };
    const Slot slot = EditedSlot(model.View());
    for (const auto& e : expected) {
        SCOPED_TRACE(std::to_string(e.line) + "-" + std::to_string(e.period));
        const TDtObj* p = model.FindLine(e.line)->Variant(slot).periods.FindPeriod(e.period, false);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->start, e.start);
        EXPECT_EQ(p->end, e.end);
        EXPECT_EQ(p->correction, e.correction);
        EXPECT_EQ(p->rainDays, e.rain);
        EXPECT_EQ(p->otherDays, e.other);
    }
    const TTlObj& dig = model.FindLine(8)->Variant(slot);
    EXPECT_EQ(dig.standardDays, "15.91");
    EXPECT_EQ(dig.rainRate, "12");
    EXPECT_EQ(dig.remainingDays, "-2.09");
}

TEST_F(SampleRecalc, Summary) {
    // Day 158, the plan's last end, falls on 2026-09-05, since days 1-153 run through August 31.
    EXPECT_EQ(summary.span.earliestStart, TDate::FromYmd(2026, 4, 1));
    EXPECT_EQ(summary.span.latestEnd, TDate::FromYmd(2026, 9, 5));
    EXPECT_EQ(summary.range.plannedDays, 158);
    EXPECT_EQ(summary.range.contractDays, 244);
    EXPECT_EQ(summary.range.displayEnd, TDate::FromYmd(2026, 11, 30));
    EXPECT_EQ(summary.range.chartColumns, 27);
    EXPECT_EQ(summary.preparationDays, 10);
    EXPECT_EQ(summary.clearingDays, 7);
    ASSERT_TRUE(summary.formulaDays);
    // The judgement is checked against Judge on the same numbers, not against a fixed result.
    EXPECT_EQ(summary.judgement, Judge(158, summary.formulaDays));
}

// Recomputing an already computed schedule must give the same starts, ends and placed starts.
TEST_F(SampleRecalc, RecomputingAgainChangesNothing) {
    const Slot slot = EditedSlot(model.View());
    std::vector<std::string> before;
    for (const TSlObj* line : model.Rows())
        for (const auto& p : line->Variant(slot).periods)
            before.push_back(p->start + "/" + p->end + "/" + p->placedStart);
    RecalcSchedule(model, lists);
    std::vector<std::string> after;
    for (const TSlObj* line : model.Rows())
        for (const auto& p : line->Variant(slot).periods)
            after.push_back(p->start + "/" + p->end + "/" + p->placedStart);
    EXPECT_EQ(before, after);
}

} // namespace
} // namespace kivora

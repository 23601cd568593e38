/*
 * Tests how usage items are collected from lines. BuildUsageItems reads each line's three usage
 * fields in one slot and gathers, per item number, the earliest start and latest end over periods
 * within the column count. From these it derives days, months and working days, and returns the
 * items sorted by number. ReadUsageBlock then fills the texts of the items found from 供用ブロック, and
 * WriteUsageBlock rewrites that block from the list.
 */
#include "core/schedule/UsageDays.h"

#include "core/document/ScheduleSchema.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/ScheduleRecalc.h"

#include <gtest/gtest.h>
#include <memory>

namespace kivora {
namespace {

// A period to create: its number, its placed start, which also becomes its start, and its end.
struct PeriodDef {
    int number;
    std::string placedStart;
    std::string end;
};

// A line of the current variant with its usage fields and periods.
std::unique_ptr<TSlObj> MakeLine(std::array<std::string, 3> usage, const std::vector<PeriodDef>& periods) {
    // The line lives in a unique_ptr so the raw pointers that the items keep to it stay valid for
    // the whole test.
    auto line = std::make_unique<TSlObj>();
    TTlObj& v = line->Variant(Slot::Current);
    v.usage = std::move(usage);
    for (const PeriodDef& p : periods) {
        // Passing true creates the period when the line has none with that number.
        TDtObj* period = v.periods.FindPeriod(p.number, true);
        period->placedStart = p.placedStart;
        period->start = p.placedStart;
        period->end = p.end;
    }
    return line;
}

TEST(UsageDays, SpanRunsFromEarliestStartToLatestEndAcrossLines) {
    // Item 2 is named in a's first usage field and b's second field, so it spans days 5 to 30: 26
    // days.
    const auto a = MakeLine({"2", "", ""}, {{1, "5", "12"}, {2, "20", "30"}});
    const auto b = MakeLine({"", "2", ""}, {{1, "8", "25"}});
    const std::vector<const TSlObj*> lines{a.get(), b.get()};
    const TUDnList items = BuildUsageItems(lines, Slot::Current, 2, 0.3);
    ASSERT_EQ(items.Items().size(), 1U);
    const TUDnItem& item = items.Items()[0];
    EXPECT_EQ(item.number, 2);
    EXPECT_EQ(item.startLine, a.get());
    EXPECT_EQ(item.startPeriod->number, 1);
    EXPECT_EQ(item.endPeriod->number, 2);
    EXPECT_EQ(item.Days(), 26);
    EXPECT_DOUBLE_EQ(item.Months(), 0.85);
    // Working days round up days / (1 + rate): 26 / 1.3 is exactly 20, and 27 / 1.3 is 20.8,
    // giving 21.
    EXPECT_EQ(item.workingDays, 20);
}

TEST(UsageDays, ItemsAreSortedAndSkipPeriodsWithoutEndOrBeyondTheColumns) {
    // Only 2 columns count, so a's period 3 is skipped, and its period 2 is skipped for lacking an
    // end.
    const auto a = MakeLine({"3", "1", ""}, {{1, "10", "19"}, {2, "40", ""}, {3, "1", "99"}});
    const auto b = MakeLine({"杭", "", "3"}, {{1, "2", "4"}});
    const auto none = MakeLine({"", "", ""}, {{1, "1", "50"}});
    const std::vector<const TSlObj*> lines{a.get(), b.get(), none.get()};
    const TUDnList items = BuildUsageItems(lines, Slot::Current, 2, 0);
    ASSERT_EQ(items.Items().size(), 3U);
    // A usage text that is no number names item 0.
    EXPECT_EQ(items.Items()[0].number, 0);
    EXPECT_EQ(items.Items()[1].number, 1);
    // Item 1 is used only by a's period 1, days 10 to 19: 10 days.
    EXPECT_EQ(items.Items()[1].Days(), 10);
    EXPECT_EQ(items.Items()[2].number, 3);
    EXPECT_EQ(items.Items()[2].startLine, b.get());
    EXPECT_EQ(items.Items()[2].endLine, a.get());
    // Item 3 runs from b's day 2 to a's day 19: 18 days. With a rate of 0 the working days equal
    // the days.
    EXPECT_EQ(items.Items()[2].Days(), 18);
    EXPECT_EQ(items.Items()[2].workingDays, 18);
    // A line with empty usage fields produces no item.
    EXPECT_TRUE(BuildUsageItems(std::vector<const TSlObj*>{none.get()}, Slot::Current, 2, 0).Empty());
}

TEST(UsageDays, WorkingDaysRoundUpAndFailSoftly) {
    struct Case {
        std::string end;
        double rate;
        std::int32_t working;
    };
    // A rate of -1 makes 1 + rate zero, and the working days come out as 0 instead of failing.
    for (const Case& c : {Case{"26", 0.3, 20}, Case{"27", 0.3, 21}, Case{"26", -1.0, 0}}) {
        const auto line = MakeLine({"1", "", ""}, {{1, "1", c.end}});
        const TUDnList items =
            BuildUsageItems(std::vector<const TSlObj*>{line.get()}, Slot::Current, 1, c.rate);
        EXPECT_EQ(items.Items().at(0).workingDays, c.working) << c.end << " " << c.rate;
    }
}

TEST(UsageDays, BlockTextsAreReadForKnownItemsAndRewrittenInOrder) {
    TXMLTag doc;
    doc.LoadFromString(
        "<ROOT><供用ブロック>"
        "<供用 番号=\"9\"><項目>不要</項目></供用>"
        "<供用 番号=\"2\"><項目>鋼矢板</項目><規格>III型</規格><賃料>1</賃料><備考>b</備考></供用>"
        "</供用ブロック></ROOT>");
    const auto line = MakeLine({"2", "1", ""}, {{1, "1", "10"}});
    TUDnList items = BuildUsageItems(std::vector<const TSlObj*>{line.get()}, Slot::Current, 1, 0);
    // Only items the lines use take texts from the block, so item 9 is ignored.
    ReadUsageBlock(doc, items);
    EXPECT_EQ(items.Find(2)->name, "鋼矢板");
    EXPECT_EQ(items.Find(2)->grade, "III型");
    EXPECT_EQ(items.Find(2)->rental, "1");
    EXPECT_EQ(items.Find(2)->remark, "b");
    EXPECT_EQ(items.Find(9), nullptr);

    // The block is rewritten in ascending item order, and items missing from the list are dropped.
    WriteUsageBlock(doc, items);
    const XmlNode block = doc.FindTag(doc.RootTag(), tag::UsageBlock);
    XmlNode first = doc.FindTag(block, tag::UsageItem);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TXMLTag::ReadAttrInt(first, tag::AttrNumber), 1);
    EXPECT_EQ(doc.FindTag(first, tag::UsageName), nullptr); // empty texts are not written
    XmlNode second = TXMLTag::NextSameTag(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(TXMLTag::ReadAttrInt(second, tag::AttrNumber), 2);
    EXPECT_EQ(doc.ReadText(second, tag::UsageGrade), "III型");
    EXPECT_EQ(TXMLTag::NextSameTag(second), nullptr); // item 9 is gone
}

// The bundled sample recomputed: 掘削 (item 1) runs over days 14-49 and 150-155, the block work
// (item 2) over days 81-125 and 126-148; the rate is 0.7.
TEST(UsageDays, BuiltFromTheRecomputedSample) {
    TXMLTag doc;
    doc.LoadFromFile(std::filesystem::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml");
    TScheduleModel model{doc};
    model.ResetView({1, OpeningMode(0, 1)});
    model.BuildTree();
    model.BuildLines(0);
    TDocumentLists lists;
    const auto rows = [&doc](std::string_view block, std::string_view name) {
        std::vector<std::string> texts;
        for (XmlNode e = doc.FindTag(doc.FindTag(doc.RootTag(), block), name); e; e = TXMLTag::NextSameTag(e))
            texts.push_back(doc.ReadText(e));
        return texts;
    };
    // The restriction and suppression texts from the document feed the recalculation lists.
    lists.SetRows(rows(tag::RestrictionBlock, tag::Restriction),
                  rows(tag::SuppressionBlock, tag::Suppression));
    RecalcSchedule(model, lists);
    const TUDnList items = BuildUsageItems(model.Rows(), EditedSlot(model.View()), model.PeriodCount(), 0.7);
    ASSERT_EQ(items.Items().size(), 2U);
    struct Expected {
        std::int64_t days;
        double months;
        std::int32_t working;
    } expected[] = {{142, 4.67, 84}, {68, 2.24, 40}}; // 68 / 1.7 is 40 exactly, not 41
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(items.Items()[i].number, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(items.Items()[i].Days(), expected[i].days) << i;
        EXPECT_DOUBLE_EQ(items.Items()[i].Months(), expected[i].months) << i;
        EXPECT_EQ(items.Items()[i].workingDays, expected[i].working) << i;
    }
}

} // namespace
} // namespace kivora

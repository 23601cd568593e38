#include "core/schedule/UsageDaysForm.h"

#include "ScheduleFixture.h"
#include "core/document/ScheduleSchema.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::ScheduleFixture;

// Item 2 is used by 掘削 (供用1, days 5-12 and 20-30) and 盛土 (供用2, days 8-25): days 5 to 30; item
// 1234 by 盛土 alone over days 8-1,300. The document holds texts for item 2 and for item 9, which no
// line uses.
class UsageForm : public ::testing::Test {
protected:
    UsageForm() : f({{1, "掘削", "m3", "土工"}, {2, "盛土", "m3", "土工"}}, "", 2) {
        Place(1, 1, "5", "12");
        Place(1, 2, "20", "30");
        Place(2, 1, "8", "25");
        Place(2, 2, "8", "1300");
        f.Values(1).usage = {"2", "", ""};
        f.Values(2).usage = {"", "2", ""};
        f.Period(2, 2).end = "1300";
        const XmlNode block = f.doc.AddTag(f.doc.RootTag(), tag::UsageBlock);
        for (const auto& [number, name] : {std::pair{2, "鋼矢板"}, std::pair{9, "仮橋"}}) {
            const XmlNode e = f.doc.AddTag(block, tag::UsageItem);
            TXMLTag::WriteAttrInt(e, number, tag::AttrNumber);
            f.doc.AddText(e, name, tag::UsageName);
            f.doc.AddText(e, "1", tag::UsageRent);
        }
    }
    void Place(int line, int period, std::string start, std::string end) {
        TDtObj& p = f.Period(line, period);
        p.start = p.placedStart = std::move(start);
        p.end = std::move(end);
        p.days = "1";
    }

    ScheduleFixture f;
};

TEST_F(UsageForm, RowsShowSpanDaysMonthsAndWorkingDays) {
    // Only item 2 so far; 盛土's second period is used by item 1234 in the next test.
    f.Period(2, 2).end.clear();
    auto form = TUsageDaysForm::Open(f.model, f.doc, 0.3);
    ASSERT_TRUE(form);
    ASSERT_EQ(form->RowCount(), 1);
    const std::vector<std::string> expected{
        "鋼矢板",         "",   "1",       "土工工\r\n掘削", "5",       "～",
        "土工工\r\n掘削", "30", "26 日間", "0.85ヶ月",       "20 日間", ""};
    for (int c = 0; c < TUsageDaysForm::kColumns; ++c)
        EXPECT_EQ(form->Cell(0, c), expected[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(TUsageDaysForm::Header(0, 2), "鋼矢板\r\n等の賃\r\n料期間");
    EXPECT_EQ(TUsageDaysForm::Header(1, 7), "終了");
    EXPECT_EQ(form->Cell(1, 0), ""); // beyond the rows
}

TEST_F(UsageForm, LargeSpansAreGroupedInThousands) {
    f.Values(2).usage = {"1234", "", ""};
    auto form = TUsageDaysForm::Open(f.model, f.doc, 0);
    ASSERT_TRUE(form);
    ASSERT_EQ(form->RowCount(), 2);
    EXPECT_EQ(form->Cell(1, 7), "1,300");
    EXPECT_EQ(form->Cell(1, 8), "1,293 日間");
    EXPECT_EQ(form->Cell(1, 9), "42.51ヶ月");
}

TEST_F(UsageForm, TypedTextsAreWrittenBackAndUnusedItemsDropped) {
    auto form = TUsageDaysForm::Open(f.model, f.doc, 0.3);
    ASSERT_TRUE(form);
    // Display-only cells and unchanged texts change nothing.
    EXPECT_FALSE(form->Enter(0, 8, "99"));
    EXPECT_FALSE(form->Enter(0, 0, "鋼矢板"));
    EXPECT_FALSE(form->Changed());
    EXPECT_TRUE(form->Enter(0, 1, "Ⅲ型 L=10m"));
    EXPECT_TRUE(form->Enter(0, 2, ""));
    EXPECT_TRUE(form->Enter(0, 11, "～ 撤去まで"));
    EXPECT_TRUE(form->Changed());
    form->WriteBack(f.doc);

    const XmlNode block = f.doc.FindTag(f.doc.RootTag(), tag::UsageBlock);
    int count = 0;
    for (XmlNode e = f.doc.FindTag(block, tag::UsageItem); e; e = TXMLTag::NextSameTag(e)) {
        ++count;
        EXPECT_EQ(TXMLTag::ReadAttrInt(e, tag::AttrNumber, 0), 2);
        // An emptied text leaves no element.
        EXPECT_EQ(f.doc.FindTag(e, tag::UsageRent), nullptr);
    }
    EXPECT_EQ(count, 1);
    const auto again = TUsageDaysForm::Open(f.model, f.doc, 0.3);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Cell(0, 0), "鋼矢板");
    EXPECT_EQ(again->Cell(0, 1), "Ⅲ型 L=10m");
    EXPECT_EQ(again->Cell(0, 11), "～ 撤去まで");
}

TEST_F(UsageForm, NoWindowWithoutUsageItems) {
    f.Values(1).usage = {"", "", ""};
    f.Values(2).usage = {"", "", ""};
    EXPECT_FALSE(TUsageDaysForm::Open(f.model, f.doc, 0));
    // A usage item on periods without an end does not count either.
    f.Values(1).usage = {"3", "", ""};
    f.Period(1, 1).end.clear();
    f.Period(1, 2).end.clear();
    EXPECT_FALSE(TUsageDaysForm::Open(f.model, f.doc, 0));
}

} // namespace
} // namespace kivora

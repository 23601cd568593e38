/*
 * Tests conversion between day numbers and shown texts, where day 1 is the base date, and the
 * period range labels.
 */
#include "core/schedule/PeriodFormText.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(PeriodFormText, ShownDaysAndBack) {
    const TDate base = TDate::FromYmd(2024, 4, 1);
    struct Case {
        TDate base;
        const char* day;
        const char* shown;
    };
    // Day 0 is the day before the base; with an empty base, the text is the day number followed by
    // 日.
    const Case cases[] = {
        {base, "1", "2024/04/01"},
        {base, "30", "2024/04/30"},
        {base, "0", "2024/03/31"},
        {TDate(), "12", "12日"},
        {base, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DayShownText(c.base, c.day), c.shown) << c.day;
        if (*c.day) {
            EXPECT_EQ(DayOfShownText(c.base, c.shown), std::stoi(c.day)) << c.shown;
        }
    }
    // April has 30 days, so May 1 is day 31; an impossible date such as February 30 gives no day.
    EXPECT_EQ(DayOfShownText(base, "2024年5月1日"), 31);
    EXPECT_EQ(DayOfShownText(base, ""), std::nullopt);
    EXPECT_EQ(DayOfShownText(base, "2024/02/30"), std::nullopt);
    EXPECT_EQ(DayOfShownText(TDate(), "日"), std::nullopt);
}

TEST(PeriodFormText, RangeLabels) {
    EXPECT_EQ(PeriodRangeText(2, "5", "9"), "期間2 [5日～9日]");
    EXPECT_EQ(PeriodRangeText(2, 4, "5", "20"), "期間2～4 [5日～20日]");
    EXPECT_EQ(PeriodRangeText(3, 3, "", ""), "期間3 [～]");
}

} // namespace
} // namespace kivora

#include "core/plandb/AssistLines.h"

#include "PlanFixture.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::PlanDocument;

std::vector<std::int32_t> Numbers(const std::vector<TSlObj*>& lines) {
    std::vector<std::int32_t> out;
    for (const TSlObj* line : lines)
        out.push_back(line->number);
    return out;
}

TEST(AssistLines, DetailLinesPathsSitesAndOccurrences) {
    PlanDocument d({{30, "工区A", "土工", "掘削工", "掘削", 1},
                    {10, "工区A", "土工", "掘削工", "掘削", 1},
                    {20, "工区A", "土工", "盛土工", "盛土", 1},
                    {40, "工区B", "土工", "掘削工", "掘削", 2},
                    {50, "共通", "土工", "掘削工", "掘削"}});
    const auto lines = DetailLines(d.model);
    EXPECT_EQ(Numbers(lines), (std::vector<std::int32_t>{30, 10, 20, 40, 50}));
    EXPECT_EQ(LineNamePath(d.Line(40)), (TNamePath{"工区B", "土工", "掘削工", "掘削"}));
    EXPECT_EQ(SiteNumber(d.Line(40)), 2);
    EXPECT_EQ(SiteNumber(d.Line(50)), 0);
    // Sheet order, not line numbers; other level-1 items make other paths.
    EXPECT_EQ(OccurrenceNumbers(lines), (std::vector<std::int32_t>{0, 1, 0, 0, 0}));
}

TEST(AssistLines, PeriodsWithinTheColumnsAndStartedOnes) {
    PlanDocument d({{1, "J", "K", "L", "M"}}, 2);
    d.Place(1, 2, 5, 9);
    d.Period(1, 1);        // no start
    d.Place(1, 3, 20, 21); // beyond the period columns
    std::vector<std::int32_t> numbers;
    for (const TDtObj* p : LinePeriods(d.model, d.Line(1)))
        numbers.push_back(p->number);
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2}));
    ASSERT_EQ(StartedPeriods(d.model, d.Line(1)).size(), 1u);
    EXPECT_EQ(StartedPeriods(d.model, d.Line(1))[0]->number, 2);
}

TEST(AssistLines, ClearAllLinksEmptiesBothEnds) {
    PlanDocument d({{1, "J", "K", "L", "A"}, {2, "J", "K", "L", "B"}});
    d.Place(2, 1, 1, 2).predecessors.AddEnd(1, 1);
    d.Place(1, 1, 1, 2).successors.AddEnd(2, 1);
    ClearAllLinks(d.model);
    EXPECT_TRUE(d.Period(2, 1).predecessors.Empty());
    EXPECT_TRUE(d.Period(1, 1).successors.Empty());
}

TEST(AssistLines, AddPredecessorTakesSettingsOfARepeatOnlyWhenLarger) {
    PlanDocument d({{1, "J", "K", "L", "A"}, {2, "J", "K", "L", "B"}});
    TDtObj& pred = d.Place(1, 1, 1, 2);
    TDtObj& p = d.Place(2, 1, 3, 4);
    EXPECT_TRUE(AddPredecessor(p, pred, {true, 0, 5}));
    EXPECT_EQ(p.predecessors.Count(), 1);
    EXPECT_EQ(p.priority, 1);

    struct Case {
        TLinkSettings repeat;
        std::int32_t point, days;
    };
    // Starting from 接続点 0 and 接続日 5 each time.
    for (const Case& c : {Case{{false, 1, 1}, 1, 1}, // point larger: taken
                          Case{{false, 0, 7}, 0, 7}, // days larger: taken
                          Case{{false, 0, 5}, 0, 5}, // equal: kept
                          Case{{false, 0, 2}, 0, 5}}) {
        p.linkPoint = 0;
        p.linkDays = 5;
        p.priority = 1;
        EXPECT_FALSE(AddPredecessor(p, pred, c.repeat));
        EXPECT_EQ(p.predecessors.Count(), 1);
        EXPECT_EQ(p.linkPoint, c.point);
        EXPECT_EQ(p.linkDays, c.days);
    }
}

} // namespace
} // namespace kivora

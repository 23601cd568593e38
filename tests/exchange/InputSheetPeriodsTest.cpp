// What a filled-in input sheet row does to a line's stored periods: the periods sheet by column
// pair, the bar-chart sheet by runs of marked days laid onto the periods they cover.
#include "core/exchange/books/InputSheetPeriods.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

const TDate kDay0 = TDate::FromYmd(2026, 3, 31);

TDateSpan Days(int first, int last) {
    return {kDay0 + first, kDay0 + last};
}

struct RunCase {
    const char* name;
    TPeriodSpans stored;
    TSpanList runs;
    TPeriodSpans set;
    std::vector<int> removed;
    std::vector<std::pair<int, int>> joined;
};

TEST(InputSheetPeriods, RunsOfMarkedDaysChangeOnlyWhatTheSheetChanged) {
    // The sheet shows days 1 to 100.
    const RunCase cases[] = {
        {"periods end to end read back as one run",
         {{1, Days(1, 10)}, {3, Days(11, 20)}},
         {Days(1, 20)},
         {},
         {},
         {}},
        {"a day added after them moves the later end only",
         {{1, Days(1, 10)}, {3, Days(11, 20)}},
         {Days(1, 21)},
         {{3, Days(11, 21)}},
         {},
         {}},
        {"days cut from the front move the earlier start only",
         {{1, Days(1, 10)}, {3, Days(11, 20)}},
         {Days(4, 20)},
         {{1, Days(4, 10)}},
         {},
         {}},
        {"a run bridging a gap joins into the earliest",
         {{2, Days(1, 5)}, {1, Days(10, 15)}},
         {Days(1, 15)},
         {{2, Days(1, 15)}},
         {},
         {{1, 2}}},
        {"a period no run covers is gone", {{1, Days(1, 5)}, {2, Days(10, 15)}}, {Days(1, 5)}, {}, {2}, {}},
        {"a new run takes the lowest free number",
         {{1, Days(1, 5)}, {3, Days(10, 15)}},
         {Days(1, 5), Days(10, 15), Days(30, 32)},
         {{2, Days(30, 32)}},
         {},
         {}},
        {"a period split in two keeps its number for the first part",
         {{1, Days(1, 10)}},
         {Days(1, 3), Days(6, 10)},
         {{1, Days(1, 3)}, {2, Days(6, 10)}},
         {},
         {}},
        {"days the sheet cannot show stay",
         {{1, Days(-5, 5)}, {2, Days(95, 120)}},
         {Days(1, 5), Days(95, 100)},
         {},
         {},
         {}},
        {"a period ending before it starts is not shown and stays", {{1, Days(8, 7)}}, {}, {}, {}, {}},
    };
    for (const RunCase& c : cases) {
        const TPeriodEdits e = EditsFromRuns(c.runs, c.stored, kDay0 + 1, kDay0 + 100);
        EXPECT_EQ(e.set, c.set) << c.name;
        EXPECT_EQ(e.removed, c.removed) << c.name;
        EXPECT_EQ(e.joined, c.joined) << c.name;
    }
}

TEST(InputSheetPeriods, ColumnPairsAreThePeriodsOfTheirNumber) {
    const TPeriodSpans stored = {{1, Days(1, 10)}, {2, Days(20, 19)}, {3, Days(30, 40)}, {12, Days(50, 60)}};
    // Pair 1 as stored, pair 2 shown in order (its end lies before its start), pair 3 emptied, a
    // new period in pair 4; period 12 lies beyond the sheet's ten pairs.
    const TPeriodSpans sheet = {{1, Days(1, 10)}, {2, Days(19, 20)}, {4, Days(70, 75)}};
    const TPeriodEdits e = EditsFromPairs(sheet, stored, 10);
    EXPECT_EQ(e.set, (TPeriodSpans{{4, Days(70, 75)}}));
    EXPECT_EQ(e.removed, std::vector<int>{3});
    EXPECT_EQ(e.shown, (TPeriodSpans{{1, Days(1, 10)}, {2, Days(20, 19)}, {4, Days(70, 75)}}));
}

} // namespace
} // namespace kivora

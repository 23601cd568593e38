#include "core/schedule/ChartLayout.h"

#include "ScheduleFixture.h"
#include "core/schedule/Links.h"
#include "core/schedule/ScheduleRecalc.h"

#include <gtest/gtest.h>
#include <tuple>

namespace kivora {
namespace {

using testing::Lines;
using testing::ScheduleFixture;

// Contract 2024/04/01-2024/09/30 (day 1 is 4/1); the chart starts on 4/1 with 40 px per ten days,
// so one day is 4 px and day n starts at x = 30 + 4 (n - 1).
const std::string kCover = "<工期自>20240401</工期自><工期至>20240930</工期至><直接工事費>1000</直接工事費>";
constexpr int kWidth = 40;
constexpr int kRow = 40;

int DayX(int day) {
    return 30 + 4 * (day - 1);
}

// Fixed-width labels, so that the label placement does not depend on a font.
int SixPerChar(std::string_view text) {
    return static_cast<int>(text.size()) * 6;
}

class Chart : public ::testing::Test {
protected:
    explicit Chart(Lines lines = Lines{{1, "掘削"}, {2, "盛土"}, {3, "護岸"}}, int periods = 2)
        : f(lines, kCover, periods) {}

    TChartScene Build(std::uint8_t mode = 2, int rowHeight = kRow) {
        f.model.SelectMode(mode);
        summary = RecalcSchedule(f.model, lists);
        TChartGeometry g = ChartGeometryFor(summary, kWidth, rowHeight, 1000, 600);
        g.bothRows = mode != 0;
        return BuildChart({f.model, summary, lists.suppressions, display, rollup}, g, SixPerChar);
    }

    ScheduleFixture f;
    TDocumentLists lists;
    TCoDisplaySettings display;
    TScheduleSummary summary;
    bool rollup = false;
};

TEST(ChartGeometry, PositionsAndDragDistances) {
    TChartGeometry g;
    g.columnWidth = 45;
    g.rowHeight = 30;
    g.chartStart = TDate::FromYmd(2024, 4, 1);
    g.horizontalScroll = 90;
    // 45 px per ten days, truncated after the scroll is subtracted.
    EXPECT_EQ(g.X(g.chartStart), 30 - 90);
    g.horizontalScroll = 0;
    EXPECT_EQ(g.X(g.chartStart + 3), 30 + 13); // 13.5 truncated
    g.firstVisibleRow = 7;                     // two line rows scrolled away
    EXPECT_EQ(g.RowTop(2), 85);
    struct Case {
        bool both;
        RowKind kind;
        int y;
    } cases[] = {{true, RowKind::Upper, 85 + 7 - 1},
                 {true, RowKind::Lower, 85 + 22 - 1},
                 {false, RowKind::Lower, 85 + 15 - 1}};
    for (const Case& c : cases) {
        g.bothRows = c.both;
        EXPECT_EQ(g.CentreY(2, c.kind), c.y) << c.both;
    }
    // Pixels to days at 4.5 px a day, rounded half away from zero.
    const std::pair<int, int> drags[] = {{0, 0},   {2, 0},  {3, 1},   {9, 2},
                                         {-3, -1}, {-2, 0}, {45, 10}, {-47, -10}};
    for (auto [pixels, days] : drags)
        EXPECT_EQ(g.DaysOfDistance(pixels), days) << pixels;
}

TEST_F(Chart, BarsRecordsAndPasses) {
    f.Set(1, 1, "1", "10");
    f.Set(1, 2, "20", "0"); // no days: no bar
    f.Set(2, 1, "5", "");   // empty days: no bar
    f.Set(3, 1, "11", "5");
    f.Values(3).suppressionOn = "0";
    const TChartScene s = Build();

    const TDrawBar* bar = s.bars.Find(RowKind::Lower, 1, 1);
    ASSERT_NE(bar, nullptr);
    // Lower bar of line 0 at three quarters of the row: centre 85 + 30 - 1.
    EXPECT_EQ((std::tuple(bar->left, bar->top, bar->right, bar->bottom)),
              (std::tuple(DayX(1), 114 - 3, DayX(11), 114 + 2)));
    EXPECT_EQ(s.bars.Find(RowKind::Lower, 1, 2), nullptr);
    EXPECT_EQ(s.bars.Find(RowKind::Lower, 2, 1), nullptr);
    const TDrawBar* upper = s.bars.Find(RowKind::Upper, 1, 1);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->CentreY(), 85 + 10 - 1);
    EXPECT_EQ(s.bars.LatestEnd(RowKind::Lower), TDate::FromYmd(2024, 4, 15));

    // Lines subject to suppression periods are drawn under the blocks, the others above them.
    const auto hasBarAt = [](const std::vector<TChartRect>& rects, int left) {
        return std::any_of(rects.begin(), rects.end(), [&](const TChartRect& r) { return r.left == left; });
    };
    EXPECT_TRUE(hasBarAt(s.subjectBars, DayX(1)));
    EXPECT_TRUE(hasBarAt(s.otherBars, DayX(11)));
    EXPECT_FALSE(hasBarAt(s.subjectBars, DayX(11)));
}

TEST_F(Chart, SingleRowAndMarkColours) {
    f.Set(1, 1, "1", "10").barMark = 1;
    f.Set(2, 1, "1", "10").barMark = 2;
    f.Set(3, 1, "1", "10");
    const TChartScene s = Build(0);
    EXPECT_EQ(s.bars.Find(RowKind::Upper, 1, 1), nullptr);
    EXPECT_EQ(s.bars.Find(RowKind::Lower, 1, 1)->CentreY(), 85 + 20 - 1);
    ASSERT_EQ(s.subjectBars.size(), 3u);
    EXPECT_EQ(s.subjectBars[0].fill, kSelectedBarFill);
    EXPECT_EQ(s.subjectBars[1].fill, kLinkDialogBarFill);
    EXPECT_EQ(s.subjectBars[2].fill, display.ColourInForce(DisplayColour::LowerBar));
}

TEST_F(Chart, LabelsKeepApart) {
    // Day numbers: the start label "1" is 6 px wide. A 10-day bar (40 px) leaves the end label 2 px
    // past the bar; a 2-day bar (8 px) pushes it 16 px past the start label.
    f.Set(1, 1, "1", "10");
    f.Set(2, 1, "1", "2").priority = 1;
    const TChartScene s = Build(0);
    const auto labelsFrom = [&](int left, int y) {
        std::vector<std::pair<std::string, int>> out;
        for (const TChartText& t : s.labels)
            if (t.at.y >= y - 30 && t.at.y <= y + 30 && t.at.x >= left) out.emplace_back(t.text, t.at.x);
        return out;
    };
    const TDrawBar& wide = *s.bars.Find(RowKind::Lower, 1, 1);
    EXPECT_EQ(labelsFrom(0, wide.CentreY()),
              (std::vector<std::pair<std::string, int>>{
                  {"1", DayX(1) + 3}, {"10", DayX(11) + 2}, {" 掘削_10日", DayX(1) + 3}}));
    const TDrawBar& narrow = *s.bars.Find(RowKind::Lower, 2, 1);
    EXPECT_EQ(labelsFrom(0, narrow.CentreY()),
              (std::vector<std::pair<std::string, int>>{
                  {"1", DayX(1) + 3}, {"2", DayX(1) + 6 + 16}, {"*盛土_2日", DayX(1) + 3}}));
}

// Labels stay inside their own row (the first row's name is not under the header band) and clear
// of each other: on short neighbouring bars the later labels that would overlap are left out.
TEST_F(Chart, LabelsStayInTheirRowAndDoNotOverlap) {
    f.Set(1, 1, "1", "2");
    f.Set(1, 2, "3", "2");
    f.Set(2, 1, "1", "10");
    const TChartScene s = Build(2, 68);
    const int h = s.geometry.labelHeight;
    struct Box {
        int left, top, right, bottom;
    };
    std::vector<Box> boxes;
    for (const TChartText& t : s.labels) {
        ASSERT_TRUE(t.band.has_value()) << t.text;
        const int top = t.anchor == TextAnchor::TopLeft ? t.at.y : t.at.y - h + 1;
        EXPECT_GE(top, t.band->top) << t.text;
        EXPECT_LE(top + h - 1, t.band->bottom) << t.text;
        EXPECT_GE(top, TChartGeometry::kOriginY) << t.text;
        boxes.push_back({t.at.x, top, t.at.x + SixPerChar(t.text), top + h - 1});
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            const bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            EXPECT_FALSE(overlap) << s.labels[i].text << " / " << s.labels[j].text;
        }
    const auto has = [&](std::string_view text) {
        return std::any_of(s.labels.begin(), s.labels.end(),
                           [&](const TChartText& t) { return t.text == text; });
    };
    EXPECT_TRUE(has(" 掘削_2日"));
    EXPECT_TRUE(has(" 盛土_10日"));
    // Rows too low for a label above the bar leave the names out rather than cut them.
    for (const TChartText& t : Build(2, 24).labels)
        EXPECT_NE(t.anchor, TextAnchor::BottomLeft) << t.text;
}

// The contract's end, today and the suppression labels above the chart: each label keeps clear of
// the others in its band, beside its own line.
TEST(MarkerLabels, StayApartBesideTheirLines) {
    const auto marker = [](int x, std::string label) { return TChartMarker{x, {}, std::move(label)}; };
    const auto width = [](std::string_view text) { return SixPerChar(text); }; // "本日": 36 px
    // Room on the right: right of the line in the lowest band.
    EXPECT_EQ(PlaceMarkerLabels({marker(100, "本日")}, {}, width, 30, 1000),
              (std::vector<TMarkerLabelPlace>{{103, kMarkerBand}}));
    // At the right edge: left of the line.
    EXPECT_EQ(PlaceMarkerLabels({marker(990, "本日")}, {}, width, 30, 1000),
              (std::vector<TMarkerLabelPlace>{{951, kMarkerBand}}));
    // Both sides taken by a suppression label: up to the top band.
    EXPECT_EQ(PlaceMarkerLabels({marker(100, "本日")}, {{40, 200}}, width, 30, 1000),
              (std::vector<TMarkerLabelPlace>{{103, kMarkerSpareBand}}));
    // The contract's end two pixels before today, a suppression label ending just left of them.
    const std::vector<TChartMarker> close{marker(500, "工期至 11/30"), marker(502, "本日")};
    const std::vector<std::pair<int, int>> taken{{380, 495}};
    const auto places = PlaceMarkerLabels(close, taken, width, 30, 1000);
    ASSERT_EQ(places.size(), 2U);
    EXPECT_EQ(places[0], (TMarkerLabelPlace{503, kMarkerBand}));
    std::vector<std::tuple<int, int, int>> drawn; // band, left, right
    for (const auto& [from, to] : taken)
        drawn.emplace_back(kMarkerBand, from, to);
    for (std::size_t i = 0; i < places.size(); ++i)
        drawn.emplace_back(places[i].band, places[i].x, places[i].x + width(close[i].label));
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = i + 1; j < drawn.size(); ++j) {
            const auto [bi, li, ri] = drawn[i];
            const auto [bj, lj, rj] = drawn[j];
            EXPECT_TRUE(bi != bj || ri <= lj || rj <= li) << i << " overlaps " << j;
        }
}

TEST(SuppressionSpan, YearsAcrossTheNewYearAreClipped) {
    TCoHoliday_Item item;
    item.SetValues("年末年始", 12, 25, 1, 5, 2000, 9999, true);
    const TDate first = TDate::FromYmd(2024, 1, 3);
    const TDate last = TDate::FromYmd(2024, 12, 28);
    struct Case {
        int year;
        std::optional<std::pair<TDate, TDate>> span;
    } cases[] = {
        {2023, std::pair{first, TDate::FromYmd(2024, 1, 5)}},  // 2023/12/25-2024/1/5, clipped at the start
        {2024, std::pair{TDate::FromYmd(2024, 12, 25), last}}, // clipped at the chart end
        {2022, std::nullopt},                                  // before the chart
    };
    for (const Case& c : cases) {
        const auto span = SuppressionSpan(item, c.year, first, last);
        ASSERT_EQ(span.has_value(), c.span.has_value()) << c.year;
        if (!span) continue;
        EXPECT_EQ(std::pair(span->start, span->end), *c.span) << c.year;
        EXPECT_EQ(span->days, 12);
    }
    // 2/29 in a year without it ends on 2/28.
    item.SetValues("閏", 2, 20, 2, 29, 2000, 9999, true);
    EXPECT_EQ(SuppressionSpan(item, 2023, TDate::FromYmd(2023, 1, 1), TDate::FromYmd(2023, 12, 31))->end,
              TDate::FromYmd(2023, 2, 28));
}

TEST_F(Chart, SuppressionBlocksOfTheDocumentAndOfALine) {
    f.Set(1, 1, "1", "10");
    lists.suppressions.Add("夏季休暇", 8, 13, 8, 15, 2000, 9999, true);
    lists.suppressions.Add("無効", 5, 1, 5, 3, 2000, 9999, false);
    TDtObj& own = f.Set(2, 1, "1", "10");
    own.allSettings = 0;
    own.suppressions = {"お盆,8,13,2000,9999,8,16,1"};
    const TChartScene s = Build();
    ASSERT_EQ(s.suppressionBlocks.size(), 2u);
    const TChartRect& doc = s.suppressionBlocks[0];
    const int day813 = TDate::FromYmd(2024, 8, 13) - TDate::FromYmd(2024, 4, 1) + 1;
    EXPECT_EQ((std::tuple(doc.left, doc.top, doc.right, doc.bottom)),
              (std::tuple(DayX(day813), 85, DayX(day813 + 3), 600)));
    const TChartRect& line = s.suppressionBlocks[1];
    EXPECT_EQ((std::tuple(line.left, line.top, line.right, line.bottom)),
              (std::tuple(DayX(day813), 85 + kRow, DayX(day813 + 4), 85 + 2 * kRow)));
    ASSERT_EQ(s.suppressionLabels.size(), 2u);
    EXPECT_EQ(s.suppressionLabels[0].text, "8/13～8/15(3日):夏季休暇");
    EXPECT_EQ(s.suppressionLabels[0].anchor, TextAnchor::BottomRight);
    EXPECT_EQ(s.suppressionLabels[1].text, "8/13～8/16(4日):お盆");
    EXPECT_EQ(s.suppressionLabels[1].at, (TChartPoint{DayX(day813) + 1, 85 + kRow}));
}

TEST_F(Chart, ConnectorsStraightOrElbow) {
    // Line 1 ends on day 10. Line 2 follows the day after (straight); line 3 three days later
    // (elbow); line 1's period 2 starts with period 1 (接続点 0, 接続日 0: straight from the start).
    f.Set(1, 1, "1", "10");
    f.Set(2, 1, "", "5").predecessors.AddEnd(1, 1);
    TDtObj& late = f.Set(3, 1, "", "5");
    late.predecessors.AddEnd(1, 1);
    late.linkDays = 3;
    TDtObj& same = f.Set(1, 2, "", "4");
    same.predecessors.AddEnd(1, 1);
    same.linkPoint = 0;
    same.linkDays = 0;
    SyncLinks(f.model);
    const TChartScene s = Build(0);
    const TDrawBar& p = *s.bars.Find(RowKind::Lower, 1, 1);
    const TDrawBar& next = *s.bars.Find(RowKind::Lower, 2, 1);
    const TDrawBar& elbow = *s.bars.Find(RowKind::Lower, 3, 1);
    const TDrawBar& parallel = *s.bars.Find(RowKind::Lower, 1, 2);
    std::vector<std::vector<TChartPoint>> lines;
    for (const TChartPolyline& c : s.connectors) {
        EXPECT_TRUE(c.dotted);
        lines.push_back(c.points);
    }
    const std::vector<std::vector<TChartPoint>> expected{
        {{p.left, p.CentreY()}, {parallel.left, parallel.CentreY()}},
        {{p.right, p.CentreY()}, {next.left, next.CentreY()}},
        {{p.right, p.CentreY()}, {elbow.left, p.CentreY()}, {elbow.left, elbow.CentreY()}},
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(Chart, ArrowsFollowTheChain) {
    f.Set(1, 1, "1", "10");
    TDtObj& follower = f.Set(2, 1, "", "5");
    follower.predecessors.AddEnd(1, 1);
    SyncLinks(f.model);
    for (int linkDays : {1, 3}) {
        follower.linkDays = linkDays;
        const TChartScene s = Build(0);
        const TDrawBar& a = *s.bars.Find(RowKind::Lower, 1, 1);
        const TDrawBar& b = *s.bars.Find(RowKind::Lower, 2, 1);
        const int ya = a.bottom + 2;
        const int yb = b.bottom + 2;
        // The day after the end: one arrow straight down; later: down half the height, across, down.
        const std::vector<TChartPoint> step =
            linkDays == 1 ? std::vector<TChartPoint>{{a.right, ya}, {b.left, yb}}
                          : std::vector<TChartPoint>{
                                {a.right, ya}, {a.right, ya + 20}, {b.left, ya + 20}, {b.left, yb}};
        std::vector<std::vector<TChartPoint>> arrows;
        for (const TChartArrow& arrow : s.arrows)
            arrows.push_back(arrow.points);
        const std::vector<std::vector<TChartPoint>> expected{
            {{a.left, ya}, {a.right, ya}}, {{b.left, yb}, {b.right, yb}}, step};
        EXPECT_EQ(arrows, expected) << linkDays;
    }
}

TEST_F(Chart, ProgressCurveRisesToTheTotal) {
    // One line with the whole cost over days 1-10; the curve ends at the top of the line rows.
    f.Set(1, 1, "1", "10");
    f.Values(1).amount = "1000";
    const TChartScene s = Build(0);
    ASSERT_EQ(s.curves.size(), 1u);
    const auto& pts = s.curves[0].points;
    const int bottom = 85 + 3 * kRow;
    EXPECT_EQ(pts.front(), (TChartPoint{30, bottom}));
    // Points on days whose offset modulo 10 is 0, 3, 6 or 9 (not the first day): 4, 7, 10.
    const std::vector<TChartPoint> rest(pts.begin() + 2, pts.end());
    EXPECT_EQ(rest,
              (std::vector<TChartPoint>{{DayX(4), 157}, {DayX(7), 121}, {DayX(10), 85}, {DayX(10), 85}}));
}

TEST_F(Chart, NoCurveWithoutCost) {
    f.doc.WriteText(f.doc.FindTag(f.doc.RootTag(), "鏡ブロック"), "0", "直接工事費");
    f.Set(1, 1, "1", "10");
    f.Values(1).amount = "1000";
    EXPECT_TRUE(Build(0).curves.empty());
}

class RollupChart : public Chart {
protected:
    RollupChart()
        : Chart(Lines{{1, "掘削", "m3", "土工"}, {2, "盛土", "m3", "土工"}, {3, "護岸", "m2", "護岸工"}}) {}
};

TEST_F(RollupChart, GroupsReplaceTheLinesWithoutLinks) {
    f.Set(1, 1, "1", "10");
    f.Set(2, 1, "", "5").predecessors.AddEnd(1, 1);
    f.Set(3, 1, "1", "5");
    SyncLinks(f.model);
    rollup = true;
    const TChartScene s = Build(0);
    EXPECT_EQ(s.lineCount, 2);
    // The work type 土工 merges days 1-15 into one bar on the first row; 護岸工 lies on the second.
    const TDrawBar* earth = s.bars.Find(RowKind::Lower, 1, 1);
    ASSERT_NE(earth, nullptr);
    EXPECT_EQ(std::pair(earth->left, earth->right), std::pair(DayX(1), DayX(16)));
    EXPECT_EQ(earth->item, nullptr);
    ASSERT_NE(s.bars.Find(RowKind::Lower, 3, 1), nullptr);
    EXPECT_EQ(s.bars.Find(RowKind::Lower, 3, 1)->top, s.geometry.CentreY(1, RowKind::Lower) - 3);
    EXPECT_TRUE(s.connectors.empty());
    EXPECT_TRUE(s.arrows.empty());
    TClickState last;
    EXPECT_FALSE(ClickBar(f.model, earth, false, last));
}

TEST(BarLookup, HitTestingAndDragZones) {
    TDrawBars bars;
    TDtObj a, b;
    const TDate d;
    bars.Add({RowKind::Upper, 1, 1, &a, 100, 50, 200, 55}, d, d);
    bars.Add({RowKind::Lower, 1, 1, &b, 100, 70, 140, 75}, d, d);
    bars.Finish();
    struct Case {
        int x, y;
        const TDtObj* hit;
    } cases[] = {{100, 50, &a}, {200, 55, &a},     {201, 52, nullptr}, {150, 56, nullptr},
                 {120, 72, &b}, {99, 72, nullptr}, {140, 75, &b}};
    for (const Case& c : cases) {
        const TDrawBar* bar = bars.At(c.x, c.y);
        EXPECT_EQ(bar ? bar->item : nullptr, c.hit) << c.x << "," << c.y;
    }
    // Resizing within max(3, 5 % of the width) of the right end: 5 px on the 100 px bar, 3 on the 40 px one.
    const TDrawBar& wide = *bars.Find(RowKind::Upper, 1, 1);
    const TDrawBar& narrow = *bars.Find(RowKind::Lower, 1, 1);
    EXPECT_EQ(DragKindAt(wide, 195), DragKind::Resize);
    EXPECT_EQ(DragKindAt(wide, 194), DragKind::Move);
    EXPECT_EQ(DragKindAt(narrow, 137), DragKind::Resize);
    EXPECT_EQ(DragKindAt(narrow, 136), DragKind::Move);
}

class MouseWork : public Chart {
protected:
    MouseWork() : Chart(Lines{{1}, {2}, {3}}, 4) {
        for (int line : {1, 2, 3})
            for (int n = 1; n <= 4; ++n)
                f.Set(line, n, std::to_string(10 * n), "5");
    }
    std::vector<int> Marks(int line) {
        std::vector<int> out;
        for (int n = 1; n <= 4; ++n)
            out.push_back(f.Period(line, n).barMark);
        return out;
    }
};

TEST_F(MouseWork, ClickShiftClickAndClear) {
    TChartScene s = Build();
    TClickState last;
    const auto click = [&](int line, int period, bool shift) {
        return ClickBar(f.model, s.bars.Find(RowKind::Lower, line, period), shift, last);
    };
    EXPECT_TRUE(click(1, 1, false));
    EXPECT_EQ(Marks(1), (std::vector<int>{1, 0, 0, 0}));
    click(1, 4, true); // shift: periods 1 to 4 take period 1's state
    EXPECT_EQ(Marks(1), (std::vector<int>{1, 1, 1, 1}));
    click(1, 3, false); // plain click toggles
    EXPECT_EQ(Marks(1), (std::vector<int>{1, 1, 0, 1}));
    click(2, 2, true); // shift on another line: a plain toggle
    EXPECT_EQ(Marks(2), (std::vector<int>{0, 1, 0, 0}));
    click(2, 4, true); // period 2's state (selected) over 2..4
    EXPECT_EQ(Marks(2), (std::vector<int>{0, 1, 1, 1}));
    EXPECT_FALSE(
        ClickBar(f.model, s.bars.Find(RowKind::Upper, 3, 1), false, last)); // upper rows are not selectable
    EXPECT_EQ(SelectedPeriods(f.model).size(), 6u);
    EXPECT_TRUE(ClickBar(f.model, nullptr, false, last));
    EXPECT_TRUE(SelectedPeriods(f.model).empty());
}

TEST_F(MouseWork, PreviewMovesOrStretchesTheSelectedBars) {
    f.Period(1, 2).barMark = 1;
    const TChartScene s = Build();
    const TDrawBar& bar = *s.bars.Find(RowKind::Lower, 1, 2);
    const auto moved = DragPreview(s.bars, 12, DragKind::Move);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(std::pair(moved[0].left, moved[0].right), std::pair(bar.left + 12, bar.right + 12));
    const auto stretched = DragPreview(s.bars, -8, DragKind::Resize);
    EXPECT_EQ(std::pair(stretched[0].left, stretched[0].right), std::pair(bar.left, bar.right - 8));
}

TEST_F(MouseWork, DragArithmetic) {
    // 1.2 -> 2.1 (linked), 2.1 -> 3.1 (linked); 1.2, 2.1 and 3.1 selected, with 1.3 unlinked.
    f.Period(2, 1).predecessors.AddEnd(1, 2);
    f.Period(3, 1).predecessors.AddEnd(2, 1);
    SyncLinks(f.model);
    for (auto [line, period] : {std::pair{1, 2}, {2, 1}, {3, 1}, {1, 3}})
        f.Period(line, period).barMark = 1;

    // Moving: only the periods whose predecessors are not selected move; the others follow.
    auto changed = ApplyDrag(f.model, 3, DragKind::Move);
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_EQ(f.Period(1, 2).start, "23");
    EXPECT_EQ(f.Period(1, 3).start, "33");
    EXPECT_EQ(f.Period(2, 1).linkDays, 1);
    EXPECT_EQ(f.Period(3, 1).linkDays, 1);

    // A linked period selected alone moves by its 接続日.
    f.Period(1, 2).barMark = 0;
    ApplyDrag(f.model, -2, DragKind::Move);
    EXPECT_EQ(f.Period(2, 1).linkDays, -1);
    EXPECT_EQ(f.Period(3, 1).linkDays, 1);

    // Resizing adds to 加算 of every selected period; a start never goes before day 1.
    ApplyDrag(f.model, 4, DragKind::Resize);
    EXPECT_EQ(f.Period(2, 1).added, "4");
    EXPECT_EQ(f.Period(1, 3).added, "4");
    EXPECT_EQ(f.Period(1, 1).added, "");
    ApplyDrag(f.model, -100, DragKind::Move);
    EXPECT_EQ(f.Period(1, 3).start, "1");
    EXPECT_TRUE(ApplyDrag(f.model, 0, DragKind::Move).empty());
}

} // namespace
} // namespace kivora

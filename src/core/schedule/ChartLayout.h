#pragma once
// The on-screen bar chart worked out in pixels from the model: the chart geometry, the bars of the
// upper and lower rows with their labels, the suppression blocks, the progress curves, the link
// connectors and the arrows along linked chains, each as plain shapes that a painter draws in
// layer order; and the list of bars drawn, which the mouse work uses to find the bar under the
// pointer.
#include "core/calendar/CoHolidayList.h"
#include "core/schedule/ScheduleLines.h"
#include "core/schedule/ScheduleSummary.h"
#include "core/settings/CoDisplaySettings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

class TScheduleModel;

// The two rows of a line: the upper one shows the compared variant, the lower one the edited one.
enum class RowKind : std::int32_t { Lower = 0, Upper = 1 };

struct TChartPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TChartPoint&) const = default;
};

// Rows of pixels from top to bottom, both included.
struct TChartBand {
    int top = 0;
    int bottom = 0;
    bool operator==(const TChartBand&) const = default;
};

// Pixel geometry of the chart area. The chart starts at (kOriginX, kOriginY) in the unscrolled
// view; five header rows lie above it, the first line row is grid row kFirstLineRow.
struct TChartGeometry {
    static constexpr int kOriginX = 30;
    static constexpr int kOriginY = 85;
    static constexpr int kFirstLineRow = 5;
    static constexpr int kHeaderRowHeight = kOriginY / kFirstLineRow;

    int columnWidth = 40;
    int rowHeight = 36;
    TDate chartStart;
    int chartColumns = 0;
    int horizontalScroll = 0;            // pixels subtracted from every x
    int firstVisibleRow = kFirstLineRow; // grid row shown first below the header
    bool bothRows = true;
    int labelHeight = 12; // pixel size of the label font: a bar label's box is this high
    int width = 0;        // right edge of the area
    int height = 0;       // bottom edge of the area

    TDate ChartEnd() const { return chartStart + (chartColumns * kColumnDays - 1); }
    // Left edge of a day, truncated to a whole pixel.
    int X(TDate date) const;
    // Top of the i-th line row (0-based).
    int RowTop(int line) const { return kOriginY + rowHeight * (line + kFirstLineRow - firstVisibleRow); }
    // Centre line of a bar in its row.
    int CentreY(int line, RowKind kind) const;
    // The pixel rows of a bar's row: the half of the line's row when both rows are shown.
    TChartBand RowBand(int line, RowKind kind) const;
    // Whole days for a horizontal distance, rounded half away from zero.
    int DaysOfDistance(int pixels) const;
};

// One bar drawn: its row, line 番号, period number, the period and its rectangle. A merged period
// of the roll-up has no period (item nullptr) and carries its group's first line.
struct TDrawBar {
    RowKind kind = RowKind::Lower;
    std::int32_t line = 0;
    std::int32_t period = 0;
    TDtObj* item = nullptr;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int CentreY() const { return top + 3; }
    bool Contains(int x, int y) const { return left <= x && x <= right && top <= y && y <= bottom; }
};

// The bars of the last drawing, sorted by row kind, line and period for lookups, with the date
// extent of the bars per row kind.
class TDrawBars {
public:
    void Clear();
    void Add(const TDrawBar& bar, TDate start, TDate end);
    // Sorts for Find; call once all bars are in.
    void Finish();
    const TDrawBar* Find(RowKind kind, std::int32_t line, std::int32_t period) const;
    // The bar under the point, lower-row bars first; nullptr outside all bars.
    const TDrawBar* At(int x, int y) const;
    const std::vector<TDrawBar>& Bars() const { return bars_; }
    std::optional<TDate> EarliestStart(RowKind kind) const { return extent_[Index(kind)].start; }
    std::optional<TDate> LatestEnd(RowKind kind) const { return extent_[Index(kind)].end; }

private:
    struct Extent {
        std::optional<TDate> start;
        std::optional<TDate> end;
    };
    static std::size_t Index(RowKind kind) { return kind == RowKind::Upper ? 1 : 0; }
    std::vector<TDrawBar> bars_;
    std::array<Extent, 2> extent_;
};

// --- shapes ---

struct TChartRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    TRGBColour pen;
    TRGBColour fill;
};

// Where a text stands relative to its point.
enum class TextAnchor { TopLeft, BottomLeft, BottomRight };

struct TChartText {
    TChartPoint at;
    TextAnchor anchor = TextAnchor::TopLeft;
    std::string text;
    TRGBColour colour;
    std::optional<TChartBand> band; // the row the text belongs to: it is painted inside it only
};

struct TChartPolyline {
    std::vector<TChartPoint> points;
    TRGBColour colour;
    int width = 1;
    bool dotted = false;
};

// An arrow along a chain: a polyline, with a head at its last point when head is set.
struct TChartArrow {
    std::vector<TChartPoint> points;
    bool head = true;
};

inline constexpr TRGBColour kSelectedBarFill{0, 255, 255};   // mark 1: aqua
inline constexpr TRGBColour kLinkDialogBarFill{255, 255, 0}; // mark 2: yellow
inline constexpr TRGBColour kArrowColour{0, 0, 255};
inline constexpr TRGBColour kPreviewPen{0, 128, 0};
inline constexpr TRGBColour kPreviewFill{255, 0, 0};
inline constexpr int kLabelFontSize = 9;
// A generous height of one label line in pixels.
inline constexpr int kLabelLineHeight = 20;

// The header above the chart: the title, the "m/d" and day-number labels of every second column.
struct TChartHeaderLabel {
    int column = 0;
    std::string date;
    std::string day;
};

// A vertical line across the line rows at a day: the contract's end (工期至) and today.
struct TChartMarker {
    int x = 0;
    TRGBColour colour;
    std::string label;
};
inline constexpr TRGBColour kContractEndColour{220, 0, 0};

// Where a marker's label stands in the header: its left edge and its header band (0 the top one).
struct TMarkerLabelPlace {
    int x = 0;
    int band = 0;
    bool operator==(const TMarkerLabelPlace&) const = default;
};
// The header band of the marker labels and of the suppression labels above the chart, and the band
// a marker label moves up to when that one has no room for it.
inline constexpr int kMarkerBand = 4;
inline constexpr int kMarkerSpareBand = 0;

inline constexpr TRGBColour kTodayColour{0, 150, 0};

// Everything the chart draws, in layer order.
struct TChartScene {
    TChartGeometry geometry;
    int lineCount = 0;
    std::vector<TChartHeaderLabel> header;
    std::vector<TChartRect> subjectBars;       // pass 1: rows subject to suppression periods
    std::vector<TChartRect> suppressionBlocks; // document rows, then line rows
    std::vector<TChartText> suppressionLabels;
    std::vector<TChartPolyline> curves;
    std::vector<TChartRect> otherBars; // pass 2
    std::vector<TChartPolyline> connectors;
    std::vector<TChartText> labels; // pass 3
    std::vector<TChartRect> preview;
    std::vector<TChartArrow> arrows;
    std::vector<TChartMarker> markers; // over everything
    TDrawBars bars;
};

// Width in pixels of a label in the label font; the painter passes its font metrics.
using TTextWidth = std::function<int(std::string_view)>;

// Places the marker labels one by one, each clear of the x ranges already taken in its band (the
// suppression labels above the chart, the labels placed before it): right of its line, else left
// of it, in the lowest band, else likewise in the top band, else right of its line in the top band.
// left and right: the header's drawable x range.
std::vector<TMarkerLabelPlace> PlaceMarkerLabels(const std::vector<TChartMarker>& markers,
                                                 std::vector<std::pair<int, int>> taken,
                                                 const TTextWidth& textWidth, int left, int right);

// What the chart is drawn from.
struct TChartSource {
    TScheduleModel& model;
    const TScheduleSummary& summary;
    const TCoHoliday_List& suppressions; // the document's list
    const TCoDisplaySettings& display;
    // The breakdown sheet shows the roll-up per work type: its groups are drawn instead of the
    // lines, without connectors and arrows, and their bars cannot be selected.
    bool rollup = false;
    // The day the today line stands at; none draws no such line (paper).
    std::optional<TDate> today;
};

// The geometry for the summary's chart range with the given cell size and area.
TChartGeometry ChartGeometryFor(const TScheduleSummary& summary, int columnWidth, int rowHeight, int width,
                                int height);
// The whole chart; an empty scene when the schedule has no chart range.
TChartScene BuildChart(const TChartSource& source, const TChartGeometry& geometry,
                       const TTextWidth& textWidth);

// Day label of a day number: "m/d" when calendar dates are shown, else the day counted from the
// display start (that day is 1).
std::string DayLabel(TDate date, std::optional<TDate> displayStart, bool calendarDates);

// The suppression block of an entry in one year, clipped to [first, last]; none when nothing is
// left. days: the unclipped length.
struct TSuppressionSpan {
    TDate start;
    TDate end;
    int days = 0;
};
std::optional<TSuppressionSpan> SuppressionSpan(const TCoHoliday_Item& item, int year, TDate first,
                                                TDate last);

// --- mouse work ---

enum class DragKind { Move, Resize };
// Over a bar: resizing within max(3, 5 % of the bar's width) pixels of its right end, else moving.
DragKind DragKindAt(const TDrawBar& bar, int x);

// A click on the chart: toggles the bar's selection (mark 1), with shift gives the periods between
// the previously clicked bar and this one (same line) the previous bar's state; a click outside all
// bars (bar nullptr) clears every selection. Returns true when a mark changed.
struct TClickState {
    std::int32_t line = 0;
    std::int32_t period = 0;
    bool valid = false;
};
bool ClickBar(TScheduleModel& model, const TDrawBar* bar, bool shift, TClickState& last);
// Clears marks 1 and 2 of the edited variant.
bool ClearBarMarks(TScheduleModel& model);
// The periods of the edited variant with mark 1.
std::vector<TDtObj*> SelectedPeriods(TScheduleModel& model);

// The preview of a drag: the lower-row bars with mark 1 moved by dx (both ends, or only the right
// end when resizing).
std::vector<TChartRect> DragPreview(const TDrawBars& bars, int dx, DragKind kind);

// Applies a drag of days to the selected periods: resizing adds the days to 加算 of every selected
// period; moving adds them to the start of every selected period without predecessors and to the
// 接続日 of every linked one, leaving out periods that follow a selected period (directly or through
// further links). A start is kept at day 1 or later. Returns the periods changed.
std::vector<TDtObj*> ApplyDrag(TScheduleModel& model, int days, DragKind kind);

} // namespace kivora

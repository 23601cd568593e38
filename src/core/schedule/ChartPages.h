#pragma once
// The bar chart on paper: which ten-day columns and which lines each page shows, the breakdown
// texts printed beside the bars, and the zoom steps of the on-screen chart.
#include "core/schedule/ScheduleLines.h"
#include "core/schedule/ViewMode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kivora {

// Sizes in device pixels of one printed page.
struct TChartPaper {
    int chartWidth = 0;  // the width left for the columns beside the breakdown
    int chartHeight = 0; // the height left for the line rows below the date header
    int columnWidth = 0; // one ten-day column
    int rowHeight = 0;   // one line
};

// One page: its number (1-based) and the columns and lines it shows.
struct TChartPage {
    int number = 0;
    int firstColumn = 0;
    int columnCount = 0;
    int firstLine = 0;
    int lineCount = 0;
    bool operator==(const TChartPage&) const = default;
};

// The pages of a chart of columns × lines: bands of lines from top to bottom, each band split into
// pages of columns from left to right. A page never starts at an odd column (the header labels every
// second column), and the columns and lines are spread evenly over the pages of a band, so that the
// last page is no sliver. At least one page, even for an empty chart.
std::vector<TChartPage> ChartPages(int columns, int lines, const TChartPaper& paper);

// "n / m".
std::string PageNumberText(int page, int pages);

// The breakdown beside a line: its 工種, 種別, 細別 with 規格, 数量 and 単位. A roll-up row
// has only its 工種.
struct TBreakdownRow {
    std::string workType;
    std::string kind;
    std::string item;
    std::string quantity;
    std::string unit;
    bool operator==(const TBreakdownRow&) const = default;
};

// The rows beside the lines (the edited variant's quantities), or beside the work-type groups of
// the roll-up.
std::vector<TBreakdownRow> BreakdownRows(const std::vector<TSlObj*>& rows, Slot slot);
std::vector<TBreakdownRow> RollupBreakdownRows(const std::vector<TSlObj*>& rows, std::int32_t periodCount);

// The rows of a page as printed: a 工種 or 種別 that repeats the row above is left blank, except on
// the page's first row, which names them again.
std::vector<TBreakdownRow> PageBreakdown(const std::vector<TBreakdownRow>& rows, const TChartPage& page);

// Zoom of the on-screen chart: the pixel width of one ten-day column, in fixed steps.
class TChartZoom {
public:
    static constexpr int kSteps[] = {8, 12, 16, 24, 32, 40, 60, 80, 120};
    static constexpr int kDefaultWidth = 40;

    int ColumnWidth() const { return kSteps[step_]; }
    bool CanZoomIn() const;
    bool CanZoomOut() const;
    // One step wider (in) or narrower (out); false at the end of the steps.
    bool ZoomIn();
    bool ZoomOut();
    // A wheel turn of delta eighths of a degree (120 a notch): a notch away zooms in.
    bool Wheel(int delta);
    // The step nearest to a column width.
    void SetColumnWidth(int pixels);
    // The width against the default one, in percent.
    int Percent() const { return ColumnWidth() * 100 / kDefaultWidth; }

private:
    int step_ = 5;
    int wheel_ = 0; // the part of a notch not yet turned into a step
};

} // namespace kivora

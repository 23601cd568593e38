/*
 * Computes the pages a worksheet prints on. The paper size comes from the paper code, turned by
 * the orientation, and the area comes from the print area, the caller's used area or the stored
 * cells. Title rows and columns are measured, the scale comes from the zoom or a fit-to-pages
 * factor, and Spans cuts the body columns and rows into page-sized runs that honour manual breaks.
 * The page list is the product of the column runs and the row runs, numbered in the sheet's page
 * order. Every size is in points, and hidden columns and rows count as 0.
 */
#include "core/workbook/XlsPages.h"

#include "core/workbook/XlsAddress.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kivora {

void XlsPaperPoints(int paper, double& width, double& height) {
    switch (paper) {
    // Sizes are portrait points; XlsLayoutPages swaps them for landscape.
    case 8:
        width = 842, height = 1191;
        break; // A3
    case 11:
        width = 420, height = 595;
        break; // A5
    case 12:
        width = 729, height = 1032;
        break; // B4 (JIS)
    case 13:
        width = 516, height = 729;
        break; // B5 (JIS)
    default:
        width = 595, height = 842;
        break; // A4
    }
}

double XlsColumnPoints(double chars) {
    // Uses the same pixel formula as the print grid, then 0.75 points per pixel: the default 8.38
    // characters gives trunc(63.66) = 63 pixels, which is 47.25 points.
    return std::trunc(chars * 7.0 + 5.0) * 0.75;
}

double XlsColumnWidthPoints(const XlsSheetData& sheet, int col) {
    // A hidden column takes no room on a page and adds nothing to the title or body widths.
    if (sheet.hiddenCols.count(col)) return 0;
    auto it = sheet.colWidths.find(col);
    return XlsColumnPoints(it != sheet.colWidths.end() ? it->second : 8.38);
}

double XlsRowHeightPoints(const XlsSheetData& sheet, int row) {
    if (sheet.hiddenRows.count(row)) return 0;
    auto it = sheet.rowHeights.find(row);
    // Stored row heights are already points; an unset row is 13.5.
    return it != sheet.rowHeights.end() ? it->second : 13.5;
}

namespace {

// Cuts first..last into spans that fit `room` (scaled sizes), breaking also before each manual break.
// A span that starts after the titles (titleEnd) has them repeated above it and loses their room.
std::vector<std::pair<int, int>> Spans(int first, int last, double room, double titleRoom, int titleEnd,
                                       double scale, const std::set<int>& breaks,
                                       const std::function<double(int)>& size) {
    std::vector<std::pair<int, int>> spans;
    int start = first;
    double used = 0;
    // Each span takes whole lines only. The test i > start lets a span's first line stay in the
    // span even when it alone exceeds the room, so one oversized line makes a page of its own.
    // Example: room 100 with lines of 40 and no titles gives spans of 2, 2, ... lines, because the
    // third line would make 120.
    for (int i = first; i <= last; ++i) {
        const double s = size(i) * scale;
        const bool manual = i > start && breaks.count(i) > 0;
        // The free room depends on where the current span starts: only a span starting past
        // titleEnd has the titles printed with it. With no titles titleEnd is -1 and titleRoom is
        // 0, so nothing changes.
        const double free = start > titleEnd ? room - titleRoom : room;
        // The 1e-6 tolerance keeps a run that fills the room exactly from breaking early through
        // rounding.
        if (i > start && (manual || used + s > free + 1e-6)) {
            spans.emplace_back(start, i - 1);
            start = i;
            used = 0;
        }
        used += s;
    }
    // The last open span is always added, so a range of first ≤ last yields at least one span.
    spans.emplace_back(start, last);
    return spans;
}

} // namespace

XlsPageLayout XlsLayoutPages(const XlsSheetData& sheet, const XlsRect* usedArea) {
    XlsPageLayout layout;
    const XlsPageSetup& p = sheet.page;
    XlsPaperPoints(p.paper, layout.paperWidth, layout.paperHeight);
    if (p.orientation == "landscape") std::swap(layout.paperWidth, layout.paperHeight);

    // The area: the print area, else the used cells.
    int col1 = 1, row1 = 1, col2 = 1, row2 = 1;
    // A print area is clamped to start at row and column 1 and to end no earlier than it starts.
    if (!sheet.printArea.empty()) {
        const XlsRangeRef a = XlsParseRange(sheet.printArea);
        col1 = std::max(1, a.first.col), row1 = std::max(1, a.first.row);
        col2 = std::max(col1, a.last.col), row2 = std::max(row1, a.last.row);
    } else if (usedArea) {
        col1 = std::max(1, usedArea->col1), row1 = std::max(1, usedArea->row1);
        col2 = std::max(col1, usedArea->col2), row2 = std::max(row1, usedArea->row2);
    } else {
        // With no print area and no used area, the stored cells only widen the area from A1 to the
        // highest column and row that hold a cell.
        for (const auto& [key, cell] : sheet.cells) {
            col2 = std::max(col2, XlsSheetData::KeyCol(key));
            row2 = std::max(row2, XlsSheetData::KeyRow(key));
        }
    }
    // The defaults titleRow1 0 and titleRow2 -1 stand for "no titles" wherever titleRow2 <
    // titleRow1 is tested.
    if (!sheet.printTitleRows.empty()) {
        const XlsRangeRef t = XlsParseRange(sheet.printTitleRows);
        layout.titleRow1 = t.first.row, layout.titleRow2 = t.last.row;
    }
    if (!sheet.printTitleCols.empty()) {
        const XlsRangeRef t = XlsParseRange(sheet.printTitleCols);
        layout.titleCol1 = t.first.col, layout.titleCol2 = t.last.col;
    }
    auto colSize = [&](int c) { return XlsColumnWidthPoints(sheet, c); };
    auto rowSize = [&](int r) { return XlsRowHeightPoints(sheet, r); };
    auto sum = [](int a, int b, const std::function<double(int)>& size) {
        double total = 0;
        for (int i = a; i <= b; ++i)
            total += size(i);
        return total;
    };
    // Title rows and columns inside the area print once as titles, not again as body.
    const int bodyRow1 =
        layout.titleRow2 >= row1 && layout.titleRow1 <= row1 ? std::max(row1, layout.titleRow2 + 1) : row1;
    const int bodyCol1 =
        layout.titleCol2 >= col1 && layout.titleCol1 <= col1 ? std::max(col1, layout.titleCol2 + 1) : col1;
    const double titleW =
        layout.titleCol2 >= layout.titleCol1 ? sum(layout.titleCol1, layout.titleCol2, colSize) : 0;
    const double titleH =
        layout.titleRow2 >= layout.titleRow1 ? sum(layout.titleRow1, layout.titleRow2, rowSize) : 0;
    // The room is at least one point, so margins that exceed the paper never give zero or negative
    // room.
    const double roomW = std::max(1.0, layout.paperWidth - p.margins[0] - p.margins[1]);
    const double roomH = std::max(1.0, layout.paperHeight - p.margins[2] - p.margins[3]);

    layout.scale = std::clamp(p.zoom, 10, 400) / 100.0;
    if (p.fitToPage) {
        const double w = sum(bodyCol1, col2, colSize), h = sum(bodyRow1, row2, rowSize);
        double scale = 1;
        // The titles repeat on every page across, so the room needed per page is w/fitWide +
        // titleW. Example: room 500, body 1500, no titles, fitWide 2 gives min(1, 1000/1500) ≈
        // 0.667.
        if (p.fitWide > 0 && w > 0) scale = std::min(scale, roomW * p.fitWide / (w + titleW * p.fitWide));
        if (p.fitTall > 0 && h > 0) scale = std::min(scale, roomH * p.fitTall / (h + titleH * p.fitTall));
        // Fit-to-pages only shrinks, with a floor of 0.1; the zoom is then ignored.
        layout.scale = std::max(0.1, scale);
    }
    // Titles repeat on the pages after the one they stand on (as Excel prints them).
    const auto cols = Spans(std::min(bodyCol1, col2), col2, roomW, titleW * layout.scale, layout.titleCol2,
                            layout.scale, sheet.colBreaks, colSize);
    const auto rows = Spans(std::min(bodyRow1, row2), row2, roomH, titleH * layout.scale, layout.titleRow2,
                            layout.scale, sheet.rowBreaks, rowSize);
    // Any order but "overThenDown" puts the column runs outside, so pages run down the rows of the
    // first column run before moving over.
    const bool overFirst = p.order == "overThenDown";
    const std::size_t outer = overFirst ? rows.size() : cols.size();
    const std::size_t inner = overFirst ? cols.size() : rows.size();
    for (std::size_t o = 0; o < outer; ++o)
        for (std::size_t i = 0; i < inner; ++i) {
            const auto& c = cols[overFirst ? i : o];
            const auto& r = rows[overFirst ? o : i];
            // Page numbers are 1-based in push order, and each page records only its body
            // rectangle; RowTitlesOn and ColTitlesOn tell whether titles print with it.
            layout.pages.push_back(
                {static_cast<int>(layout.pages.size()) + 1, c.first, r.first, c.second, r.second});
        }
    return layout;
}

} // namespace kivora

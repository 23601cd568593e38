/*
 * Works out the printed chart's pages, the breakdown texts beside each line and the zoom steps of
 * the on-screen chart. ChartPages splits the lines into bands with Split, then splits each band's
 * columns the same way, and numbers the pages in that order. BreakdownRows or RollupBreakdownRows
 * build the full list of rows, and PageBreakdown cuts one page's share from it. TChartZoom keeps a
 * step index into kSteps together with the part of a wheel notch not yet used.
 */
#include "core/schedule/ChartPages.h"

#include "core/schedule/ScheduleSummary.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <iterator>

namespace kivora {
namespace {

// Splits count items into pages of at most perPage, as evenly as the step allows: every page but
// the last holds a multiple of step. What fits on one page stays on one.
std::vector<std::pair<int, int>> Split(int count, int perPage, int step) {
    // Example of the even spread: 25 items, 10 per page, step 1 gives 3 pages of size 9, so the
    // parts are (0,9), (9,9) and (18,7) instead of 10, 10 and 5.
    if (count <= perPage) return {{0, count}};
    // The page size is rounded down to a multiple of step but never below step, so every page
    // start stays on a multiple of step.
    perPage = std::max(step, perPage / step * step);
    const int pages = std::max(1, (count + perPage - 1) / perPage);
    int size = (count + pages - 1) / pages;
    // Rounding the even size up to step can leave the last part shorter; the std::max(0, …) below
    // keeps a short last part from going negative.
    size = std::min(perPage, (size + step - 1) / step * step);
    std::vector<std::pair<int, int>> parts;
    for (int first = 0; first < count || parts.empty(); first += size)
        parts.emplace_back(first, std::max(0, std::min(size, count - first)));
    return parts;
}

} // namespace

std::vector<TChartPage> ChartPages(int columns, int lines, const TChartPaper& paper) {
    // A zero or negative column width or row height counts as one item per page instead of
    // dividing by zero.
    const int perRow = paper.columnWidth > 0 ? paper.chartWidth / paper.columnWidth : 1;
    const int perColumn = paper.rowHeight > 0 ? paper.chartHeight / paper.rowHeight : 1;
    std::vector<TChartPage> pages;
    // Columns use step 2 and at least 2 per page, so each page starts on an even column where the
    // header has a label. Lines use step 1.
    for (const auto& [firstLine, lineCount] : Split(std::max(lines, 0), std::max(perColumn, 1), 1))
        for (const auto& [firstColumn, columnCount] : Split(std::max(columns, 0), std::max(perRow, 2), 2))
            pages.push_back(
                {static_cast<int>(pages.size()) + 1, firstColumn, columnCount, firstLine, lineCount});
    return pages;
}

std::string PageNumberText(int page, int pages) {
    return fmt::format("{} / {}", page, pages);
}

std::vector<TBreakdownRow> BreakdownRows(const std::vector<TSlObj*>& rows, Slot slot) {
    std::vector<TBreakdownRow> out;
    out.reserve(rows.size());
    for (const TSlObj* line : rows) {
        const TTrObj* node = line->node;
        TBreakdownRow row;
        if (node) {
            row.workType = NameAtLevel(node, 2);
            row.kind = NameAtLevel(node, 3);
            row.item = node->Text();
            row.unit = node->unit;
        }
        row.quantity = line->Variant(slot).quantity;
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<TBreakdownRow> RollupBreakdownRows(const std::vector<TSlObj*>& rows, std::int32_t periodCount) {
    std::vector<TBreakdownRow> out;
    for (const TRollupGroup& group : RollUpByWorkType(rows, periodCount))
        out.push_back({group.name, {}, {}, {}, {}});
    return out;
}

std::vector<TBreakdownRow> PageBreakdown(const std::vector<TBreakdownRow>& rows, const TChartPage& page) {
    std::vector<TBreakdownRow> out;
    // Both ends are clamped to the row list, so a page reaching past the last row only yields the
    // rows that exist.
    const int first = std::clamp(page.firstLine, 0, static_cast<int>(rows.size()));
    const int last = std::clamp(page.firstLine + page.lineCount, first, static_cast<int>(rows.size()));
    for (int i = first; i < last; ++i) {
        TBreakdownRow row = rows[static_cast<std::size_t>(i)];
        // The page's first row keeps its names. A lower row drops its 種別 only when both the 工種 and
        // the 種別 repeat the row above.
        if (i > first) {
            const TBreakdownRow& above = rows[static_cast<std::size_t>(i - 1)];
            const bool sameType = row.workType == above.workType;
            if (sameType && row.kind == above.kind) row.kind.clear();
            if (sameType) row.workType.clear();
        }
        out.push_back(std::move(row));
    }
    return out;
}

// --- zoom ---

bool TChartZoom::CanZoomIn() const {
    // kSteps has nine widths; step_ ranges from 0 to 8.
    return step_ + 1 < static_cast<int>(std::size(kSteps));
}

bool TChartZoom::CanZoomOut() const {
    return step_ > 0;
}

bool TChartZoom::ZoomIn() {
    if (!CanZoomIn()) return false;
    ++step_;
    return true;
}

bool TChartZoom::ZoomOut() {
    if (!CanZoomOut()) return false;
    --step_;
    return true;
}

bool TChartZoom::Wheel(int delta) {
    constexpr int kNotch = 120;
    // Quarter turns add up across calls. For example, two deltas of 60 make one notch and one zoom
    // step.
    wheel_ += delta;
    bool changed = false;
    for (; wheel_ >= kNotch; wheel_ -= kNotch)
        changed = ZoomIn() || changed;
    for (; wheel_ <= -kNotch; wheel_ += kNotch)
        changed = ZoomOut() || changed;
    return changed;
}

void TChartZoom::SetColumnWidth(int pixels) {
    int best = 0;
    for (int i = 1; i < static_cast<int>(std::size(kSteps)); ++i)
        if (std::abs(kSteps[i] - pixels) < std::abs(kSteps[best] - pixels)) best = i;
    step_ = best;
    // Leftover wheel turns are dropped so they cannot shift the newly chosen step.
    wheel_ = 0;
}

} // namespace kivora

/*
 * Keeps a sheet's merged ranges, answers questions about the grid selection, applies attribute
 * changes to every selected cell and builds the status-line size texts. Merge folds every merge it
 * overlaps into the new range. LinesInserted and LinesDeleted shift the stored ranges, drop those
 * that become empty and drop those left as a single cell. TSelectionMethod walks each selected
 * rectangle, clipped to the sheet, through TSheet::Cell, so the cells it visits are created when
 * needed.
 */
#include "core/sheet/SheetRanges.h"

#include "core/sheet/Sheet.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

namespace kivora {

TCellRange TCellRange::Of(int column1, int row1, int column2, int row2) {
    return {std::min(column1, column2), std::min(row1, row2), std::max(column1, column2),
            std::max(row1, row2)};
}

// ---- merges ----

void TMergeList::Merge(TCellRange range) {
    // Corners are put in order first, since Intersects and the widening below assume left <= right
    // and top <= bottom.
    range = TCellRange::Of(range.left, range.top, range.right, range.bottom);
    if (range.SingleCell()) return;
    // Taking in an overlapped merge can widen the range into further merges.
    for (bool grown = true; grown;) {
        grown = false;
        for (auto it = ranges_.begin(); it != ranges_.end();) {
            if (!it->Intersects(range)) {
                ++it;
                continue;
            }
            const TCellRange wider =
                TCellRange::Of(std::min(range.left, it->left), std::min(range.top, it->top),
                               std::max(range.right, it->right), std::max(range.bottom, it->bottom));
            grown |= !(wider == range);
            range = wider;
            it = ranges_.erase(it);
        }
    }
    ranges_.push_back(range);
}

// Any merge that touches the rectangle ends as a whole, including its cells outside the rectangle.
void TMergeList::Unmerge(const TCellRange& range) {
    const TCellRange r = TCellRange::Of(range.left, range.top, range.right, range.bottom);
    std::erase_if(ranges_, [&r](const TCellRange& m) { return m.Intersects(r); });
}

// The first stored range holding the cell wins; none gives an empty optional.
std::optional<TCellRange> TMergeList::At(int column, int row) const {
    for (const TCellRange& m : ranges_)
        if (m.Contains(column, row)) return m;
    return std::nullopt;
}

void TMergeList::LinesInserted(bool rows, int at, int count) {
    for (TCellRange& m : ranges_) {
        int& first = rows ? m.top : m.left;
        int& last = rows ? m.bottom : m.right;
        // Ends at or after `at` move down by `count`, so a merge that starts before `at` and ends
        // at or after it grows. Example: rows 3..5 with 2 rows inserted at 4 become 3..7.
        if (first >= at) first += count;
        if (last >= at) last += count;
    }
}

void TMergeList::LinesDeleted(bool rows, int at, int count) {
    const int end = at + count; // first line after the deleted ones
    for (TCellRange& m : ranges_) {
        int& first = rows ? m.top : m.left;
        int& last = rows ? m.bottom : m.right;
        // An index before the deleted block stays put, one after it moves back by `count`, and one
        // inside it collapses onto `at`.
        const auto moved = [at, end, count](int i) { return i < at ? i : (i >= end ? i - count : at); };
        const bool gone = first >= at && last < end;
        first = moved(first);
        // A merge lying wholly inside the deleted lines gets last = first - 1, which makes it
        // empty. Otherwise an end inside the block is clipped to at - 1. Example: rows 2..6 with
        // at 4 and count 2 (end 6) become 2..4, and rows 4..8 with at 2 and count 3 become 2..5.
        last = gone ? first - 1 : (last >= end ? last - count : std::min(last, at - 1));
    }
    // Merges made empty, or reduced to one cell, are removed.
    std::erase_if(ranges_,
                  [](const TCellRange& m) { return m.right < m.left || m.bottom < m.top || m.SingleCell(); });
}

// ---- selection ----

bool TGridSelection::Contains(int column, int row) const {
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [&](const TCellRange& r) { return r.Contains(column, row); });
}

TCellRange TGridSelection::Bounds() const {
    // An empty selection gives the all-zero range.
    if (ranges_.empty()) return {};
    // Bounds start from the first range rather than a zero range, so the origin is not pulled in.
    TCellRange b = ranges_.front();
    for (const TCellRange& r : ranges_)
        b = TCellRange::Of(std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
                           std::max(b.bottom, r.bottom));
    return b;
}

std::vector<int> TGridSelection::Rows() const {
    // The set removes rows shared by overlapping rectangles and returns them sorted.
    std::set<int> rows;
    for (const TCellRange& r : ranges_)
        for (int row = r.top; row <= r.bottom; ++row)
            rows.insert(row);
    return {rows.begin(), rows.end()};
}

void TSelectionMethod::ForEachCell(const std::function<void(TCellObj&)>& change) const {
    // Cells already visited by an earlier rectangle are skipped, so each cell changes once.
    std::set<std::pair<int, int>> done;
    for (const TCellRange& r : selection_.Ranges()) {
        // Rectangles are clipped to the sheet's current size and to index 0, so a selection
        // reaching past the grid creates no cells beyond it.
        const int right = std::min(r.right, sheet_.ColumnCount() - 1);
        const int bottom = std::min(r.bottom, sheet_.RowCount() - 1);
        for (int row = std::max(r.top, 0); row <= bottom; ++row)
            for (int column = std::max(r.left, 0); column <= right; ++column)
                if (done.insert({row, column}).second) change(sheet_.Cell(column, row));
    }
}

void TSelectionMethod::SetAlignment(int align) const {
    ForEachCell([align](TCellObj& c) { c.attributes.align = align; });
}
void TSelectionMethod::SetFont(const std::string& name, int size) const {
    ForEachCell([&](TCellObj& c) {
        c.attributes.fontName = name;
        c.attributes.fontSize = size;
    });
}
void TSelectionMethod::SetColor(std::uint32_t color) const {
    ForEachCell([color](TCellObj& c) { c.attributes.color = color; });
}
void TSelectionMethod::SetFontColor(std::uint32_t color) const {
    ForEachCell([color](TCellObj& c) { c.attributes.fontColor = color; });
}
void TSelectionMethod::SetBorders(int borders) const {
    ForEachCell([borders](TCellObj& c) { c.attributes.borders = borders; });
}
void TSelectionMethod::SetNumberFormat(const std::string& format) const {
    ForEachCell([&format](TCellObj& c) { c.SetNumberFormat(format); });
}

// ---- status line ----

namespace {
std::string SizeText(std::string_view label, double size, int pixels, double dpi) {
    // Pixels are converted to millimetres at the given resolution. Example: 96 pixels at 96 dpi is
    // 25.400mm. A zero or negative dpi shows 0mm.
    const double mm = dpi > 0 ? pixels * 25.4 / dpi : 0.0;
    return fmt::format("{} {:.2f} ({} Pixel / {:.3f}mm) ", label, size, pixels, mm);
}
} // namespace

std::string ColumnSizeText(double width, int pixels, double dpi) {
    return SizeText("幅", width, pixels, dpi);
}
std::string RowSizeText(double height, int pixels, double dpi) {
    return SizeText("高さ", height, pixels, dpi);
}

} // namespace kivora

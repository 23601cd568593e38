/*
 * Places drawing shapes and conditional formats on a sheet's in-memory data. XlsSheetPoints turns
 * positions in points into a cell index plus an EMU offset. It builds running sums of column
 * widths and row heights only as far as a request needs and keeps them for later calls. Shapes
 * live in the sheet's shape vector, where groups hold their members as children. A new id is one
 * above the largest id anywhere in that tree. Calls taking a range use the sheet and rectangle
 * from RangeObject and do nothing when there is no sheet.
 */
#include "core/workbook/XlsDrawing.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace kivora {

namespace {

// Searches the children of groups too, and starts at 1, so the first shape on an empty sheet gets
// id 2.
int MaxId(const std::vector<XlsShape>& shapes) {
    int id = 1;
    for (const auto& s : shapes)
        id = std::max({id, s.id, MaxId(s.children)});
    return id;
}

XlsShape* FindById(std::vector<XlsShape>& shapes, int id) {
    for (auto& s : shapes) {
        if (s.id == id) return &s;
        if (XlsShape* child = FindById(s.children, id)) return child;
    }
    return nullptr;
}

// The end anchor is the cell after the range, with zero offsets, so the shape spans the last
// column and row whole: a range over columns 2..4 anchors from 2 to 5.
void Anchor(XlsShape& shape, const XlsRect& rect) {
    shape.col1 = rect.col1;
    shape.row1 = rect.row1;
    shape.col2 = rect.col2 + 1;
    shape.row2 = rect.row2 + 1;
    shape.dx1 = shape.dy1 = shape.dx2 = shape.dy2 = 0;
}

} // namespace

namespace {
constexpr double kEmuPerPoint = 12700;
} // namespace

XlsSheetPoints::XlsSheetPoints(const XlsSheetData& sheet) : sheet_(sheet) {}

// sums[k] holds the total size of indices 1..k, which is where index k + 1 starts, and hidden
// indices count 0. An index of 1 or less starts at 0.
double XlsSheetPoints::Start(int index, bool column) const {
    auto& sums = column ? cols_ : rows_;
    if (sums.empty()) sums.push_back(0);
    while (static_cast<int>(sums.size()) < index) {
        const int k = static_cast<int>(sums.size());
        double size = 0;
        if (column) {
            auto it = sheet_.colWidths.find(k);
            // A default width of 8.38 characters gives trunc(8.38 · 7 + 5) = 63 pixels, which is
            // 47.25 points. Rows without a height count 13.5 points.
            const double chars = it != sheet_.colWidths.end() ? it->second : 8.38;
            // Pixels of a column for a maximum digit width of 7, as the file's readers lay it out.
            if (!sheet_.hiddenCols.count(k)) size = std::trunc(chars * 7.0 + 5.0) * 0.75;
        } else if (!sheet_.hiddenRows.count(k)) {
            auto it = sheet_.rowHeights.find(k);
            size = it != sheet_.rowHeights.end() ? it->second : 13.5;
        }
        sums.push_back(sums.back() + size);
    }
    return sums[static_cast<std::size_t>(std::max(index, 1)) - 1];
}

double XlsSheetPoints::X(int column) const {
    return Start(column, true);
}
double XlsSheetPoints::Y(int row) const {
    return Start(row, false);
}

void XlsSheetPoints::Locate(double at, bool column, int& index, std::int64_t& offset) const {
    at = std::max(at, 0.0);
    auto& sums = column ? cols_ : rows_;
    // Growth stops at the last column, 16384, or the last row, 1048576. A position past that stays
    // on the last index, with an offset beyond its size.
    const int last = column ? 16384 : 1048576;
    Start(2, column);
    while (static_cast<int>(sums.size()) < last && sums.back() <= at)
        Start(static_cast<int>(sums.size()) + 1, column);
    // The first start past the position ends the cell that holds it. With default columns the sums
    // are 0, 47.25 and 94.5, so 50 points gives column 2 and an offset of (50 − 47.25) · 12700 =
    // 34925 EMU.
    const auto it = std::upper_bound(sums.begin(), sums.end(), at);
    index = std::max(1, static_cast<int>(it - sums.begin()));
    // A position on the far edge of a column that takes no room lands in the next one with room.
    offset = std::llround((at - sums[static_cast<std::size_t>(index) - 1]) * kEmuPerPoint);
}

// A negative width or height counts as zero, which puts the end anchor on the start.
void XlsSheetPoints::Place(XlsShape& shape, double left, double top, double width, double height) const {
    Locate(left, true, shape.col1, shape.dx1);
    Locate(top, false, shape.row1, shape.dy1);
    Locate(left + std::max(width, 0.0), true, shape.col2, shape.dx2);
    Locate(top + std::max(height, 0.0), false, shape.row2, shape.dy2);
}

int XlsAppendShape(XlsSheetData& sheet, XlsShape shape, int id) {
    // A positive id is used as given; otherwise the next free id is taken. A shape without a name
    // is called Shape plus its id.
    shape.id = id > 0 ? id : MaxId(sheet.shapes) + 1;
    if (shape.name.empty()) shape.name = "Shape " + std::to_string(shape.id);
    sheet.shapes.push_back(std::move(shape));
    return sheet.shapes.back().id;
}

int XlsAddShape(const TXlsCellMethod::RawRange& range, XlsShape shape) {
    if (!range.sheet) return 0;
    Anchor(shape, range.rect);
    shape.id = MaxId(range.sheet->shapes) + 1;
    if (shape.name.empty()) shape.name = "Shape " + std::to_string(shape.id);
    range.sheet->shapes.push_back(std::move(shape));
    return range.sheet->shapes.back().id;
}

int XlsConnectShapes(const TXlsCellMethod::RawRange& range, int fromId, int toId, XlsShape style) {
    // Both ends may sit anywhere in the tree, inside groups too. A missing sheet or a missing end
    // returns 0 and adds nothing.
    if (!range.sheet || !FindById(range.sheet->shapes, fromId) || !FindById(range.sheet->shapes, toId))
        return 0;
    style.kind = XlsShape::kConnector;
    style.startShape = fromId;
    style.startSite = 3; // a rectangle's connection sites: 0 top, 1 left, 2 bottom, 3 right
    style.endShape = toId;
    style.endSite = 1;
    // A line left unset becomes black; a line that is set keeps its colour.
    if (!style.line) style.line = 0x000000;
    return XlsAddShape(range, std::move(style));
}

int XlsGroupShapes(XlsSheetData& sheet, const std::vector<int>& ids, const std::string& name) {
    if (ids.empty()) return 0;
    auto& shapes = sheet.shapes;
    // One pass over the sheet's shapes finds the members, so that grouping stays linear for sheets
    // of many thousand shapes.
    const std::set<int> wanted(ids.begin(), ids.end());
    // Only top-level shapes are searched, so a shape already inside a group is not found here. An
    // id repeated in the list counts once.
    std::vector<std::size_t> positions;
    for (std::size_t at = 0; at < shapes.size(); ++at)
        if (wanted.count(shapes[at].id)) positions.push_back(at);
    std::set<int> found;
    for (std::size_t at : positions)
        found.insert(shapes[at].id);
    // If any requested id is missing, the sheet is left as it was and 0 is returned.
    if (found.size() != wanted.size()) return 0;
    XlsShape group;
    group.kind = XlsShape::kGroup;
    group.id = MaxId(shapes) + 1;
    group.name = name.empty() ? "Group " + std::to_string(group.id) : name;
    group.fill.reset();
    group.line.reset();
    bool first = true;
    // Corners compare as (cell, offset) pairs, so of two shapes starting in the same column, the
    // smaller offset wins.
    for (std::size_t at : positions) {
        const XlsShape& s = shapes[at];
        // The group's anchor covers its members' anchors.
        if (first || std::tie(s.col1, s.dx1) < std::tie(group.col1, group.dx1))
            group.col1 = s.col1, group.dx1 = s.dx1;
        if (first || std::tie(s.row1, s.dy1) < std::tie(group.row1, group.dy1))
            group.row1 = s.row1, group.dy1 = s.dy1;
        if (first || std::tie(s.col2, s.dx2) > std::tie(group.col2, group.dx2))
            group.col2 = s.col2, group.dx2 = s.dx2;
        if (first || std::tie(s.row2, s.dy2) > std::tie(group.row2, group.dy2))
            group.row2 = s.row2, group.dy2 = s.dy2;
        first = false;
    }
    for (std::size_t at : positions)
        group.children.push_back(std::move(shapes[at]));
    // The group takes the place of the topmost member; the others leave in one compaction.
    const std::size_t top = positions.back();
    const int id = group.id;
    shapes[top] = std::move(group);
    // The compaction skips every member's position except the last, which now holds the group.
    // With shapes A, B, C, D and members B and D, the result is A, C, group.
    std::size_t next = 0, out = 0;
    for (std::size_t at = 0; at < shapes.size(); ++at) {
        if (next < positions.size() - 1 && positions[next] == at) {
            ++next;
            continue;
        }
        if (out != at) shapes[out] = std::move(shapes[at]);
        ++out;
    }
    shapes.resize(out);
    return id;
}

// Searches depth-first, a parent before its children, and returns the first shape with the name,
// or null.
XlsShape* XlsFindShape(XlsSheetData& sheet, const std::string& name) {
    struct Search {
        static XlsShape* In(std::vector<XlsShape>& shapes, const std::string& name) {
            for (auto& s : shapes) {
                if (s.name == name) return &s;
                if (XlsShape* child = In(s.children, name)) return child;
            }
            return nullptr;
        }
    };
    return Search::In(sheet.shapes, name);
}

namespace {

bool MoveTo(XlsSheetData& sheet, const std::string& name, bool front) {
    auto& shapes = sheet.shapes;
    // Only top-level shapes are found, and only the first one with the name moves.
    auto it = std::find_if(shapes.begin(), shapes.end(), [&](const XlsShape& s) { return s.name == name; });
    if (it == shapes.end()) return false;
    XlsShape shape = std::move(*it);
    shapes.erase(it);
    shapes.insert(front ? shapes.end() : shapes.begin(), std::move(shape));
    return true;
}

} // namespace

bool XlsBringToFront(XlsSheetData& sheet, const std::string& name) {
    return MoveTo(sheet, name, true);
}
bool XlsSendToBack(XlsSheetData& sheet, const std::string& name) {
    return MoveTo(sheet, name, false);
}

void XlsAddCondition(const TXlsCellMethod::RawRange& range, XlsConditionalFormat condition) {
    if (!range.sheet) return;
    const XlsRect& r = range.rect;
    // A single cell is written as one address, and anything larger as a range.
    condition.range = r.col1 == r.col2 && r.row1 == r.row2 ? XlsCellText(r.col1, r.row1)
                                                           : XlsRangeText(r.col1, r.row1, r.col2, r.row2);
    range.sheet->conditions.push_back(std::move(condition));
}

} // namespace kivora

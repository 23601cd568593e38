#pragma once
// Rectangles of cells on a sheet: merged ranges, the grid selection and the operations applied to
// it, and the size texts of the status line.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kivora {

class TSheet;
class TCellObj;
struct TCellAttributes;

// A rectangle of cells in grid indices, both ends included.
struct TCellRange {
    int left = 0, top = 0, right = 0, bottom = 0;

    // The same rectangle with its corners in order.
    static TCellRange Of(int column1, int row1, int column2, int row2);
    bool Contains(int column, int row) const {
        return column >= left && column <= right && row >= top && row <= bottom;
    }
    bool Intersects(const TCellRange& other) const {
        return left <= other.right && other.left <= right && top <= other.bottom && other.top <= bottom;
    }
    bool SingleCell() const { return left == right && top == bottom; }
    friend bool operator==(const TCellRange&, const TCellRange&) = default;
};

// Merged ranges of one sheet. They move with inserted and deleted rows and columns, grow when
// lines are inserted inside them, shrink when lines inside are deleted and end when one cell is left.
class TMergeList {
public:
    // Merges the rectangle; merges it overlaps are taken into it. A single cell merges nothing.
    void Merge(TCellRange range);
    // Ends every merge that overlaps the rectangle.
    void Unmerge(const TCellRange& range);
    // The merged range that holds the cell.
    std::optional<TCellRange> At(int column, int row) const;
    const std::vector<TCellRange>& Ranges() const { return ranges_; }

    void LinesInserted(bool rows, int at, int count);
    void LinesDeleted(bool rows, int at, int count);

private:
    std::vector<TCellRange> ranges_;
};

// The selected rectangles of a grid (several with multi-select); the first is the one that was
// selected first, the last the current one.
class TGridSelection {
public:
    void Select(TCellRange range) { ranges_.assign(1, range); }
    void Add(TCellRange range) { ranges_.push_back(range); }
    void Clear() { ranges_.clear(); }
    bool Empty() const { return ranges_.empty(); }
    const std::vector<TCellRange>& Ranges() const { return ranges_; }
    bool Contains(int column, int row) const;
    // The smallest rectangle that holds every selected one (a zero range when empty).
    TCellRange Bounds() const;
    // The selected rows in ascending order, each once (for edits over several rows).
    std::vector<int> Rows() const;

private:
    std::vector<TCellRange> ranges_;
};

// The operations of the grid applied to every cell of a selection; cells are created as needed
// and each cell is changed once even when selected rectangles overlap.
class TSelectionMethod {
public:
    TSelectionMethod(TSheet& sheet, const TGridSelection& selection) : sheet_(sheet), selection_(selection) {}

    void ForEachCell(const std::function<void(TCellObj&)>& change) const;
    void SetAlignment(int align) const;
    void SetFont(const std::string& name, int size) const;
    void SetColor(std::uint32_t color) const;
    void SetFontColor(std::uint32_t color) const;
    void SetBorders(int borders) const;
    void SetNumberFormat(const std::string& format) const;

private:
    TSheet& sheet_;
    const TGridSelection& selection_;
};

// The status-line texts of a column's and a row's size: "幅 %.2f (%d Pixel / %.3fmm) " and
// "高さ %.2f (%d Pixel / %.3fmm) ", the size in the grid's unit, in pixels and in millimetres at
// the screen's resolution (dots per inch).
std::string ColumnSizeText(double width, int pixels, double dpi);
std::string RowSizeText(double height, int pixels, double dpi);

} // namespace kivora

#pragma once
// A1 addresses of the workbook objects and the rules for worksheet names. Columns and rows are
// 1-based; a coordinate of 0 or less is absent (a whole row or a whole column).
#include <string>
#include <string_view>

namespace kivora {

// The last column (XFD) and row of a worksheet.
constexpr int kXlsMaxColumn = 16384;
constexpr int kXlsMaxRow = 1048576;

struct XlsCellRef {
    int col = -1;
    int row = -1;
    bool operator==(const XlsCellRef&) const = default;
};

struct XlsRangeRef {
    XlsCellRef first, last;
    bool operator==(const XlsRangeRef&) const = default;
};

// Column letters: 1 → A, 26 → Z, 27 → AA, 703 → AAA; empty for an absent column.
std::string XlsColumnText(int column);
// "B3", "C" (row absent), "5" (column absent); absolute puts "$" before each present part.
std::string XlsCellText(int column, int row, bool absolute = false);
// "B3:D7"; a missing second corner (both absent) gives the single cell.
std::string XlsRangeText(int col1, int row1, int col2 = -1, int row2 = -1, bool absolute = false);
// Rows for print titles: "$1:$4".
std::string XlsRowSpanText(int firstRow, int lastRow);

// Parses "B3", "B3:D7", "$A$1", "C", "5", also in full-width or lower case; any value that comes
// out 0 is absent (−1). Without ":" the last corner equals the first.
XlsRangeRef XlsParseRange(std::string_view text);

// A worksheet name built from data: forbidden characters become blanks, blanks are trimmed, a
// trailing apostrophe without a suffix gets a blank, and the result is cut to 31 characters with
// the suffix.
std::string XlsCleanSheetName(std::string_view name, std::string_view suffix = {});

// Millimetres to points, rounded to 3 decimals.
double XlsMmToPoints(double mm);

} // namespace kivora

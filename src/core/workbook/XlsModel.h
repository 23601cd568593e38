#pragma once
// The in-memory workbook that the book objects edit and that the .xlsx writer and reader exchange
// with files: sheets of cells with interned styles, the sheet's layout and print setup, and the
// drawing objects and conditional formats placed on it.
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace kivora {

// A colour as SpreadsheetML stores it: an index into the book's palette (xlsx "indexed", 0..63),
// an RGB value 0xRRGGBB, or automatic.
struct XlsColor {
    enum Kind : std::uint8_t { kAuto, kIndexed, kRgb, kTheme } kind = kAuto;
    std::uint32_t value = 0;
    static XlsColor Indexed(int index) { return {kIndexed, static_cast<std::uint32_t>(index)}; }
    static XlsColor Rgb(std::uint32_t rgb) { return {kRgb, rgb & 0xFFFFFFu}; }
    auto operator<=>(const XlsColor&) const = default;
};

struct XlsFont {
    std::string name = "ＭＳ Ｐゴシック";
    double size = 11;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool superscript = false;
    bool subscript = false;
    int underline = 0; // 0 none, 1 single, 2 double
    XlsColor color;
    auto operator<=>(const XlsFont&) const = default;
};

// One edge of a cell's border: a SpreadsheetML style name ("thin", "dashDot", ...; empty: none).
struct XlsEdge {
    std::string style;
    XlsColor color;
    auto operator<=>(const XlsEdge&) const = default;
};

enum XlsEdgeSide : int { kEdgeLeft, kEdgeRight, kEdgeTop, kEdgeBottom };

struct XlsStyle {
    std::string numFormat = "General";
    XlsFont font;
    std::optional<XlsColor> fill; // solid fill colour, none when absent
    std::array<XlsEdge, 4> edges{};
    std::string horizontal; // SpreadsheetML names; empty for the default
    std::string vertical;
    int rotation = 0; // 255: vertical text
    bool wrap = false;
    bool shrink = false;
    int indent = 0;
    bool locked = true;
    auto operator<=>(const XlsStyle&) const = default;
};

using XlsValue = std::variant<std::monostate, double, std::string, bool>;

struct XlsCellData {
    XlsValue value;
    std::string formula; // without the leading "="
    int style = 0;       // index into XlsWorkbook::styles
};

// A rectangle of cells, 1-based and inclusive.
struct XlsRect {
    int col1 = 1, row1 = 1, col2 = 1, row2 = 1;
    auto operator<=>(const XlsRect&) const = default;
};

struct XlsPageSetup {
    int paper = 0;                // 0: not set
    int zoom = 100;               // percent
    bool fitToPage = false;       // when set, fitWide/fitTall apply and zoom does not
    int fitWide = 1, fitTall = 1; // 0: as many as needed
    std::string orientation;      // "landscape", "portrait" or empty
    std::string order;            // "downThenOver", "overThenDown" or empty
    // Margins in points: left, right, top, bottom, header, footer.
    double margins[6] = {0.7 * 72, 0.7 * 72, 0.75 * 72, 0.75 * 72, 0.3 * 72, 0.3 * 72};
    std::string header[3], footer[3]; // left, centre, right
};

struct XlsProtection {
    bool on = false;
    bool objects = true, contents = true, scenarios = true;
    std::string hash; // Excel's 16-bit password hash in hex, empty without a password
};

// A drawing object of a sheet, in DrawingML terms. Positions are cell anchors plus offsets in EMU.
struct XlsShape {
    enum Kind : std::uint8_t { kRect, kLine, kTextBox, kConnector, kGroup } kind = kRect;
    int id = 0;
    std::string name;
    int col1 = 1, row1 = 1, col2 = 2, row2 = 2;      // 1-based anchor cells (from, to)
    std::int64_t dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0; // offsets within the anchor cells, EMU
    std::optional<std::uint32_t> fill;               // RGB; none: no fill
    std::optional<std::uint32_t> line;               // RGB; none: no line
    double lineWidth = 0.75;                         // points
    std::string dash;             // DrawingML preset dash ("dash", "sysDot", ...); empty solid
    std::string headEnd, tailEnd; // arrow heads ("triangle", "arrow", ...); empty none
    bool flipH = false, flipV = false;
    std::string text;
    int startShape = 0, endShape = 0; // connector ends: shape ids
    int startSite = 0, endSite = 0;
    std::string geometry;      // DrawingML preset ("bentConnector3", ...); empty: the kind's own
    std::optional<int> adjust; // the preset's first adjustment, 0..100000 (an elbow's bend)
    std::string editAs;        // anchor behaviour: "oneCell" moves without sizing; empty: Excel's default
    double textSize = 11;      // points
    std::optional<std::uint32_t> textColor; // RGB; none: automatic
    std::string textAlign;                  // "l", "ctr", "r"; empty: left
    std::string textAnchor = "t";           // vertical anchor: "t", "ctr", "b"
    bool autoFit = false;                   // one line of text, not wrapped, running past the box
    std::vector<XlsShape> children;         // group members
};

struct XlsConditionalFormat {
    std::string range;                 // A1 range text
    std::string type;                  // "cellIs" or "expression"
    std::string op;                    // for cellIs: "equal", "greaterThan", ...
    std::string formula;               // without "="
    std::optional<std::uint32_t> fill; // RGB
    std::optional<std::uint32_t> fontColor;
    std::string numFormat; // number format applied while the rule holds; empty: none
};

struct XlsSheetData {
    std::string name;
    std::map<std::uint64_t, XlsCellData> cells; // key: row << 20 | column, so rows come in order
    int defaultStyle = 0;                       // style of cells the sheet creates
    std::map<int, double> colWidths;            // character units
    std::map<int, int> colStyles;               // style of a column's cells that hold nothing
    std::map<int, double> rowHeights;           // points
    std::set<int> hiddenCols, hiddenRows;
    std::vector<XlsRect> merges;
    int freezeCol = 0, freezeRow = 0; // top-left cell of the unfrozen part; 0: none
    bool gridlines = true;
    std::set<int> rowBreaks, colBreaks; // a break before this row / column
    XlsPageSetup page;
    std::string printTitleRows, printTitleCols, printArea; // absolute A1 texts
    XlsProtection protection;
    std::vector<XlsShape> shapes; // in z-order, back to front
    std::vector<XlsConditionalFormat> conditions;

    static std::uint64_t Key(int col, int row) {
        return (static_cast<std::uint64_t>(row) << 20) | static_cast<std::uint64_t>(col);
    }
    static int KeyCol(std::uint64_t key) { return static_cast<int>(key & 0xFFFFF); }
    static int KeyRow(std::uint64_t key) { return static_cast<int>(key >> 20); }
    const XlsCellData* Find(int col, int row) const {
        auto it = cells.find(Key(col, row));
        return it == cells.end() ? nullptr : &it->second;
    }
};

struct XlsDefinedName {
    std::string name;
    std::string refersTo;
    int localSheet = -1; // sheet position, -1 for the whole book
};

struct XlsWorkbook {
    std::vector<XlsSheetData> sheets;
    std::vector<XlsStyle> styles{XlsStyle{}};
    std::map<int, std::uint32_t> palette; // changed palette entries: xlsx index → RGB
    bool precisionAsDisplayed = false;
    std::vector<XlsDefinedName> names;

    XlsSheetData* FindSheet(const std::string& name);
    const XlsSheetData* FindSheet(const std::string& name) const;
    int InternStyle(const XlsStyle& style);
    // The RGB value of a palette entry, with the book's changes.
    std::uint32_t PaletteRgb(int index) const;

private:
    std::map<XlsStyle, int> styleIndex_;
};

// Excel's default palette of indexed colours 0..63.
std::uint32_t DefaultPaletteRgb(int index);

// Excel's legacy sheet-protection hash of a password, four upper-case hex digits.
std::string ExcelPasswordHash(const std::string& password);

} // namespace kivora

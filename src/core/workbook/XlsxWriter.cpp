// Writes a workbook as an .xlsx file: the package parts, the workbook, styles, shared strings and
// one part per worksheet (with its drawing when it has shapes).
#include "core/document/XmlSafeFile.h"
#include "core/workbook/XlsAddress.h"
#include "core/workbook/XlsxDrawing.h"
#include "core/workbook/XlsxFile.h"
#include "core/workbook/XlsxXml.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <zip.h>

namespace kivora {

namespace {

using xlsx::PartWriter;

// The namespaces of the SpreadsheetML main schema, of relationship attributes such as r:id, and of
// the package's .rels parts. kRelType is a prefix to which a relationship kind such as worksheet,
// drawing or styles is appended.
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Number-format ids of the conditional formats' own formats: past any id a book's cells use.
constexpr long long kConditionFormatIds = 1000;

// Column width in the file: characters plus the cell padding, for a maximum digit width of 7 px.
double FileColumnWidth(double chars) {
    // The result is cut down to a whole number of 1/256ths and never rounded up. With the default
    // 8.38 characters: (58.66 + 5) / 7 = 9.0943, times 256 is 2328.14, truncated to 2328, divided
    // by 256 gives 9.09375.
    return std::trunc((chars * 7.0 + 5.0) / 7.0 * 256.0) / 256.0;
}

// Wraps a sheet name in single quotes and doubles each quote inside it, so any name can prefix a
// reference: A'B becomes 'A''B'.
std::string QuotedSheet(const std::string& name) {
    std::string out = "'";
    for (char c : name)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Formats a 24-bit colour as eight hex digits with an opaque FF alpha in front. Any bits above the
// low 24 are dropped, so 0x7F1234AB becomes FF1234AB.
std::string Hex(std::uint32_t rgb) {
    return fmt::format("FF{:06X}", rgb & 0xFFFFFF);
}

// Writes an empty colour element whose single attribute depends on the kind: auto as a flag,
// indexed and theme as numbers, and rgb through Hex. A kind outside these four writes nothing.
void WriteColor(PartWriter& w, const char* element, const XlsColor& color) {
    switch (color.kind) {
    case XlsColor::kAuto:
        w.Start(element).Attr("auto", "1").End();
        break;
    case XlsColor::kIndexed:
        w.Start(element).Attr("indexed", static_cast<long long>(color.value)).End();
        break;
    case XlsColor::kRgb:
        w.Start(element).Attr("rgb", Hex(color.value)).End();
        break;
    case XlsColor::kTheme:
        w.Start(element).Attr("theme", static_cast<long long>(color.value)).End();
        break;
    }
}

// Collects named parts in the order they are added. On Save it zips them into one archive and
// writes that archive to disk.
class Package {
public:
    void Add(std::string name, std::string bytes) { parts_.emplace_back(std::move(name), std::move(bytes)); }
    void Save(const std::string& path);

private:
    // The zip archive of the parts; nothing when it cannot be made.
    std::optional<std::string> Bytes();

    // zip_source_buffer with freep 0 refers to these bytes instead of copying them, so each string
    // must stay where it is until zip_close has read it. The list never relocates its elements.
    std::list<std::pair<std::string, std::string>> parts_; // kept alive until the zip is closed
};

// The archive is made in memory and given to the one writer of every file, so that a workbook
// goes where a document would (links, shared folders, an interrupted write) and replaces the old
// file whole.
void Package::Save(const std::string& path) {
    // The whole archive is built in memory first, so nothing touches the target path unless
    // zipping succeeds.
    const std::optional<std::string> bytes = Bytes();
    if (!bytes) throw EXlsxError(fmt::format("{} を書き込めません。", path));
    // Files that the workbook writer of earlier versions left when it was cut short.
    RemoveOldLeftovers(path, ".kivora-new");
    // The result carries whether the write happened and an error text, which is appended in
    // parentheses to the thrown message.
    const TReplaceResult result = WriteReplacing(path, *bytes);
    if (!result.written) throw EXlsxError(fmt::format("{} を書き込めません。({})", path, result.error));
}

// Builds the archive into a growable in-memory buffer source and returns its bytes. Any libzip
// failure along the way yields nothing, which Save turns into an exception.
std::optional<std::string> Package::Bytes() {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // ZIP_TRUNCATE starts an empty archive on the empty buffer.
    zip_t* zip = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // If opening failed, the archive does not own the buffer yet, so the buffer is freed here.
        if (buffer) zip_source_free(buffer);
        return std::nullopt;
    }
    zip_source_keep(buffer); // outlives the archive, whose bytes it receives on closing
    // On any failure the archive is discarded without writing, and the extra reference kept on the
    // buffer is released.
    const auto fail = [&] {
        zip_discard(zip);
        zip_source_free(buffer);
        return std::nullopt;
    };
    for (auto& [name, bytes] : parts_) {
        // Flags 0 make the source refer to the part's string without taking ownership of it.
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        // libzip takes over a source only when zip_file_add succeeds, so a source that could not
        // be added is freed here.
        if (index < 0) {
            if (source) zip_source_free(source);
            return fail();
        }
        // Deflate at level 1, the fastest level.
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    // Closing writes the finished archive into the buffer source.
    if (zip_close(zip) != 0) return fail();
    std::string bytes;
    // Reads the buffer back: seek to the end for the size, rewind, then read it whole. A short
    // read leaves the string empty.
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        if (zip_source_read(buffer, bytes.data(), bytes.size()) != size) bytes.clear();
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    // An empty result, whether from a failed open, seek or read, is reported as failure.
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

// ---- styles ------------------------------------------------------------------------------------

int BuiltinId(const std::string& format) {
    // Maps the format codes that have a built-in id, so they need no numFmt entry. Any other code
    // returns -1 and gets a custom id in StylesPart.
    static const std::unordered_map<std::string, int> ids = {
        {"General", 0}, {"0", 1},      {"0.00", 2},      {"#,##0", 3}, {"#,##0.00", 4},
        {"0%", 9},      {"0.00%", 10}, {"0.00E+00", 11}, {"@", 49},
    };
    auto it = ids.find(format);
    return it == ids.end() ? -1 : it->second;
}

// Returns the position of value in list, appending it first if index has not seen it. Interning
// fonts A, B, A gives 0, 1, 0 and leaves the list as A, B.
template <typename T> int Intern(std::map<T, int>& index, std::vector<T>& list, const T& value) {
    auto [it, added] = index.emplace(value, static_cast<int>(list.size()));
    if (added) list.push_back(value);
    return it->second;
}

// Builds the styles part from deduplicated fonts, fills and borders. It writes one cellXfs entry
// per book style in the book's order, so a cell's style number is its position in book.styles, and
// then one dxf per conditional format.
std::string StylesPart(const XlsWorkbook& book) {
    std::map<std::string, int> formatIds;
    std::vector<XlsFont> fonts;
    std::map<XlsFont, int> fontIndex;
    // Fills 0 and 1 are fixed. Fill 0 is no fill, which nullopt maps to. Fill 1 is written as
    // gray125 whatever it holds. The styles' own fills therefore start at 2.
    std::vector<std::optional<XlsColor>> fills{std::nullopt, std::nullopt};
    std::map<std::optional<XlsColor>, int> fillIndex{{std::nullopt, 0}};
    using Edges = std::array<XlsEdge, 4>;
    // Border 0 has all four edges empty, so a style without borders shares it and gets no
    // applyBorder.
    std::vector<Edges> borders{Edges{}};
    std::map<Edges, int> borderIndex{{Edges{}, 0}};
    struct Xf {
        int numFmt, font, fill, border;
        const XlsStyle* style;
    };
    std::vector<Xf> xfs;
    // Interning the first style's font before the loop makes it font 0, the font of the single
    // base xf and of the Normal style. book.styles must not be empty, since front() is read.
    Intern(fontIndex, fonts, book.styles.front().font);
    for (const XlsStyle& s : book.styles) {
        int id = BuiltinId(s.numFormat);
        // A code without a built-in id gets 176 plus the number of custom codes seen so far, and a
        // repeated code keeps its first id. For example, yyyy/m/d, then #,##0.000, then yyyy/m/d
        // again give 176, 177 and 176.
        if (id < 0)
            id = formatIds.emplace(s.numFormat, 176 + static_cast<int>(formatIds.size())).first->second;
        const Edges& edges = s.edges;
        // A style without a fill uses fill 0 directly instead of being interned.
        xfs.push_back({id, Intern(fontIndex, fonts, s.font), s.fill ? Intern(fillIndex, fills, s.fill) : 0,
                       Intern(borderIndex, borders, edges), &s});
    }

    PartWriter w;
    w.Start("styleSheet").Attr("xmlns", kMainNs);
    if (!formatIds.empty()) {
        w.Start("numFmts").Attr("count", static_cast<long long>(formatIds.size()));
        // The map writes the custom formats sorted by code, not by id. Each entry carries its own
        // id explicitly.
        for (const auto& [code, id] : formatIds)
            w.Start("numFmt").Attr("numFmtId", static_cast<long long>(id)).Attr("formatCode", code).End();
        w.End();
    }
    w.Start("fonts").Attr("count", static_cast<long long>(fonts.size()));
    for (const XlsFont& f : fonts) {
        w.Start("font");
        if (f.bold) w.Start("b").End();
        if (f.italic) w.Start("i").End();
        if (f.strike) w.Start("strike").End();
        // Underline value 2 is written as double; any other nonzero value is written as single.
        if (f.underline) w.Start("u").Attr("val", f.underline == 2 ? "double" : "single").End();
        // When both flags are set, superscript wins.
        if (f.superscript || f.subscript)
            w.Start("vertAlign").Attr("val", f.superscript ? "superscript" : "subscript").End();
        w.Start("sz").Attr("val", f.size).End();
        // An automatic font colour is left out rather than written as auto.
        if (f.color.kind != XlsColor::kAuto) WriteColor(w, "color", f.color);
        w.Start("name").Attr("val", f.name).End();
        w.Start("charset").Attr("val", 128LL).End();
        w.End();
    }
    w.End();
    w.Start("fills").Attr("count", static_cast<long long>(fills.size()));
    for (std::size_t i = 0; i < fills.size(); ++i) {
        w.Start("fill").Start("patternFill");
        // Index 1 is always the gray125 entry, whatever the list holds there.
        if (i == 1) {
            w.Attr("patternType", "gray125");
        } else if (fills[i]) {
            w.Attr("patternType", "solid");
            WriteColor(w, "fgColor", *fills[i]);
            w.Start("bgColor").Attr("indexed", 64LL).End();
        } else {
            w.Attr("patternType", "none");
        }
        w.End().End();
    }
    w.End();
    w.Start("borders").Attr("count", static_cast<long long>(borders.size()));
    for (const Edges& b : borders) {
        w.Start("border");
        static const char* const names[] = {"left", "right", "top", "bottom"};
        for (int side = 0; side < 4; ++side) {
            w.Start(names[side]);
            // A side with an empty style name is written as a bare element with no line. A drawn
            // side with an automatic colour is given indexed 64 instead.
            if (!b[side].style.empty()) {
                w.Attr("style", b[side].style);
                WriteColor(w, "color",
                           b[side].color.kind == XlsColor::kAuto ? XlsColor::Indexed(64) : b[side].color);
            }
            w.End();
        }
        // Each border closes with an empty diagonal after its four sides.
        w.Start("diagonal").End().End();
    }
    w.End();
    // A single base format with every id 0. Each cell format points to it through xfId 0, and so
    // does the Normal cell style.
    w.Start("cellStyleXfs").Attr("count", 1LL);
    w.Start("xf").Attr("numFmtId", 0LL).Attr("fontId", 0LL).Attr("fillId", 0LL).Attr("borderId", 0LL).End();
    w.End();
    w.Start("cellXfs").Attr("count", static_cast<long long>(xfs.size()));
    for (const Xf& xf : xfs) {
        const XlsStyle& s = *xf.style;
        w.Start("xf")
            .Attr("numFmtId", static_cast<long long>(xf.numFmt))
            .Attr("fontId", static_cast<long long>(xf.font))
            .Attr("fillId", static_cast<long long>(xf.fill))
            .Attr("borderId", static_cast<long long>(xf.border))
            .Attr("xfId", 0LL);
        // The apply flags are set only for nonzero ids. A style using General, font 0, no fill and
        // border 0 carries none of them.
        if (xf.numFmt) w.Attr("applyNumberFormat", "1");
        if (xf.font) w.Attr("applyFont", "1");
        if (xf.fill) w.Attr("applyFill", "1");
        if (xf.border) w.Attr("applyBorder", "1");
        // Alignment is written only when some alignment field differs from its zero or empty
        // default.
        const bool aligned =
            !s.horizontal.empty() || !s.vertical.empty() || s.rotation || s.wrap || s.shrink || s.indent;
        // The apply flags are attributes of the xf: both come before its children.
        if (!s.locked) w.Attr("applyProtection", "1");
        if (aligned) {
            w.Attr("applyAlignment", "1").Start("alignment");
            if (!s.horizontal.empty()) w.Attr("horizontal", s.horizontal);
            if (!s.vertical.empty()) w.Attr("vertical", s.vertical);
            if (s.rotation) w.Attr("textRotation", static_cast<long long>(s.rotation));
            if (s.wrap) w.Attr("wrapText", "1");
            if (s.shrink) w.Attr("shrinkToFit", "1");
            if (s.indent) w.Attr("indent", static_cast<long long>(s.indent));
            w.End();
        }
        // Cells are locked by default, so protection is written only for unlocked styles. It comes
        // after alignment, as the xf's child order requires.
        if (!s.locked) w.Start("protection").Attr("locked", "0").End();
        w.End();
    }
    w.End();
    w.Start("cellStyles").Attr("count", 1LL);
    w.Start("cellStyle").Attr("name", "Normal").Attr("xfId", 0LL).Attr("builtinId", 0LL).End();
    w.End();
    // Differential formats of the conditional formats, in the order the sheets number them.
    std::size_t conditions = 0;
    // The dxf count is the total number of conditions over all sheets. The nth condition across
    // the book, counted sheet by sheet, gets dxf n. WriteConditions numbers them with the same
    // running counter, so both must walk sheets and conditions in the same order.
    for (const auto& sheet : book.sheets)
        conditions += sheet.conditions.size();
    w.Start("dxfs").Attr("count", static_cast<long long>(conditions));
    long long conditionIndex = 0;
    for (const auto& sheet : book.sheets)
        for (const auto& c : sheet.conditions) {
            w.Start("dxf");
            if (c.fontColor) w.Start("font").Start("color").Attr("rgb", Hex(*c.fontColor)).End().End();
            // A rule's own format takes an id above the book's formats.
            if (!c.numFormat.empty())
                w.Start("numFmt")
                    .Attr("numFmtId", static_cast<long long>(kConditionFormatIds + conditionIndex))
                    .Attr("formatCode", c.numFormat)
                    .End();
            // The counter advances for every condition, with or without a number format, so a
            // format's id is fixed by its condition's place in the book. For example, the third
            // condition's format gets 1002.
            ++conditionIndex;
            // A conditional fill sets the foreground and the background to the same colour.
            if (c.fill)
                w.Start("fill")
                    .Start("patternFill")
                    .Attr("patternType", "solid")
                    .Start("fgColor")
                    .Attr("rgb", Hex(*c.fill))
                    .End()
                    .Start("bgColor")
                    .Attr("rgb", Hex(*c.fill))
                    .End()
                    .End()
                    .End();
            w.End();
        }
    w.End();
    // When the book has its own palette, all 64 indexed entries are written from PaletteRgb, not
    // just the changed ones.
    if (!book.palette.empty()) {
        w.Start("colors").Start("indexedColors");
        for (int i = 0; i < 64; ++i)
            w.Start("rgbColor").Attr("rgb", Hex(book.PaletteRgb(i))).End();
        w.End().End();
    }
    w.End();
    return w.Finish();
}

// ---- shared strings ----------------------------------------------------------------------------

class SharedStrings {
public:
    // Numbers each distinct text in order of first use and counts every use: a, b, a gives 0, 1, 0
    // with count 3 and uniqueCount 2. Numbers are handed out while sheets are written, so Part
    // must be called only after every sheet.
    int Index(const std::string& text) {
        auto [it, added] = index_.try_emplace(text, static_cast<int>(list_.size()));
        // list_ points at the map's own key. Keys in an unordered_map stay in place on rehash, so
        // the pointer stays valid while more strings are added.
        if (added) list_.push_back(&it->first);
        ++count_;
        return it->second;
    }
    std::string Part() const {
        PartWriter w;
        w.Start("sst")
            .Attr("xmlns", kMainNs)
            .Attr("count", count_)
            .Attr("uniqueCount", static_cast<long long>(list_.size()));
        for (const std::string* text : list_) {
            w.Start("si").Start("t");
            // Text with a leading or trailing space or a line break is marked xml:space preserve,
            // so readers keep its whitespace as it is.
            if (!text->empty() &&
                (text->front() == ' ' || text->back() == ' ' || text->find('\n') != std::string::npos))
                w.Attr("xml:space", "preserve");
            w.Text(*text).End().End();
        }
        w.End();
        return w.Finish();
    }
    bool Empty() const { return list_.empty(); }

private:
    std::unordered_map<std::string, int> index_;
    std::vector<const std::string*> list_;
    long long count_ = 0;
};

// ---- worksheet ---------------------------------------------------------------------------------

void WriteSheetView(PartWriter& w, const XlsSheetData& s, bool first) {
    // Writes the sheet's single view. The first sheet's tab is selected. Panes are frozen from
    // freezeCol and freezeRow, the first column and row outside the frozen area.
    w.Start("sheetViews").Start("sheetView");
    if (!s.gridlines) w.Attr("showGridLines", "0");
    if (first) w.Attr("tabSelected", "1");
    w.Attr("workbookViewId", "0");
    // A value of 0 or 1 freezes nothing on that axis. With freezeCol 2 and freezeRow 3 the result
    // is xSplit 1, ySplit 2, pane bottomRight, and the top-left cell at column 2, row 3.
    const int xSplit = s.freezeCol > 1 ? s.freezeCol - 1 : 0;
    const int ySplit = s.freezeRow > 1 ? s.freezeRow - 1 : 0;
    if (xSplit || ySplit) {
        // When only columns are frozen, the scrolling pane is top right; when only rows are
        // frozen, it is bottom left.
        const char* pane = xSplit && ySplit ? "bottomRight" : xSplit ? "topRight" : "bottomLeft";
        w.Start("pane");
        if (xSplit) w.Attr("xSplit", static_cast<long long>(xSplit));
        if (ySplit) w.Attr("ySplit", static_cast<long long>(ySplit));
        // max(1, …) keeps the top-left cell inside the sheet when one axis is not frozen.
        w.Attr("topLeftCell", XlsCellText(std::max(1, s.freezeCol), std::max(1, s.freezeRow)))
            .Attr("activePane", pane)
            .Attr("state", "frozen")
            .End();
        w.Start("selection").Attr("pane", pane).End();
    }
    w.End().End();
}

// Writes one col entry for each column that has a width, a style or is hidden. Each entry covers
// only itself (min equals max), and entries come in ascending order because the set sorts them.
void WriteCols(PartWriter& w, const XlsSheetData& s) {
    std::set<int> columns(s.hiddenCols);
    for (const auto& [c, width] : s.colWidths)
        columns.insert(c);
    for (const auto& [c, style] : s.colStyles)
        columns.insert(c);
    if (columns.empty()) return;
    w.Start("cols");
    for (int c : columns) {
        auto it = s.colWidths.find(c);
        // A column without its own width, for example one that is only hidden or styled, is
        // written at the default 8.38 characters and without customWidth.
        const double chars = it != s.colWidths.end() ? it->second : 8.38;
        w.Start("col").Attr("min", static_cast<long long>(c)).Attr("max", static_cast<long long>(c));
        w.Attr("width", FileColumnWidth(chars));
        if (s.hiddenCols.count(c)) w.Attr("hidden", "1");
        if (it != s.colWidths.end()) w.Attr("customWidth", "1");
        // Style 0 is the default cell format and needs no attribute.
        if (const auto style = s.colStyles.find(c); style != s.colStyles.end() && style->second > 0)
            w.Attr("style", static_cast<long long>(style->second));
        w.End();
    }
    w.End();
}

// Writes one cell. A formula cell keeps its formula and a cached result whose type sets t: str, b,
// or none for numbers. A plain string goes through the shared string table as t=s. A value of none
// of these kinds leaves a c element with only its address and style.
void WriteCell(PartWriter& w, int col, int row, const XlsCellData& cell, SharedStrings& strings) {
    w.Start("c").Attr("r", XlsCellText(col, row));
    if (cell.style) w.Attr("s", static_cast<long long>(cell.style));
    if (!cell.formula.empty()) {
        if (std::holds_alternative<std::string>(cell.value)) w.Attr("t", "str");
        if (std::holds_alternative<bool>(cell.value)) w.Attr("t", "b");
        w.Start("f").Text(cell.formula).End();
        if (const auto* d = std::get_if<double>(&cell.value)) w.Start("v").Text(fmt::format("{}", *d)).End();
        if (const auto* t = std::get_if<std::string>(&cell.value)) w.Start("v").Text(*t).End();
        if (const auto* b = std::get_if<bool>(&cell.value)) w.Start("v").Text(*b ? "1" : "0").End();
    } else if (const auto* d = std::get_if<double>(&cell.value)) {
        // A non-finite number such as NaN or infinity is written as 0.
        w.Start("v").Text(std::isfinite(*d) ? fmt::format("{}", *d) : "0").End();
    } else if (const auto* t = std::get_if<std::string>(&cell.value)) {
        // The shared string index is assigned here, so the order in which sheets are written
        // decides the numbering.
        w.Attr("t", "s").Start("v").Text(std::to_string(strings.Index(*t))).End();
    } else if (const auto* b = std::get_if<bool>(&cell.value)) {
        w.Attr("t", "b").Start("v").Text(*b ? "1" : "0").End();
    }
    w.End();
}

// Merges two ascending sequences, the rows of the cells and the rows that need an entry of their
// own, into one row element each. It relies on s.cells iterating row by row in ascending order,
// since the inner loop takes all cells of a row at once.
void WriteSheetData(PartWriter& w, const XlsSheetData& s, SharedStrings& strings) {
    // Rows with cells, a height or hidden, in order.
    std::set<int> rows(s.hiddenRows);
    for (const auto& [r, h] : s.rowHeights)
        rows.insert(r);
    w.Start("sheetData");
    auto cell = s.cells.begin();
    // INT32_MAX stands for an exhausted sequence, so min picks the other one.
    auto nextRowWithCells = [&] {
        return cell == s.cells.end() ? INT32_MAX : XlsSheetData::KeyRow(cell->first);
    };
    auto extra = rows.begin();
    while (cell != s.cells.end() || extra != rows.end()) {
        // Suppose cells sit in rows 2 and 5, row 3 is hidden, and row 5 has a height. Then rows 2,
        // 3 and 5 are each written once, with row 3 empty but hidden. A row found in both
        // sequences is taken once, because both sequences advance.
        const int row = std::min(nextRowWithCells(), extra == rows.end() ? INT32_MAX : *extra);
        if (extra != rows.end() && *extra == row) ++extra;
        w.Start("row").Attr("r", static_cast<long long>(row));
        if (auto h = s.rowHeights.find(row); h != s.rowHeights.end())
            w.Attr("ht", h->second).Attr("customHeight", "1");
        if (s.hiddenRows.count(row)) w.Attr("hidden", "1");
        for (; cell != s.cells.end() && XlsSheetData::KeyRow(cell->first) == row; ++cell)
            WriteCell(w, XlsSheetData::KeyCol(cell->first), row, cell->second, strings);
        w.End();
    }
    w.End();
}

// Writes the print settings that follow the sheet's data: margins, page setup, header and footer,
// then manual breaks.
void WritePageParts(PartWriter& w, const XlsSheetData& s) {
    const XlsPageSetup& p = s.page;
    static const char* const margins[] = {"left", "right", "top", "bottom", "header", "footer"};
    w.Start("pageMargins");
    for (int i = 0; i < 6; ++i)
        w.Attr(margins[i], std::round(p.margins[i] / 72.0 * 100000.0) / 100000.0);
    w.End();
    w.Start("pageSetup");
    if (p.paper) w.Attr("paperSize", static_cast<long long>(p.paper));
    // Scale is written only when the zoom differs from 100.
    if (p.zoom != 100) w.Attr("scale", static_cast<long long>(p.zoom));
    if (p.fitToPage) {
        // The fit counts go out only with fitToPage set, and SheetPart then also writes fitToPage
        // in sheetPr.
        w.Attr("fitToWidth", static_cast<long long>(p.fitWide));
        w.Attr("fitToHeight", static_cast<long long>(p.fitTall));
    }
    if (!p.order.empty()) w.Attr("pageOrder", p.order);
    if (!p.orientation.empty()) w.Attr("orientation", p.orientation);
    w.End();
    // Joins the left, centre and right texts with their section codes, skipping empty ones. An
    // empty left, a centre of Page and an empty right give &CPage.
    auto combined = [](const std::string(&parts)[3]) {
        std::string text;
        static const char* const codes[] = {"&L", "&C", "&R"};
        for (int i = 0; i < 3; ++i)
            if (!parts[i].empty()) text += codes[i] + parts[i];
        return text;
    };
    const std::string header = combined(p.header), footer = combined(p.footer);
    if (!header.empty() || !footer.empty()) {
        w.Start("headerFooter");
        if (!header.empty()) w.Start("oddHeader").Text(header).End();
        if (!footer.empty()) w.Start("oddFooter").Text(footer).End();
        w.End();
    }
    // Each break gets an id one below its stored position, so a break at row 21 is written as id
    // 20. max is the last zero-based column (for row breaks) or row (for column breaks) that the
    // break runs across.
    auto breaks = [&](const char* element, const std::set<int>& at, long long max) {
        if (at.empty()) return;
        w.Start(element)
            .Attr("count", static_cast<long long>(at.size()))
            .Attr("manualBreakCount", static_cast<long long>(at.size()));
        for (int b : at)
            w.Start("brk").Attr("id", static_cast<long long>(b - 1)).Attr("max", max).Attr("man", "1").End();
        w.End();
    };
    breaks("rowBreaks", s.rowBreaks, 16383);
    breaks("colBreaks", s.colBreaks, 1048575);
}

// Writes one conditionalFormatting block with a single rule per condition. dxf is shared across
// sheets, so the rule's dxfId and its 1-based priority continue from the previous sheet's
// conditions and line up with the dxfs that StylesPart writes.
void WriteConditions(PartWriter& w, const XlsSheetData& s, int& dxf) {
    for (const auto& c : s.conditions) {
        w.Start("conditionalFormatting").Attr("sqref", c.range);
        w.Start("cfRule")
            .Attr("type", c.type)
            .Attr("dxfId", static_cast<long long>(dxf))
            .Attr("priority", static_cast<long long>(dxf + 1));
        ++dxf;
        // Only cellIs rules take an operator.
        if (c.type == "cellIs") w.Attr("operator", c.op);
        w.Start("formula").Text(c.formula).End();
        w.End().End();
    }
}

// Builds a worksheet part. Its child elements follow the fixed order the worksheet schema
// requires, so a new element must go in at its schema position, not at the end.
std::string SheetPart(const XlsSheetData& s, bool first, SharedStrings& strings, int& dxf, bool hasDrawing) {
    PartWriter w;
    w.Start("worksheet").Attr("xmlns", kMainNs).Attr("xmlns:r", kRelNs);
    if (s.page.fitToPage) w.Start("sheetPr").Start("pageSetUpPr").Attr("fitToPage", "1").End().End();
    // The dimension runs from column 1 and the first row with cells to the largest column and row
    // used. Cells in columns 2 to 4 and rows 3 to 7 give XlsRangeText(1, 3, 4, 7). No cells at
    // all, or only A1, give A1.
    int lastCol = 1, lastRow = 1;
    for (const auto& [key, cell] : s.cells) {
        lastCol = std::max(lastCol, XlsSheetData::KeyCol(key));
        lastRow = std::max(lastRow, XlsSheetData::KeyRow(key));
    }
    const int firstRow = s.cells.empty() ? 1 : XlsSheetData::KeyRow(s.cells.begin()->first);
    w.Start("dimension")
        .Attr("ref", lastCol == 1 && lastRow == 1 ? "A1" : XlsRangeText(1, firstRow, lastCol, lastRow))
        .End();
    WriteSheetView(w, s, first);
    w.Start("sheetFormatPr").Attr("defaultRowHeight", 13.5).End();
    WriteCols(w, s);
    WriteSheetData(w, s, strings);
    if (s.protection.on) {
        w.Start("sheetProtection");
        // The stored hash is written unchanged as the password attribute.
        if (!s.protection.hash.empty()) w.Attr("password", s.protection.hash);
        w.Attr("sheet", "1");
        if (s.protection.objects) w.Attr("objects", "1");
        if (s.protection.scenarios) w.Attr("scenarios", "1");
        w.End();
    }
    if (!s.merges.empty()) {
        w.Start("mergeCells").Attr("count", static_cast<long long>(s.merges.size()));
        for (const XlsRect& m : s.merges)
            w.Start("mergeCell").Attr("ref", XlsRangeText(m.col1, m.row1, m.col2, m.row2)).End();
        w.End();
    }
    WriteConditions(w, s, dxf);
    WritePageParts(w, s);
    // rId1 is the only relationship in this sheet's rels part, which WriteXlsx writes with the
    // drawing as its single entry.
    if (hasDrawing) w.Start("drawing").Attr("r:id", "rId1").End();
    w.End();
    return w.Finish();
}

// Builds the workbook part: the sheet list, the defined names (including print areas and print
// titles), and the calculation settings.
std::string WorkbookPart(const XlsWorkbook& book) {
    PartWriter w;
    w.Start("workbook").Attr("xmlns", kMainNs).Attr("xmlns:r", kRelNs);
    w.Start("bookViews").Start("workbookView").End().End();
    w.Start("sheets");
    // Sheet i gets sheetId i + 1 and r:id rId(i + 1). This matches because WriteXlsx adds the
    // worksheet relationships first, in sheet order, before styles and shared strings.
    for (std::size_t i = 0; i < book.sheets.size(); ++i)
        w.Start("sheet")
            .Attr("name", book.sheets[i].name)
            .Attr("sheetId", static_cast<long long>(i + 1))
            .Attr("r:id", fmt::format("rId{}", i + 1))
            .End();
    w.End();
    // The book's names are copied, so the print names can be added without changing the book.
    std::vector<XlsDefinedName> names = book.names;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const XlsSheetData& s = book.sheets[i];
        const std::string prefix = QuotedSheet(s.name) + "!";
        if (!s.printArea.empty())
            names.push_back({"_xlnm.Print_Area", prefix + s.printArea, static_cast<int>(i)});
        std::string titles;
        if (!s.printTitleCols.empty()) titles = prefix + s.printTitleCols;
        // Column titles come before row titles, joined by a comma, each with the quoted sheet
        // prefix. Columns $A:$B and rows $1:$2 on sheet Data give 'Data'!$A:$B,'Data'!$1:$2.
        if (!s.printTitleRows.empty()) titles += (titles.empty() ? "" : ",") + prefix + s.printTitleRows;
        if (!titles.empty()) names.push_back({"_xlnm.Print_Titles", titles, static_cast<int>(i)});
    }
    if (!names.empty()) {
        w.Start("definedNames");
        for (const auto& n : names) {
            w.Start("definedName").Attr("name", n.name);
            // A negative localSheet marks a name for the whole book, which is written without
            // localSheetId.
            if (n.localSheet >= 0) w.Attr("localSheetId", static_cast<long long>(n.localSheet));
            w.Text(n.refersTo).End();
        }
        w.End();
    }
    // fullCalcOnLoad asks the reading application to recalculate every formula on opening.
    w.Start("calcPr").Attr("calcId", 191029LL).Attr("fullCalcOnLoad", "1");
    // Precision as displayed is expressed by turning fullPrecision off.
    if (book.precisionAsDisplayed) w.Attr("fullPrecision", "0");
    w.End();
    w.End();
    return w.Finish();
}

// Numbers the relationships rId1, rId2 and so on, in the order of targets; each pair is a type and
// a target. SheetPart and WorkbookPart rely on this numbering.
std::string Relationships(const std::vector<std::pair<std::string, std::string>>& targets) {
    PartWriter w;
    w.Start("Relationships").Attr("xmlns", kPkgRelNs);
    for (std::size_t i = 0; i < targets.size(); ++i)
        w.Start("Relationship")
            .Attr("Id", fmt::format("rId{}", i + 1))
            .Attr("Type", targets[i].first)
            .Attr("Target", targets[i].second)
            .End();
    w.End();
    return w.Finish();
}

} // namespace

// Lays out every part of the package. For each sheet it writes the worksheet and, when the sheet
// has shapes, a drawing part and the sheet's rels. Then come styles, shared strings, content
// types, the root and workbook relationships, and the workbook, and finally all of it is zipped to
// path.
void WriteXlsx(const XlsWorkbook& book, const std::string& path) {
    // A book without sheets is rejected before anything is written.
    if (book.sheets.empty())
        throw EXlsxError(fmt::format("{} を書き込めません。ワークシートがありません。", path));
    Package package;
    SharedStrings strings;
    std::vector<std::pair<std::string, std::string>> bookRels;
    // The content-types list grows alongside the parts. It has a Default for the rels and xml
    // extensions, and an Override for each part with a specific type.
    PartWriter types;
    types.Start("Types").Attr("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
    types.Start("Default")
        .Attr("Extension", "rels")
        .Attr("ContentType", "application/vnd.openxmlformats-package.relationships+xml")
        .End();
    types.Start("Default").Attr("Extension", "xml").Attr("ContentType", "application/xml").End();
    types.Start("Override")
        .Attr("PartName", "/xl/workbook.xml")
        .Attr("ContentType", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")
        .End();
    // Running counters shared across sheets: dxf numbers conditional formats book-wide, and
    // drawings counts only the sheets that have shapes.
    int dxf = 0;
    int drawings = 0;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const XlsSheetData& s = book.sheets[i];
        const std::string name = fmt::format("sheet{}.xml", i + 1);
        const bool hasDrawing = !s.shapes.empty();
        package.Add("xl/worksheets/" + name, SheetPart(s, i == 0, strings, dxf, hasDrawing));
        bookRels.emplace_back(std::string(kRelType) + "worksheet", "worksheets/" + name);
        types.Start("Override")
            .Attr("PartName", "/xl/worksheets/" + name)
            .Attr("ContentType", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml")
            .End();
        if (hasDrawing) {
            // Drawings are numbered over the sheets with shapes only. If sheets 1 and 3 have
            // shapes, sheet 3 uses drawing2.xml.
            const std::string drawing = fmt::format("drawing{}.xml", ++drawings);
            package.Add("xl/drawings/" + drawing, xlsx::DrawingPart(s));
            package.Add("xl/worksheets/_rels/" + name + ".rels",
                        Relationships({{std::string(kRelType) + "drawing", "../drawings/" + drawing}}));
            types.Start("Override")
                .Attr("PartName", "/xl/drawings/" + drawing)
                .Attr("ContentType", "application/vnd.openxmlformats-officedocument.drawing+xml")
                .End();
        }
    }
    package.Add("xl/styles.xml", StylesPart(book));
    // Styles follow the sheets in the relationships, so the worksheets keep rId1 to rIdN, as
    // WorkbookPart assumes.
    bookRels.emplace_back(std::string(kRelType) + "styles", "styles.xml");
    types.Start("Override")
        .Attr("PartName", "/xl/styles.xml")
        .Attr("ContentType", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml")
        .End();
    // Shared strings are written only after all sheets, since writing the sheets fills the table.
    // A book without string cells gets no shared strings part and no relationship for it.
    if (!strings.Empty()) {
        package.Add("xl/sharedStrings.xml", strings.Part());
        bookRels.emplace_back(std::string(kRelType) + "sharedStrings", "sharedStrings.xml");
        types.Start("Override")
            .Attr("PartName", "/xl/sharedStrings.xml")
            .Attr("ContentType",
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml")
            .End();
    }
    // Content types are closed only after every part needing an Override is listed. The parts
    // added after this point are either covered by the rels Default or already listed.
    types.End();
    package.Add("[Content_Types].xml", types.Finish());
    package.Add("_rels/.rels",
                Relationships({{std::string(kRelType) + "officeDocument", "xl/workbook.xml"}}));
    package.Add("xl/workbook.xml", WorkbookPart(book));
    package.Add("xl/_rels/workbook.xml.rels", Relationships(bookRels));
    package.Save(path);
}

} // namespace kivora

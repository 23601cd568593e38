/*
 * Writes a sheet's shapes as a DrawingML spreadsheet drawing part, and reads such a part back into
 * shapes. Both directions share Geometry, which turns a cell index plus an EMU offset into an
 * absolute sheet position, built from column widths and row heights, and turns a position back
 * into a cell. On writing, each top-level shape gets a two-cell anchor, and every frame, group
 * members included, is written in sheet coordinates; a group's child frame equals its own. On
 * reading, top-level shapes take their cells from the anchor element. Group members have their
 * frames mapped through each enclosing group's transform and are then located back to cells.
 */
#include "core/workbook/XlsxDrawing.h"

#include "core/workbook/XlsxFile.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace kivora::xlsx {

namespace {

constexpr const char* kXdrNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr const char* kANs = "http://schemas.openxmlformats.org/drawingml/2006/main";
// Pixel and point sizes in EMU: a 96-dpi pixel is 9525 EMU and a point is 12700.
constexpr std::int64_t kEmuPerPixel = 9525;
constexpr std::int64_t kEmuPerPoint = 12700;

// Sheet positions in EMU, for the shapes' own frames (groups place their members by them).
class Geometry {
public:
    explicit Geometry(const XlsSheetData& sheet) : sheet_(sheet) {}
    // Absolute position of a cell corner plus offset. With default widths, column 2 with offset
    // 100 gives 600075 + 100.
    std::int64_t X(int col, std::int64_t offset) const { return Start(col, true) + offset; }
    std::int64_t Y(int row, std::int64_t offset) const { return Start(row, false) + offset; }

    // The cell and offset at a sheet position.
    void Locate(std::int64_t at, bool column, int& index, std::int64_t& offset) const {
        // Grows the cached starts until one lies past the position, or until the sheet's last
        // column or row is reached, then counts the starts at or before it. With default widths,
        // 700000 sees starts 0, 600075 and 1200150, so it gives index 2 and offset 99925. A
        // negative position gives index 1 and offset 0.
        const int last = column ? 16384 : 1048576;
        auto& sums = column ? cols_ : rows_;
        // Makes sure the cache holds index 1's start before back() is read.
        Start(1, column);
        while (static_cast<int>(sums.size()) < last && sums.back() <= at)
            Start(static_cast<int>(sums.size()) + 1, column);
        // sums[k] is the start of index k + 1: the last start at or before the position.
        const auto it = std::upper_bound(sums.begin(), sums.end(), std::max<std::int64_t>(at, 0));
        index = std::max(1, static_cast<int>(it - sums.begin()));
        offset = std::max<std::int64_t>(0, at - sums[static_cast<std::size_t>(index) - 1]);
    }

private:
    // Width in characters becomes pixels as trunc(chars * 7 + 5), so the default 8.38 gives 63 px,
    // or 600075 EMU. Row heights are points, and the default 13.5 gives 171450 EMU. Hidden columns
    // and rows take no space.
    std::int64_t Size(int index, bool column) const {
        if (column) {
            if (sheet_.hiddenCols.count(index)) return 0;
            auto it = sheet_.colWidths.find(index);
            const double chars = it != sheet_.colWidths.end() ? it->second : 8.38;
            return static_cast<std::int64_t>(std::trunc(chars * 7.0 + 5.0)) * kEmuPerPixel;
        }
        if (sheet_.hiddenRows.count(index)) return 0;
        auto it = sheet_.rowHeights.find(index);
        return static_cast<std::int64_t>(
            std::llround((it != sheet_.rowHeights.end() ? it->second : 13.5) * kEmuPerPoint));
    }
    // Extends the prefix sums lazily: the start of index n + 1 is the start of n plus Size(n). Any
    // index below 1 answers with index 1's start, 0.
    std::int64_t Start(int index, bool column) const {
        auto& sums = column ? cols_ : rows_;
        if (sums.empty()) sums.push_back(0); // start of index 1
        while (static_cast<int>(sums.size()) < index)
            sums.push_back(sums.back() + Size(static_cast<int>(sums.size()), column));
        return sums[static_cast<std::size_t>(std::max(index, 1)) - 1];
    }
    const XlsSheetData& sheet_;
    // Mutable so the const methods can fill the cache. cols_[k] holds the start of column k + 1.
    mutable std::vector<std::int64_t> cols_, rows_;
};

// Top-left corner and extent, in EMU.
struct Frame {
    std::int64_t x, y, cx, cy;
};

// The box between the two anchor corners, taking the smaller coordinates as origin and absolute
// differences as extent, whichever corner is further right or down.
Frame FrameOf(const XlsShape& s, const Geometry& g) {
    const std::int64_t x1 = g.X(s.col1, s.dx1), y1 = g.Y(s.row1, s.dy1);
    const std::int64_t x2 = g.X(s.col2, s.dx2), y2 = g.Y(s.row2, s.dy2);
    return {std::min(x1, x2), std::min(y1, y2), std::llabs(x2 - x1), std::llabs(y2 - y1)};
}

// Writes a corner with a zero-based column and row; indexes below 1 are written as 0.
void Anchor(PartWriter& w, const char* element, int col, std::int64_t dx, int row, std::int64_t dy) {
    w.Start(element);
    w.Start("xdr:col").Text(std::to_string(std::max(col, 1) - 1)).End();
    w.Start("xdr:colOff").Text(std::to_string(dx)).End();
    w.Start("xdr:row").Text(std::to_string(std::max(row, 1) - 1)).End();
    w.Start("xdr:rowOff").Text(std::to_string(dy)).End();
    w.End();
}

// Keeps only the low 24 bits as six upper-case hex digits, so 0x12AB34CD is written as AB34CD.
void Rgb(PartWriter& w, std::uint32_t rgb) {
    w.Start("a:srgbClr").Attr("val", fmt::format("{:06X}", rgb & 0xFFFFFF)).End();
}

// Uses the given preset name only when the shape has none, and writes adj1 as "val N". Line width
// goes from points to EMU, so 0.75 pt gives 9525.
void ShapeProperties(PartWriter& w, const XlsShape& s, const Frame& f, const char* geometry) {
    w.Start("xdr:spPr");
    w.Start("a:xfrm");
    if (s.flipH) w.Attr("flipH", "1");
    if (s.flipV) w.Attr("flipV", "1");
    w.Start("a:off").Attr("x", static_cast<long long>(f.x)).Attr("y", static_cast<long long>(f.y)).End();
    w.Start("a:ext").Attr("cx", static_cast<long long>(f.cx)).Attr("cy", static_cast<long long>(f.cy)).End();
    w.End();
    w.Start("a:prstGeom").Attr("prst", s.geometry.empty() ? std::string(geometry) : s.geometry);
    w.Start("a:avLst");
    if (s.adjust) w.Start("a:gd").Attr("name", "adj1").Attr("fmla", fmt::format("val {}", *s.adjust)).End();
    w.End().End();
    if (s.fill) {
        w.Start("a:solidFill");
        Rgb(w, *s.fill);
        w.End();
    } else {
        w.Start("a:noFill").End();
    }
    w.Start("a:ln").Attr("w", static_cast<long long>(std::llround(s.lineWidth * kEmuPerPoint)));
    if (s.line) {
        w.Start("a:solidFill");
        Rgb(w, *s.line);
        w.End();
        if (!s.dash.empty()) w.Start("a:prstDash").Attr("val", s.dash).End();
    } else {
        w.Start("a:noFill").End();
    }
    if (!s.headEnd.empty()) w.Start("a:headEnd").Attr("type", s.headEnd).End();
    if (!s.tailEnd.empty()) w.Start("a:tailEnd").Attr("type", s.tailEnd).End();
    w.End();
    w.End();
}

void TextBody(PartWriter& w, const XlsShape& s) {
    // Auto-fit shapes let text overflow unwrapped, while others wrap and clip inside the box. The
    // anchor defaults to top.
    w.Start("xdr:txBody");
    w.Start("a:bodyPr")
        .Attr("vertOverflow", s.autoFit ? "overflow" : "clip")
        .Attr("horzOverflow", s.autoFit ? "overflow" : "clip")
        .Attr("wrap", s.autoFit ? "none" : "square")
        .Attr("rtlCol", "0")
        .Attr("anchor", s.textAnchor.empty() ? std::string("t") : s.textAnchor);
    // The box is laid out for its text by the caller; no reader needs the auto-fit mark, and some
    // refuse it.
    w.End();
    w.Start("a:lstStyle").End();
    // One paragraph per line of the text.
    std::size_t start = 0;
    // Runs at least once, so empty text still yields one paragraph. An empty line gets a paragraph
    // without a run, so "a\n\nb" makes three paragraphs.
    do {
        const auto end = s.text.find('\n', start);
        const std::string line =
            s.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        w.Start("a:p");
        if (!s.textAlign.empty()) w.Start("a:pPr").Attr("algn", s.textAlign).End();
        if (!line.empty()) {
            // Size is in hundredths of a point, so 10.5 pt is written as 1050.
            w.Start("a:r")
                .Start("a:rPr")
                .Attr("lang", "ja-JP")
                .Attr("altLang", "en-US")
                .Attr("sz", static_cast<long long>(std::llround(s.textSize * 100)));
            if (s.textColor) {
                w.Start("a:solidFill");
                Rgb(w, *s.textColor);
                w.End();
            }
            w.End().Start("a:t").Text(line).End().End();
        }
        w.End();
        start = end == std::string::npos ? std::string::npos : end + 1;
    } while (start != std::string::npos);
    w.End();
}

// Rectangles and text boxes become sp with a text body, lines and connectors become cxnSp without
// text, and groups become grpSp. Groups write their members recursively with the same Geometry, so
// member frames are absolute too.
void WriteShape(PartWriter& w, const XlsShape& s, const Geometry& g) {
    const Frame f = FrameOf(s, g);
    // An unnamed shape is called "Shape <id>".
    const std::string name = s.name.empty() ? fmt::format("Shape {}", s.id) : s.name;
    switch (s.kind) {
    case XlsShape::kRect:
    case XlsShape::kTextBox:
        w.Start("xdr:sp").Attr("macro", "").Attr("textlink", "");
        w.Start("xdr:nvSpPr")
            .Start("xdr:cNvPr")
            .Attr("id", static_cast<long long>(s.id))
            .Attr("name", name)
            .End();
        w.Start("xdr:cNvSpPr");
        if (s.kind == XlsShape::kTextBox) w.Attr("txBox", "1");
        w.End().End();
        ShapeProperties(w, s, f, "rect");
        TextBody(w, s);
        w.End();
        break;
    case XlsShape::kLine:
    case XlsShape::kConnector:
        w.Start("xdr:cxnSp").Attr("macro", "");
        w.Start("xdr:nvCxnSpPr")
            .Start("xdr:cNvPr")
            .Attr("id", static_cast<long long>(s.id))
            .Attr("name", name)
            .End();
        w.Start("xdr:cNvCxnSpPr");
        // A link is written only for a nonzero shape id, together with the connection site index.
        if (s.startShape)
            w.Start("a:stCxn")
                .Attr("id", static_cast<long long>(s.startShape))
                .Attr("idx", static_cast<long long>(s.startSite))
                .End();
        if (s.endShape)
            w.Start("a:endCxn")
                .Attr("id", static_cast<long long>(s.endShape))
                .Attr("idx", static_cast<long long>(s.endSite))
                .End();
        w.End().End();
        ShapeProperties(w, s, f, s.kind == XlsShape::kLine ? "line" : "straightConnector1");
        w.End();
        break;
    case XlsShape::kGroup: {
        w.Start("xdr:grpSp");
        w.Start("xdr:nvGrpSpPr")
            .Start("xdr:cNvPr")
            .Attr("id", static_cast<long long>(s.id))
            .Attr("name", name)
            .End();
        w.Start("xdr:cNvGrpSpPr").End().End();
        w.Start("xdr:grpSpPr").Start("a:xfrm");
        // Members keep sheet coordinates: the child frame equals the group's frame.
        w.Start("a:off").Attr("x", static_cast<long long>(f.x)).Attr("y", static_cast<long long>(f.y)).End();
        w.Start("a:ext")
            .Attr("cx", static_cast<long long>(f.cx))
            .Attr("cy", static_cast<long long>(f.cy))
            .End();
        // Child offset and extent equal the group's own, so Transform::Apply on reading maps
        // members one to one.
        w.Start("a:chOff")
            .Attr("x", static_cast<long long>(f.x))
            .Attr("y", static_cast<long long>(f.y))
            .End();
        w.Start("a:chExt")
            .Attr("cx", static_cast<long long>(f.cx))
            .Attr("cy", static_cast<long long>(f.cy))
            .End();
        w.End().End();
        for (const XlsShape& child : s.children)
            WriteShape(w, child, g);
        w.End();
        break;
    }
    }
}

} // namespace

// Writes one twoCellAnchor per top-level shape; group members appear only inside their group's
// element. One Geometry serves all shapes, so its sums are built once.
std::string DrawingPart(const XlsSheetData& sheet) {
    const Geometry geometry(sheet);
    PartWriter w;
    w.Start("xdr:wsDr").Attr("xmlns:xdr", kXdrNs).Attr("xmlns:a", kANs);
    for (const XlsShape& s : sheet.shapes) {
        w.Start("xdr:twoCellAnchor");
        if (!s.editAs.empty()) w.Attr("editAs", s.editAs);
        Anchor(w, "xdr:from", s.col1, s.dx1, s.row1, s.dy1);
        Anchor(w, "xdr:to", s.col2, s.dx2, s.row2, s.dy2);
        WriteShape(w, s, geometry);
        w.Start("xdr:clientData").End();
        w.End();
    }
    w.End();
    return w.Finish();
}

namespace {

// Gives 0 for empty or unparsable text. stoll reads a leading number, so "12px" gives 12, and
// values beyond long long give 0 through out_of_range.
long long Number(const std::string& text) {
    try {
        return text.empty() ? 0 : std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// Parses hexadecimal and keeps 24 bits. Unparsable text gives no value, which clears the colour it
// is assigned to in ReadShape.
std::optional<std::uint32_t> Hex(const std::string& text) {
    try {
        return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)) & 0xFFFFFF;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Reads the anchor corner (from or to) at the reader's position.
void ReadCorner(PartReader& r, int& col, std::int64_t& dx, int& row, std::int64_t& dy) {
    // Expects the reader on the corner's start element and stops at its matching end.
    const int depth = r.Depth();
    while (r.Next()) {
        if (r.IsEnd() && r.Depth() == depth) break;
        if (!r.IsStart()) continue;
        const std::string_view n = r.Name();
        if (n == "col")
            col = static_cast<int>(std::clamp(Number(r.ElementText()), 0LL, 16383LL)) + 1;
        else if (n == "row")
            row = static_cast<int>(std::clamp(Number(r.ElementText()), 0LL, 1048575LL)) + 1;
        else if (n == "colOff")
            dx = Number(r.ElementText());
        else if (n == "rowOff")
            dy = Number(r.ElementText());
    }
}

// Maps a member's frame, in its group's child coordinates, onto the sheet.
struct Transform {
    Frame own{}, child{};
    // A linear map from the child frame to the own frame. With own x 1000 and cx 2000, and child x
    // 0 and cx 1000, a member at x 500 with cx 200 lands at x 2000 with cx 400. A zero child
    // extent maps to 0 instead of dividing.
    Frame Apply(const Frame& f) const {
        auto scale = [](std::int64_t v, std::int64_t to, std::int64_t from) {
            return from == 0 ? 0
                             : static_cast<std::int64_t>(static_cast<double>(v) * static_cast<double>(to) /
                                                         static_cast<double>(from));
        };
        return {own.x + scale(f.x - child.x, own.cx, child.cx),
                own.y + scale(f.y - child.y, own.cy, child.cy), scale(f.cx, own.cx, child.cx),
                scale(f.cy, own.cy, child.cy)};
    }
};

// Reads the off, ext, chOff and chExt of an xfrm element.
void ReadFrame(PartReader& r, Transform& t) {
    // An empty xfrm leaves the transform as it was.
    if (r.IsEmpty()) return;
    const int depth = r.Depth();
    while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
        if (!r.IsStart()) continue;
        const std::string_view n = r.Name();
        if (n == "off")
            t.own.x = Number(r.Attr("x")), t.own.y = Number(r.Attr("y"));
        else if (n == "ext")
            t.own.cx = Number(r.Attr("cx")), t.own.cy = Number(r.Attr("cy"));
        else if (n == "chOff")
            t.child.x = Number(r.Attr("x")), t.child.y = Number(r.Attr("y"));
        else if (n == "chExt")
            t.child.cx = Number(r.Attr("cx")), t.child.cy = Number(r.Attr("cy"));
    }
}

// Reads one sp, cxnSp, grpSp or pic element. A group member (parent set) takes its anchor from its
// frame, mapped through its group onto the sheet.
XlsShape ReadShape(PartReader& r, const Geometry& g, const Transform* parent, int nesting = 0) {
    // Nesting beyond 16 levels throws EXlsxError, which bounds the recursion.
    if (nesting > 16) throw EXlsxError("Excel ブックの図形の入れ子が深すぎます。");
    XlsShape s;
    Transform frame;
    Transform sheetFrame; // this shape's frame on the sheet, for its own members
    const std::string_view kind = r.Name();
    // pic is read as a rectangle. A txBox mark or a connection link found later may still change
    // the kind.
    s.kind = kind == "cxnSp" ? XlsShape::kLine : kind == "grpSp" ? XlsShape::kGroup : XlsShape::kRect;
    if (r.IsEmpty()) return s;
    const int depth = r.Depth();
    // Tracks which colour the next srgbClr sets: solidFill inside ln targets the line and
    // elsewhere the fill. The target resets after one use or on noFill.
    enum { kNone, kFill, kLine } colorTarget = kNone;
    bool inLine = false;
    while (r.Next()) {
        if (r.IsEnd()) {
            if (r.Depth() == depth) break;
            // Once ln closes, later fills belong to the shape body again.
            if (r.Name() == "ln") inLine = false;
            continue;
        }
        if (!r.IsStart()) continue;
        const std::string_view n = r.Name();
        // Members are read recursively. This shape's frame, mapped onto the sheet through its own
        // parent if there is one, becomes the target and its child frame the source. This needs
        // the group's xfrm to come before its members.
        if (r.Depth() == depth + 1 && (n == "sp" || n == "cxnSp" || n == "grpSp" || n == "pic")) {
            sheetFrame.own = parent ? parent->Apply(frame.own) : frame.own;
            sheetFrame.child = frame.child;
            s.children.push_back(ReadShape(r, g, &sheetFrame, nesting + 1));
            continue;
        }
        // Only the first cNvPr giving a nonzero id names the shape.
        if (n == "cNvPr" && s.id == 0) {
            s.id = static_cast<int>(Number(r.Attr("id")));
            s.name = r.Attr("name");
        } else if (n == "cNvSpPr") {
            if (r.Attr("txBox") == "1") s.kind = XlsShape::kTextBox;
        } else if (n == "stCxn" || n == "endCxn") {
            // Any connection link makes the shape a connector, even when it started as a line.
            s.kind = XlsShape::kConnector;
            (n == "stCxn" ? s.startShape : s.endShape) = static_cast<int>(Number(r.Attr("id")));
            (n == "stCxn" ? s.startSite : s.endSite) = static_cast<int>(Number(r.Attr("idx")));
        } else if (n == "xfrm") {
            s.flipH = r.Attr("flipH") == "1";
            s.flipV = r.Attr("flipV") == "1";
            ReadFrame(r, frame);
        } else if (n == "ln") {
            inLine = !r.IsEmpty();
            // Width goes from EMU to points, so 9525 gives 0.75.
            if (r.HasAttr("w")) s.lineWidth = static_cast<double>(Number(r.Attr("w"))) / 12700.0;
        } else if (n == "solidFill") {
            colorTarget = inLine ? kLine : kFill;
        } else if (n == "noFill") {
            colorTarget = kNone;
        } else if (n == "srgbClr" && colorTarget != kNone) {
            (colorTarget == kLine ? s.line : s.fill) = Hex(r.Attr("val"));
            colorTarget = kNone;
        } else if (n == "prstGeom") {
            s.geometry = r.Attr("prst");
        } else if (n == "gd" && r.Attr("name") == "adj1") {
            const std::string f = r.Attr("fmla");
            // "val 50000" sets adjust to 50000; other formulas are ignored.
            if (f.rfind("val ", 0) == 0) s.adjust = static_cast<int>(Number(f.substr(4)));
        } else if (n == "prstDash") {
            s.dash = r.Attr("val");
            // solid is stored as empty, so writing omits prstDash again.
            if (s.dash == "solid") s.dash.clear();
        } else if (n == "headEnd" || n == "tailEnd") {
            const std::string type = r.Attr("type");
            (n == "headEnd" ? s.headEnd : s.tailEnd) = type == "none" ? "" : type;
        } else if (n == "t") {
            // Text found outside txBody is appended without separators.
            s.text += r.ElementText();
        } else if (n == "txBody") {
            // Paragraphs are separated by line feeds.
            const int bodyDepth = r.Depth();
            bool firstParagraph = true;
            while (r.Next()) {
                if (r.IsEnd() && r.Depth() == bodyDepth) break;
                if (!r.IsStart()) continue;
                if (r.Name() == "p") {
                    if (!firstParagraph) s.text += '\n';
                    firstParagraph = false;
                } else if (r.Name() == "t") {
                    s.text += r.ElementText();
                } else if (r.Name() == "rPr" && r.HasAttr("sz")) {
                    s.textSize = static_cast<double>(Number(r.Attr("sz"))) / 100.0;
                } else if (r.Name() == "pPr" && r.HasAttr("algn")) {
                    s.textAlign = r.Attr("algn");
                } else if (r.Name() == "bodyPr") {
                    if (r.HasAttr("anchor")) s.textAnchor = r.Attr("anchor");
                    s.autoFit = r.Attr("wrap") == "none";
                }
            }
        }
    }
    // Only members locate their corners here; top-level shapes get theirs from the anchor element
    // in ReadDrawing.
    if (parent) {
        const Frame f = parent->Apply(frame.own);
        g.Locate(f.x, true, s.col1, s.dx1);
        g.Locate(f.y, false, s.row1, s.dy1);
        g.Locate(f.x + f.cx, true, s.col2, s.dx2);
        g.Locate(f.y + f.cy, false, s.row2, s.dy2);
    }
    return s;
}

} // namespace

// Scans two-cell, one-cell and absolute anchors alike. Inside each it reads the corners and keeps
// the last shape element, skipping any other child. An anchor without a shape is dropped.
std::vector<XlsShape> ReadDrawing(PartReader& r, const XlsSheetData& sheet) {
    const Geometry geometry(sheet);
    std::vector<XlsShape> shapes;
    while (r.Next()) {
        if (!r.IsStart()) continue;
        const std::string_view n = r.Name();
        if (n != "twoCellAnchor" && n != "oneCellAnchor" && n != "absoluteAnchor") continue;
        XlsShape anchor;
        anchor.editAs = r.Attr("editAs");
        bool hasTo = false;
        const int depth = r.Depth();
        std::optional<XlsShape> shape;
        while (r.Next()) {
            if (r.IsEnd() && r.Depth() == depth) break;
            if (!r.IsStart()) continue;
            const std::string_view m = r.Name();
            if (m == "from") {
                ReadCorner(r, anchor.col1, anchor.dx1, anchor.row1, anchor.dy1);
            } else if (m == "to") {
                ReadCorner(r, anchor.col2, anchor.dx2, anchor.row2, anchor.dy2);
                hasTo = true;
            } else if (m == "sp" || m == "cxnSp" || m == "grpSp" || m == "pic") {
                shape = ReadShape(r, geometry, nullptr);
            } else {
                r.Skip();
            }
        }
        if (!shape) continue;
        shape->editAs = anchor.editAs;
        shape->col1 = anchor.col1, shape->row1 = anchor.row1, shape->dx1 = anchor.dx1,
        shape->dy1 = anchor.dy1;
        // Without a to corner, the end takes the from cell, and the end offsets stay as ReadShape
        // left them.
        if (hasTo)
            shape->col2 = anchor.col2, shape->row2 = anchor.row2, shape->dx2 = anchor.dx2,
            shape->dy2 = anchor.dy2;
        else
            shape->col2 = anchor.col1, shape->row2 = anchor.row1;
        shapes.push_back(std::move(*shape));
    }
    return shapes;
}

} // namespace kivora::xlsx

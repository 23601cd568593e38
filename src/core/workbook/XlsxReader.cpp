// Reads an .xlsx file into a workbook: values, formulas, number formats, fonts, fills, borders,
// alignment, merges, widths and heights, hidden rows and columns, print setup, protection and the
// sheets' drawings. Every zip part is inflated in a stream with a ceiling.
#include "core/workbook/XlsAddress.h"
#include "core/workbook/XlsxDrawing.h"
#include "core/workbook/XlsxFile.h"
#include "core/workbook/XlsxXml.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <zip.h>

namespace kivora {

namespace {

using xlsx::PartReader;

[[noreturn]] void Fail(const std::string& detail) {
    throw EXlsxError("Excel ブックを読み込めません。" + detail);
}

// The zip archive with its part names checked; parts are inflated on demand within the limits.
class Archive {
public:
    Archive(std::string_view bytes, const XlsxLimits& limits) : limits_(limits) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (!source) Fail("");
        zip_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        zip_error_fini(&error);
        if (!zip_) {
            zip_source_free(source);
            Fail("zip 形式ではないか、壊れています。");
        }
        const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
        if (count < 0 || static_cast<std::uint64_t>(count) > limits_.parts) Fail("部品の数が多すぎます。");
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
            if (!name) Fail("部品名を読めません。");
            const std::string part(name);
            if (!SafeName(part)) Fail(fmt::format("部品名 {} は使えません。", part));
            index_.emplace(Lower(part), static_cast<zip_uint64_t>(i));
        }
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool Has(const std::string& part) const { return index_.count(Lower(part)) > 0; }

    std::string Read(const std::string& part) {
        auto it = index_.find(Lower(part));
        if (it == index_.end()) Fail(fmt::format("部品 {} がありません。", part));
        zip_file_t* file = zip_fopen_index(zip_.get(), it->second, 0);
        if (!file) Fail(fmt::format("部品 {} を展開できません。", part));
        // The stated size is not trusted: the part is read in chunks up to the ceiling.
        std::string bytes;
        char chunk[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
            if (n < 0) {
                zip_fclose(file);
                Fail(fmt::format("部品 {} が壊れています。", part));
            }
            if (n == 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
            total_ += static_cast<std::size_t>(n);
            if (bytes.size() > limits_.partBytes || total_ > limits_.totalBytes) {
                zip_fclose(file);
                Fail(fmt::format("部品 {} の展開後の大きさが上限を超えます。", part));
            }
        }
        zip_fclose(file);
        if (bytes.empty()) Fail(fmt::format("部品 {} が空です。", part));
        return bytes;
    }

private:
    static std::string Lower(std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    }
    static bool SafeName(const std::string& name) {
        if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
            name.find('\0') != std::string::npos || name.find(':') != std::string::npos)
            return false;
        std::size_t start = 0;
        while (start <= name.size()) {
            const auto end = name.find('/', start);
            const std::string segment =
                name.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (segment == "..") return false;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return true;
    }

    const XlsxLimits& limits_;
    // Owned from the start, so that a failure while the names are checked frees it too.
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip_{nullptr, &zip_discard};
    std::unordered_map<std::string, zip_uint64_t> index_;
    std::size_t total_ = 0;
};

// A relationship target resolved against the folder of the part that names it; a target that
// leaves the package is refused.
std::string ResolveTarget(const std::string& fromPart, const std::string& target) {
    std::vector<std::string> segments;
    std::string path = target;
    if (!path.empty() && path.front() == '/') {
        path.erase(0, 1);
    } else {
        const auto slash = fromPart.rfind('/');
        if (slash != std::string::npos) path = fromPart.substr(0, slash + 1) + path;
    }
    std::stringstream in(path);
    for (std::string segment; std::getline(in, segment, '/');) {
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (segments.empty()) Fail(fmt::format("参照先 {} はブックの外を指しています。", target));
            segments.pop_back();
        } else {
            segments.push_back(segment);
        }
    }
    std::string out;
    for (const auto& s : segments)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

// The folder-relative rels part of a part: xl/workbook.xml → xl/_rels/workbook.xml.rels.
std::string RelsOf(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos
               ? "_rels/" + part + ".rels"
               : part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

struct Relationship {
    std::string type; // the last segment of the type URI ("worksheet", "styles", ...)
    std::string target;
};

std::map<std::string, Relationship> ReadRels(Archive& zip, const std::string& part) {
    std::map<std::string, Relationship> rels;
    const std::string relsPart = RelsOf(part);
    if (!zip.Has(relsPart)) return rels;
    PartReader r(zip.Read(relsPart), relsPart);
    while (r.Next()) {
        if (!r.IsStart() || r.Name() != "Relationship") continue;
        if (r.Attr("TargetMode") == "External") continue;
        std::string type = r.Attr("Type");
        type = type.substr(type.rfind('/') + 1);
        rels[r.Attr("Id")] = {type, ResolveTarget(part, r.Attr("Target"))};
    }
    return rels;
}

long long ToInt(const std::string& text, long long fallback = 0) {
    try {
        std::size_t used = 0;
        const long long v = std::stoll(text, &used);
        return used == text.size() ? v : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

double ToReal(const std::string& text, double fallback = 0) {
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        return used == text.size() && std::isfinite(v) ? v : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

bool Flag(const PartReader& r, const char* name, bool fallback = false) {
    if (!r.HasAttr(name)) return fallback;
    const std::string v = r.Attr(name);
    return v == "1" || v == "true";
}

// ---- shared strings ----------------------------------------------------------------------------

std::vector<std::string> ReadSharedStrings(Archive& zip, const std::string& part) {
    std::vector<std::string> strings;
    PartReader r(zip.Read(part), part);
    while (r.Next()) {
        if (!r.IsStart() || r.Name() != "si") continue;
        std::string text;
        if (!r.IsEmpty()) {
            const int depth = r.Depth();
            while (r.Next()) {
                if (r.IsEnd() && r.Depth() == depth) break;
                if (!r.IsStart()) continue;
                // Phonetic readings are not part of the text.
                if (r.Name() == "rPh" || r.Name() == "phoneticPr")
                    r.Skip();
                else if (r.Name() == "t")
                    text += r.ElementText();
            }
        }
        strings.push_back(std::move(text));
    }
    return strings;
}

// ---- styles ------------------------------------------------------------------------------------

XlsColor ReadColor(const PartReader& r) {
    if (r.HasAttr("rgb")) {
        const std::string rgb = r.Attr("rgb");
        try {
            return XlsColor::Rgb(static_cast<std::uint32_t>(std::stoul(rgb, nullptr, 16)));
        } catch (const std::exception&) {
            return {};
        }
    }
    if (r.HasAttr("indexed")) {
        const long long i = ToInt(r.Attr("indexed"), 64);
        return i >= 0 && i < 64 ? XlsColor::Indexed(static_cast<int>(i)) : XlsColor{};
    }
    if (r.HasAttr("theme")) return {XlsColor::kTheme, static_cast<std::uint32_t>(ToInt(r.Attr("theme")))};
    return {};
}

struct StyleTable {
    std::vector<int> xfToStyle; // cellXfs index → workbook style
};

StyleTable ReadStyles(Archive& zip, const std::string& part, XlsWorkbook& book) {
    std::map<int, std::string> formats;
    std::vector<XlsFont> fonts;
    std::vector<std::optional<XlsColor>> fills;
    std::vector<std::array<XlsEdge, 4>> borders;
    std::vector<XlsStyle> xfs;
    PartReader r(zip.Read(part), part);
    std::string section;
    while (r.Next()) {
        if (!r.IsStart()) continue;
        const std::string_view n = r.Name();
        if (r.Depth() == 1) {
            section = std::string(n);
            continue;
        }
        if (section == "numFmts" && n == "numFmt") {
            formats[static_cast<int>(ToInt(r.Attr("numFmtId"), -1))] = r.Attr("formatCode");
        } else if (section == "fonts" && n == "font") {
            XlsFont f;
            f.name.clear();
            if (!r.IsEmpty()) {
                const int depth = r.Depth();
                while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
                    if (!r.IsStart()) continue;
                    const std::string_view m = r.Name();
                    const std::string val = r.Attr("val");
                    const bool on = !r.HasAttr("val") || val == "1" || val == "true";
                    if (m == "b")
                        f.bold = on;
                    else if (m == "i")
                        f.italic = on;
                    else if (m == "strike")
                        f.strike = on;
                    else if (m == "u")
                        f.underline = val == "double" ? 2 : val == "none" ? 0 : 1;
                    else if (m == "vertAlign")
                        f.superscript = val == "superscript", f.subscript = val == "subscript";
                    else if (m == "sz")
                        f.size = ToReal(val, 11);
                    else if (m == "color")
                        f.color = ReadColor(r);
                    else if (m == "name")
                        f.name = val;
                }
            }
            fonts.push_back(f);
        } else if (section == "fills" && n == "fill") {
            std::optional<XlsColor> fill;
            bool solid = false;
            if (!r.IsEmpty()) {
                const int depth = r.Depth();
                while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
                    if (!r.IsStart()) continue;
                    if (r.Name() == "patternFill")
                        solid = r.Attr("patternType") == "solid";
                    else if (r.Name() == "fgColor" && solid)
                        fill = ReadColor(r);
                }
            }
            fills.push_back(fill);
        } else if (section == "borders" && n == "border") {
            std::array<XlsEdge, 4> edges{};
            if (!r.IsEmpty()) {
                const int depth = r.Depth();
                int side = -1;
                while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
                    if (!r.IsStart()) continue;
                    const std::string_view m = r.Name();
                    side = m == "left" || m == "start"  ? kEdgeLeft
                           : m == "right" || m == "end" ? kEdgeRight
                           : m == "top"                 ? kEdgeTop
                           : m == "bottom"              ? kEdgeBottom
                           : m == "color"               ? side
                                                        : -1;
                    if (side < 0) continue;
                    if (m == "color")
                        edges[side].color = ReadColor(r);
                    else
                        edges[side].style = r.Attr("style") == "none" ? "" : r.Attr("style");
                }
            }
            borders.push_back(edges);
        } else if (section == "cellXfs" && n == "xf") {
            XlsStyle s;
            const long long fmtId = ToInt(r.Attr("numFmtId"));
            auto f = formats.find(static_cast<int>(fmtId));
            s.numFormat = f != formats.end() ? f->second : XlsBuiltinNumFormat(static_cast<int>(fmtId));
            if (s.numFormat.empty()) s.numFormat = "General";
            const auto font = static_cast<std::size_t>(ToInt(r.Attr("fontId")));
            if (font < fonts.size()) s.font = fonts[font];
            const auto fill = static_cast<std::size_t>(ToInt(r.Attr("fillId")));
            if (fill < fills.size()) s.fill = fills[fill];
            const auto border = static_cast<std::size_t>(ToInt(r.Attr("borderId")));
            if (border < borders.size()) s.edges = borders[border];
            if (!r.IsEmpty()) {
                const int depth = r.Depth();
                while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
                    if (!r.IsStart()) continue;
                    if (r.Name() == "alignment") {
                        s.horizontal = r.Attr("horizontal");
                        s.vertical = r.Attr("vertical");
                        s.rotation = static_cast<int>(std::clamp(ToInt(r.Attr("textRotation")), 0LL, 255LL));
                        s.wrap = Flag(r, "wrapText");
                        s.shrink = Flag(r, "shrinkToFit");
                        s.indent = static_cast<int>(std::clamp(ToInt(r.Attr("indent")), 0LL, 250LL));
                    } else if (r.Name() == "protection") {
                        s.locked = Flag(r, "locked", true);
                    }
                }
            }
            xfs.push_back(s);
        } else if (section == "colors" && n == "rgbColor") {
            const int index = static_cast<int>(book.palette.size());
            const XlsColor c = ReadColor(r);
            if (index < 64 && c.kind == XlsColor::kRgb) book.palette[index] = c.value;
        }
    }
    StyleTable table;
    for (const XlsStyle& s : xfs)
        table.xfToStyle.push_back(book.InternStyle(s));
    return table;
}

// ---- worksheet ---------------------------------------------------------------------------------

double CharsOfFileWidth(double width) {
    return std::round((width - 5.0 / 7.0) * 100.0) / 100.0;
}

void ReadHeaderFooter(const std::string& text, std::string (&parts)[3]) {
    int section = 1; // text before any code is centred
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() &&
            (text[i + 1] == 'L' || text[i + 1] == 'C' || text[i + 1] == 'R')) {
            section = text[i + 1] == 'L' ? 0 : text[i + 1] == 'C' ? 1 : 2;
            ++i;
            continue;
        }
        parts[section] += text[i];
    }
}

// A cell reference as SpreadsheetML writes it ("AB12"); anything else goes through the full parser.
XlsCellRef CellRef(const std::string& ref) {
    int col = 0, row = 0;
    std::size_t i = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && col <= 16384; ++i)
        col = col * 26 + (ref[i] - 'A' + 1);
    const std::size_t digits = i;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && row <= 1048576; ++i)
        row = row * 10 + (ref[i] - '0');
    if (i == ref.size() && digits > 0 && digits < ref.size()) return {col, row};
    return XlsParseRange(ref).first;
}

void ReadCell(PartReader& r, XlsSheetData& sheet, const std::vector<std::string>& strings,
              const StyleTable& styles, int row, int& col) {
    const std::string ref = r.Attr("r");
    if (!ref.empty()) {
        const XlsCellRef at = CellRef(ref);
        if (at.col <= 0 || at.row != row) Fail(fmt::format("セル番地 {} が正しくありません。", ref));
        col = at.col;
    } else {
        ++col;
    }
    if (col > 16384) Fail("列が多すぎます。");
    XlsCellData cell;
    const auto xf = static_cast<std::size_t>(ToInt(r.Attr("s")));
    if (xf < styles.xfToStyle.size()) cell.style = styles.xfToStyle[xf];
    const std::string type = r.Attr("t");
    std::string value;
    bool hasValue = false;
    if (!r.IsEmpty()) {
        const int depth = r.Depth();
        while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
            if (!r.IsStart()) continue;
            if (r.Name() == "v") {
                value = r.ElementText();
                hasValue = true;
            } else if (r.Name() == "f") {
                cell.formula = r.ElementText();
            } else if (r.Name() == "is") {
                const int isDepth = r.Depth();
                while (r.Next() && !(r.IsEnd() && r.Depth() == isDepth))
                    if (r.IsStart() && r.Name() == "rPh")
                        r.Skip();
                    else if (r.IsStart() && r.Name() == "t")
                        value += r.ElementText();
                hasValue = true;
            }
        }
    }
    if (hasValue) {
        if (type == "s") {
            const long long i = ToInt(value, -1);
            if (i < 0 || i >= static_cast<long long>(strings.size())) Fail("共有文字列の番号が範囲外です。");
            cell.value = strings[static_cast<std::size_t>(i)];
        } else if (type == "str" || type == "inlineStr" || type == "e" || type == "d") {
            cell.value = value;
        } else if (type == "b") {
            cell.value = value == "1" || value == "true";
        } else if (!value.empty()) {
            cell.value = ToReal(value);
        }
    }
    // Cells come in order, so each one goes at the end.
    sheet.cells.insert_or_assign(sheet.cells.end(), XlsSheetData::Key(col, row), std::move(cell));
}

void ReadSheetData(PartReader& r, XlsSheetData& sheet, const std::vector<std::string>& strings,
                   const StyleTable& styles) {
    if (r.IsEmpty()) return;
    const int depth = r.Depth();
    int row = 0;
    while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
        if (!r.IsStart()) continue;
        if (r.Name() == "row") {
            row = r.HasAttr("r") ? static_cast<int>(ToInt(r.Attr("r"), -1)) : row + 1;
            if (row < 1 || row > 1048576) Fail("行番号が正しくありません。");
            if (Flag(r, "hidden")) sheet.hiddenRows.insert(row);
            if (Flag(r, "customHeight") && r.HasAttr("ht"))
                sheet.rowHeights[row] = ToReal(r.Attr("ht"), 13.5);
            int col = 0;
            if (r.IsEmpty()) continue;
            const int rowDepth = r.Depth();
            while (r.Next() && !(r.IsEnd() && r.Depth() == rowDepth))
                if (r.IsStart() && r.Name() == "c") ReadCell(r, sheet, strings, styles, row, col);
        }
    }
}

struct SheetRefs {
    std::string drawing; // part of the sheet's drawing, empty without one
};

SheetRefs ReadSheet(Archive& zip, const std::string& part, XlsSheetData& sheet,
                    const std::vector<std::string>& strings, const StyleTable& styles) {
    SheetRefs refs;
    std::string drawingId;
    PartReader r(zip.Read(part), part);
    while (r.Next()) {
        if (!r.IsStart()) continue;
        const std::string_view n = r.Name();
        if (n == "sheetData") {
            ReadSheetData(r, sheet, strings, styles);
        } else if (n == "sheetView") {
            sheet.gridlines = !r.HasAttr("showGridLines") || Flag(r, "showGridLines");
        } else if (n == "pane" && r.Attr("state") == "frozen") {
            sheet.freezeCol = static_cast<int>(std::clamp(ToReal(r.Attr("xSplit")), 0.0, 16383.0)) + 1;
            sheet.freezeRow = static_cast<int>(std::clamp(ToReal(r.Attr("ySplit")), 0.0, 1048575.0)) + 1;
        } else if (n == "pageSetUpPr") {
            sheet.page.fitToPage = Flag(r, "fitToPage");
        } else if (n == "col") {
            const int lo = static_cast<int>(std::clamp(ToInt(r.Attr("min"), 1), 1LL, 16384LL));
            const int hi = static_cast<int>(std::clamp(ToInt(r.Attr("max"), lo), 1LL, 16384LL));
            const bool hidden = Flag(r, "hidden");
            const bool custom = Flag(r, "customWidth") && r.HasAttr("width");
            // A span over every column is a default for the sheet, not a list of columns.
            if (hi - lo > 1024) continue;
            for (int c = lo; c <= hi; ++c) {
                if (hidden) sheet.hiddenCols.insert(c);
                if (custom) sheet.colWidths[c] = CharsOfFileWidth(ToReal(r.Attr("width"), 9.0));
            }
        } else if (n == "mergeCell") {
            const XlsRangeRef m = XlsParseRange(r.Attr("ref"));
            if (m.first.col > 0 && m.first.row > 0 && m.last.col > 0 && m.last.row > 0)
                sheet.merges.push_back({m.first.col, m.first.row, m.last.col, m.last.row});
        } else if (n == "sheetProtection") {
            sheet.protection.on = Flag(r, "sheet");
            sheet.protection.objects = Flag(r, "objects");
            sheet.protection.scenarios = Flag(r, "scenarios");
            sheet.protection.contents = sheet.protection.on;
            sheet.protection.hash = r.Attr("password");
        } else if (n == "pageMargins") {
            static const char* const names[] = {"left", "right", "top", "bottom", "header", "footer"};
            for (int i = 0; i < 6; ++i)
                if (r.HasAttr(names[i])) sheet.page.margins[i] = ToReal(r.Attr(names[i])) * 72.0;
        } else if (n == "pageSetup") {
            sheet.page.paper = static_cast<int>(ToInt(r.Attr("paperSize")));
            sheet.page.zoom = static_cast<int>(ToInt(r.Attr("scale"), 100));
            sheet.page.fitWide = static_cast<int>(ToInt(r.Attr("fitToWidth"), 1));
            sheet.page.fitTall = static_cast<int>(ToInt(r.Attr("fitToHeight"), 1));
            sheet.page.orientation = r.Attr("orientation");
            sheet.page.order = r.Attr("pageOrder");
        } else if (n == "oddHeader") {
            ReadHeaderFooter(r.ElementText(), sheet.page.header);
        } else if (n == "oddFooter") {
            ReadHeaderFooter(r.ElementText(), sheet.page.footer);
        } else if (n == "rowBreaks" || n == "colBreaks") {
            auto& breaks = n == "rowBreaks" ? sheet.rowBreaks : sheet.colBreaks;
            if (r.IsEmpty()) continue;
            const int depth = r.Depth();
            while (r.Next() && !(r.IsEnd() && r.Depth() == depth))
                if (r.IsStart() && r.Name() == "brk")
                    breaks.insert(static_cast<int>(std::clamp(ToInt(r.Attr("id")), 0LL, 1048575LL)) + 1);
        } else if (n == "conditionalFormatting") {
            const std::string range = r.Attr("sqref");
            if (r.IsEmpty()) continue;
            const int depth = r.Depth();
            while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
                if (!r.IsStart()) continue;
                if (r.Name() == "cfRule")
                    sheet.conditions.push_back({range, r.Attr("type"), r.Attr("operator"), "", {}, {}});
                else if (r.Name() == "formula" && !sheet.conditions.empty())
                    sheet.conditions.back().formula = r.ElementText();
            }
        } else if (n == "drawing") {
            drawingId = r.Attr("id");
        }
    }
    if (!drawingId.empty()) {
        const auto rels = ReadRels(zip, part);
        auto it = rels.find(drawingId);
        if (it != rels.end() && it->second.type == "drawing") refs.drawing = it->second.target;
    }
    return refs;
}

// ---- workbook ----------------------------------------------------------------------------------

// "'Sheet 1'!$A$1:$D$9" → "$A$1:$D$9".
std::string WithoutSheet(const std::string& reference) {
    const auto bang = reference.rfind('!');
    return bang == std::string::npos ? reference : reference.substr(bang + 1);
}

void ApplyDefinedName(XlsWorkbook& book, const XlsDefinedName& name) {
    if (name.localSheet < 0 || name.localSheet >= static_cast<int>(book.sheets.size())) {
        book.names.push_back(name);
        return;
    }
    XlsSheetData& sheet = book.sheets[static_cast<std::size_t>(name.localSheet)];
    if (name.name == "_xlnm.Print_Area") {
        sheet.printArea = WithoutSheet(name.refersTo);
    } else if (name.name == "_xlnm.Print_Titles") {
        std::stringstream in(name.refersTo);
        for (std::string part; std::getline(in, part, ',');) {
            const std::string ref = WithoutSheet(part);
            const XlsRangeRef range = XlsParseRange(ref);
            (range.first.col > 0 ? sheet.printTitleCols : sheet.printTitleRows) = ref;
        }
    } else {
        book.names.push_back(name);
    }
}

XlsWorkbook ReadPackage(Archive& zip) {
    std::string bookPart = "xl/workbook.xml";
    for (const auto& [id, rel] : ReadRels(zip, ""))
        if (rel.type == "officeDocument") bookPart = rel.target;
    if (!zip.Has(bookPart)) Fail(fmt::format("部品 {} がありません。", bookPart));

    XlsWorkbook book;
    struct SheetEntry {
        std::string name, relId;
    };
    std::vector<SheetEntry> entries;
    std::vector<XlsDefinedName> names;
    {
        PartReader r(zip.Read(bookPart), bookPart);
        while (r.Next()) {
            if (!r.IsStart()) continue;
            if (r.Name() == "sheet") {
                entries.push_back({r.Attr("name"), r.Attr("id")});
            } else if (r.Name() == "definedName") {
                XlsDefinedName name{
                    r.Attr("name"), "",
                    r.HasAttr("localSheetId") ? static_cast<int>(ToInt(r.Attr("localSheetId"), -1)) : -1};
                name.refersTo = r.ElementText();
                names.push_back(std::move(name));
            } else if (r.Name() == "calcPr") {
                book.precisionAsDisplayed = r.HasAttr("fullPrecision") && !Flag(r, "fullPrecision");
            }
        }
    }
    const auto rels = ReadRels(zip, bookPart);
    std::vector<std::string> strings;
    StyleTable styles;
    for (const auto& [id, rel] : rels) {
        if (rel.type == "sharedStrings") strings = ReadSharedStrings(zip, rel.target);
        if (rel.type == "styles") styles = ReadStyles(zip, rel.target, book);
    }
    for (const SheetEntry& entry : entries) {
        auto it = rels.find(entry.relId);
        // Chart sheets and dialog sheets are not worksheets.
        if (it == rels.end() || it->second.type != "worksheet") continue;
        XlsSheetData& sheet = book.sheets.emplace_back();
        sheet.name = entry.name;
        const SheetRefs refs = ReadSheet(zip, it->second.target, sheet, strings, styles);
        if (!refs.drawing.empty() && zip.Has(refs.drawing)) {
            PartReader r(zip.Read(refs.drawing), refs.drawing);
            sheet.shapes = xlsx::ReadDrawing(r, sheet);
        }
    }
    if (book.sheets.empty()) Fail("ワークシートがありません。");
    for (const auto& name : names)
        ApplyDefinedName(book, name);
    return book;
}

} // namespace

XlsWorkbook ReadXlsxBytes(std::string_view bytes, const XlsxLimits& limits) {
    Archive zip(bytes, limits);
    return ReadPackage(zip);
}

XlsWorkbook ReadXlsx(const std::string& path, const XlsxLimits& limits) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw EXlsxError(fmt::format("{} を開けません。", path));
    if (static_cast<std::size_t>(in.tellg()) > limits.totalBytes)
        throw EXlsxError(fmt::format("{}: Excel ブックが大きすぎます。", path));
    in.seekg(0);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.good() && !in.eof()) throw EXlsxError(fmt::format("{} を読み込めません。", path));
    try {
        return ReadXlsxBytes(bytes.str(), limits);
    } catch (const EXlsxError& e) {
        throw EXlsxError(fmt::format("{}: {}", path, e.what()));
    }
}

} // namespace kivora

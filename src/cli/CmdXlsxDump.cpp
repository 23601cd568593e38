/*
 * Reads an Excel book through ReadXlsx, limited to one sheet when --sheet is given and without
 * blank cells, and prints each sheet either as tab-separated text or as JSON. Both forms build the
 * same per-cell object with CellJson and the same per-sheet head with SheetHead. The text form
 * reads its fields back from these objects. The JSON form streams cells one at a time, writing the
 * braces itself around pieces of indented dump(2) output, so that the result looks like a single
 * dump(2) of the whole document. Cells with neither a value nor a formula are skipped everywhere,
 * including in the used range.
 */
#include "cli/Command.h"
#include "core/workbook/XlsAddress.h"
#include "core/workbook/XlsxFile.h"

#include <fmt/format.h>
#include <iostream>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

using nlohmann::json;

// RGB values print as six hex digits, e.g. 0xFF0000 as #FF0000. Indexed colours are first looked
// up in the book's palette, theme colours print as theme:N, and automatic colours give an empty
// string.
std::string ColorText(const XlsWorkbook& book, const XlsColor& color) {
    switch (color.kind) {
    case XlsColor::kRgb:
        return fmt::format("#{:06X}", color.value);
    case XlsColor::kIndexed:
        return fmt::format("#{:06X}", book.PaletteRgb(static_cast<int>(color.value)));
    case XlsColor::kTheme:
        return fmt::format("theme:{}", color.value);
    case XlsColor::kAuto:
        break;
    }
    return {};
}

// An empty name is returned for any kind not listed.
const char* KindName(XlsShape::Kind kind) {
    switch (kind) {
    case XlsShape::kRect:
        return "rect";
    case XlsShape::kLine:
        return "line";
    case XlsShape::kTextBox:
        return "textbox";
    case XlsShape::kConnector:
        return "connector";
    case XlsShape::kGroup:
        return "group";
    }
    return "";
}

// Any variant alternative other than a number, text or boolean, such as an empty cell, becomes
// JSON null.
json ValueJson(const XlsValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    return nullptr;
}

// Group shapes recurse into their children. The keys "text" and "children" appear only when
// non-empty, and from and to are the anchor cells in address form.
json ShapeJson(const XlsShape& s) {
    json out{{"kind", KindName(s.kind)},
             {"name", s.name},
             {"from", XlsCellText(s.col1, s.row1)},
             {"to", XlsCellText(s.col2, s.row2)}};
    if (!s.text.empty()) out["text"] = s.text;
    if (!s.children.empty()) {
        out["children"] = json::array();
        for (const auto& child : s.children)
            out["children"].push_back(ShapeJson(child));
    }
    return out;
}

// Cells with neither a value nor a formula are not shown.
bool Shown(const XlsCellData& cell) {
    return !std::holds_alternative<std::monostate>(cell.value) || !cell.formula.empty();
}

// The range always starts at column 1, row 1 and reaches the largest shown column and row, e.g. a
// single shown cell at column 3, row 5 gives the range (1,1) to (3,5). A sheet with no shown cells
// gives (1,1) to (1,1).
std::string UsedRange(const XlsSheetData& sheet) {
    int lastCol = 1, lastRow = 1;
    for (const auto& [key, cell] : sheet.cells) {
        if (!Shown(cell)) continue;
        lastCol = std::max(lastCol, XlsSheetData::KeyCol(key));
        lastRow = std::max(lastRow, XlsSheetData::KeyRow(key));
    }
    return XlsRangeText(1, 1, lastCol, lastRow);
}

// The formula is stored without its leading "=", which is added here. The fill key is present only
// when the cell's style has a fill.
json CellJson(const XlsWorkbook& book, std::uint64_t key, const XlsCellData& cell) {
    const XlsStyle& style = book.styles[static_cast<std::size_t>(cell.style)];
    json c{{"address", XlsCellText(XlsSheetData::KeyCol(key), XlsSheetData::KeyRow(key))},
           {"value", ValueJson(cell.value)},
           {"text", XlsDisplayText(cell.value, style.numFormat)},
           {"format", style.numFormat}};
    if (!cell.formula.empty()) c["formula"] = "=" + cell.formula;
    if (style.fill) c["fill"] = ColorText(book, *style.fill);
    return c;
}

// Everything of a sheet but its cells, which are written one by one.
json SheetHead(const XlsSheetData& sheet) {
    json merges = json::array();
    for (const auto& m : sheet.merges)
        merges.push_back(XlsRangeText(m.col1, m.row1, m.col2, m.row2));
    json shapes = json::array();
    for (const auto& s : sheet.shapes)
        shapes.push_back(ShapeJson(s));
    json out{{"name", sheet.name}, {"usedRange", UsedRange(sheet)}, {"merges", merges}, {"shapes", shapes}};
    if (!sheet.printArea.empty()) out["printArea"] = sheet.printArea;
    if (!sheet.hiddenRows.empty()) out["hiddenRows"] = sheet.hiddenRows;
    if (!sheet.hiddenCols.empty()) {
        json cols = json::array();
        for (int c : sheet.hiddenCols)
            cols.push_back(XlsColumnText(c));
        out["hiddenColumns"] = cols;
    }
    return out;
}

// A value as dump(2) writes it, placed at an indent of depth spaces.
std::string Indented(const json& value, int depth) {
    // dump(2) indents relative to column 0, so each newline is replaced by a newline plus depth
    // spaces, e.g. with depth 8 an object's closing brace lands at column 8 and its members at
    // column 10.
    std::string text = value.dump(2);
    const std::string pad = "\n" + std::string(static_cast<std::size_t>(depth), ' ');
    // The next search starts past the pad just inserted, so the inserted newline is not found and
    // padded again.
    for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + pad.size()))
        text.replace(at, 1, pad);
    return text;
}

// {"sheets": [...]} as dump(2) writes it, with each sheet's cells streamed rather than gathered:
// keys in order, "cells" first.
void PrintJson(const XlsWorkbook& book, const std::vector<const XlsSheetData*>& sheets) {
    std::cout << "{\n  \"sheets\": [\n";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const XlsSheetData& sheet = *sheets[i];
        std::cout << "    {\n      \"cells\": [";
        bool first = true;
        for (const auto& [key, cell] : sheet.cells) {
            if (!Shown(cell)) continue;
            std::cout << (first ? "\n" : ",\n") << "        " << Indented(CellJson(book, key, cell), 8);
            first = false;
        }
        // A sheet without shown cells prints [] on one line, as dump(2) prints an empty array.
        std::cout << (first ? "]" : "\n      ]");
        const json head = SheetHead(sheet);
        for (const auto& [name, value] : head.items())
            std::cout << ",\n      " << json(name).dump() << ": " << Indented(value, 6);
        // A comma follows every sheet except the last.
        std::cout << "\n    }" << (i + 1 < sheets.size() ? ",\n" : "\n");
    }
    std::cout << "  ]\n}\n";
}

// Each nesting level adds two spaces before the fixed two-space indent, so children line up under
// their group.
void PrintShape(const json& s, int depth) {
    std::cout << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "  " << s["kind"].get<std::string>()
              << " \"" << s["name"].get<std::string>() << "\" " << s["from"].get<std::string>() << ":"
              << s["to"].get<std::string>() << "\n";
    if (s.contains("children"))
        for (const auto& child : s["children"])
            PrintShape(child, depth + 1);
}

// Each shown cell gives one tab-separated line: the address, then the formula or the JSON-dumped
// value (strings quoted), then the display text, the number format and any fill. Merged ranges and
// shapes follow the cells.
void PrintSheet(const XlsWorkbook& book, const XlsSheetData& sheet) {
    const json head = SheetHead(sheet);
    std::cout << "[" << sheet.name << "] 使用範囲 " << head["usedRange"].get<std::string>();
    if (head.contains("printArea")) std::cout << " 印刷範囲 " << head["printArea"].get<std::string>();
    std::cout << "\n";
    for (const auto& [key, cell] : sheet.cells) {
        if (!Shown(cell)) continue;
        const json c = CellJson(book, key, cell);
        std::cout << c["address"].get<std::string>() << "\t"
                  << (c.contains("formula") ? c["formula"].get<std::string>() : c["value"].dump()) << "\t"
                  << c["text"].get<std::string>() << "\t" << c["format"].get<std::string>();
        if (c.contains("fill")) std::cout << "\t" << c["fill"].get<std::string>();
        std::cout << "\n";
    }
    for (const auto& m : head["merges"])
        std::cout << "結合 " << m.get<std::string>() << "\n";
    if (!head["shapes"].empty()) std::cout << "図形\n";
    for (const auto& s : head["shapes"])
        PrintShape(s, 0);
}

// The book is read with only the sheet asked for and only the cells shown, and written out cell by
// cell, so that a large sheet costs little more than its cells.
void Dump(const std::string& file, const std::string& sheetName, bool asJson) {
    XlsxScope scope;
    // An empty sheet name leaves the scope's sheets unset, so every sheet is read.
    if (!sheetName.empty()) scope.sheets = {sheetName};
    scope.blankCells = false;
    XlsWorkbook book;
    try {
        book = ReadXlsx(file, scope);
    } catch (const EXlsxError& e) {
        throw CommandError(e.what());
    }
    std::vector<const XlsSheetData*> sheets;
    // The kept sheets are all of them, or only those whose name matches when a name was given.
    for (const auto& sheet : book.sheets)
        if (sheetName.empty() || sheet.name == sheetName) sheets.push_back(&sheet);
    // This fails when the named sheet does not exist, or when no name was given and the book
    // yields no sheets.
    if (sheets.empty()) throw CommandError(fmt::format("シート {} がありません。", sheetName));
    if (asJson) {
        PrintJson(book, sheets);
        return;
    }
    for (const XlsSheetData* sheet : sheets)
        PrintSheet(book, *sheet);
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd = app.add_subcommand("xlsx-dump",
                                   "Print the cells, merged ranges and drawing objects of an Excel book");
    // shared_ptrs keep the parsed values alive past this setup lambda until the callback runs.
    auto file = std::make_shared<std::string>();
    auto sheet = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("FILE", *file, "Excel book (*.xlsx)")->required();
    cmd->add_option("--sheet", *sheet, "Only the worksheet of this name");
    cmd->add_flag("--json", *json, "Print as JSON");
    cmd->callback([file, sheet, json] { Dump(*file, *sheet, *json); });
});

} // namespace
} // namespace kivora::cli

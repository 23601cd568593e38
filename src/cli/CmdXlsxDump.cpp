#include "cli/Command.h"
#include "core/workbook/XlsAddress.h"
#include "core/workbook/XlsxFile.h"

#include <fmt/format.h>
#include <iostream>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

using nlohmann::json;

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

json ValueJson(const XlsValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    return nullptr;
}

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

json SheetJson(const XlsWorkbook& book, const XlsSheetData& sheet) {
    int lastCol = 1, lastRow = 1;
    json cells = json::array();
    for (const auto& [key, cell] : sheet.cells) {
        if (std::holds_alternative<std::monostate>(cell.value) && cell.formula.empty()) continue;
        const int col = XlsSheetData::KeyCol(key), row = XlsSheetData::KeyRow(key);
        lastCol = std::max(lastCol, col);
        lastRow = std::max(lastRow, row);
        const XlsStyle& style = book.styles[static_cast<std::size_t>(cell.style)];
        json c{{"address", XlsCellText(col, row)},
               {"value", ValueJson(cell.value)},
               {"text", XlsDisplayText(cell.value, style.numFormat)},
               {"format", style.numFormat}};
        if (!cell.formula.empty()) c["formula"] = "=" + cell.formula;
        if (style.fill) c["fill"] = ColorText(book, *style.fill);
        cells.push_back(std::move(c));
    }
    json merges = json::array();
    for (const auto& m : sheet.merges)
        merges.push_back(XlsRangeText(m.col1, m.row1, m.col2, m.row2));
    json shapes = json::array();
    for (const auto& s : sheet.shapes)
        shapes.push_back(ShapeJson(s));
    json out{{"name", sheet.name},
             {"usedRange", XlsRangeText(1, 1, lastCol, lastRow)},
             {"cells", cells},
             {"merges", merges},
             {"shapes", shapes}};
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

void PrintShape(const json& s, int depth) {
    std::cout << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "  " << s["kind"].get<std::string>()
              << " \"" << s["name"].get<std::string>() << "\" " << s["from"].get<std::string>() << ":"
              << s["to"].get<std::string>() << "\n";
    if (s.contains("children"))
        for (const auto& child : s["children"])
            PrintShape(child, depth + 1);
}

void PrintSheet(const json& sheet) {
    std::cout << "[" << sheet["name"].get<std::string>() << "] 使用範囲 "
              << sheet["usedRange"].get<std::string>();
    if (sheet.contains("printArea")) std::cout << " 印刷範囲 " << sheet["printArea"].get<std::string>();
    std::cout << "\n";
    for (const auto& c : sheet["cells"]) {
        std::cout << c["address"].get<std::string>() << "\t"
                  << (c.contains("formula") ? c["formula"].get<std::string>() : c["value"].dump()) << "\t"
                  << c["text"].get<std::string>() << "\t" << c["format"].get<std::string>();
        if (c.contains("fill")) std::cout << "\t" << c["fill"].get<std::string>();
        std::cout << "\n";
    }
    for (const auto& m : sheet["merges"])
        std::cout << "結合 " << m.get<std::string>() << "\n";
    if (!sheet["shapes"].empty()) std::cout << "図形\n";
    for (const auto& s : sheet["shapes"])
        PrintShape(s, 0);
}

void Dump(const std::string& file, const std::string& sheetName, bool asJson) {
    XlsWorkbook book;
    try {
        book = ReadXlsx(file);
    } catch (const EXlsxError& e) {
        throw CommandError(e.what());
    }
    json sheets = json::array();
    for (const auto& sheet : book.sheets)
        if (sheetName.empty() || sheet.name == sheetName) sheets.push_back(SheetJson(book, sheet));
    if (sheets.empty()) throw CommandError(fmt::format("シート {} がありません。", sheetName));
    if (asJson) {
        std::cout << json{{"sheets", sheets}}.dump(2) << "\n";
        return;
    }
    for (const auto& sheet : sheets)
        PrintSheet(sheet);
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd = app.add_subcommand("xlsx-dump",
                                   "Print the cells, merged ranges and drawing objects of an Excel book");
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

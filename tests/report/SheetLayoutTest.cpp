// What a reader of the written workbook sees, cell by cell and box by box: no text hidden under a
// merge, no number or date too wide for its cell (a reader prints those as "###"), no wrapped text
// taller than its row, no two labels of the chart on top of each other. Checked on the sample (full
// and simple) and on a generated 300-line schedule, each read back from its file.
#include "../bench/GeneratedSchedule.h"
#include "core/app/CoEditWorkspace.h"
#include "core/report/ExcelOutput.h"
#include "core/workbook/XlsDrawing.h"
#include "core/workbook/XlsxFile.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// Width in points of a one-line text as the readers' Japanese fonts draw it, rounded up: ASCII and
// half-width katakana 0.6 em, everything else one em.
double TextPoints(std::string_view text, double size) {
    double em = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const bool halfKana =
            n == 3 && text.substr(i, 3) >= "\xEF\xBD\xA1" && text.substr(i, 3) <= "\xEF\xBE\x9F";
        em += c < 0x80 || halfKana ? 0.6 : 1.0;
        i += n;
    }
    return em * size;
}

// A cell's inner margins take about 3 points of its width; a line of text about 1.3 em of height.
constexpr double kCellPadding = 3;
constexpr double kLineSpacing = 1.3;

struct TCellBox {
    int col2, row2;
};

// The block of cells a cell shows in: its merge when it heads one, else itself; nothing when a merge
// covers it from another cell.
std::optional<TCellBox> ShownIn(const XlsSheetData& sheet, int col, int row) {
    for (const XlsRect& m : sheet.merges)
        if (m.col1 <= col && col <= m.col2 && m.row1 <= row && row <= m.row2) {
            if (m.col1 != col || m.row1 != row) return std::nullopt;
            return TCellBox{m.col2, m.row2};
        }
    return TCellBox{col, row};
}

std::string Shown(const XlsCellData& cell, const XlsWorkbook& book) {
    return XlsDisplayText(cell.value, book.styles[static_cast<std::size_t>(cell.style)].numFormat);
}

// Every fault a reader would see in the cells of a sheet, one text each.
std::vector<std::string> CellFaults(const XlsWorkbook& book, const XlsSheetData& sheet) {
    std::vector<std::string> faults;
    const XlsSheetPoints points(sheet);
    for (const auto& [key, cell] : sheet.cells) {
        if (std::holds_alternative<std::monostate>(cell.value)) continue;
        const int col = XlsSheetData::KeyCol(key), row = XlsSheetData::KeyRow(key);
        if (sheet.hiddenCols.count(col)) continue;
        const std::string where = fmt::format("{}!{}", sheet.name, XlsCellText(col, row));
        const std::string text = Shown(cell, book);
        const auto box = ShownIn(sheet, col, row);
        if (!box) {
            faults.push_back(where + " is covered by a merge: " + text);
            continue;
        }
        const XlsStyle& style = book.styles[static_cast<std::size_t>(cell.style)];
        // A caption centred across a selection spreads over the empty cells that share its alignment.
        int last = box->col2;
        const auto spreads = [&](int c) {
            const XlsCellData* next = sheet.Find(c, row);
            return next && std::holds_alternative<std::monostate>(next->value) &&
                   book.styles[static_cast<std::size_t>(next->style)].horizontal == "centerContinuous";
        };
        while (style.horizontal == "centerContinuous" && spreads(last + 1))
            ++last;
        const double width = points.X(last + 1) - points.X(col) - kCellPadding;
        const double height = points.Y(box->row2 + 1) - points.Y(row);
        if (std::holds_alternative<double>(cell.value) && !style.shrink &&
            TextPoints(text, style.font.size) > width)
            faults.push_back(fmt::format("{} shows ### for {} ({:.1f} pt wide)", where, text, width));
        if (std::holds_alternative<std::string>(cell.value) && style.wrap && style.rotation == 0) {
            int lines = 0;
            std::size_t start = 0;
            for (std::size_t end; start <= text.size(); start = end + 1) {
                end = std::min(text.find('\n', start), text.size());
                std::string line = text.substr(start, end - start);
                std::erase(line, '\r');
                const double w = TextPoints(line, style.font.size);
                lines += std::max(1, static_cast<int>(std::ceil(w / width)));
            }
            if (lines * style.font.size * kLineSpacing > height + 0.01)
                faults.push_back(
                    fmt::format("{} clips its {} lines in {:.1f} pt: {}", where, lines, height, text));
        }
    }
    return faults;
}

struct TBox {
    double left, top, right, bottom;
    std::string name;
};

// Pairs of the chart's text boxes that cover each other.
std::vector<std::string> OverlappingLabels(const XlsSheetData& sheet) {
    const XlsSheetPoints points(sheet);
    std::vector<TBox> boxes;
    for (const XlsShape& s : sheet.shapes)
        if (s.kind == XlsShape::kTextBox)
            boxes.push_back({points.X(s.col1) + static_cast<double>(s.dx1) / 12700,
                             points.Y(s.row1) + static_cast<double>(s.dy1) / 12700,
                             points.X(s.col2) + static_cast<double>(s.dx2) / 12700,
                             points.Y(s.row2) + static_cast<double>(s.dy2) / 12700, s.name + " " + s.text});
    std::sort(boxes.begin(), boxes.end(), [](const TBox& a, const TBox& b) { return a.left < b.left; });
    constexpr double kTouch = 0.01;
    std::vector<std::string> pairs;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size() && boxes[j].left < boxes[i].right - kTouch; ++j)
            if (boxes[i].top < boxes[j].bottom - kTouch && boxes[j].top < boxes[i].bottom - kTouch)
                pairs.push_back(boxes[i].name + " / " + boxes[j].name);
    return pairs;
}

class SheetLayout : public ::testing::Test {
protected:
    XlsWorkbook Written(const fs::path& document, bool simple) {
        TCoEditWorkspace ws(prompt_, config_.path());
        EXPECT_TRUE(ws.OpenDocument(document));
        ws.Recompute();
        const fs::path out = dir_ / (document.stem().string() + (simple ? "-simple.xlsx" : ".xlsx"));
        TQKXlsCtrl ctrl;
        const TExcelOutputResult result =
            WriteExcelWorkbook(ctrl, CollectReportInput(ws), {simple, TTargetSheets{}}, out);
        EXPECT_TRUE(result.written) << result.message;
        return ReadXlsx(out.string());
    }

    fs::path Sample() {
        const fs::path doc = dir_ / "sample.xml";
        if (!fs::exists(doc))
            fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", doc);
        return doc;
    }

    static void ExpectReadable(const XlsWorkbook& book) {
        ASSERT_EQ(book.sheets.size(), 4u);
        for (const XlsSheetData& sheet : book.sheets) {
            const std::vector<std::string> faults = CellFaults(book, sheet);
            EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
        }
        const std::vector<std::string> pairs = OverlappingLabels(book.sheets[0]);
        EXPECT_TRUE(pairs.empty()) << pairs.size() << " pairs, first " << pairs.front();
    }

    bench::SilentPrompt prompt_;
    test::TempFolder config_;
    test::TempFolder dir_;
};

TEST_F(SheetLayout, SampleShowsEveryCaptionNumberAndLabel) {
    for (const bool simple : {false, true}) {
        SCOPED_TRACE(simple ? "simple" : "full");
        const XlsWorkbook book = Written(Sample(), simple);
        ExpectReadable(book);
    }
}

TEST_F(SheetLayout, GeneratedScheduleOf300LinesKeepsItsLabelsApart) {
    const fs::path doc = dir_.Write("generated.xml", "");
    TXMLTag xml;
    xml.LoadFromString(bench::GeneratedScheduleXml({3, 10, 10, 3, true, true}));
    xml.SaveToFile(doc);
    ExpectReadable(Written(doc, false));
}

// The title runs over the empty cells to its right; the construction period stands clear of it,
// also when the simple version hides the columns between.
TEST_F(SheetLayout, TitleEndsBeforeTheConstructionPeriod) {
    for (const bool simple : {false, true}) {
        SCOPED_TRACE(simple ? "simple" : "full");
        const XlsWorkbook book = Written(Sample(), simple);
        const XlsSheetData& chart = book.sheets[0];
        const XlsSheetPoints points(chart);
        const XlsCellData* title = chart.Find(2, 1);
        ASSERT_TRUE(title);
        // The change number follows the name through the cell's number format.
        const std::string format = book.styles[static_cast<std::size_t>(title->style)].numFormat;
        std::string shown = std::get<std::string>(title->value) + format.substr(1);
        std::erase(shown, '"');
        int col = 3;
        while (col < 60 && !chart.Find(col, 1))
            ++col;
        ASSERT_TRUE(chart.Find(col, 1));
        EXPECT_EQ(std::get<std::string>(chart.Find(col, 1)->value).rfind("工期 ", 0), 0u);
        EXPECT_GE(points.X(col) - points.X(2), TextPoints(shown, 8) + kCellPadding) << shown;
        EXPECT_EQ(col == 7, !simple);
    }
}

// The line data is printed one page wide with its header on every page, the reference listing and
// the usage days likewise.
TEST_F(SheetLayout, SheetsPrintOnePageWideWithTheirHeader) {
    const XlsWorkbook book = Written(Sample(), false);
    for (std::size_t i : {1u, 2u, 3u}) {
        const XlsPageSetup& page = book.sheets[i].page;
        EXPECT_TRUE(page.fitToPage) << book.sheets[i].name;
        EXPECT_EQ(page.fitWide, 1) << book.sheets[i].name;
        EXPECT_EQ(page.fitTall, 0) << book.sheets[i].name;
    }
    EXPECT_EQ(book.sheets[1].printTitleRows, "$12:$14");
    EXPECT_EQ(book.sheets[3].printTitleRows, "$1:$4");
}

} // namespace
} // namespace kivora

// Independent readers check what Kivora writes: openpyxl opens the full book and finds each effect;
// a book written by openpyxl is read by Kivora with the texts Excel shows.
#include "EveryOperationBook.h"
#include "core/workbook/XlsxFile.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace kivora {
namespace {

using test::Shell;
using test::ToolRun;

// Debian's python3 with python3-openpyxl (the test script installs it).
bool HaveOpenpyxl() {
    // Only the exit status of a one-line import is checked; 0 means the module loads.
    return Shell("/usr/bin/python3 -c 'import openpyxl'").status == 0;
}

// Writes script as check.py in the temporary folder and runs it with arg inside single quotes, so
// a path with spaces reaches sys.argv[1] as one argument. The returned ToolRun carries the exit
// status and the output.
ToolRun Python(const test::TempFolder& dir, const std::string& script, const std::string& arg) {
    const auto file = dir.Write("check.py", script);
    return Shell("/usr/bin/python3 " + file.string() + " '" + arg + "'");
}

// Opens the book with openpyxl and asserts each effect of FillEveryOperationBook at its cell,
// printing OK only when every assertion holds. A failing assert exits non-zero with its message in
// the output. Colours are compared as ARGB text, and indexed colours sit 7 above Excel's index.
// The password is checked by hashing the same text as kEveryOperationPassword. Shape names, unique
// ids, connector ends, dash, arrow end and group membership come from drawing1.xml read straight
// out of the zip.
const char* const kCheckEveryOperation = R"PY(
import sys, openpyxl
from openpyxl.utils.protection import hash_password
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ['工程表', '集計'], wb.sheetnames
ws = wb['工程表']
assert ws['A1'].value == '鳴瀬川 工程表'
assert ws['A1'].font.b and ws['A1'].font.sz == 16 and ws['A1'].font.name == 'ＭＳ 明朝'
assert ws['A1'].alignment.horizontal == 'centerContinuous'
assert ws['B3'].value == 1234567 and ws['B3'].number_format == '#,##0"円"'
assert ws['C3'].number_format == 'yyyy/m/d' and ws['C3'].is_date
assert ws['D3'].value == 120
assert ws['A4'].value == '1,234' and ws['A4'].number_format == '@'
assert ws['B4'].value == '=B3*2', ws['B4'].value
assert ws['A2'].fill.fill_type == 'solid' and ws['A2'].fill.fgColor.indexed == 20
assert ws['A2'].border.bottom.style == 'thin' and ws['A2'].border.bottom.color.rgb == 'FFFF0000'
assert ws['E2'].alignment.textRotation == 255
assert ws['C4'].fill.fgColor.rgb == 'FFFFFF00' and ws['C4'].font.color.rgb == 'FF0000FF'
assert ws['D4'].font.color.indexed == 10 and ws['D4'].font.u == 'double'
assert ws['E4'].font.strike
assert ws['F4'].alignment.indent == 2 and ws['F4'].alignment.wrap_text
assert ws['F5'].alignment.shrink_to_fit
assert ws['F6'].protection.locked is False
b = ws['A6'].border
assert (b.top.style, b.left.style, b.right.style, b.bottom.style) == ('dashed', 'thick', 'dashDot', 'double')
assert sorted(str(r) for r in ws.merged_cells.ranges) == ['A1:F1', 'B5:C6']
assert ws.column_dimensions['D'].hidden and ws.row_dimensions[8].hidden
assert abs(ws.column_dimensions['A'].width - 20.71) < 0.01, ws.column_dimensions['A'].width
assert ws.row_dimensions[1].height == 30
assert ws.sheet_view.showGridLines is False
assert ws.freeze_panes == 'B3', ws.freeze_panes
assert [b.id for b in ws.row_breaks.brk] == [9]
assert '$A$1:$F$40' in str(ws.print_area), ws.print_area
assert ws.print_title_rows == '$1:$2' and ws.print_title_cols == '$A:$A', (ws.print_title_rows, ws.print_title_cols)
ps = ws.page_setup
assert ps.paperSize == 8 and ps.scale == 80 and ps.orientation == 'landscape' and ps.pageOrder == 'overThenDown'
assert abs(ws.page_margins.left - 15 / 25.4) < 0.001 and abs(ws.page_margins.header - 8 / 25.4) < 0.001
assert ws.oddHeader.center.text == '工程表' and ws.oddFooter.right.text == '&P / &N'
assert ws.protection.sheet and ws.protection.password == hash_password('kivora-test')
assert wb._colors[24] in ('00CCFFCC', 'FFCCFFCC'), wb._colors[24]
s2 = wb['集計']
assert s2['B1'].value == "=SUM('工程表'!B3:B4)"
assert s2.sheet_properties.pageSetUpPr.fitToPage and s2.page_setup.fitToWidth == 1 and s2.page_setup.fitToHeight == 0
assert wb.calculation.fullPrecision is False
rules = {str(r.sqref): [x.type for x in r.rules] for r in ws.conditional_formatting}
assert rules == {'B3:B9': ['cellIs'], 'C3:C9': ['expression']}, rules
# openpyxl leaves drawings aside: the drawing part is checked as XML.
import zipfile, xml.etree.ElementTree as ET
ns = {'xdr': 'http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing',
      'a': 'http://schemas.openxmlformats.org/drawingml/2006/main'}
with zipfile.ZipFile(sys.argv[1]) as z:
    root = ET.fromstring(z.read('xl/drawings/drawing1.xml'))
names = [e.get('name') for e in root.iter('{%s}cNvPr' % ns['xdr'])]
assert names == ['注記', '工程バー', '工期矢印', '関連線', '凡例', '群A', '群B'], names
ids = {e.get('name'): e.get('id') for e in root.iter('{%s}cNvPr' % ns['xdr'])}
assert len(set(ids.values())) == len(ids)
st = root.find('.//a:stCxn', ns); en = root.find('.//a:endCxn', ns)
assert st.get('id') == ids['工程バー'] and en.get('id') == ids['注記']
assert root.find('.//a:prstDash', ns).get('val') == 'dash'
assert root.find('.//a:tailEnd', ns).get('type') == 'triangle'
assert len(root.findall('.//xdr:grpSp/xdr:sp', ns)) == 2
print('OK')
)PY";

// The test is skipped rather than failed when the module is absent. It needs both a zero status
// and the printed OK, and run.out shows the failed assertion.
TEST(ExternalReaders, OpenpyxlFindsEveryOperation) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    test::TempFolder dir;
    const std::string path = (dir / "every.xlsx").string();
    test::WriteEveryOperationBook(path);
    const ToolRun run = Python(dir, kCheckEveryOperation, path);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("OK"), std::string::npos) << run.out;
}

// Writes a one-sheet book with openpyxl: numbers, a percentage, two dates, a boolean, a formula, a
// solid fill, a merge, hidden column H and row 9, and a print area.
const char* const kWriteWithOpenpyxl = R"PY(
import sys, datetime, openpyxl
from openpyxl.styles import PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '実績'
ws['A1'] = '工事名'
ws['B1'] = 1234567.891
ws['B1'].number_format = '#,##0.00'
ws['C1'] = 0.125
ws['C1'].number_format = '0.0%'
ws['D1'] = datetime.date(2024, 4, 1)
ws['D1'].number_format = 'yyyy/m/d'
ws['E1'] = datetime.date(2024, 5, 1)
ws['E1'].number_format = 'mm-dd-yy'
ws['F1'] = 42
ws['G1'] = True
ws['A2'] = '=B1*2'
ws['A3'].fill = PatternFill('solid', fgColor='FFCC00')
ws['A3'] = '塗り'
ws.merge_cells('A5:C6')
ws.column_dimensions['H'].hidden = True
ws.row_dimensions[9].hidden = True
ws.print_area = 'A1:H20'
wb.save(sys.argv[1])
print('OK')
)PY";

// Reads the openpyxl book back with ReadXlsx and compares what each cell would show, not only its
// stored value.
TEST(ExternalReaders, BookWrittenByOpenpyxlReadsWithExcelsTexts) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    test::TempFolder dir;
    const std::string path = (dir / "openpyxl.xlsx").string();
    const ToolRun run = Python(dir, kWriteWithOpenpyxl, path);
    ASSERT_EQ(run.status, 0) << run.out;

    const XlsWorkbook book = ReadXlsx(path);
    ASSERT_EQ(book.sheets.size(), 1u);
    const XlsSheetData& s = book.sheets[0];
    EXPECT_EQ(s.name, "実績");
    auto text = [&](int col, int row) {
        const XlsCellData* cell = s.Find(col, row);
        return cell
                   ? XlsDisplayText(cell->value, book.styles[static_cast<std::size_t>(cell->style)].numFormat)
                   : std::string("<none>");
    };
    EXPECT_EQ(text(1, 1), "工事名");
    // 1234567.891 under #,##0.00 is rounded to two places and grouped by thousands.
    EXPECT_EQ(text(2, 1), "1,234,567.89");
    EXPECT_EQ(text(3, 1), "12.5%");
    EXPECT_EQ(text(4, 1), "2024/4/1");
    EXPECT_EQ(text(5, 1), "2024/5/1"); // built-in format 14, shown in the Japanese order
    EXPECT_EQ(text(6, 1), "42");
    EXPECT_EQ(text(7, 1), "TRUE");
    EXPECT_EQ(s.Find(1, 2)->formula, "B1*2");
    const XlsStyle& filled = book.styles[static_cast<std::size_t>(s.Find(1, 3)->style)];
    ASSERT_TRUE(filled.fill.has_value());
    // The FFCC00 fill reads back as RGB, with no byte swapping.
    EXPECT_EQ(*filled.fill, XlsColor::Rgb(0xFFCC00));
    EXPECT_EQ(s.merges, (std::vector<XlsRect>{{1, 5, 3, 6}}));
    EXPECT_EQ(s.hiddenCols, std::set<int>{8});
    EXPECT_EQ(s.hiddenRows, std::set<int>{9});
    // The print area is read back in absolute form.
    EXPECT_EQ(s.printArea, "$A$1:$H$20");
}

// A scratch profile for LibreOffice, so the run neither needs nor touches the user's.
std::string SofficeCommand(const test::TempFolder& dir) {
    return "soffice -env:UserInstallation=file://" + (dir / "profile").string() + " --headless --norestore ";
}

// Converts the whole book to PDF using a scratch profile. Success needs status 0, no "Error" in
// the output and a PDF over 1000 bytes.
TEST(ExternalReaders, LibreOfficeConvertsTheFullBookToPdf) {
    if (Shell("command -v soffice").status != 0)
        GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
    test::TempFolder dir;
    const std::string path = (dir / "every.xlsx").string();
    test::WriteEveryOperationBook(path);
    const ToolRun run =
        Shell(SofficeCommand(dir) + "--convert-to pdf --outdir " + dir.path().string() + " " + path);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
    ASSERT_TRUE(std::filesystem::exists(dir / "every.pdf")) << run.out;
    EXPECT_GT(std::filesystem::file_size(dir / "every.pdf"), 1000u);
    // Back through LibreOffice's own writer, the book still reads: its values and merges survive.
    const ToolRun again =
        Shell(SofficeCommand(dir) + "--convert-to xlsx:\"Calc MS Excel 2007 XML\" --outdir " +
              (dir / "lo").string() + " " + path);
    ASSERT_EQ(again.status, 0) << again.out;
    const XlsWorkbook book = ReadXlsx((dir / "lo" / "every.xlsx").string());
    ASSERT_FALSE(book.sheets.empty());
    // The first sheet of LibreOffice's xlsx still has the title in A1 and the B5:C6 merge as
    // (2,5,3,6).
    EXPECT_EQ(book.sheets[0].Find(1, 1)->value, XlsValue(std::string("鳴瀬川 工程表")));
    EXPECT_NE(std::find(book.sheets[0].merges.begin(), book.sheets[0].merges.end(), XlsRect{2, 5, 3, 6}),
              book.sheets[0].merges.end());
}

// ssconvert turns the book into CSV. Searching for "rror" catches both Error and error in its
// output.
TEST(ExternalReaders, GnumericConvertsTheFullBook) {
    if (Shell("command -v ssconvert").status != 0) GTEST_SKIP() << "gnumeric's ssconvert is not installed";
    test::TempFolder dir;
    const std::string path = (dir / "every.xlsx").string();
    test::WriteEveryOperationBook(path);
    const std::string csv = (dir / "every.csv").string();
    const ToolRun run = Shell("ssconvert " + path + " " + csv);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("rror"), std::string::npos) << run.out;
    // Finding the title and 1,234 in the CSV shows the cell text of 工程表 came through the
    // conversion.
    const std::string text = test::ReadFile(csv);
    EXPECT_NE(text.find("鳴瀬川 工程表"), std::string::npos) << text;
    EXPECT_NE(text.find("1,234"), std::string::npos) << text;
}

} // namespace
} // namespace kivora

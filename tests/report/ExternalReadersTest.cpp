// The workbooks of the sample document and of a generated 300-line schedule, read by independent
// programs: openpyxl (cells, formats, merges, the drawing's shapes), LibreOffice (to PDF) and
// gnumeric's ssconvert; and by Kivora's own reader. Each shape is counted against the schedule.
#include "../bench/GeneratedSchedule.h"
#include "core/app/CoEditWorkspace.h"
#include "core/common/NumberText.h"
#include "core/report/ExcelOutput.h"
#include "core/schedule/ScheduleModel.h"
#include "core/workbook/XlsxFile.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"

#include <cctype>
#include <cstdio>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

using test::Shell;
using test::ToolRun;

// Writes the workbooks of the sample document and of a generated 300-line schedule, then reads
// each back with the project's own reader and with outside tools run through the shell. Have
// guards each tool: it runs a command with its output discarded and is true on exit status zero,
// and a missing tool only skips its check with a notice. Expect derives the numbers of lines, bars
// and connectors from the same workspace that was written, and each reader's shape counts are
// compared against it. openpyxl runs an embedded Python script, LibreOffice converts the book to
// PDF for pdftotext to read, and ssconvert exports each sheet to CSV.
bool Have(const std::string& check) {
    return Shell(check + " >/dev/null").status == 0;
}

// What the schedule should show: bars of periods with days, connectors of links between lines.
struct TExpected {
    int lines = 0;
    int bars = 0;
    int connectors = 0;
};

TExpected Expect(TCoEditWorkspace& ws) {
    TExpected e;
    const Slot slot = EditedSlot(ws.Model().View());
    // A period counts as a bar only when its number is within the model's period count, its days
    // read as more than zero and it has both start and end; the set keys on (line number, period
    // number), so each pair is counted once.
    std::set<std::pair<std::int32_t, std::int32_t>> drawn;
    for (TSlObj* line : ws.Model().Rows())
        for (const auto& p : line->Variant(slot).periods)
            if (p->number <= ws.Model().PeriodCount() && ReadNumber(p->days) > 0 && p->HasStartAndEnd())
                drawn.insert({line->number, p->number});
    e.lines = static_cast<int>(ws.Model().Rows().size());
    e.bars = static_cast<int>(drawn.size());
    // One connector is counted for each successor of a drawn period that points to a drawn period
    // of another line; a link within the same line, or to a period without a bar, adds none.
    for (TSlObj* line : ws.Model().Rows())
        for (const auto& p : line->Variant(slot).periods)
            if (drawn.count({line->number, p->number}))
                for (const auto& s : p->successors)
                    if (s->line != line->number && drawn.count({s->line, s->period})) ++e.connectors;
    return e;
}

class WorkbookReaders : public ::testing::Test {
protected:
    // Opens the document in mode 0 (the lower row only) and writes its full workbook.
    TExpected Write(const fs::path& document, const fs::path& out) {
        // A fresh workspace per call, so the expected counts come from the same mode and
        // recomputation as the written book.
        TCoEditWorkspace ws(prompt_, config_.path());
        EXPECT_TRUE(ws.OpenDocument(document));
        ws.Model().SelectMode(0);
        ws.Recompute();
        TQKXlsCtrl ctrl;
        // Default options; CheckOwnReader and the Python script both expect all four sheets from
        // them.
        const TExcelOutputResult result = WriteExcelWorkbook(ctrl, CollectReportInput(ws), {}, out);
        EXPECT_TRUE(result.written) << result.message;
        return Expect(ws);
    }

    void CheckOpenpyxl(const fs::path& book, const TExpected& e) {
        if (!Have("/usr/bin/python3 -c 'import openpyxl'")) {
            std::cout << "[ SKIPPED  ] openpyxl check: python3-openpyxl is not installed\n";
            return;
        }
        // The script gets the book path and the three expected counts as arguments; it must exit
        // with zero and print OK, which it does only after every assertion has passed.
        const fs::path script = dir_.Write("check.py", kCheck);
        const ToolRun run = Shell(fmt::format("/usr/bin/python3 {} '{}' {} {} {}", script.string(),
                                              book.string(), e.lines, e.bars, e.connectors));
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("OK"), std::string::npos) << run.out;
    }

    // The book converted to PDF by LibreOffice; empty when LibreOffice is missing.
    fs::path ToPdf(const fs::path& book) {
        if (!Have("command -v soffice")) {
            std::cout << "[ SKIPPED  ] LibreOffice check: soffice is not installed\n";
            return {};
        }
        // A private profile folder keeps the conversion from using or changing any shared
        // LibreOffice profile, and timeout ends a hanging conversion after 240 seconds.
        const fs::path profile = dir_.MakeFolder("lo-profile");
        const ToolRun run =
            Shell(fmt::format("cd '{}' && timeout 240 soffice -env:UserInstallation=file://{} "
                              "--headless --convert-to pdf --outdir '{}' '{}'",
                              dir_.path().string(), profile.string(), dir_.path().string(), book.string()));
        EXPECT_EQ(run.status, 0) << run.out;
        // The converter names the PDF after the book's stem in the output folder: sample.xlsx
        // gives sample.pdf.
        const fs::path pdf = dir_ / (book.stem().string() + ".pdf");
        EXPECT_TRUE(fs::exists(pdf)) << run.out;
        return fs::exists(pdf) ? pdf : fs::path{};
    }

    // The text of each page, without the blanks that the PDF's layout puts between characters.
    std::vector<std::string> PageTexts(const fs::path& pdf) {
        std::vector<std::string> pages;
        if (!Have("command -v pdftotext")) {
            std::cout << "[ SKIPPED  ] page texts: pdftotext is not installed\n";
            return pages;
        }
        // Pages are requested one at a time from 1 up; the first page that pdftotext refuses ends
        // the loop, so the count equals the pages it could read.
        for (int page = 1;; ++page) {
            const ToolRun run =
                Shell(fmt::format("pdftotext -layout -f {0} -l {0} '{1}' - 2>&1", page, pdf.string()));
            if (run.status != 0) break;
            std::string text;
            for (std::size_t i = 0; i < run.out.size(); ++i) {
                // The ideographic space is three bytes in UTF-8, so a match skips all three (two
                // here, one by the loop); other whitespace is dropped byte by byte, which lets
                // texts match whatever the layout's gaps.
                if (run.out.compare(i, 3, "\u3000") == 0) {
                    i += 2;
                } else if (!std::isspace(static_cast<unsigned char>(run.out[i]))) {
                    text += run.out[i];
                }
            }
            if (text.find("\f") != std::string::npos) text.erase(text.find("\f"));
            pages.push_back(text);
        }
        return pages;
    }

    void CheckLibreOffice(const fs::path& book) {
        const fs::path pdf = ToPdf(book);
        if (pdf.empty()) return;
        // A PDF above a thousand bytes is taken to have content; the two titles show that the
        // first and the last sheets were printed.
        EXPECT_GT(fs::file_size(pdf), 1000u);
        if (Have("command -v pdftotext")) {
            const ToolRun text = Shell(fmt::format("pdftotext '{}' -", pdf.string()));
            EXPECT_NE(text.out.find("全体工程表"), std::string::npos);
            EXPECT_NE(text.out.find("供用日数算出シート"), std::string::npos);
        }
    }

    void CheckGnumeric(const fs::path& book) {
        if (!Have("command -v ssconvert")) {
            std::cout << "[ SKIPPED  ] gnumeric check: ssconvert is not installed\n";
            return;
        }
        // The %n in the target makes ssconvert write one numbered CSV file per sheet.
        const ToolRun run = Shell(fmt::format("timeout 240 ssconvert --export-file-per-sheet '{}' '{}'",
                                              book.string(), (dir_ / "sheet%n.csv").string()));
        // Both the exit status and the absence of "rror" in the output, which catches "Error" and
        // "error" alike, must hold.
        EXPECT_EQ(run.status, 0) << run.out;
        // ssconvert reads no connector links (it names them) but reports no error.
        EXPECT_EQ(run.out.find("rror"), std::string::npos) << run.out;
        EXPECT_TRUE(fs::exists(dir_ / "sheet3.csv")) << run.out;
    }

    void CheckOwnReader(const fs::path& book, const TExpected& e) {
        const XlsWorkbook read = ReadXlsx(book.string());
        ASSERT_EQ(read.sheets.size(), 4u);
        // The first of the four sheets is the chart, whose drawing holds the bars, connectors and
        // curve group.
        const XlsSheetData& chart = read.sheets[0];
        int bars = 0, connectors = 0, groups = 0;
        for (const XlsShape& s : chart.shapes) {
            // rfind from position 0 tests for a prefix, so only names starting with Dbar count as
            // bars.
            bars += s.name.rfind("Dbar", 0) == 0 ? 1 : 0;
            connectors += s.kind == XlsShape::kConnector ? 1 : 0;
            groups += s.name == "bananaLine" ? 1 : 0;
        }
        EXPECT_EQ(bars, e.bars);
        EXPECT_EQ(connectors, e.connectors);
        EXPECT_EQ(groups, 1);
    }

    // Warnings are turned into errors, so anything openpyxl objects to while loading fails the
    // run. Line numbers are checked on every second row from row 6 for at least ten lines. The
    // drawing XML is parsed straight from the zip: ids must be unique, each bar needs its three
    // label shapes, and every connector's start link must name an existing id. The Counter only
    // feeds the failure message.
    static constexpr const char* kCheck = R"PY(
import sys, zipfile, collections, warnings, openpyxl
import xml.etree.ElementTree as ET
path, lines, bars, connectors = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
warnings.simplefilter('error')
wb = openpyxl.load_workbook(path)
assert wb.sheetnames == ['工程表', '工程表データ', '工程計画情報参考資料', '供用日数算出シート'], wb.sheetnames
ws = wb['工程表']
assert ws['A3'].value == '№' and ws['B3'].value == '工種' and ws['G3'].value == '【全体工程表】'
assert 'A3:A5' in [str(r) for r in ws.merged_cells.ranges]
assert ws['G4'].number_format == 'm/d' and ws['G4'].is_date
assert str(ws['I4'].value).startswith('=G4+')
numbers = [ws.cell(row=6 + 2 * i, column=1).value for i in range(max(lines, 10))]
assert numbers == list(range(1, max(lines, 10) + 1)), numbers
assert ws['E7'].number_format == '#,##0.###', ws['E7'].number_format
assert ws.column_dimensions['G'].width > 4 and ws.sheet_view.showGridLines is False
assert ws.page_setup.orientation == 'landscape' and ws.oddFooter.center.text == '- &P -'
assert [x.type for r in ws.conditional_formatting for x in r.rules] == ['expression']
data = wb['工程表データ']
assert data['A1'].value == '≪工事情報等≫'
assert data['C8'].number_format.startswith('yyyy'), data['C8'].number_format
ref = wb['工程計画情報参考資料']
assert any(str(c.value).startswith('=ROUND((SUM(M') for row in ref.iter_rows() for c in row)
use = wb['供用日数算出シート']
assert use['A1'].value == '供用日数算出シート' and use.print_title_rows == '$1:$4', use.print_title_rows
ns = {'xdr': 'http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing',
      'a': 'http://schemas.openxmlformats.org/drawingml/2006/main'}
with zipfile.ZipFile(path) as z:
    root = ET.fromstring(z.read('xl/drawings/drawing1.xml'))
names = [e.get('name') for e in root.iter('{%s}cNvPr' % ns['xdr'])]
assert len(set(e.get('id') for e in root.iter('{%s}cNvPr' % ns['xdr']))) == len(names)
count = collections.Counter(n.split('-')[0].rstrip('0123456789') if n[1:4] == 'bar' else n for n in names)
assert sum(1 for n in names if n.startswith('Dbar')) == bars, (bars, count)
for kind in ('DsaibetuTxt', 'DsDayTxt', 'DeDayTxt'):
    assert sum(1 for n in names if n.startswith(kind)) == bars, kind
assert names.count('bananaLine') == 1 and names.count('DlineFirst') == 1 and names.count('DlineLast') == 1
ids = {e.get('id') for e in root.iter('{%s}cNvPr' % ns['xdr'])}
links = root.findall('.//xdr:cxnSp/xdr:nvCxnSpPr/xdr:cNvCxnSpPr/a:stCxn', ns)
assert len(links) == connectors, (len(links), connectors)
assert all(l.get('id') in ids for l in links)
print('OK', len(names))
)PY";

    bench::SilentPrompt prompt_;
    test::TempFolder config_;
    test::TempFolder dir_;
};

TEST_F(WorkbookReaders, SampleWorkbookIsReadByEveryReader) {
    const fs::path doc = dir_ / "sample.xml";
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", doc);
    const fs::path book = dir_ / "sample.xlsx";
    const TExpected e = Write(doc, book);
    // A positive count keeps the connector checks from passing with nothing to compare.
    EXPECT_GT(e.connectors, 0);
    CheckOwnReader(book, e);
    CheckOpenpyxl(book, e);
    CheckLibreOffice(book);
    CheckGnumeric(book);
}

// The sample's book as LibreOffice prints it: one page per sheet, each showing its title, captions
// and dates, no "###" anywhere; the simple version's title is not cut by the construction period.
TEST_F(WorkbookReaders, SamplePagesShowWhatTheSheetsHold) {
    const fs::path doc = dir_ / "sample.xml";
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", doc);
    const fs::path book = dir_ / "sample.xlsx";
    Write(doc, book);
    const fs::path pdf = ToPdf(book);
    // Without LibreOffice, or below without pdftotext, the test stops here after the skip notice.
    if (pdf.empty()) return;
    const std::vector<std::string> pages = PageTexts(pdf);
    if (pages.empty()) return;
    const std::string title = "令和８年度鳴瀬川下流河川改修工事";
    // One list per sheet in sheet order; each text must appear on its page once the blanks are
    // stripped.
    const std::vector<std::vector<std::string>> shown{
        {title + "（変更第１回）", "工期2026/04/01～2026/11/30(244日)", "【全体工程表】", "上段：種別",
         "ブロック積_45日", "8/3", "8/4", "決裁"},
        {"≪工事情報等≫", title, "2026年4月1日", "2026年11月30日", "1班当り", "雨休日", "供用", "期間1",
         "期間3", "摘要"},
        {title, "2026年4月1日", "2026年11月30日", "工種・種別・細別・メモ等", "規格", "単位", "数量",
         "単位数量", "レベル", "区分", "施工名称(レベル６)", "ＳＴ単位", "ＳＴ数量", "日当り作業量",
         "≪水替え日数≫"},
        {"供用日数算出シート", "対象項目の期間", "2026/4/14", "2026/9/2", "ブロック積",
         "ラフテレーンクレーン", "※実作業日数"}};
    ASSERT_EQ(pages.size(), shown.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        for (const std::string& text : shown[i])
            EXPECT_NE(pages[i].find(text), std::string::npos) << "page " << i + 1 << ": " << text;
        // A cell too narrow for its number prints as #s, so their absence shows that every column
        // fits its value.
        EXPECT_EQ(pages[i].find("###"), std::string::npos) << "page " << i + 1;
    }

    const fs::path simple = dir_ / "simple.xlsx";
    {
        TCoEditWorkspace ws(prompt_, config_.path());
        ASSERT_TRUE(ws.OpenDocument(doc));
        ws.Recompute();
        TQKXlsCtrl ctrl;
        ASSERT_TRUE(
            WriteExcelWorkbook(ctrl, CollectReportInput(ws), {true, TTargetSheets::Parse("1,0,0,0")}, simple)
                .written);
    }
    const std::vector<std::string> simplePages = PageTexts(ToPdf(simple));
    ASSERT_EQ(simplePages.size(), 1u);
    // With the blanks stripped, the whole title must run straight into the construction period's
    // text, so none of it was cut off.
    EXPECT_NE(simplePages[0].find(title + "（変更第１回）工期2026/04/01"), std::string::npos)
        << simplePages[0];
}

TEST_F(WorkbookReaders, GeneratedScheduleOf300LinesIsReadByEveryReader) {
    bench::TScheduleShape shape{3, 10, 10, 3, true, true};
    // Write creates the file so that its path exists; the empty content is replaced below.
    const fs::path doc = dir_.Write("generated.xml", "");
    {
        TXMLTag xml;
        // With a direct cost, so that the progress curve is drawn.
        std::string text = bench::GeneratedScheduleXml(shape);
        const std::string rate = "<雨休率>0.7</雨休率>";
        // The direct cost element goes right after the rate element's closing tag.
        text.insert(text.find(rate) + rate.size(), "<直接工事費>300000000</直接工事費>");
        // The edited text passes through TXMLTag, which saves it to the document path.
        xml.LoadFromString(text);
        xml.SaveToFile(doc);
    }
    const fs::path book = dir_ / "generated.xlsx";
    const TExpected e = Write(doc, book);
    // These counts follow from the generator's shape; the reader checks below then compare the
    // written shapes against the same numbers.
    EXPECT_EQ(e.lines, 300);
    EXPECT_EQ(e.bars, 900);
    EXPECT_EQ(e.connectors, 3 * 10 * 9);
    CheckOwnReader(book, e);
    CheckOpenpyxl(book, e);
    CheckLibreOffice(book);
    CheckGnumeric(book);
}

} // namespace
} // namespace kivora

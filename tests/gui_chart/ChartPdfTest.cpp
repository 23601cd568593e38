// The chart on paper for a generated schedule of 300 lines over two years: the pages follow from the
// paper, every page carries the contract, the breakdown, the date header and its number, and the
// rendered pages show bars.
#include "gui/chart/ChartPdf.h"

#include "../../bench/GeneratedSchedule.h"
#include "core/schedule/ScheduleSummary.h"
#include "gui_print/PdfText.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QString>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// 3 work types × 10 kinds × 10 items, each with five chained periods; the contract runs two years.
class ChartPdfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Three work types, ten kinds and ten items give 300 lines, each with five periods.
        std::string xml = bench::GeneratedScheduleXml({3, 10, 10, 5});
        const std::string end = "<工期至>20270331</工期至>";
        // Moving the contract end from 2027 to 2028 stretches the chart to two years; the suite is
        // built once and shared by every test.
        xml.replace(xml.find(end), end.size(), "<工期至>20280331</工期至>");
        TXMLTag doc;
        doc.LoadFromString(xml);
        // Allocated with new because a static member lives across tests; TearDownTestSuite deletes
        // it.
        folder = new test::TempFolder;
        doc.SaveToFile(folder->path() / "generated.xml");
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override {
        // Each test opens the shared file in its own workspace, so edits in one test do not reach
        // another.
        ASSERT_TRUE(ws.OpenDocument(folder->path() / "generated.xml"));
        ws.Recompute();
        ASSERT_EQ(ws.Model().Rows().size(), 300U);
    }

    // Writes into the test's own folder; EXPECT lets the caller go on to inspect whatever was
    // written.
    fs::path Pdf(const TChartPdfOptions& options, const std::string& name) {
        const fs::path out = dir.path() / name;
        EXPECT_TRUE(WriteChartPdf(ws, out, options));
        return out;
    }

    static inline test::TempFolder* folder = nullptr;
    test::TempFolder dir;
    testing::ScriptedPrompt prompt;
    // Declared after dir and prompt, which it is constructed from.
    TCoEditWorkspace ws{prompt, dir / "config"};
};

// The share of a page's pixels in the bars' colour, from a PPM file pdftoppm wrote.
double BarShare(const fs::path& ppm, TRGBColour bar) {
    // Reads the P6 header (magic, width, height, maximum value); get() eats the single whitespace
    // byte before the binary pixel data.
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    const std::string pixels{std::istreambuf_iterator<char>(in), {}};
    // Returns -1 for a file that is not P6 or holds fewer bytes than width × height × 3.
    if (magic != "P6" || pixels.size() < std::size_t(width) * height * 3) return -1;
    int hits = 0;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
        const int d = std::abs(static_cast<unsigned char>(pixels[i]) - bar.r) +
                      std::abs(static_cast<unsigned char>(pixels[i + 1]) - bar.g) +
                      std::abs(static_cast<unsigned char>(pixels[i + 2]) - bar.b);
        // A pixel counts when its summed channel distance to the bar colour is below 60; e.g.
        // (200,100,50) against (210,110,60) gives 30, a hit.
        hits += d < 60;
    }
    // Divided by all pixels, so 0.002 means 0.2 per cent of the page.
    return double(hits) / (double(width) * height);
}

TEST_F(ChartPdfTest, PagesFollowThePaperAndEachCarriesBreakdownHeaderAndNumber) {
    if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
    const auto header = ChartHeader(ws.Summary().range);
    const auto rows = BreakdownRows(ws.Model().Rows(), Slot::Current);
    int a3Pages = 0;
    // A3 must come first, because the A4 pass compares against the page count saved from it.
    for (const TChartPaperSize paper : {TChartPaperSize::A3, TChartPaperSize::A4}) {
        const TChartPdfOptions options{paper, false};
        // The planned layout; the page count read back from the written file must equal its size.
        const std::vector<TChartPage> pages = ChartPdfPages(ws, options);
        const fs::path pdf = Pdf(options, paper == TChartPaperSize::A3 ? "a3.pdf" : "a4.pdf");
        ASSERT_EQ(test::PdfPages(pdf.string()), static_cast<int>(pages.size()));
        // A page starting past column 0 means the chart is split across sheets as well as down
        // them.
        const bool across =
            std::any_of(pages.begin(), pages.end(), [](const auto& p) { return p.firstColumn > 0; });
        if (paper == TChartPaperSize::A3) {
            // Two years fit across an A3 sheet; the lines take several sheets down.
            a3Pages = static_cast<int>(pages.size());
            EXPECT_FALSE(across);
            EXPECT_GT(a3Pages, 5);
        } else {
            EXPECT_TRUE(across);
            EXPECT_GT(static_cast<int>(pages.size()), a3Pages);
        }
        for (const TChartPage& page : pages) {
            SCOPED_TRACE(page.number);
            const std::string text = test::PdfPageText(pdf.string(), page.number);
            // Each page repeats the contract name and the breakdown headings.
            for (const char* expected : {"ベンチマーク工事", "工種", "種別", "細別", "規格", "数量", "単位"})
                EXPECT_NE(text.find(expected), std::string::npos) << expected;
            // "n / m", its blanks dropped by the text extraction.
            EXPECT_NE(text.find(std::to_string(page.number) + "/" + std::to_string(pages.size())),
                      std::string::npos);
            // The date header's entry for the page's first column must appear on that page, as
            // must the work type and kind of its first line.
            EXPECT_NE(text.find(header[static_cast<std::size_t>(page.firstColumn)].date), std::string::npos);
            const TBreakdownRow& first = rows[static_cast<std::size_t>(page.firstLine)];
            EXPECT_NE(text.find(first.workType), std::string::npos) << first.workType;
            EXPECT_NE(text.find(first.kind), std::string::npos) << first.kind;
        }
    }
}

TEST_F(ChartPdfTest, RenderedPagesShowBars) {
    if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
    const TChartPdfOptions options{TChartPaperSize::A3, false};
    const int pages = static_cast<int>(ChartPdfPages(ws, options).size());
    const fs::path pdf = Pdf(options, "bars.pdf");
    int status = 0;
    // pdftoppm renders every page at 40 dpi as page-N.ppm files in the test folder.
    test::Output("/usr/bin/pdftoppm -r 40 '" + pdf.string() + "' '" + (dir.path() / "page").string() + "'",
                 status);
    ASSERT_EQ(status, 0);
    const TRGBColour bar = ws.Display().ColourInForce(DisplayColour::LowerBar);
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        // The folder also holds the workspace config and the PDF; only the rendered pages are
        // measured.
        if (entry.path().extension() != ".ppm") continue;
        ++checked;
        const double share = BarShare(entry.path(), bar);
        EXPECT_GT(share, 0.002) << entry.path().filename();
    }
    // One image per planned page shows that no page was left out of the check.
    EXPECT_EQ(checked, pages);
}

TEST_F(ChartPdfTest, SimpleChartHasOneRowPerWorkType) {
    // The second option asks for the simple chart: one A3 page with one line per work type, three
    // here.
    const TChartPdfOptions options{TChartPaperSize::A3, true};
    const auto pages = ChartPdfPages(ws, options);
    ASSERT_EQ(pages.size(), 1U);
    EXPECT_EQ(pages[0].lineCount, 3);
}

// The sample (a change design, both rows shown) fits one A3 sheet across: its kinds and items print
// whole, wrapped where a column is narrow, and a legend names the two rows' colours.
TEST(ChartPdfSample, BreakdownTextsWholeAndRowsExplained) {
    if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
    test::TempFolder dir;
    testing::ScriptedPrompt prompt;
    TCoEditWorkspace ws{prompt, dir / "config"};
    ASSERT_TRUE(ws.OpenDocument(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml"));
    ws.Recompute();
    // A view mode other than 0 is the change design, whose two rows the legend must explain.
    ASSERT_NE(ws.Model().View().mode, 0);
    const fs::path pdf = dir.path() / "sample.pdf";
    ASSERT_TRUE(WriteChartPdf(ws, pdf, {TChartPaperSize::A3, false}));
    const auto flat = [](const std::string& text) {
        // NFKC folds full-width forms, and dropping blanks, line breaks and both dot characters
        // lets wrapped texts match the breakdown whole.
        QString q = QString::fromStdString(text).normalized(QString::NormalizationForm_KC);
        // The text extraction gives the font's "‧" for "・".
        q.remove(QLatin1Char(' ')).remove(QLatin1Char('\n')).remove(QChar(0x30FB)).remove(QChar(0x2027));
        return q.toStdString();
    };
    std::string pages;
    for (int page = 1; page <= test::PdfPages(pdf.string()); ++page)
        pages += flat(test::PdfPageText(pdf.string(), page));
    // No ellipsis anywhere shows that no kind or item was cut short.
    EXPECT_EQ(pages.find("…"), std::string::npos);
    for (const TBreakdownRow& row : BreakdownRows(ws.Model().Rows(), EditedSlot(ws.Model().View()))) {
        EXPECT_NE(pages.find(flat(row.kind)), std::string::npos) << row.kind;
        EXPECT_NE(pages.find(flat(row.item)), std::string::npos) << row.item;
    }
    EXPECT_NE(pages.find("上段:当初"), std::string::npos);
    EXPECT_NE(pages.find("下段:今回"), std::string::npos);
}

TEST_F(ChartPdfTest, StoppedOrRefusedWritingLeavesNoFile) {
    const fs::path out = dir.path() / "stopped.pdf";
    // The progress callback gets the page and the total; returning false at page 2 stops writing,
    // and no partial file may remain.
    EXPECT_FALSE(WriteChartPdf(ws, out, {}, [](int page, int) { return page < 2; }));
    EXPECT_FALSE(fs::exists(out));
    TCoEditWorkspace empty{prompt, dir / "config2"};
    // A workspace without a document makes the writer throw, again leaving no file.
    EXPECT_THROW(WriteChartPdf(empty, out, {}), std::runtime_error);
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
} // namespace kivora

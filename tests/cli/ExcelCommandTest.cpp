// Runs the built `kivora-cli excel` on a copy of the sample: the full and the simple workbook, the
// sheets chosen, the compared cover values, the progress curve, and the refusals that write nothing.
#include "core/document/UnitXMLTag.h"
#include "core/workbook/XlsDrawing.h"
#include "core/workbook/XlsxFile.h"
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExcelCommand : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = dir_ / "in.xml";
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", doc_);
    }
    std::vector<std::string> SheetNames(const fs::path& book) {
        std::vector<std::string> names;
        for (const auto& sheet : ReadXlsx(book.string()).sheets)
            names.push_back(sheet.name);
        return names;
    }
    test::TempFolder dir_;
    fs::path doc_;
};

TEST_F(ExcelCommand, WritesTheFullAndTheSimpleWorkbook) {
    const fs::path full = dir_ / "full.xlsx";
    const auto run = RunCli({"excel", doc_.string(), "-o", full.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SheetNames(full), (std::vector<std::string>{"工程表", "工程表データ", "工程計画情報参考資料",
                                                          "供用日数算出シート"}));

    const fs::path simple = dir_ / "simple.xlsx";
    const auto runSimple = RunCli(
        {"excel", doc_.string(), "-o", simple.string(), "--simple", "--mode", "2", "--sheets", "1,0,0,1"});
    ASSERT_EQ(runSimple.status, 0) << runSimple.err;
    const XlsWorkbook book = ReadXlsx(simple.string());
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[1].name, "供用日数算出シート");
    EXPECT_TRUE(book.sheets[0].hiddenCols.count(3));
    // Mode 2 compares the initial schedule above the current one.
    const XlsCellData* legend = book.sheets[0].Find(33, 1);
    ASSERT_TRUE(legend);
    EXPECT_EQ(std::get<std::string>(legend->value), "上段 ： 当初");
}

TEST_F(ExcelCommand, DataSheetCoverNamesTheComparedSchedule) {
    // A second change design: the previous cost and end date beside the initial ones.
    TXMLTag doc;
    doc.LoadFromFile(doc_);
    const XmlNode cover = doc.FindTag(doc.RootTag(), "鏡ブロック");
    TXMLTag::WriteAttr(doc.FindTag(cover, "直接工事費"), "80000000", "前回");
    TXMLTag::WriteAttr(doc.FindTag(cover, "工期至"), "20261115", "前回");
    doc.WriteText(cover, "2", "変更回数");
    doc.SaveToFile(doc_);

    const struct {
        int mode;
        std::string name;
        double cost;
    } cases[] = {{1, "前回", 80000000}, {2, "当初", 78200000}};
    for (const auto& c : cases) {
        const fs::path out = dir_ / ("data" + std::to_string(c.mode) + ".xlsx");
        const auto run = RunCli({"excel", doc_.string(), "-o", out.string(), "--mode", std::to_string(c.mode),
                                 "--sheets", "0,1,0,0"});
        ASSERT_EQ(run.status, 0) << run.err;
        const XlsWorkbook book = ReadXlsx(out.string());
        const XlsSheetData& data = book.sheets[0];
        // The compared value stands beside the value, in column 4 of the label's row.
        const auto compared = [&](const std::string& label) -> const XlsCellData* {
            for (int row = 1; row < 12; ++row) {
                const XlsCellData* cell = data.Find(2, row);
                const std::string* text = cell ? std::get_if<std::string>(&cell->value) : nullptr;
                if (text && *text == label) return data.Find(4, row);
            }
            return nullptr;
        };
        for (const std::string label : {"直接工事費(円)", "工期 至"}) {
            const XlsCellData* cell = compared(label);
            ASSERT_TRUE(cell) << c.mode << " " << label;
            const std::string& format = book.styles[cell->style].numFormat;
            EXPECT_TRUE(format.starts_with("\"(" + c.name + " ")) << c.mode << " " << label << ": " << format;
        }
        EXPECT_EQ(std::get<double>(compared("直接工事費(円)")->value), c.cost) << c.mode;
    }
}

// The lower row's progress curve: its segments' names carry the day and the running total.
std::vector<std::string> LowerCurve(const fs::path& book) {
    std::vector<std::string> names;
    const XlsWorkbook read = ReadXlsx(book.string());
    for (const XlsShape& group : read.sheets[0].shapes)
        if (group.name == "bananaLine" && !group.children.empty() &&
            group.children.front().name == "DlineFirst")
            for (const XlsShape& segment : group.children)
                names.push_back(segment.name);
    return names;
}

TEST_F(ExcelCommand, SimpleVersionDrawsTheProgressCurveOfTheFullOne) {
    const fs::path full = dir_ / "full.xlsx", simple = dir_ / "simple.xlsx";
    ASSERT_EQ(RunCli({"excel", doc_.string(), "-o", full.string(), "--sheets", "1,0,0,0"}).status, 0);
    ASSERT_EQ(
        RunCli({"excel", doc_.string(), "-o", simple.string(), "--sheets", "1,0,0,0", "--simple"}).status, 0);
    const std::vector<std::string> curve = LowerCurve(full);
    ASSERT_GT(curve.size(), 2u);
    EXPECT_EQ(LowerCurve(simple), curve);
    // By day 40 the work done is 準備工's and 掘削's share of their days.
    EXPECT_NE(std::find(curve.begin(), curve.end(), "Dline40_6700000"), curve.end());
}

// What the sample's book showed wrong on its pages: the reference listing's lower captions under a
// merge, the 工期 至 date as "###", the day labels of touching periods on top of each other, the
// simple version's title cut by the construction period.
TEST_F(ExcelCommand, SampleBookShowsCaptionsDatesLabelsAndTitle) {
    const fs::path full = dir_ / "full.xlsx", simple = dir_ / "simple.xlsx";
    ASSERT_EQ(RunCli({"excel", doc_.string(), "-o", full.string()}).status, 0);
    ASSERT_EQ(
        RunCli({"excel", doc_.string(), "-o", simple.string(), "--simple", "--sheets", "1,0,0,0"}).status, 0);
    const XlsWorkbook book = ReadXlsx(full.string());
    ASSERT_EQ(book.sheets.size(), 4u);

    const XlsSheetData& reference = book.sheets[2];
    for (int col : {3, 5, 7, 9, 11}) {
        ASSERT_TRUE(reference.Find(col, 6)) << col;
        for (const XlsRect& m : reference.merges)
            EXPECT_FALSE(m.col1 <= col && col <= m.col2 && m.row1 <= 6 && 6 <= m.row2 && m.row1 != 6) << col;
    }
    // "2026年11月30日" in the sheet's 11-point font needs about 86 points.
    EXPECT_GT(XlsSheetPoints(reference).X(12) - XlsSheetPoints(reference).X(11), 86.0);

    const XlsSheetData& chart = book.sheets[0];
    const XlsSheetPoints points(chart);
    std::map<std::string, std::pair<double, double>> spans; // lower-row day label → left, right
    for (const XlsShape& s : chart.shapes)
        if (s.name.rfind("DeDayTxt", 0) == 0 || s.name.rfind("DsDayTxt", 0) == 0)
            spans[s.text] = {points.X(s.col1) + static_cast<double>(s.dx1) / 12700,
                             points.X(s.col2) + static_cast<double>(s.dx2) / 12700};
    ASSERT_TRUE(spans.count("8/3") && spans.count("8/4"));
    EXPECT_LE(spans["8/3"].second, spans["8/4"].first);

    const XlsWorkbook simpleBook = ReadXlsx(simple.string());
    const XlsSheetData& simpleChart = simpleBook.sheets[0];
    // The first text right of the title is the construction period, clear of the first chart column.
    int col = 3;
    const auto text = [&](int c) {
        const XlsCellData* cell = simpleChart.Find(c, 1);
        return cell && std::holds_alternative<std::string>(cell->value) ? std::get<std::string>(cell->value)
                                                                        : std::string{};
    };
    while (col < 40 && text(col).empty())
        ++col;
    EXPECT_GT(col, 7);
    EXPECT_EQ(text(col).rfind("工期 2026/04/01", 0), 0u) << text(col);
}

TEST_F(ExcelCommand, RefusesWithoutWritingAnything) {
    const fs::path out = dir_ / "none.xlsx";
    const auto none = RunCli({"excel", doc_.string(), "-o", out.string(), "--sheets", "0,0,0,0"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("シートが選択されていません"), std::string::npos) << none.err;
    EXPECT_FALSE(fs::exists(out));

    const std::string before = Bytes(doc_);
    const auto self = RunCli({"excel", doc_.string(), "-o", doc_.string()});
    EXPECT_EQ(self.status, 1);
    EXPECT_EQ(Bytes(doc_), before);

    EXPECT_EQ(RunCli({"excel", doc_.string(), "-o", out.string(), "--sheets", "1,2"}).status, 2);
    EXPECT_EQ(RunCli({"excel", (dir_ / "missing.xml").string(), "-o", out.string()}).status, 1);
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
} // namespace kivora

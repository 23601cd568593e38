// xlsx-dump shows what the workbook reader finds, run as a user runs it.
#include "CliRun.h"
#include "core/workbook/XlsBook.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunKivoraCli;

// Each test gets a fresh book written through the workbook writer, then runs the CLI as a separate
// process and checks its exit status, stdout and stderr.
class XlsxDumpCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes run side by side from writing to
        // the same book.
        dir_ = fs::temp_directory_path() / ("kivora_xlsx_dump_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        TXlsBook book;
        book.NewBook(Book(), 2007);
        book.SelectBook(Book());
        TXlsSheet& sheets = book.SheetList();
        sheets.AddSheet("工程表", -1);
        sheets.SelectSheet("工程表");
        TXlsCell& cells = sheets.CellObject();
        // RangeAt takes the column first: (2, 1) is the cell the dump reports as B1 and (3, 1) is
        // C1, so all three values sit in row 1 and give the used range A1:C1.
        cells.RangeAt(1, 1).SetValue(std::string("築堤工"));
        cells.RangeAt(2, 1).SetNumFormat("#,##0");
        cells.RangeAt(2, 1).SetValue(1234567.0);
        // The dump is expected to print this fill as #FFFF00.
        cells.RangeAt(2, 1).SetFillRGB(0x0000FFFF);
        cells.RangeAt(3, 1).SetFormula("B1*2");
        // The merge lies outside A1:C1, and the tests expect it listed under merges without
        // widening the used range.
        cells.RangeText("A3:C4").SetMerge(true);
        // Only the sheet pointer of this range is used, to push a shape straight onto the sheet
        // data.
        XlsSheetData* sheet = cells.RangeText("B2:D5").RangeObject().sheet;
        XlsShape shape;
        shape.id = 2;
        shape.name = "工期矢印";
        shape.kind = XlsShape::kLine;
        // Columns and rows here are 1-based: (2, 2) and (5, 6) come out as B2 and E6.
        shape.col1 = 2, shape.row1 = 2, shape.col2 = 5, shape.row2 = 6;
        shape.line = 0xFF0000;
        sheet->shapes.push_back(shape);
        // Writing to Sheet1 gives the book a second sheet with content, which the text dump must
        // also list.
        sheets.SelectSheet("Sheet1");
        cells.RangeAt(1, 1).SetValue(1.0);
        book.CloseBook(Book(), true);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Book() const { return (dir_ / "book.xlsx").string(); }

    fs::path dir_;
};

TEST_F(XlsxDumpCommand, JsonListsCellsMergesAndShapes) {
    // --sheet limits the output to the one named sheet, hence exactly one entry under sheets.
    const auto run = RunKivoraCli({"xlsx-dump", Book(), "--sheet", "工程表", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json out = json::parse(run.out);
    ASSERT_EQ(out["sheets"].size(), 1u);
    const json& sheet = out["sheets"][0];
    EXPECT_EQ(sheet["name"], "工程表");
    EXPECT_EQ(sheet["usedRange"], "A1:C1");
    const json& cells = sheet["cells"];
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0]["value"], "築堤工");
    EXPECT_EQ(cells[1]["address"], "B1");
    EXPECT_EQ(cells[1]["value"], 1234567.0);
    EXPECT_EQ(cells[1]["text"], "1,234,567");
    EXPECT_EQ(cells[1]["format"], "#,##0");
    EXPECT_EQ(cells[1]["fill"], "#FFFF00");
    EXPECT_EQ(cells[2]["formula"], "=B1*2");
    EXPECT_EQ(sheet["merges"], json::array({"A3:C4"}));
    ASSERT_EQ(sheet["shapes"].size(), 1u);
    EXPECT_EQ(sheet["shapes"][0]["kind"], "line");
    EXPECT_EQ(sheet["shapes"][0]["name"], "工期矢印");
    EXPECT_EQ(sheet["shapes"][0]["from"], "B2");
    EXPECT_EQ(sheet["shapes"][0]["to"], "E6");
}

TEST_F(XlsxDumpCommand, TextListsEverySheet) {
    const auto run = RunKivoraCli({"xlsx-dump", Book()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("[工程表]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[Sheet1]"), std::string::npos) << run.out;
    // The text form prints a cell as tab-separated address, value, display text, format and fill.
    EXPECT_NE(run.out.find("B1\t1234567.0\t1,234,567\t#,##0\t#FFFF00"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("結合 A3:C4"), std::string::npos) << run.out;
}

TEST_F(XlsxDumpCommand, FailuresExitOneWithTheirMessage) {
    const std::string notZip = (dir_ / "broken.xlsx").string();
    std::ofstream(notZip) << "not a workbook";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"xlsx-dump", Book(), "--sheet", "無い"}, "シート 無い がありません。"},
        {{"xlsx-dump", (dir_ / "missing.xlsx").string()}, "を開けません。"},
        {{"xlsx-dump", notZip}, "zip 形式ではない"},
    };
    for (const auto& [args, message] : cases) {
        const auto run = RunKivoraCli(args);
        // args.back() names the failing case in the message.
        EXPECT_EQ(run.status, 1) << args.back();
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    // A call without the book path exits 2, apart from the 1 that read failures give.
    EXPECT_EQ(RunKivoraCli({"xlsx-dump"}).status, 2);
}

} // namespace
} // namespace kivora

// The commands that read workbooks refuse a book past the cell ceiling with a message naming the
// file, the sheet and the ceiling, and write nothing; a sheet with cells far down is read.
#include "../bench/GeneratedXlsx.h"
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";

class XlsxReadBoundCommand : public ::testing::Test {
protected:
    // One book of 2,001,000 cells for every case: generating it is the slow part.
    static void SetUpTestSuite() {
        // The folder is static and heap-held, so the oversize book is written once for the whole
        // suite and removed in TearDownTestSuite.
        folder_ = new test::TempFolder;
        test::GeneratedSheet sheet;
        // 1000 × 2001 = 2,001,000 cells, which is 1,000 past the 2,000,000 ceiling that the
        // refusal names.
        sheet.Block(1000, 2001);
        test::WriteGeneratedBook(Oversize(), {{"工程表データ", sheet}});
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string Oversize() { return (*folder_ / "oversize.xlsx").string(); }

    static void ExpectRefused(const test::CliRun& run) {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(Oversize()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("シート [工程表データ] のセルの数が上限の 2,000,000 個を超えます。"),
                  std::string::npos)
            << run.err;
        // An empty stdout shows the refusal comes before any output is written.
        EXPECT_TRUE(run.out.empty()) << run.out.substr(0, 200);
    }

    static test::TempFolder* folder_;
    // Each test gets its own folder for copies and outputs, while the oversize book stays in
    // folder_.
    test::TempFolder dir_;
};

test::TempFolder* XlsxReadBoundCommand::folder_ = nullptr;

TEST_F(XlsxReadBoundCommand, XlsxDumpRefusesABookPastTheCellCeiling) {
    ExpectRefused(RunCli({"xlsx-dump", Oversize()}));
    ExpectRefused(RunCli({"xlsx-dump", Oversize(), "--json", "--sheet", "工程表データ"}));
}

TEST_F(XlsxReadBoundCommand, ImportsRefuseABookPastTheCellCeilingAndWriteNothing) {
    const fs::path doc = dir_ / "doc.xml";
    // The sample is copied so the imports work on a file inside the test folder.
    fs::copy_file(kSample, doc);
    const std::vector<std::vector<std::string>> commands = {
        {"input-sheet", "import", doc.string(), Oversize(), "-o"},
        {"import-workbook", "schedule", doc.string(), Oversize(), "-o"},
    };
    // args is taken by value, so appending the output path leaves commands unchanged.
    for (std::vector<std::string> args : commands) {
        const fs::path out = dir_ / (args[0] + ".xml");
        args.push_back(out.string());
        ExpectRefused(RunCli(args));
        // The refused import must not leave its output file behind.
        EXPECT_FALSE(fs::exists(out)) << args[0];
    }
}

TEST_F(XlsxReadBoundCommand, XlsxDumpReadsCellsInTheLastRow) {
    test::GeneratedSheet sheet;
    sheet.Cell(1, 1, 1);
    // Column 16384 and row 1048576 print as XFD1048576. The used range therefore spans 16384 ×
    // 1048576 = 17,179,869,184 cells while only two are stored, and the read still succeeds, so
    // the ceiling counts stored cells and not the area of the used range.
    sheet.Cell(16384, 1048576, 2);
    const std::string book = (dir_ / "sparse.xlsx").string();
    test::WriteGeneratedBook(book, {{"S", sheet}});
    const test::CliRun run = RunCli({"xlsx-dump", book, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    const nlohmann::json& read = out["sheets"][0];
    EXPECT_EQ(read["usedRange"], "A1:XFD1048576");
    ASSERT_EQ(read["cells"].size(), 2u);
    EXPECT_EQ(read["cells"][1]["address"], "XFD1048576");
    EXPECT_EQ(read["cells"][1]["value"], 2.0);
}

} // namespace
} // namespace kivora

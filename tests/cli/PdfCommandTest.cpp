// Runs the built `kivora-cli pdf` without a display and checks the pages it writes.
#include "gui_print/PdfText.h"
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// The whole file as binary bytes, used to prove the input is left untouched.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Prepends the command name. The three display-related variables passed as the second argument are
// what let the run work without a display.
test::CliRun RunPdf(std::vector<std::string> args) {
    args.insert(args.begin(), "pdf");
    return test::RunCli(args, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
}

class PdfCommand : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", In());
    }
    // Both paths lie in the test's temporary folder, which SetUp seeds with a copy of the sample.
    fs::path In() const { return dir.path() / "in.xml"; }
    fs::path Out() const { return dir.path() / "chart.pdf"; }
    test::TempFolder dir;
};

TEST_F(PdfCommand, WritesTheChartPagesWithTheBreakdown) {
    if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
    // The default settings, A4 paper in mode 2, and the simple chart.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--paper", "a4", "--mode", "2"}, {"--simple"}}) {
        // Removed first so each option set is checked against its own output, not the previous
        // one's.
        fs::remove(Out());
        std::vector<std::string> args{In().string(), "-o", Out().string()};
        args.insert(args.end(), options.begin(), options.end());
        const auto run = RunPdf(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The sample fits on one page in each layout, which is why the page text carries "1/1".
        ASSERT_EQ(test::PdfPages(Out().string()), 1);
        const std::string text = test::PdfPageText(Out().string(), 1);
        EXPECT_NE(text.find("鳴瀬川下流河川改修工事"), std::string::npos) << text;
        EXPECT_NE(text.find("工種"), std::string::npos);
        EXPECT_NE(text.find("1/1"), std::string::npos);
        // The simple chart has one row per work type and no 細別 column.
        EXPECT_EQ(text.find("細別") == std::string::npos, !options.empty() && options[0] == "--simple");
    }
}

// Status 1 covers a missing input and an output folder that doesn't exist. Status 2 covers an
// unknown paper, mode 7 and a missing `-o`. No case may leave a PDF behind.
TEST_F(PdfCommand, RefusalsWriteNothing) {
    const std::string out = Out().string();
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{(dir.path() / "missing.xml").string(), "-o", out}, 1},
        {{In().string(), "-o", (dir.path() / "no-such-folder" / "chart.pdf").string()}, 1},
        {{In().string(), "-o", out, "--paper", "B5"}, 2},
        {{In().string(), "-o", out, "--mode", "7"}, 2},
        {{In().string()}, 2},
    };
    for (const Case& c : cases) {
        // The last argument labels the failing case.
        EXPECT_EQ(RunPdf(c.args).status, c.status) << c.args.back();
        EXPECT_FALSE(fs::exists(out)) << c.args.back();
    }
    // The output named as the input would replace the document.
    const std::string before = Bytes(In());
    // Naming the input as the output is refused with status 1 and a message, and the input's bytes
    // stay as they were.
    const auto self = RunPdf({In().string(), "-o", In().string()});
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.err.find("入力の工程表データ"), std::string::npos) << self.err;
    EXPECT_EQ(Bytes(In()), before);
}

// A cover and an empty breakdown with no dates give no display period. The run exits 1 with a
// message and writes no file.
TEST_F(PdfCommand, ADocumentWithoutDatesHasNoChartToPrint) {
    const fs::path bare = dir.path() / "bare.xml";
    {
        // The temporary stream closes at the end of the block, so the file is complete before the
        // CLI reads it.
        std::ofstream(bare) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT><鏡ブロック><ファイル名 "
                               "形式=\"2019.01\">bare.XML</ファイル名><工事名>空の工事</工事名>"
                               "</鏡ブロック><体系ブロック/></ROOT>";
    }
    const auto run = RunPdf({bare.string(), "-o", Out().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("表示期間がありません"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Out()));
}

} // namespace
} // namespace kivora

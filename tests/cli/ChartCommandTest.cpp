// Runs the built `kivora-cli chart` without a display and checks the PNG it writes.
#include "support/CliRun.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// Exit status of `kivora-cli chart` with the arguments, run with no display and no platform chosen.
int RunChart(std::vector<std::string> args) {
    args.insert(args.begin(), "chart");
    return test::RunCli(args, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}).status;
}

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Width and height from the IHDR chunk; zero when the file is no PNG.
PngSize ReadPngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const unsigned char magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in || !std::equal(magic, magic + 8, head)) return {};
    const auto be = [&](int at) {
        return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 |
               std::uint32_t(head[at + 2]) << 8 | std::uint32_t(head[at + 3]);
    };
    return {be(16), be(20)};
}

class ChartCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kivora_chart_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", dir_ / "in.xml");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string In() const { return (dir_ / "in.xml").string(); }
    fs::path dir_;
};

TEST_F(ChartCommand, WritesTheChartWithoutADisplay) {
    // Six lines: two rows of 68 px each with both rows shown, 40 px with the lower row alone, below
    // 85 px of header; the sample's chart has 27 ten-day columns of 40 px.
    struct Case {
        std::vector<std::string> options;
        PngSize size;
    } cases[] = {
        {{"--mode", "2"}, {30 + 27 * 40 + 60, 85 + 6 * 68 + 20}},
        {{"--mode", "0"}, {30 + 27 * 40 + 60, 85 + 6 * 40 + 20}},
        {{"--mode", "2", "--width", "800"}, {800, 85 + 6 * 68 + 20}},
    };
    for (const Case& c : cases) {
        const fs::path out = dir_ / "chart.png";
        fs::remove(out);
        std::vector<std::string> args{In(), "-o", out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(RunChart(args), 0) << c.options.back();
        const PngSize size = ReadPngSize(out);
        EXPECT_EQ(size.width, c.size.width) << c.options.back();
        EXPECT_EQ(size.height, c.size.height) << c.options.back();
    }
}

TEST_F(ChartCommand, FailuresAndUsageErrors) {
    const std::string out = (dir_ / "chart.png").string();
    EXPECT_EQ(RunChart({(dir_ / "missing.xml").string(), "-o", out}), 1);
    EXPECT_EQ(RunChart({In(), "-o", (dir_ / "no-such-folder" / "chart.png").string()}), 1);
    EXPECT_EQ(RunChart({In(), "-o", out, "--mode", "7"}), 2);
    EXPECT_EQ(RunChart({In()}), 2);
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
} // namespace kivora

// The commands that write a file named with -o, run on the built kivora-cli, all write alike: a
// link of the user's own is written through, a link that another user planted in a shared sticky
// folder (as /tmp) is refused; and the leftovers of an interrupted workbook write go at the next
// run.
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";

struct OutputCommand {
    std::string name;
    std::string extension;
    std::string magic; // how the written file begins
};

std::vector<OutputCommand> OutputCommands() {
    return {
        {"recompute", ".xml", "<?xml"}, {"export-breakdown", ".XML", "<?xml"}, {"excel", ".xlsx", "PK"},
#ifdef KIVORA_CLI_HAS_CHART
        {"pdf", ".pdf", "%PDF"},        {"chart", ".png", "\x89PNG"},
#endif
    };
}

class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        doc = dir / "工程.xml";
        fs::copy_file(kSample, doc);
    }
    test::CliRun Write(const OutputCommand& command, const fs::path& out) {
        return RunCli({command.name, doc.string(), "-o", out.string()},
                      {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    }
    test::TempFolder dir;
    fs::path doc;
};

TEST_F(SharedFolder, ALinkOfTheUsersOwnIsWrittenThrough) {
    for (const OutputCommand& command : OutputCommands()) {
        SCOPED_TRACE(command.name);
        const fs::path target = dir / ("written" + command.extension);
        test::TempFolder own;
        const fs::path link = own / ("out" + command.extension);
        dir.Write(target.filename().string(), "old");
        fs::create_symlink(target, link);
        const auto run = Write(command, link);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(test::ReadFile(target).starts_with(command.magic));
    }
}

TEST_F(SharedFolder, ALinkThatAnotherUserPlantedInASharedFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const fs::path shared = dir.MakeFolder("shared");
    ASSERT_EQ(::chown(shared.c_str(), 4321, 4321), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    for (const OutputCommand& command : OutputCommands()) {
        SCOPED_TRACE(command.name);
        const fs::path victim = dir.Write("victim" + command.extension, "victim");
        const fs::path link = shared / ("out" + command.extension);
        fs::create_symlink(victim, link);
        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        const auto run = Write(command, link);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("a link of another user in a shared folder is not followed"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(test::ReadFile(victim), "victim");
        EXPECT_EQ(fs::read_symlink(link), victim);
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
        fs::remove(link);
    }
}

// What a write killed midway left: the workbook writer's of earlier versions (named by the zip
// library, untouched since) and an unfinished save that no running save holds.
TEST_F(SharedFolder, TheNextWorkbookWriteRemovesLeftoversOfItsOutput) {
    const fs::path out = dir / "工程表.xlsx";
    const fs::path earlier = dir.Write("工程表.xlsx.kivora-new.Xq3ZpA", "partial zip");
    fs::last_write_time(earlier, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const fs::path unfinished = dir.Write(".工程表.xlsx.kivora-unfinished-save-b7Kd2W", "partial zip");
    const fs::path otherOutput = dir.Write(".他.xlsx.kivora-unfinished-save-b7Kd2W", "partial zip");
    const auto run = RunCli({"excel", doc.string(), "-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_FALSE(fs::exists(unfinished));
    EXPECT_TRUE(fs::exists(otherOutput));
    EXPECT_TRUE(test::ReadFile(out).starts_with("PK"));
}

} // namespace
} // namespace kivora

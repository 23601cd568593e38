// kivora-cli case register-folder on a tree with folder links: each document of the tree is
// registered once, and nothing outside it is read.
#include "support/CliRun.h"
#include "support/DbEngines.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";

// A tree with links back to its parent, out of the tree and to a document outside: each document
// of the tree is registered once, nothing else.
TEST(CaseFolderLinks, RegisterFolderKeepsToTheRealTree) {
    test::TestDbPlace db("sqlite");
    if (!db.Available()) GTEST_SKIP() << db.SkipReason();
    const fs::path root = db.Dir().path() / "docs";
    const fs::path outside = db.Dir().path() / "outside";
    fs::create_directories(root / "sub");
    fs::create_directories(outside);
    fs::copy_file(kSample, root / "a.xml");
    fs::copy_file(kSample, outside / "c.xml");
    fs::create_directory_symlink("..", root / "up");
    fs::create_directory_symlink("..", root / "sub" / "back");
    fs::create_directory_symlink("/etc", root / "etc");
    fs::create_symlink(outside / "c.xml", root / "c.xml");
    std::vector<std::string> args{"case", "register-folder", root.string()};
    for (const auto& a : db.CliArgs())
        args.push_back(a);
    const auto run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("registered\t1\t" + (root / "a.xml").string()), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("登録 1件、上書き 0件、スキップ 0件"), std::string::npos) << run.out;
    for (const std::string never : {"c.xml", "/etc", "/up/", "/back/"})
        EXPECT_EQ(run.out.find(never), std::string::npos) << never << "\n" << run.out;
}

} // namespace
} // namespace kivora

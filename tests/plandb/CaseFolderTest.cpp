// The files of a folder tree for a bulk case registration: links are not followed, so a link back
// up the tree does not walk it again, a linked document is not listed twice, and nothing outside
// the tree is listed.
#include "core/plandb/CaseFolder.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

TEST(CaseFolderFiles, LinksInTheTreeAreNotFollowed) {
    test::TempFolder dir;
    const fs::path root = dir / "cases";
    dir.Write("cases/a.xml", "<ROOT/>");
    dir.Write("cases/sub/b.xml", "<ROOT/>");
    dir.Write("outside/c.xml", "<ROOT/>");
    dir.Write("outside/deeper/d.xml", "<ROOT/>");
    fs::create_directory_symlink("..", root / "up");             // the folder above, holding the tree
    fs::create_directory_symlink("../..", root / "sub" / "top"); // two levels back up
    fs::create_directory_symlink(root, root / "sub" / "again");  // the tree itself
    fs::create_directory_symlink("/etc", root / "etc");
    fs::create_directory_symlink(dir / "outside", root / "outside");
    fs::create_symlink(dir / "outside" / "c.xml", root / "c.xml"); // a document outside
    fs::create_symlink("a.xml", root / "a-again.xml");             // a document inside, once more
    fs::create_symlink("missing.xml", root / "dangling.xml");

    std::vector<std::string> names;
    for (const fs::path& file : CaseFolderFiles(root))
        names.push_back(fs::relative(file, root).generic_string());
    EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "sub/b.xml"}));
}

} // namespace
} // namespace kivora

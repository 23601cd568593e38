// kivora-cli db import-mdb on Access files with a few bytes changed in the table definitions: each
// gives a message and exit code 1, and leaves nothing but the input behind.
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

const fs::path kSample = fs::path(KIVORA_TEST_DATA) / "plandb" / "sample.mdb";

// sample.mdb is Jet 4 with 4096-byte pages: the definition of tSagyou on page 4, of 工事事例 on
// page 6. In a definition page the column count stands at 45, the count of real indexes at 51
// (their entries come before the columns).
constexpr std::size_t kSagyou = 4 * 4096;
constexpr std::size_t kJirei = 6 * 4096;

TEST(DbImportDamaged, EveryUnreadableDefinitionIsAMessageAndLeavesNothing) {
    std::ifstream in(kSample, std::ios::binary);
    const std::string sample{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(sample.size(), 8u * 4096u);
    const struct {
        std::size_t offset;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {kSagyou + 45, "\xff\xff", "tSagyou: the columns of the table cannot be read"},
        {kSagyou + 51, "\xff\xff", "tSagyou: the columns of the table cannot be read"},
        {kJirei + 46, "\x7f", "工事事例: the columns of the table cannot be read"},
        {kJirei + 53, "\x10", "工事事例: the columns of the table cannot be read"},
        {kSagyou, std::string(1, '\0'), "tSagyou: the definition of the table cannot be read"},
    };
    for (const auto& c : cases) {
        test::TempFolder dir;
        std::string damaged = sample;
        damaged.replace(c.offset, c.bytes.size(), c.bytes);
        const fs::path mdb = dir.Write("damaged.mdb", damaged);
        const auto r = RunCli({"db", "import-mdb", mdb.string(), "-o", (dir / "out.db").string()});
        EXPECT_EQ(r.status, 1) << c.offset << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.offset << ": " << r.err;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"damaged.mdb"}) << c.offset;
    }
}

// A file on which libmdb itself crashes (reading the catalog): the reading runs apart, so the
// crash is a message too.
TEST(DbImportDamaged, ACrashInsideLibmdbIsAMessageAndLeavesNothing) {
    test::TempFolder dir;
    const fs::path out = dir / "out.db";
    const auto r = RunCli({"db", "import-mdb", (kSample.parent_path() / "damaged-catalog.mdb").string(), "-o",
                           out.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("damaged-catalog.mdb: the Access database cannot be read"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
} // namespace kivora

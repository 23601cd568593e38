// kivora-cli db: info on the shipped daily-output database, create from a script, and the refusals
// of import-mdb, run as a user runs them.
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::RunCli;

TEST(DbCommand, InfoListsTheShippedDailyOutputTable) {
    const fs::path shipped = test::CliPath().parent_path() / "SekouNichi.db";
    ASSERT_TRUE(fs::exists(shipped)) << "the build makes SekouNichi.db beside the program";
    const auto r = RunCli({"db", "info", shipped.string(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json tables = json::parse(r.out)["tables"];
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]["table"], "tNichiSagyou");
    EXPECT_GE(tables[0]["rows"].get<int>(), 3);

    const auto text = RunCli({"db", "info", shipped.string()});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out.rfind("tNichiSagyou\t", 0), 0u) << text.out;
}

TEST(DbCommand, CreateRunsAScriptAndNeverOverwrites) {
    test::TempFolder dir;
    const fs::path script =
        dir.Write("s.sql", "create table [a;b] (n integer);\ninsert into [a;b] values (1);");
    const fs::path db = dir / "new.db";
    auto r = RunCli({"db", "create", db.string(), "--sql", script.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli({"db", "info", db.string(), "--json"});
    EXPECT_EQ(json::parse(r.out)["tables"][0]["rows"], 1);

    r = RunCli({"db", "create", db.string(), "--sql", script.string()});
    EXPECT_EQ(r.status, 1);
    // A script that fails leaves no database behind.
    const fs::path bad = dir.Write("bad.sql", "create table t (n integer); insert into missing values (1)");
    r = RunCli({"db", "create", (dir / "bad.db").string(), "--sql", bad.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "bad.db"));
}

TEST(DbCommand, InfoAndImportRefuseWhatTheyCannotRead) {
    test::TempFolder dir;
    const fs::path notMdb = dir.Write("text.mdb", "Standard Text, not a database at all");
    const struct {
        std::vector<std::string> args;
        std::string reason;
        fs::path noOutput;
    } cases[] = {
        {{"db", "info", (dir / "missing.db").string()}, "MDBファイルが見つかりません。", {}},
        {{"db", "import-mdb", notMdb.string(), "-o", (dir / "a.db").string()},
         "not an Access database",
         dir / "a.db"},
        {{"db", "import-mdb", (dir / "missing.mdb").string(), "-o", (dir / "b.db").string()},
         "No such file",
         dir / "b.db"},
        {{"db", "import-mdb", notMdb.string(), "-o", (dir / "c.db").string(), "--password-env",
          "KIVORA_NO_SUCH_VAR"},
         "KIVORA_NO_SUCH_VAR",
         dir / "c.db"},
        {{"db", "import-mdb", notMdb.string(), "-o", notMdb.string()}, "the file exists", {}},
    };
    for (const auto& c : cases) {
        const auto r = RunCli(c.args, {"KIVORA_NO_SUCH_VAR"});
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        if (!c.noOutput.empty()) {
            EXPECT_FALSE(fs::exists(c.noOutput));
            EXPECT_FALSE(fs::exists(c.noOutput.string() + ".part"));
        }
    }
}

} // namespace
} // namespace kivora

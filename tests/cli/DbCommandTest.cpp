// kivora-cli db: info on the shipped daily-output database, create from a script, import-mdb of an
// Access 2000 file (tests/data/plandb, made by tests/tools/make_mdb.py) and its refusals, run as a
// user runs them.
#include "core/plandb/UnitDbMDB.h"
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::RunCli;

// Access fixtures, including sample.mdb, sample-password.mdb and damaged-catalog.mdb.
const fs::path kMdb = fs::path(KIVORA_TEST_DATA) / "plandb";

// A value with its storage class: "i:12", "r:0.5" (shortest text that reads back the same
// double), "t:text" or "null".
std::string Cell(const TDbValue& value) {
    // The variant alternatives are tried in turn; any other held value prints as null.
    if (const auto* i = std::get_if<std::int64_t>(&value)) return fmt::format("i:{}", *i);
    if (const auto* r = std::get_if<double>(&value)) return fmt::format("r:{}", *r);
    if (const auto* t = std::get_if<std::string>(&value)) return "t:" + *t;
    return "null";
}

// The columns of a table as "name type", and its rows in their order.
std::vector<std::string> Columns(TDbDatabase& db, const std::string& table) {
    std::vector<std::string> out;
    auto rs = TDbMDB::OpenRecordset(db, "SELECT name, type FROM pragma_table_info(?) ORDER BY cid", {table});
    for (; !rs->EOF_(); rs->MoveNext())
        out.push_back(ValueText(rs->Value(0)) + " " + ValueText(rs->Value(1)));
    return out;
}
std::vector<std::vector<std::string>> Rows(TDbDatabase& db, const std::string& table) {
    std::vector<std::vector<std::string>> out;
    // The table name goes through SqlIdentifier because names such as 工事事例 cannot be spliced bare.
    // Ordering by rowid gives the rows in insertion order.
    auto rs = TDbMDB::OpenRecordset(db, "SELECT * FROM " + SqlIdentifier(table) + " ORDER BY rowid");
    for (; !rs->EOF_(); rs->MoveNext()) {
        out.emplace_back();
        for (int i = 0; i < rs->FieldCount(); ++i)
            out.back().push_back(Cell(rs->Value(i)));
    }
    return out;
}

TEST(DbCommand, InfoListsTheShippedDailyOutputTable) {
    // The build puts SekouNichi.db in the same folder as the CLI.
    const fs::path shipped = test::CliPath().parent_path() / "SekouNichi.db";
    ASSERT_TRUE(fs::exists(shipped)) << "the build makes SekouNichi.db beside the program";
    const auto r = RunCli({"db", "info", shipped.string(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The JSON form is {"tables": [{"table": name, "rows": count}, ...]}.
    const json tables = json::parse(r.out)["tables"];
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]["table"], "tNichiSagyou");
    EXPECT_GE(tables[0]["rows"].get<int>(), 3);

    const auto text = RunCli({"db", "info", shipped.string()});
    EXPECT_EQ(text.status, 0);
    // rfind with position 0 tests for a prefix: the text form starts with the table name and a
    // tab.
    EXPECT_EQ(text.out.rfind("tNichiSagyou\t", 0), 0u) << text.out;
}

TEST(DbCommand, CreateRunsAScriptAndNeverOverwrites) {
    test::TempFolder dir;
    // The bracketed name holds a semicolon. A count of 1 row shows that the script still ran both
    // statements against that table.
    const fs::path script =
        dir.Write("s.sql", "create table [a;b] (n integer);\ninsert into [a;b] values (1);");
    const fs::path db = dir / "new.db";
    auto r = RunCli({"db", "create", db.string(), "--sql", script.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli({"db", "info", db.string(), "--json"});
    EXPECT_EQ(json::parse(r.out)["tables"][0]["rows"], 1);

    // The second create on an existing path exits 1 instead of replacing the database.
    r = RunCli({"db", "create", db.string(), "--sql", script.string()});
    EXPECT_EQ(r.status, 1);
    // A script that fails leaves no database behind.
    const fs::path bad = dir.Write("bad.sql", "create table t (n integer); insert into missing values (1)");
    r = RunCli({"db", "create", (dir / "bad.db").string(), "--sql", bad.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "bad.db"));
}

TEST(DbCommand, CreateMakesARoleWithItsTables) {
    test::TempFolder dir;
    const struct {
        std::string role;
        std::vector<std::string> tables;
    } cases[] = {
        {"standard-plans", {"tPlanData", "tPlanList"}},
        {"cases", {"tCaseData", "tCaseList", "tTaikei"}},
    };
    for (const auto& c : cases) {
        const fs::path db = dir / (c.role + ".db");
        auto r = RunCli({"db", "create", db.string(), "--role", c.role});
        ASSERT_EQ(r.status, 0) << r.err;
        r = RunCli({"db", "info", db.string(), "--json"});
        const json info = json::parse(r.out);
        std::vector<std::string> tables;
        for (const auto& t : info["tables"])
            tables.push_back(t["table"]);
        EXPECT_EQ(tables, c.tables) << c.role;
    }
    // Made and read, every database is closed again: no marker stays behind.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".ldb") << entry.path();
    // An unknown role, or neither --role nor --sql, is a usage error with status 2, and no file is
    // made.
    EXPECT_EQ(RunCli({"db", "create", (dir / "x.db").string(), "--role", "plans"}).status, 2);
    EXPECT_EQ(RunCli({"db", "create", (dir / "x.db").string()}).status, 2);
    EXPECT_FALSE(fs::exists(dir / "x.db"));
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
        {{"db", "info", notMdb.string()}, "text.mdbはデータベースファイルではありません", dir / "text.ldb"},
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
        // Cases with an output path also check that no leftover .part file exists next to it.
        if (!c.noOutput.empty()) {
            EXPECT_FALSE(fs::exists(c.noOutput));
            EXPECT_FALSE(fs::exists(c.noOutput.string() + ".part"));
        }
    }
}

TEST(DbCommand, ImportMdbCopiesEveryTableWithItsTypesAndValues) {
    test::TempFolder dir;
    const fs::path out = dir / "sample.db";
    auto r = RunCli({"db", "import-mdb", (kMdb / "sample.mdb").string(), "-o", out.string(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Import prints the copied tables and row counts; db info on the result must print the same.
    const json counts = json::parse(R"({"tables": [{"table": "tSagyou", "rows": 4},
                                                    {"table": "工事事例", "rows": 2}]})");
    EXPECT_EQ(json::parse(r.out), counts);
    r = RunCli({"db", "info", out.string(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out), counts) << "the system catalog is not copied";

    // Opens the imported database directly to compare the column types and every value.
    auto db = TDbMDB::OpenReadOnly(out);
    EXPECT_EQ(Columns(*db, "tSagyou"),
              (std::vector<std::string>{"ID INTEGER", "工種名 TEXT", "Code TEXT", "数量 REAL", "単価 REAL",
                                        "日数 INTEGER", "開始日 TEXT", "完了 INTEGER", "備考 TEXT"}));
    using Table = std::vector<std::vector<std::string>>;
    // Text plain and in Jet's compressed form, a double that needs 17 digits, currency, dates with
    // and without a time, yes/no, memo; the third row is Null wherever Jet allows it, and an
    // empty memo reads as Null.
    const Table sagyou{
        {"i:1", "t:土工（掘削）", "t:A-01", "r:1250.5", "r:3456.78", "i:12", "t:2024-04-01 00:00:00", "i:1",
         "t:掘削は\r\n二班で行う"},
        {"i:2", "t:No.12 stage 工区", "t:B-02", "r:0.30000000000000004", "r:-12.3456", "i:-3",
         "t:2024-12-31 17:45:30", "i:0", "t:plain memo"},
        {"i:3", "null", "null", "null", "null", "null", "null", "i:0", "null"},
        {"i:-2147483648", "t:一　二", "t:Z", "r:-1e-05", "r:98765432109.99", "i:32767",
         "t:1900-01-01 00:00:00", "i:1", "null"},
    };
    EXPECT_EQ(Rows(*db, "tSagyou"), sagyou);

    EXPECT_EQ(Columns(*db, "工事事例"),
              (std::vector<std::string>{"No INTEGER", "名称 TEXT", "直接工事費 REAL", "比率 REAL"}));
    const Table jirei{{"i:255", "t:国道１号 舗装補修工事", "r:123456789.1234", "r:0.25"},
                      {"i:0", "t:Harbour works", "null", "null"}};
    EXPECT_EQ(Rows(*db, "工事事例"), jirei);
}

TEST(DbCommand, ImportMdbNeedsTheDatabasePasswordOfAFileThatHasOne) {
    test::TempFolder dir;
    const std::string locked = (kMdb / "sample-password.mdb").string();
    const char* var = "KIVORA_TEST_MDB_PASSWORD";
    const struct {
        const char* password; // nullptr: --password-env not given
        std::string file;
        bool imported;
    } cases[] = {
        {nullptr, locked, false},
        {"kivora工程2024", locked, false},
        {"Kivora工程2024", locked, true},
        {"Kivora工程2024", (kMdb / "sample.mdb").string(), true}, // a file without one takes any
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path out = dir / ("out" + std::to_string(n++) + ".db");
        std::vector<std::string> args{"db", "import-mdb", c.file, "-o", out.string()};
        if (c.password) {
            ::setenv(var, c.password, 1);
            args.insert(args.end(), {"--password-env", var});
        }
        const auto r = RunCli(args);
        ::unsetenv(var);
        // n has already been incremented, so the messages number the cases from 1.
        EXPECT_EQ(r.status, c.imported ? 0 : 1) << n << ": " << r.err;
        EXPECT_EQ(fs::exists(out), c.imported) << n;
        if (c.imported) {
            // Without --json the counts print as one "table<TAB>rows" line per table.
            EXPECT_EQ(r.out, "tSagyou\t4\n工事事例\t2\n"); // the counts as text
        } else {
            EXPECT_NE(r.err.find("password is missing or wrong"), std::string::npos) << r.err;
            // The refusal message must not echo any part of the password that was given.
            EXPECT_EQ(r.err.find("工程2024"), std::string::npos) << "the password is not shown: " << r.err;
        }
    }
}

} // namespace
} // namespace kivora

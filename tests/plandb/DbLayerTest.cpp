// The database layer on real SQLite files: scripts, bound values, field lookup, sequence numbers,
// the lock file and compaction, also with a second process writing while one compacts.
#include "core/plandb/UnitDbMDB.h"
#include "support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

fs::path NewDatabase(const TempFolder& dir, std::string_view script, std::string_view name = "t.db") {
    const fs::path file = dir / name;
    TDbMDB::Create(file);
    auto db = TDbMDB::OpenReadWrite(file);
    TDbMDB::Execute(*db, script);
    return file;
}

std::int64_t Count(TDbDatabase& db, std::string_view table) {
    auto rs = TDbMDB::OpenRecordset(db, "select count(*) from " + SqlIdentifier(table));
    return ValueInteger(rs->Value(0));
}

TEST(DbScript, SplitsAtSemicolonsOutsideBracketsAndQuotes) {
    const struct {
        std::string_view script;
        std::vector<std::string> statements;
    } cases[] = {
        {"a; b;", {"a", "b"}},
        {"select [x;y] from t; c", {"select [x;y] from t", "c"}},
        {"insert into t values ('a;b');", {"insert into t values ('a;b')"}},
        {"\r\n　a　\r\n;  ;\n", {"a"}}, // full-width spaces, CR and LF trimmed; empty statements dropped
        {"-- a; b\nc; /* d; */ e", {"-- a; b\nc", "/* d; */ e"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDbMDB::SplitScript(c.script), c.statements) << c.script;
}

TEST(DbValues, OutsideTextsAreBoundNeverPartOfTheStatement) {
    TempFolder dir;
    // A table and column name with a quote, a bracket and a semicolon, and values of the same kind.
    const std::string table = "t\"a;b]";
    const fs::path file =
        NewDatabase(dir, "create table " + SqlIdentifier(table) + " (\"名称\" text, n integer)");
    auto db = TDbMDB::OpenReadWrite(file);
    const std::vector<std::string> hostile = {"a'b", "x\"); drop table t; --", "[名称];",
                                              "'); delete from t;"};
    for (const auto& text : hostile)
        TDbMDB::Execute(*db, "insert into " + SqlIdentifier(table) + " values (?, ?)",
                        {text, std::int64_t{1}});
    for (const auto& text : hostile) {
        auto rs =
            TDbMDB::OpenRecordset(*db, "select * from " + SqlIdentifier(table) + " where 名称 = ?", {text});
        ASSERT_FALSE(rs->EOF_()) << text;
        EXPECT_EQ(TDbFld(*rs).GetText("名称"), text);
    }
    EXPECT_EQ(Count(*db, table), 4);
    // An empty text is written as Null and read back as the default.
    TDbMDB::Execute(*db, "insert into " + SqlIdentifier(table) + " values (?, ?)",
                    {TextValue(""), TDbValue{}});
    auto rs = TDbMDB::OpenRecordset(*db, "select * from " + SqlIdentifier(table) + " where 名称 is null");
    ASSERT_FALSE(rs->EOF_());
    TDbFld fields(*rs);
    EXPECT_EQ(fields.GetText("名称", "none"), "none");
    EXPECT_EQ(fields.GetInteger("n", -1), -1);
}

TEST(DbFields, FoundByNameInAnyCaseTypedAndMissingNamed) {
    TempFolder dir;
    const fs::path file =
        NewDatabase(dir, "create table t (cCode text, nCount integer, dAmount real, vText text);"
                         "insert into t values ('A1', 7, 2.75, '12.9')");
    auto db = TDbMDB::OpenReadOnly(file);
    auto rs = TDbMDB::OpenRecordset(*db, "select * from t");
    TDbFld fields(*rs);
    ASSERT_EQ(fields.Count(), 4);
    EXPECT_EQ(fields.Find("ncount")->position, 1);
    EXPECT_EQ(fields.GetText("CCODE"), "A1");
    EXPECT_EQ(fields.GetInteger("dAmount"), 2); // a real truncates
    EXPECT_EQ(fields.GetInteger("vText"), 12);  // a text reads by the number rule
    EXPECT_EQ(fields.GetFloat("nCount"), 7.0);
    EXPECT_EQ(fields.GetText("dAmount"), "2.75");
    EXPECT_EQ(fields.Find("missing", false), nullptr);
    try {
        fields.Find("Missing");
        FAIL();
    } catch (const EDbError& e) {
        EXPECT_STREQ(e.what(), "[Missing]が見つかりません");
    }
}

TEST(DbSequence, FillsTheFirstGap) {
    TempFolder dir;
    const fs::path file = NewDatabase(dir, "create table \"t;]\" (\"n'o\" integer)");
    auto db = TDbMDB::OpenReadWrite(file);
    EXPECT_EQ(TDbMDB::NewSequenceNumber(*db, "t;]", "n'o"), 1);
    for (std::int64_t n : {1, 2, 4})
        TDbMDB::Execute(*db, "insert into \"t;]\" values (?)", {n});
    EXPECT_EQ(TDbMDB::NewSequenceNumber(*db, "t;]", "n'o"), 3);
    // A Null key does not make every number look free.
    TDbMDB::Execute(*db, "insert into \"t;]\" values (null)", {});
    EXPECT_EQ(TDbMDB::NewSequenceNumber(*db, "t;]", "n'o"), 3);
}

TEST(DbLock, HeldAgainstOthersReleasedAndDeleted) {
    TempFolder dir;
    const fs::path file = NewDatabase(dir, "create table t (n integer)");
    TDbMDB first;
    TDbMDB second;
    second.SetLockBudget(0.3);
    ASSERT_TRUE(first.Lock(file));
    EXPECT_TRUE(fs::exists(dir / "t.ltb"));
    EXPECT_FALSE(second.Lock(file)); // the budget runs out while the first holds it
    first.Unlock();
    EXPECT_FALSE(fs::exists(dir / "t.ltb"));
    EXPECT_TRUE(second.Lock(file));
    try {
        first.Lock(dir / "missing.db");
        FAIL();
    } catch (const EDbError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "MDBファイルが見つかりません。[" + (dir / "missing.db").string() + "]");
    }
}

TEST(DbCompaction, ShrinksKeepsDataAndWaitsForOpenDatabases) {
    TempFolder dir;
    const fs::path file = NewDatabase(dir, "create table t (n integer, s text)");
    {
        auto db = TDbMDB::OpenReadWrite(file);
        TDbMDB::Execute(*db, "begin", {});
        for (std::int64_t i = 0; i < 2000; ++i)
            TDbMDB::Execute(*db, "insert into t values (?, ?)", {i, std::string(200, 'x')});
        TDbMDB::Execute(*db, "commit", {});
        TDbMDB::Execute(*db, "delete from t where n >= 10", {});
    }
    const auto before = fs::file_size(file);
    TDbMDB mdb;
    {
        auto open = TDbMDB::OpenReadOnly(file);
        EXPECT_FALSE(mdb.Compact(file)); // someone has it open
        EXPECT_EQ(fs::file_size(file), before);
    }
    mdb.Enqueue(file);
    mdb.Enqueue(file);
    mdb.Enqueue(dir / "missing.db");
    EXPECT_EQ(mdb.Queue().size(), 1u);
    mdb.CompactQueued();
    EXPECT_TRUE(mdb.Queue().empty());
    EXPECT_LT(fs::file_size(file), before / 4);
    EXPECT_FALSE(fs::exists(dir / "t.$$$"));
    EXPECT_FALSE(fs::exists(dir / "t.ltb"));
    auto db = TDbMDB::OpenReadOnly(file);
    EXPECT_EQ(Count(*db, "t"), 10);
}

// A child process compacts over and over while this one writes row after row; every row written
// is there at the end and the file is sound.
TEST(DbCompaction, TwoProcessesCompactingAndWritingLoseNothing) {
    TempFolder dir;
    const fs::path file = NewDatabase(dir, "create table t (n integer)");
    constexpr int kRows = 60;
    const fs::path done = dir / "done";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int compacted = 0;
        try {
            TDbMDB mdb;
            while (!fs::exists(done)) {
                compacted += mdb.Compact(file) ? 1 : 0;
                ::usleep(500);
            }
        } catch (...) {
            ::_exit(255);
        }
        ::_exit(compacted > 0 ? 0 : 1);
    }
    for (std::int64_t i = 0; i < kRows; ++i) {
        {
            auto db = TDbMDB::OpenReadWrite(file);
            TDbMDB::Execute(*db, "insert into t values (?)", {i});
        }
        ::usleep(1000);
    }
    std::ofstream(done).put('x');
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process never compacted, or failed";
    auto db = TDbMDB::OpenReadOnly(file);
    EXPECT_EQ(Count(*db, "t"), kRows);
    auto check = TDbMDB::OpenRecordset(*db, "pragma integrity_check");
    EXPECT_EQ(ValueText(check->Value(0)), "ok");
}

TEST(DbInfo, ListsTablesWithRowCounts) {
    TempFolder dir;
    const fs::path file = NewDatabase(dir, "create table b (n integer); create table a (n integer);"
                                           "insert into b values (1); insert into b values (2)");
    auto db = TDbMDB::OpenReadOnly(file);
    const auto tables = TableInfo(*db);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].name, "a");
    EXPECT_EQ(tables[0].rows, 0);
    EXPECT_EQ(tables[1].name, "b");
    EXPECT_EQ(tables[1].rows, 2);
}

} // namespace
} // namespace kivora

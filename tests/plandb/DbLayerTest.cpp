// The database layer: bound values, field lookup, sequence numbers and transactions on SQLite
// files and on a PostgreSQL server; scripts, the lock file and compaction of SQLite files, also
// with a second process writing while one compacts.
#include "core/plandb/PgDatabase.h"
#include "core/plandb/UnitDbMDB.h"
#include "support/DbEngines.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <numeric>
#include <thread>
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

// The engine-neutral part of the layer, on a SQLite file and on the PostgreSQL test server.
class DbLayer : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!place_.Available()) GTEST_SKIP() << place_.SkipReason();
        db_ = Open();
    }
    std::unique_ptr<TDbDatabase> Open() const { return place_.Place().Open(TAssistDb::PlanAssist, false); }
    std::int64_t Count(std::string_view table) const {
        auto rs = TDbMDB::OpenRecordset(*db_, "select count(*) from " + SqlIdentifier(*db_, table));
        return ValueInteger(rs->Value(0));
    }
    test::TestDbPlace place_{GetParam()};
    std::unique_ptr<TDbDatabase> db_;
};

TEST_P(DbLayer, OutsideTextsAreBoundNeverPartOfTheStatement) {
    // A table and column name with a quote, a bracket and a semicolon, and values of the same kind.
    const std::string table = "t\"a;b]";
    const std::string t = SqlIdentifier(*db_, table);
    TDbMDB::Execute(*db_, "create table " + t + " (\"名称\" text, n integer)", {});
    const std::vector<std::string> hostile = {"a'b", "x\"); drop table t; --", "[名称];", "'); delete from t;",
                                              "what?", "$1"};
    for (const auto& text : hostile)
        TDbMDB::Execute(*db_, "insert into " + t + " values (?, ?)", {text, std::int64_t{1}});
    for (const auto& text : hostile) {
        // A "?" inside a quoted text is not a parameter.
        auto rs = TDbMDB::OpenRecordset(*db_, "select *, 'a?' as q from " + t + " where 名称 = ?", {text});
        ASSERT_FALSE(rs->EOF_()) << text;
        TDbFld fields(*rs);
        EXPECT_EQ(fields.GetText("名称"), text);
        EXPECT_EQ(fields.GetText("q"), "a?");
    }
    EXPECT_EQ(Count(table), static_cast<std::int64_t>(hostile.size()));
    // An empty text is written as Null and read back as the default; a double and a text bound
    // where the column wants an integer are taken as SQLite takes them.
    TDbMDB::Execute(*db_, "insert into " + t + " values (?, ?)", {TextValue(""), TDbValue{}});
    TDbMDB::Execute(*db_, "insert into " + t + " values (?, ?)", {"x", 4.0});
    TDbMDB::Execute(*db_, "insert into " + t + " values (?, ?)", {"y", "5"});
    auto rs = TDbMDB::OpenRecordset(*db_, "select * from " + t + " where 名称 is null");
    ASSERT_FALSE(rs->EOF_());
    TDbFld fields(*rs);
    EXPECT_EQ(fields.GetText("名称", "none"), "none");
    EXPECT_EQ(fields.GetInteger("n", -1), -1);
    auto sum = TDbMDB::OpenRecordset(*db_, "select sum(n) as total from " + t + " where n > ?", {std::int64_t{1}});
    EXPECT_EQ(TDbFld(*sum).GetInteger("Total"), 9);
}

TEST_P(DbLayer, FieldsFoundByNameInAnyCaseTypedAndMissingNamed) {
    TDbMDB::Execute(*db_, "create table t (cCode text, nCount integer, dAmount real, vText text, nBig bigint, "
                          "dExact numeric(10,3));"
                          "insert into t values ('A1', 7, 2.75, '12.9', 9000000000, 1.25)");
    auto rs = TDbMDB::OpenRecordset(*db_, "select * from t");
    TDbFld fields(*rs);
    ASSERT_EQ(fields.Count(), 6);
    EXPECT_EQ(fields.Find("ncount")->position, 1);
    EXPECT_EQ(fields.GetText("CCODE"), "A1");
    EXPECT_EQ(fields.Get("nCount"), TDbValue(std::int64_t{7})); // read as the column's type
    EXPECT_EQ(fields.Get("dAmount"), TDbValue(2.75));
    EXPECT_EQ(fields.Get("vText"), TDbValue(std::string("12.9")));
    EXPECT_EQ(fields.Get("nBig"), TDbValue(std::int64_t{9000000000}));
    EXPECT_EQ(fields.GetFloat("dExact"), 1.25);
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
    // The server's message comes through.
    try {
        TDbMDB::Execute(*db_, "select nosuchcolumn from t", {});
        FAIL();
    } catch (const EDbError& e) {
        EXPECT_NE(std::string(e.what()).find("nosuchcolumn"), std::string::npos) << e.what();
    }
}

TEST_P(DbLayer, SequenceNumbersFillTheFirstGap) {
    TDbMDB::Execute(*db_, "create table \"t;]\" (\"n'o\" integer)", {});
    EXPECT_EQ(TDbMDB::NewSequenceNumber(*db_, "t;]", "n'o"), 1);
    for (std::int64_t n : {1, 2, 4})
        TDbMDB::Execute(*db_, "insert into \"t;]\" values (?)", {n});
    EXPECT_EQ(TDbMDB::NewSequenceNumber(*db_, "t;]", "n'o"), 3);
    // A Null key does not make every number look free.
    TDbMDB::Execute(*db_, "insert into \"t;]\" values (null)", {});
    EXPECT_EQ(TDbMDB::NewSequenceNumber(*db_, "t;]", "n'o"), 3);
    // The schema's names as the program writes them, inside a transaction.
    TDbTransaction tx(*db_);
    EXPECT_EQ(TDbMDB::NewSequenceNumber(*db_, "tPlanList", "dNo"), 1);
    tx.Commit();
}

TEST_P(DbLayer, TransactionsCommitOrLeaveNothing) {
    TDbMDB::Execute(*db_, "create table t (n integer)", {});
    {
        TDbTransaction tx(*db_);
        TDbMDB::Execute(*db_, "insert into t values (?)", {std::int64_t{1}});
    }
    EXPECT_EQ(Count("t"), 0);
    {
        TDbTransaction tx(*db_);
        TDbMDB::Execute(*db_, "insert into t values (?)", {std::int64_t{1}});
        tx.Commit();
    }
    auto other = Open();
    auto rs = TDbMDB::OpenRecordset(*other, "select count(*) from t");
    EXPECT_EQ(ValueInteger(rs->Value(0)), 1);
}

// Engineers registering at the same moment on their own connections: each takes a number and
// writes its row in one transaction, and no number is handed out twice.
TEST_P(DbLayer, ConcurrentRegistrationsGetDistinctNumbers) {
    constexpr int kWriters = 3;
    constexpr int kRounds = 4;
    std::vector<std::int64_t> numbers;
    std::mutex mutex;
    std::vector<std::string> errors;
    std::latch start(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&] {
            try {
                auto db = Open();
                start.arrive_and_wait();
                for (int round = 0; round < kRounds; ++round) {
                    TDbTransaction tx(*db);
                    const std::int64_t n = TDbMDB::NewSequenceNumber(*db, "tPlanList", "dNo");
                    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the other one comes in
                    TDbMDB::Execute(*db, "insert into tPlanList (dNo, cName) values (?, ?)", {n, "x"});
                    tx.Commit();
                    const std::lock_guard lock(mutex);
                    numbers.push_back(n);
                }
            } catch (const std::exception& error) {
                const std::lock_guard lock(mutex);
                errors.emplace_back(error.what());
            }
        });
    for (auto& writer : writers)
        writer.join();
    EXPECT_TRUE(errors.empty()) << errors.front();
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::int64_t> expected(kWriters * kRounds);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(numbers, expected);
}

INSTANTIATE_TEST_SUITE_P(Engines, DbLayer, ::testing::ValuesIn(test::DbEngineNames()));

TEST(PgLayer, PlaceholdersAreNumberedOutsideQuotesAndComments) {
    const struct {
        std::string_view sql, expected;
    } cases[] = {
        {"select * from t where a = ? and b = ?", "select * from t where a = $1 and b = $2"},
        {"select '?', 'it''s ?', \"a?\" from t where x = ?", "select '?', 'it''s ?', \"a?\" from t where x = $1"},
        {"select 1 -- why?\n, ? /* or? */", "select 1 -- why?\n, $1 /* or? */"},
        {"select 'unclosed ?", "select 'unclosed ?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PgPlaceholders(c.sql), c.expected) << c.sql;
}

// The password the editor takes from the desktop's secret store is passed in memory; neither it
// nor one written in the URL ever appears in a message.
TEST(PgLayer, PasswordGivenInMemoryAndNeverInMessages) {
    const auto& server = test::PgTestServer();
    if (server.url.empty()) GTEST_SKIP() << server.skipReason;
    const char* passFile = std::getenv("PGPASSFILE");
    std::string line = passFile ? test::FirstLine(passFile) : std::string();
    if (line.empty()) GTEST_SKIP() << "the test server's password is not known";
    const std::string password = line.substr(line.rfind(':') + 1);
    const std::string saved = passFile;
    ::setenv("PGPASSFILE", "/nonexistent", 1);
    const std::string url = server.url + "/postgres";
    EXPECT_NO_THROW(TPgDatabase(url, password, true));
    const std::string wrong = "Wr0ng-pa55word";
    const std::string withPassword = "postgresql://kivora:" + wrong + "@" + url.substr(url.find('@') + 1);
    for (const auto& [u, p] : {std::pair{url, wrong}, std::pair{withPassword, std::string()}}) {
        try {
            TPgDatabase db(u, p, false);
            ADD_FAILURE() << "connected with a wrong password";
        } catch (const EDbError& e) {
            EXPECT_EQ(std::string(e.what()).find(wrong), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("kivora"), std::string::npos) << e.what();
        }
    }
    ::setenv("PGPASSFILE", saved.c_str(), 1);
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

// The ".ldb" marker stands while any opening holds the file and goes with the last one; a
// compaction, which takes it alone, removes it too.
TEST(DbOpenMarker, StandsWhileTheFileIsOpenAndGoesWithTheLastOpening) {
    TempFolder dir;
    const fs::path file = NewDatabase(dir, "create table t (n integer)");
    const fs::path marker = dir / "t.ldb";
    EXPECT_FALSE(fs::exists(marker)) << "made and closed";
    TDbMDB mdb;
    {
        auto reader = TDbMDB::OpenReadOnly(file);
        EXPECT_TRUE(fs::exists(marker));
        {
            auto writer = TDbMDB::OpenReadWrite(file);
        }
        EXPECT_TRUE(fs::exists(marker)) << "the reader still has the file open";
        EXPECT_FALSE(mdb.Compact(file));
        auto again = TDbMDB::OpenReadOnly(file); // after a refused compaction the marker still counts
        reader.reset();
        EXPECT_FALSE(mdb.Compact(file));
    }
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(mdb.Compact(file));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(dir / "t.ltb"));
}

// A dangling link in the place of the ".ldb" marker or the ".ltb" lock file is not followed: the
// opening, the compaction and the lock are refused with a message and nothing is made where the
// link points.
TEST(DbOpenMarker, ALinkInItsPlaceIsRefusedAndNotFollowed) {
    TempFolder dir;
    const fs::path file = NewDatabase(dir, "create table t (n integer)");
    const fs::path target = dir / "elsewhere";
    TDbMDB mdb;
    mdb.SetLockBudget(0);
    const std::function<void()> open = [&] { TDbMDB::OpenReadOnly(file); };
    const std::function<void()> write = [&] { TDbMDB::OpenReadWrite(file); };
    const std::function<void()> compact = [&] { mdb.Compact(file); };
    const std::function<void()> lock = [&] { mdb.Lock(file); };
    const struct {
        const char* name;
        std::vector<std::function<void()>> uses;
    } cases[] = {{"t.ldb", {open, write, compact}}, {"t.ltb", {lock, compact}}};
    for (const auto& c : cases) {
        fs::create_symlink(target, dir / c.name);
        for (const auto& use : c.uses) {
            try {
                use();
                ADD_FAILURE() << c.name << " was followed or passed over";
            } catch (const EDbError& e) {
                EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
            }
            EXPECT_FALSE(fs::exists(target)) << c.name;
        }
        EXPECT_TRUE(fs::is_symlink(dir / c.name)) << "the link is left for the user to remove";
        fs::remove(dir / c.name);
    }
}

// Engine errors name the file and its folder; a file that is no database says so.
TEST(DbErrors, NameTheFileAndItsFolder) {
    TempFolder dir;
    const fs::path text = dir / "notes.db";
    std::ofstream(text) << "Standard Jet DB, no SQLite file at all, long enough to have a header page";
    const fs::path file = NewDatabase(dir, "create table t (n integer)");
    const struct {
        fs::path file;
        std::string sql;
        std::string start;
    } cases[] = {
        {text, "select * from t", "notes.dbはデータベースファイルではありません("},
        {file, "select * from tTaikei", "データベースt.dbでエラーが発生しました: no such table: tTaikei"},
    };
    for (const auto& c : cases) {
        try {
            auto db = TDbMDB::OpenReadOnly(c.file);
            TDbMDB::Execute(*db, c.sql, {});
            ADD_FAILURE() << c.sql;
        } catch (const EDbError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(c.start, 0), 0u) << what;
            EXPECT_NE(what.find("\nフォルダ: " + dir.path().string()), std::string::npos) << what;
        }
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

// The plan and case databases by role, on SQLite files and on a PostgreSQL server alike: the
// schema made on a new database, case headers and rows written and read back, a transaction that
// is not committed leaving nothing behind, the roles kept apart, read-only openings.
#include "core/plandb/AssistDatabases.h"
#include "core/plandb/CaseTables.h"
#include "support/DbEngines.h"
#include "support/TempFolder.h"

#include <fstream>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::TestDbPlace;

class AssistDb : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!place_.Available()) GTEST_SKIP() << place_.SkipReason();
    }
    std::unique_ptr<TDbDatabase> CaseDatabase() {
        auto db = place_.Place().Open(TAssistDb::Cases, false);
        EnsureAssistSchema(*db, TAssistDb::Cases); // a second run finds everything there
        return db;
    }
    TestDbPlace place_{GetParam()};
};

TtCDItem Row(std::int64_t seq, std::int64_t mySeq, std::string name) {
    TtCDItem r;
    r.dNo = 7;
    r.dSeq = seq;
    r.myName = {"道路改良", "土工", "掘削工", std::move(name)};
    r.dMySeq = mySeq;
    r.myOrgName = {"", "", "", "掘削"};
    r.lnkName = {"道路改良", "", "", "準備工"};
    r.dPKbm = 1;
    r.dPDay = 1;
    r.cNYMD = r.cUYMD = "20261214";
    return r;
}

TEST_P(AssistDb, WritesAndReadsCasesAndRows) {
    auto db = CaseDatabase();
    TtCLItem c;
    c.dNo = 7;
    c.cSYMD = "20260401";
    c.cSbkCd = "82";
    c.cName = "鳴瀬川\"下流\"工事"; // quotes travel as bound values
    c.dKojiKingaku = 123456789;
    WriteCaseHeader(*db, c, false);
    AppendCaseRows(*db, {Row(1, 0, "掘削工"), Row(2, 1, "掘削工"), Row(3, 0, "床掘り")});

    const auto cases = ReadCaseList(*db);
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].cName, c.cName);
    EXPECT_EQ(cases[0].dKojiKingaku, 123456789);
    EXPECT_EQ(cases[0].cTisaki, ""); // stored as Null

    const auto all = ReadCaseRows(*db, 7, false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].dMySeq, 1);
    EXPECT_EQ(all[0].myOrgName[3], "掘削");
    EXPECT_EQ(all[0].lnkName[3], "準備工");
    const auto first = ReadCaseRows(*db, 7, true);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].myName[3], "床掘り");

    c.cTisaki = "宮城県";
    WriteCaseHeader(*db, c, true);
    EXPECT_EQ(ReadCaseList(*db)[0].cTisaki, "宮城県");
}

TEST_P(AssistDb, AnUncommittedTransactionWritesNothing) {
    auto db = CaseDatabase();
    {
        TDbTransaction tx(*db);
        AppendCaseRows(*db, {Row(1, 0, "掘削工")});
    }
    EXPECT_TRUE(ReadCaseRows(*db, 7, false).empty());
    {
        TDbTransaction tx(*db);
        AppendCaseRows(*db, {Row(1, 0, "掘削工")});
        tx.Commit();
    }
    EXPECT_EQ(ReadCaseRows(*db, 7, false).size(), 1u);
}

// The standard plans and the plan database have the same tables: each role has its own.
TEST_P(AssistDb, RolesAreKeptApart) {
    const TAssistDbPlace& place = place_.Place();
    {
        auto plans = place.Open(TAssistDb::PlanAssist, false);
        TDbMDB::Execute(*plans, "insert into tPlanList (dNo, cName) values (?, ?)", {std::int64_t{5}, "道路"});
    }
    auto standard = place.Open(TAssistDb::StandardPlans, true);
    auto rs = TDbMDB::OpenRecordset(*standard, "select count(*) from tPlanList");
    EXPECT_EQ(ValueInteger(rs->Value(0)), 0);
    auto plans = place.Open(TAssistDb::PlanAssist, true);
    auto names = TDbMDB::OpenRecordset(*plans, "select cName from tPlanList where dNo = ?", {std::int64_t{5}});
    ASSERT_FALSE(names->EOF_());
    EXPECT_EQ(TDbFld(*names).GetText("cName"), "道路");
}

TEST_P(AssistDb, AReadOnlyOpeningRefusesWrites) {
    auto db = place_.Place().Open(TAssistDb::Cases, true);
    EXPECT_TRUE(db->ReadOnly());
    EXPECT_THROW(TDbMDB::Execute(*db, "insert into tTaikei (cSekkei) values (?)", {"x"}), EDbError);
    EXPECT_TRUE(ReadCaseList(*db).empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, AssistDb, ::testing::ValuesIn(test::DbEngineNames()));

// A file that cannot serve its role is named with its folder and the way out, whatever is wrong.
TEST(AssistDbProblem, NamesTheFileTheFolderAndTheWayOut) {
    TestDbPlace sqlite("sqlite");
    const TAssistDbPlace& place = sqlite.Place();
    const auto file = place.File(TAssistDb::Cases);
    const auto plans = place.File(TAssistDb::PlanAssist);
    const std::string title = "工程表アシスト(AI)データベース";
    EXPECT_EQ(AssistDbProblem(place, TAssistDb::Cases, title), std::nullopt);
    EXPECT_EQ(AssistDbProblem(place, TAssistDb::PlanAssist, "x"), std::nullopt);

    const struct {
        std::function<void()> spoil;
        std::string what;
        std::string way;
    } cases[] = {
        {[&] { std::filesystem::remove(file); }, "(工程事例データ.db)ファイルが見つかりません。", "で作成するか"},
        {[&] { std::ofstream(file) << "Standard Jet DB, an Access file renamed"; },
         "(工程事例データ.db)はデータベースとして読めません。", "で作り直すか"},
        {[&] { std::filesystem::copy_file(plans, file); }, "(工程事例データ.db)に表tCaseListがありません。",
         "で作り直すか"},
        {[&] {
             TDbMDB::Create(file);
             TDbMDB::Execute(*TDbMDB::OpenReadWrite(file), "create table tCaseList (dNo integer);"
                                                           "create table tCaseData (dNo integer)");
         },
         "(工程事例データ.db)に表tTaikeiがありません。", "で作り直すか"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        c.spoil();
        const auto problem = AssistDbProblem(place, TAssistDb::Cases, title);
        ASSERT_TRUE(problem) << c.what;
        EXPECT_EQ(problem->rfind(title + c.what, 0), 0u) << *problem;
        EXPECT_NE(problem->find("\nフォルダ: " + file.parent_path().string() + "\n"), std::string::npos) << *problem;
        EXPECT_NE(problem->find("kivora-cli db create \"" + file.string() + "\" --role cases " + c.way),
                  std::string::npos)
            << *problem;
        EXPECT_NE(problem->find("環境設定の[工程表アシスト]"), std::string::npos) << *problem;
    }
    EXPECT_FALSE(std::filesystem::exists(OpenMarkerPath(file))) << "the check leaves no marker behind";
}

TEST(AssistDbPlace, ServerIsDescribedWithoutItsPassword) {
    const auto place = TAssistDbPlace::Server("postgresql://kim:s3cret@db.example:5433/plans", "other");
    EXPECT_TRUE(place.IsServer());
    EXPECT_TRUE(place.Exists(TAssistDb::Cases));
    EXPECT_EQ(place.Describe(TAssistDb::Cases), "postgresql://kim@db.example:5433/plans (cases)");
    EXPECT_EQ(TAssistDbPlace::Folder("/opt/k").Describe(TAssistDb::PlanAssist), "/opt/k/工程表アシスト.db");
}

} // namespace
} // namespace kivora

namespace kivora {
namespace {

// Beside the program in a build tree; in an installed tree (the marker file) the written databases
// live in the user's data folder, the case database copied there from the installed one on first
// use and never over the user's own, the plan template read from the installed folder.
TEST(ProgramDbPlace, TheUsersDataFolderWhenInstalled) {
    namespace fs = std::filesystem;
    test::TempFolder dir;
    const fs::path program = dir / "lib" / "kivora";
    fs::create_directories(program);
    std::ofstream(program / "工程事例データ.db") << "installed cases";
    const EnvLookup env = [&](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_DATA_HOME") return (dir / "data").string();
        return std::nullopt;
    };

    const TAssistDbPlace built = ProgramDbPlace(program, env);
    EXPECT_EQ(built.FolderPath(), program);
    EXPECT_EQ(built.File(TAssistDb::StandardPlans), program / "工程表標準工事.db");
    EXPECT_FALSE(fs::exists(dir / "data"));

    std::ofstream(program / std::string(kInstalledTreeMarker)) << "";
    const fs::path user = dir / "data" / "kivora";
    const TAssistDbPlace installed = ProgramDbPlace(program, env);
    EXPECT_EQ(installed.FolderPath(), user);
    EXPECT_EQ(installed.File(TAssistDb::PlanAssist), user / "工程表アシスト.db");
    EXPECT_EQ(installed.File(TAssistDb::Cases), user / "工程事例データ.db");
    EXPECT_EQ(installed.File(TAssistDb::StandardPlans), program / "工程表標準工事.db");
    std::ifstream copied(user / "工程事例データ.db");
    std::string text;
    std::getline(copied, text);
    EXPECT_EQ(text, "installed cases");

    std::ofstream(user / "工程事例データ.db") << "the user's cases";
    ProgramDbPlace(program, env);
    std::ifstream kept(user / "工程事例データ.db");
    std::getline(kept, text);
    EXPECT_EQ(text, "the user's cases");
    EXPECT_FALSE(fs::exists(user / "工程事例データ.db.part"));
}

} // namespace
} // namespace kivora

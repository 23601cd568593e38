// The plan and case databases by role: the schema made on a new file, case headers and rows
// written and read back, a transaction that is not committed leaving nothing behind.
#include "core/plandb/AssistDatabases.h"
#include "core/plandb/CaseTables.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::TempFolder;

std::unique_ptr<TDbDatabase> NewCaseDatabase(const TempFolder& dir) {
    const auto place = TAssistDbPlace::Folder(dir.path());
    TDbMDB::Create(place.File(TAssistDb::Cases));
    auto db = place.Open(TAssistDb::Cases, false);
    EnsureAssistSchema(*db, TAssistDb::Cases);
    EnsureAssistSchema(*db, TAssistDb::Cases); // a second run finds everything there
    return db;
}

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

TEST(CaseTables, WritesAndReadsCasesAndRows) {
    TempFolder dir;
    auto db = NewCaseDatabase(dir);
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

TEST(CaseTables, AnUncommittedTransactionWritesNothing) {
    TempFolder dir;
    auto db = NewCaseDatabase(dir);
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

} // namespace
} // namespace kivora

// kivora-cli case register, register-folder and list on copies of the sample, on every database
// engine: a case written and listed, the same case refused without --yes and overwritten with it,
// a document without a bureau refused, a folder with a file that is no schedule.
#include "core/document/UnitXMLTag.h"
#include "support/CliRun.h"
#include "support/DbEngines.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::RunCli;

// Every test copies this file, so edits never touch the data folder.
const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";

class CliCaseRegister : public ::testing::TestWithParam<std::string> {
protected:
    // When the engine is unavailable, GTEST_SKIP ends SetUp and the test body is skipped.
    void SetUp() override {
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
        fs::create_directories(Folder());
        fs::copy_file(kSample, Doc());
    }
    fs::path Folder() const { return db.Dir().path() / "docs"; }
    fs::path Doc() const { return Folder() / "sample.xml"; }
    // The engine's arguments are appended after the test's own, so each command reaches the same
    // database.
    test::CliRun Run(std::vector<std::string> args) {
        for (const auto& a : db.CliArgs())
            args.push_back(a);
        return RunCli(args);
    }
    // Parses the "cases" member of `case list --json`; a failed run is recorded but parsing still
    // goes ahead.
    json Cases() {
        const auto r = Run({"case", "list", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(r.out)["cases"];
    }

    test::TestDbPlace db{GetParam()};
};

TEST_P(CliCaseRegister, RegistersListsAndOverwritesOnlyWithYes) {
    auto r = Run({"case", "register", Doc().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("registered case 1"), std::string::npos) << r.out;
    json cases = Cases();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0]["bureau"], "02");
    EXPECT_EQ(cases[0]["start"], "20260401");
    EXPECT_EQ(cases[0]["end"], "20261130");
    EXPECT_EQ(cases[0]["type"], "河川工事");
    EXPECT_EQ(cases[0]["place"], "宮城県東松島市小野地内");
    EXPECT_DOUBLE_EQ(cases[0]["cost"].get<double>(), 85400000);
    EXPECT_GT(cases[0]["rows"].get<int>(), 0);

    // Registering the same document again without --yes fails with status 1; comparing the whole
    // list shows nothing changed.
    r = Run({"case", "register", Doc().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
    EXPECT_EQ(Cases(), cases);

    // With --yes the case keeps number 1 and the count stays at 1.
    r = Run({"case", "register", Doc().string(), "--yes", "--mode", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("overwrote case 1"), std::string::npos) << r.out;
    ASSERT_EQ(Cases().size(), 1u);

    // The text listing groups the cost with commas: 85400000 is shown as "85,400,000".
    const auto text = Run({"case", "list"});
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("85,400,000"), std::string::npos) << text.out;
}

TEST_P(CliCaseRegister, ADocumentWithoutBureauIsRefusedUnlessOneIsGiven) {
    {
        // The document is edited and saved before any CLI run reads it; the block limits the
        // object to that edit.
        TXMLTag doc;
        doc.LoadFromFile(Doc());
        doc.DeleteTag(doc.RootTag(), {"鏡ブロック", "整備局"});
        doc.SaveToFile(Doc());
    }
    auto r = Run({"case", "register", Doc().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("整備局を選択してください。"), std::string::npos) << r.err;
    EXPECT_TRUE(Cases().empty());
    // --bureau supplies the missing bureau and is stored as given; code 99 is refused with status
    // 1.
    r = Run({"case", "register", Doc().string(), "--bureau", "04"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Cases()[0]["bureau"], "04");
    EXPECT_EQ(Run({"case", "register", Doc().string(), "--bureau", "99"}).status, 1);
}

// Each file is named in the summary as registered, overwritten or skipped with its reason; a
// second run overwrites every case; an upper-case extension counts.
TEST_P(CliCaseRegister, FolderRegistersTheSchedulesAndSkipsTheRest) {
    // Builds four files: the sample, an exact copy in sub, an upper-case .XML with a different 工事名
    // (a distinct case) and an XML file that is no schedule.
    fs::create_directories(Folder() / "sub");
    fs::copy_file(kSample, Folder() / "sub" / "again.xml");
    {
        TXMLTag doc;
        doc.LoadFromFile(kSample);
        doc.WriteText(doc.FindTag(doc.RootTag(), "鏡ブロック"), "鳴瀬川上流河川改修工事", "工事名");
        doc.SaveToFile(Folder() / "sub" / "UPPER.XML");
    }
    std::ofstream(Folder() / "broken.xml") << "<ROOT><nothing/></ROOT>";
    // Expected tally: sample.xml becomes case 1, again.xml overwrites case 1, UPPER.XML becomes
    // case 2 and broken.xml is skipped, which gives 2/1/1; the searches do not check the order of
    // the lines.
    auto r = Run({"case", "register-folder", Folder().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "every reason is in the summary";
    EXPECT_NE(r.out.find("skipped\t" + (Folder() / "broken.xml").string() + "\t工程計画情報ファイルではありません。\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("registered\t1\t" + Doc().string()), std::string::npos) << r.out;
    // The copy has the same header: it overwrites the first case.
    EXPECT_NE(r.out.find("overwritten\t1\t" + (Folder() / "sub" / "again.xml").string()), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("registered\t2\t" + (Folder() / "sub" / "UPPER.XML").string()), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("登録 2件、上書き 1件、スキップ 1件\n事例データの一括登録は終了しました。"), std::string::npos)
        << r.out;
    EXPECT_EQ(Cases().size(), 2u);

    // On a second run every schedule already exists, so all three overwrite (0/3/1) and there are
    // still 2 cases.
    r = Run({"case", "register-folder", Folder().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("registered\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("登録 0件、上書き 3件、スキップ 1件"), std::string::npos) << r.out;
    EXPECT_EQ(Cases().size(), 2u);
}

TEST_P(CliCaseRegister, UsageAndAMissingDatabase) {
    // --mode 1 is a usage error, and so is giving --data together with a --db server address.
    EXPECT_EQ(Run({"case", "register", Doc().string(), "--mode", "1"}).status, 2);
    EXPECT_EQ(RunCli({"case", "list", "--data", Folder().string(), "--db", "postgresql://x/y"}).status, 2);
    // A missing file, a file that is no database and a database without the case tables: each
    // named with its folder and the way out.
    const fs::path file = Folder() / "工程事例データ.db";
    // An empty content means no file is written; "SQLite" means a real plan-assist database
    // without the case tables; any other text is written as the file's bytes.
    const struct {
        std::string content; // none: no file
        std::string what;
    } cases[] = {
        {"", "工程表アシスト(AI)データベース(工程事例データ.db)ファイルが見つかりません。"},
        {"Standard Jet DB", "工程表アシスト(AI)データベース(工程事例データ.db)はデータベースとして読めません。"},
        {"SQLite", "工程表アシスト(AI)データベース(工程事例データ.db)に表tCaseListがありません。"},
    };
    for (const auto& c : cases) {
        fs::remove(file);
        if (c.content == "SQLite")
            ASSERT_EQ(RunCli({"db", "create", file.string(), "--role", "plan-assist"}).status, 0);
        else if (!c.content.empty())
            std::ofstream(file) << c.content;
        // Each failure exits with 1, names the folder on the line after the message, and suggests
        // the db create command with --role cases.
        const auto r = RunCli({"case", "list", "--data", Folder().string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.what + "\nフォルダ: " + Folder().string() + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("kivora-cli db create \"" + file.string() + "\" --role cases"), std::string::npos)
            << r.err;
    }
    // None of the failed opens may leave a lock file beside the database.
    EXPECT_FALSE(fs::exists(Folder() / "工程事例データ.ldb"));
}

// Runs every test of the suite once for each engine name.
INSTANTIATE_TEST_SUITE_P(Engines, CliCaseRegister, ::testing::ValuesIn(test::DbEngineNames()));

} // namespace
} // namespace kivora

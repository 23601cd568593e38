// Runs `kivora-cli plan register|assist|list` on a copy of the sample document against an empty
// plan database on every engine.
#include "core/common/Cp932.h"
#include "support/CliRun.h"
#include "support/DbEngines.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <nlohmann/json.hpp>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::RunCli;

// Each test gets its own XDG_CONFIG_HOME folder, so the CLI's configuration stays inside the test
// folder; TearDown unsets it.
class PlanCommand : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
        ::setenv("XDG_CONFIG_HOME", db.Dir().MakeFolder("config").c_str(), 1);
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", Doc());
    }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    fs::path Doc() const { return db.Dir() / "doc.xml"; }
    // Puts "plan" first and the engine's arguments last.
    test::CliRun Plan(std::vector<std::string> args) {
        args.insert(args.begin(), "plan");
        for (const auto& a : db.CliArgs())
            args.push_back(a);
        return RunCli(args);
    }
    // `plan list --json` prints a top-level array, not an object with a member.
    json List() {
        const auto r = Plan({"list", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(r.out);
    }
    // Every line's predecessor lines as "line<-line" texts.
    static std::vector<std::string> Links(const fs::path& file) {
        const auto r = RunCli({"periods", file.string(), "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> out;
        for (const auto& line : json::parse(r.out))
            for (const auto& p : line["periods"])
                for (const auto& end : p["predecessors"])
                    out.push_back(line["number"].dump() + "<-" + end[0].dump());
        std::sort(out.begin(), out.end());
        return out;
    }

    test::TestDbPlace db{GetParam()};
};

// register prints only the new plan number.
TEST_P(PlanCommand, RegisterListsAndAsksBeforeOverwriting) {
    const auto first = Plan({"register", Doc().string()});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "1\n");
    const json plans = List();
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0]["dNo"], 1);
    EXPECT_EQ(plans[0]["事業区分"], "河川");
    EXPECT_FALSE(plans[0]["name"].get<std::string>().empty());

    // A second register needs --yes; with it the plan keeps number 1 and the list still has one
    // entry.
    const auto refused = Plan({"register", Doc().string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    const auto again = Plan({"register", Doc().string(), "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "1\n");
    EXPECT_EQ(List().size(), 1u);

    const auto text = Plan({"list"});
    EXPECT_EQ(text.status, 0);
    // rfind with position 0 checks only a prefix: the text listing starts with the plan number and
    // a tab.
    EXPECT_EQ(text.out.rfind("1\t", 0), 0u) << text.out;
}

// The sample's own links, registered and applied back to it, come back between the same lines (the
// periods they join follow the assist's rules).
TEST_P(PlanCommand, AssistRebuildsTheLinks) {
    ASSERT_EQ(Plan({"register", Doc().string()}).status, 0);
    const fs::path out = db.Dir() / "out.xml";
    const auto r = Plan({"assist", Doc().string(), "--plan", "1", "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto before = Links(Doc());
    const auto after = Links(out);
    // Requiring links in the output keeps the loop below from passing when the sample has none.
    EXPECT_FALSE(after.empty());
    for (const auto& link : before)
        EXPECT_NE(std::find(after.begin(), after.end(), link), after.end()) << link;

    const fs::path none = db.Dir() / "none.xml";
    // A plan number that does not exist fails with status 1, and no output file is created.
    const auto missing = Plan({"assist", Doc().string(), "--plan", "9", "-o", none.string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no plan 9"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(none));
}

// The type list is the one of 工事区分Ab.dat: a 対象工事区分 not in it is refused as the window
// refuses an empty choice, and nothing is written.
TEST_P(PlanCommand, RegisterRefusesATypeOutsideTheTypeTable) {
    // The file is Shift_JIS, so it is read as raw bytes and the search text is converted with
    // Utf8ToCp932 to match them; only the first match is replaced.
    std::ifstream in(Doc(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    in.close();
    std::string text = bytes.str();
    const std::string from = Utf8ToCp932("<名称>河川工事</名称>");
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), Utf8ToCp932("<名称>架空工事</名称>"));
    std::ofstream(Doc(), std::ios::binary | std::ios::trunc) << text;

    // The refused register stores nothing, so the list stays empty.
    const auto r = Plan({"register", Doc().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("対象工事区分を選択してください。"), std::string::npos) << r.err;
    EXPECT_TRUE(List().empty());
}

// Two lines of one name path (ブロック積 copied beside itself): after the assist each keeps its
// own chain, period 1 before period 3, and the schedule stays within the contract's 244 days.
TEST_P(PlanCommand, AssistKeepsTheChainsOfLinesOfOnePath) {
    const fs::path two = db.Dir() / "two.xml";
    ASSERT_EQ(RunCli({"breakdown", "copy", Doc().string(), "-o", two.string(), "--line", "13", "--to", "13", "--place",
                      "after"})
                  .status,
              0);
    ASSERT_EQ(Plan({"register", two.string()}).status, 0);
    const fs::path out = db.Dir() / "out.xml";
    const auto r = Plan({"assist", two.string(), "--plan", "1", "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto periods = RunCli({"periods", out.string(), "--json"});
    ASSERT_EQ(periods.status, 0) << periods.err;
    int lines = 0;
    // Each ブロック積 line must have three periods, its first period must end before its third starts,
    // and its third must have exactly one predecessor: period 1 of the same line.
    for (const auto& line : json::parse(periods.out)) {
        if (line["name"] != "ブロック積") continue;
        ++lines;
        const json& p = line["periods"];
        ASSERT_EQ(p.size(), 3u);
        EXPECT_LT(p[0]["end"].get<int>(), p[2]["start"].get<int>()) << line["number"];
        EXPECT_EQ(p[2]["predecessors"], json::array({json::array({line["number"], 1})})) << line["number"];
    }
    // Both copies must be found, and the whole schedule must stay within 244 planned days.
    EXPECT_EQ(lines, 2);
    const auto summary = RunCli({"summary", out.string(), "--json"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_LE(json::parse(summary.out)["plannedDays"].get<int>(), 244);
}

TEST_P(PlanCommand, UsageAndMissingDatabase) {
    // assist without --plan is a usage error with status 2.
    EXPECT_EQ(Plan({"assist", Doc().string(), "-o", (db.Dir() / "x.xml").string()}).status, 2);
    // Server engines return here, because only file databases can be removed.
    if (db.Place().IsServer()) return;
    // Both files are removed before register is run; it then fails with status 1, names the folder
    // and suggests --role plan-assist.
    fs::remove(db.Place().File(TAssistDb::PlanAssist));
    fs::remove(db.Place().File(TAssistDb::StandardPlans));
    const auto r = Plan({"register", Doc().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("工程表アシストデータベース(工程表アシスト.db)ファイルが見つかりません。\nフォルダ: " +
                         db.Place().FolderPath().string() + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--role plan-assist"), std::string::npos) << r.err;
}

// Runs the suite once per engine name.
INSTANTIATE_TEST_SUITE_P(Engines, PlanCommand, ::testing::ValuesIn(test::DbEngineNames()));

} // namespace
} // namespace kivora

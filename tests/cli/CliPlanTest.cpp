// Runs `kivora-cli plan register|assist|list` on a copy of the sample document against an empty
// plan database on every engine.
#include "support/CliRun.h"
#include "support/DbEngines.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::RunCli;

class PlanCommand : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
        ::setenv("XDG_CONFIG_HOME", db.Dir().MakeFolder("config").c_str(), 1);
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", Doc());
    }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    fs::path Doc() const { return db.Dir() / "doc.xml"; }
    test::CliRun Plan(std::vector<std::string> args) {
        args.insert(args.begin(), "plan");
        for (const auto& a : db.CliArgs())
            args.push_back(a);
        return RunCli(args);
    }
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

TEST_P(PlanCommand, RegisterListsAndAsksBeforeOverwriting) {
    const auto first = Plan({"register", Doc().string()});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "1\n");
    const json plans = List();
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0]["dNo"], 1);
    EXPECT_EQ(plans[0]["事業区分"], "河川");
    EXPECT_FALSE(plans[0]["name"].get<std::string>().empty());

    const auto refused = Plan({"register", Doc().string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    const auto again = Plan({"register", Doc().string(), "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "1\n");
    EXPECT_EQ(List().size(), 1u);

    const auto text = Plan({"list"});
    EXPECT_EQ(text.status, 0);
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
    EXPECT_FALSE(after.empty());
    for (const auto& link : before)
        EXPECT_NE(std::find(after.begin(), after.end(), link), after.end()) << link;

    const fs::path none = db.Dir() / "none.xml";
    const auto missing = Plan({"assist", Doc().string(), "--plan", "9", "-o", none.string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no plan 9"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(none));
}

TEST_P(PlanCommand, UsageAndMissingDatabase) {
    EXPECT_EQ(Plan({"assist", Doc().string(), "-o", (db.Dir() / "x.xml").string()}).status, 2);
    if (db.Place().IsServer()) return;
    fs::remove(db.Place().File(TAssistDb::PlanAssist));
    fs::remove(db.Place().File(TAssistDb::StandardPlans));
    const auto r = Plan({"register", Doc().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("工程表アシストデータベース(工程表アシスト.mdb)ファイルが見つかりません。"),
              std::string::npos)
        << r.err;
}

INSTANTIATE_TEST_SUITE_P(Engines, PlanCommand, ::testing::ValuesIn(test::DbEngineNames()));

} // namespace
} // namespace kivora

// Runs `kivora-cli case assist` on a copy of the sample document against a case database on every
// engine: the sample registered with `case register` gives its links back; no similar case writes
// nothing.
#include "core/common/Cp932.h"
#include "support/CliRun.h"
#include "support/DbEngines.h"

#include <algorithm>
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

class CaseAssistCommand : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
        ::setenv("XDG_CONFIG_HOME", db.Dir().MakeFolder("config").c_str(), 1);
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", Doc());
    }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    fs::path Doc() const { return db.Dir() / "doc.xml"; }
    fs::path Out() const { return db.Dir() / "out.xml"; }
    test::CliRun Assist(std::vector<std::string> args) {
        args.insert(args.begin(), {"case", "assist", Doc().string(), "-o", Out().string()});
        for (const auto& a : db.CliArgs())
            args.push_back(a);
        return RunCli(args);
    }
    // Registers the sample as a case with `kivora-cli case register`.
    void RegisterSample() {
        std::vector<std::string> args{"case", "register", Doc().string()};
        for (const auto& a : db.CliArgs())
            args.push_back(a);
        const auto r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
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
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // Every period's predecessor periods as "line/period<-line/period" texts.
    static std::vector<std::string> PeriodLinks(const fs::path& file) {
        const auto r = RunCli({"periods", file.string(), "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> out;
        for (const auto& line : json::parse(r.out))
            for (const auto& p : line["periods"])
                for (const auto& end : p["predecessors"])
                    out.push_back(line["number"].dump() + "/" + p["number"].dump() + "<-" + end[0].dump() + "/" +
                                  end[1].dump());
        std::sort(out.begin(), out.end());
        return out;
    }
    // 工程表工期日数 and the last day as summary prints them.
    static std::pair<json, json> Period(const fs::path& file) {
        const auto r = RunCli({"summary", file.string(), "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        const json s = json::parse(r.out);
        return {s["plannedDays"], s["latestEnd"]};
    }
    // The document with its texts replaced (UTF-8 in, the file's Shift_JIS out).
    void Replace(const std::vector<std::pair<std::string, std::string>>& edits) {
        std::ifstream in(Doc(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string text = bytes.str();
        for (const auto& [from, to] : edits) {
            const std::string f = Utf8ToCp932(from);
            const auto at = text.find(f);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, f.size(), Utf8ToCp932(to));
        }
        in.close();
        std::ofstream(Doc(), std::ios::binary | std::ios::trunc) << text;
    }

    test::TestDbPlace db{GetParam()};
};

// Assisted from its own case, the sample keeps its 工程表工期日数 and every link between the same
// periods: 盛土 follows the end of 掘削's first period, not of its small late second one.
TEST_P(CaseAssistCommand, TheSampleFromItsOwnCaseKeepsItsPeriod) {
    RegisterSample();
    const auto r = Assist({"--same-bureau"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Period(Out()), Period(Doc()));
    EXPECT_EQ(Period(Out()).first, 158);
    const std::vector<std::string> before = PeriodLinks(Doc());
    const std::vector<std::string> after = PeriodLinks(Out());
    for (const std::string& link : before)
        EXPECT_TRUE(std::binary_search(after.begin(), after.end(), link)) << link;
    EXPECT_FALSE(std::binary_search(after.begin(), after.end(), std::string("10/1<-8/2")));
}

// A schedule without 事業区分 and 工事区分 (as a new document has them) finds its own case.
TEST_P(CaseAssistCommand, EmptyClassificationFindsItsOwnCase) {
    Replace({{"<事業区分>河川</事業区分>", "<事業区分></事業区分>"}, {"<工事区分>河川工事</工事区分>", "<工事区分></工事区分>"}});
    RegisterSample();
    const auto r = Assist({"--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json out = json::parse(r.out);
    ASSERT_EQ(out["cases"].size(), 1u);
    EXPECT_EQ(out["cases"][0]["scores"]["business"], 100);
    EXPECT_EQ(Period(Out()).first, 158);
}

TEST_P(CaseAssistCommand, RebuildsTheLinksOfTheRegisteredSample) {
    RegisterSample();
    const std::vector<std::string> before = Links(Doc());
    ASSERT_FALSE(before.empty());
    const auto r = Assist({"--json", "--same-bureau"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json out = json::parse(r.out);
    ASSERT_EQ(out["cases"].size(), 1u);
    // Every row is matched but those of the clearing-up lines, which are no document entries.
    EXPECT_GE(out["cases"][0]["matchRate"].get<double>(), 90);
    EXPECT_EQ(out["cases"][0]["scores"]["business"], 100);
    ASSERT_FALSE(out["links"].empty());
    // The links printed are the saved document's, each from-line/period -> to-line/period.
    std::vector<std::string> printed;
    for (const auto& l : out["links"])
        printed.push_back(l["to"][0].dump() + "<-" + l["from"][0].dump());
    std::sort(printed.begin(), printed.end());
    printed.erase(std::unique(printed.begin(), printed.end()), printed.end());
    const std::vector<std::string> after = Links(Out());
    EXPECT_EQ(printed, after);
    // Every line-to-line link of the sample comes back.
    for (const std::string& link : before)
        EXPECT_TRUE(std::binary_search(after.begin(), after.end(), link)) << link;

    const auto text = Assist({});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind("1\t", 0), 0u) << text.out; // the case number first
}

TEST_P(CaseAssistCommand, NoSimilarCaseWritesNothing) {
    const auto r = Assist({"--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Out()));
}

INSTANTIATE_TEST_SUITE_P(Engines, CaseAssistCommand, ::testing::ValuesIn(test::DbEngineNames()));

TEST(CaseAssistCommandFile, AMissingCaseDatabaseIsReported) {
    test::TempFolder dir;
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", dir / "doc.xml");
    ::setenv("XDG_CONFIG_HOME", dir.MakeFolder("config").c_str(), 1);
    const auto r = RunCli({"case", "assist", (dir / "doc.xml").string(), "-o", (dir / "out.xml").string(), "--data",
                           dir.MakeFolder("empty").string()});
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("工程表アシスト(AI)データベース(工程事例データ.db)ファイルが見つかりません。"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.xml"));
}

} // namespace
} // namespace kivora

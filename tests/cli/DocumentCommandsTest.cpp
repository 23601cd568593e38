// check, upgrade, change-design and reference-copy run as a user runs them, on copies of the sample.
#include "CliRun.h"
#include "core/common/Cp932.h"
#include "core/document/FormatVersion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FileBytes;
using testing::RunKivoraCli;

class DocumentCommands : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kivora_doc_cmd_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", In());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path In() const { return dir_ / "in.xml"; }
    fs::path Out() const { return dir_ / "out.xml"; }

    static json Json(const std::vector<std::string>& args) {
        const auto r = RunKivoraCli(args);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        return r.status == 0 ? json::parse(r.out) : json();
    }
    // The sample with its 形式 replaced.
    fs::path WithFormat(const std::string& format) const {
        std::string bytes = FileBytes(In());
        const std::string from = Utf8ToCp932("形式=\"2019.01\"");
        const auto at = bytes.find(from);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) bytes.replace(at, from.size(), Utf8ToCp932("形式=\"" + format + "\""));
        const fs::path file = dir_ / ("format_" + std::to_string(format.size()) + ".xml");
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    fs::path dir_;
};

TEST_F(DocumentCommands, CheckReportsFormatUpgradesAndSize) {
    const json info = Json({"info", In().string(), "--json"});
    const json check = Json({"check", In().string(), "--json"});
    EXPECT_EQ(check["format"], "2019.01");
    EXPECT_EQ(check["current"], "2019.01");
    EXPECT_TRUE(check["upgrades"].empty());
    EXPECT_EQ(check["lines"], info["lines"]);
    EXPECT_EQ(check["periods"], info["periods"]);
    EXPECT_GT(check["lines"].get<int>(), 0);

    // An older format lists the upgrades that its opening applies.
    const auto old = FindFormatVersion("2018.00");
    ASSERT_TRUE(old);
    const json older = Json({"check", WithFormat(std::string(old->name)).string(), "--json"});
    EXPECT_EQ(older["format"], std::string(old->name));
    EXPECT_EQ(older["upgrades"].size(), 2u); // 2018.01 and 2019.01

    const auto text = RunKivoraCli({"check", In().string()});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("形式: 2019.01\n更新: なし\n"), std::string::npos) << text.out;
}

TEST_F(DocumentCommands, CheckRefusesWithTheMessagesOfTheOpen) {
    const auto unknown = RunKivoraCli({"check", WithFormat("9999.99").string()});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("この工程表データ[9999.99形式]には対応していません。"), std::string::npos)
        << unknown.err;

    std::ofstream(dir_ / "other.xml", std::ios::binary) << "<?xml version=\"1.0\"?><ROOT><x/></ROOT>";
    const auto other = RunKivoraCli({"check", (dir_ / "other.xml").string()});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("工程計画情報ファイルではありません。"), std::string::npos) << other.err;

    EXPECT_EQ(RunKivoraCli({"check"}).status, 2);
    EXPECT_EQ(RunKivoraCli({"check", "--help"}).status, 0);
}

// The bundled sample holds exactly what the program writes: opening and saving it in place gives
// the same bytes.
TEST_F(DocumentCommands, UpgradeOfTheSampleGivesItsOwnBytes) {
    const fs::path sample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";
    const fs::path copy = dir_ / sample.filename();
    fs::copy_file(sample, copy);
    // The document records the name it was saved under, as given: the sample's own.
    const std::string name = sample.filename().string();
    ASSERT_EQ(RunKivoraCli({"upgrade", name, "-o", name}, dir_).status, 0);
    EXPECT_TRUE(FileBytes(copy) == FileBytes(sample));

    // An older document comes out in the current format.
    const fs::path old = WithFormat("2018.00");
    ASSERT_EQ(RunKivoraCli({"upgrade", old.string(), "-o", Out().string()}).status, 0);
    EXPECT_EQ(Json({"check", Out().string(), "--json"})["format"], "2019.01");
    EXPECT_NE(RunKivoraCli({"upgrade", In().string()}).status, 0); // -o is required
}

// The example constants beside the program give the sample a formula duration of the order of
// its contract period.
TEST_F(DocumentCommands, SampleFormulaDurationIsOfTheOrderOfItsPeriod) {
    const json summary = Json({"summary", In().string(), "--json"});
    EXPECT_EQ(summary["contractDays"], 244);
    EXPECT_EQ(summary["formulaDays"], 248); // ⌈1.035 × 85,400,000^0.3⌉
}

TEST_F(DocumentCommands, ChangeDesignCountsUpAndKeepsThePeriods) {
    const json before = Json({"info", In().string(), "--json"});
    ASSERT_EQ(RunKivoraCli({"change-design", In().string(), "-o", Out().string()}).status, 0);
    const json after = Json({"info", Out().string(), "--json"});
    EXPECT_EQ(after["changeCount"], before["changeCount"].get<int>() + 1);
    EXPECT_EQ(after["periods"], before["periods"]);
    // The previous (前回) schedule of the new change is the current one of the old.
    const json current = Json({"periods", In().string(), "--json"});
    const json previous = Json({"periods", Out().string(), "--json", "--mode", "1"});
    ASSERT_EQ(current.size(), previous.size());
}

TEST_F(DocumentCommands, ReferenceCopySeedsTheChosenScheduleFromTheOrder) {
    ASSERT_EQ(RunKivoraCli({"reference-copy", In().string(), "--to", "実施", "-o", Out().string()}).status,
              0);
    const json order = Json({"periods", In().string(), "--json"});
    const json implementation = Json({"periods", Out().string(), "--json", "--mode", "3"});
    ASSERT_EQ(order.size(), implementation.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const json& a = order[i]["periods"];
        const json& b = implementation[i]["periods"];
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t p = 0; p < a.size(); ++p) {
            // The days of the copy are recomputed as calendar days; start and end stay.
            EXPECT_EQ(b[p]["start"], a[p]["start"]) << order[i]["name"] << " " << p;
            EXPECT_EQ(b[p]["end"], a[p]["end"]) << order[i]["name"] << " " << p;
        }
    }
    const fs::path actual = dir_ / "actual.xml";
    ASSERT_EQ(RunKivoraCli(
                  {"reference-copy", In().string(), "--to", "実績", "--from", "当初", "-o", actual.string()})
                  .status,
              0);
    EXPECT_EQ(Json({"periods", actual.string(), "--json", "--mode", "5"}).size(), order.size());
    EXPECT_EQ(RunKivoraCli({"reference-copy", In().string(), "--to", "予定", "-o", Out().string()}).status,
              2);
}

TEST_F(DocumentCommands, PeriodsFollowTheViewMode) {
    const json order = Json({"periods", In().string(), "--json", "--mode", "0"});
    EXPECT_EQ(Json({"periods", In().string(), "--json"}), order);
    const json implementation = Json({"periods", In().string(), "--json", "--mode", "3"});
    EXPECT_EQ(order.size(), implementation.size());
    EXPECT_NE(order, implementation); // the sample's implementation schedule is its own
    EXPECT_EQ(RunKivoraCli({"periods", In().string(), "--mode", "7"}).status, 2);
}

} // namespace
} // namespace kivora

// Runs the built `kivora-cli rate --apply` on a copy of the sample document with the small weather
// folders of the weather suite, and reads the saved document back.
#include "core/common/NumberText.h"
#include "core/document/UnitXMLTag.h"
#include "support/CliRun.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The weather suite's fixture folders, found two levels above this suite's fixtures.
const fs::path kWeather = fs::path(KIVORA_FIXTURES).parent_path().parent_path() / "weather" / "fixtures";

using test::RunCli;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class RateApplyCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder named by the process id, emptied at the start and removed again in TearDown.
        dir_ = fs::temp_directory_path() / ("kivora_rate_apply_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", In());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path In() const { return dir_ / "in.xml"; }
    fs::path Out() const { return dir_ / "out.xml"; }
    std::vector<std::string> Args(std::vector<std::string> more) const {
        // Fixes 2020 as the year and one year as the span for holidays, rain and WBGT, and points
        // `--data` at the shipped data. Extra options are appended after these.
        std::vector<std::string> args{"rate",
                                      "--precip",
                                      (kWeather / "precip").string(),
                                      "--wbgt",
                                      (kWeather / "wbgt").string(),
                                      "--holiday-year",
                                      "2020",
                                      "--precip-year",
                                      "2020",
                                      "--wbgt-year",
                                      "2020",
                                      "--holiday-years",
                                      "1",
                                      "--precip-years",
                                      "1",
                                      "--wbgt-years",
                                      "1",
                                      "--data",
                                      KIVORA_DATA_DIR};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    fs::path dir_;
};

TEST_F(RateApplyCommand, CarriesTheRatesIntoTheConditionsAndTheCover) {
    // `--apply` with `-o` must leave the input file byte for byte as it was.
    const std::string before = ReadBytes(In());
    const test::CliRun run = RunCli(Args({"--json", "--apply", In().string(), "-o", Out().string()}));
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(ReadBytes(In()), before);
    const json out = json::parse(run.out);
    // This order matches `causes` below: holidays go to その他, rain to 降雨, WBGT to WBGT.
    const std::array<double, 3> rates{out["holidayRate"], out["rainRate"], out["wbgtRate"]};

    TXMLTag doc;
    doc.LoadFromFile(Out());
    XmlNode cover = doc.FindTag(doc.RootTag(), "鏡ブロック");
    // The contract form took 全体 as its rate.
    EXPECT_EQ(doc.ReadText(cover, "雨休率"), WriteFloat(std::round(double(out["totalRate"]) * 100) / 100));

    XmlNode conditions = doc.FindTag(cover, "工期設定条件");
    // The applied working days, read from 実工事日数 and compared as text with the JSON's workingDays.
    const std::int64_t working = ReadInteger(doc.ReadText(doc.FindTag(conditions, "実工事日数"), "日数"));
    EXPECT_EQ(std::to_string(working), out["applied"]["workingDays"]);
    EXPECT_GT(working, 0);
    const std::array<std::string_view, 3> causes{"不能日数その他", "不能日数降雨", "不能日数WBGT"};
    for (std::size_t i = 0; i < 3; ++i) {
        XmlNode cause = doc.FindTag(conditions, causes[i]);
        XmlNode rate = doc.FindTag(cause, "率");
        // The rate rounded to two decimals, e.g. 0.12345 → 12.345 → 12 → 0.12.
        const double shown = std::round(rates[i] * 100) / 100;
        EXPECT_EQ(ReadNumber(doc.ReadText(rate)), shown) << causes[i];
        // The 計算値 attribute keeps the unrounded rate to within 1e-8.
        EXPECT_NEAR(TXMLTag::ReadAttrFloat(rate, "計算値"), rates[i], 1e-8) << causes[i];
        // Days come from the working days times the rounded rate, rounded to an integer. For
        // example, 200 working days at 0.12 give 24.
        EXPECT_EQ(ReadInteger(doc.ReadText(cause, "日数")), std::llround(working * shown)) << causes[i];
    }
}

// A malformed document, a data folder without lookup files, and a missing `-o`. Each must exit
// non-zero and leave no out.xml.
TEST_F(RateApplyCommand, FailuresWriteNothing) {
    std::ofstream(dir_ / "broken.xml") << "<ROOT><oops";
    const std::vector<std::vector<std::string>> cases = {
        Args({"--apply", (dir_ / "broken.xml").string(), "-o", Out().string()}),
        Args({"--apply", In().string(), "-o", Out().string(), "--data", dir_.string()}), // no lookup files
        Args({"--apply", In().string()}),                                                // no -o
    };
    for (const auto& args : cases) {
        EXPECT_NE(RunCli(args).status, 0) << args.back();
        EXPECT_FALSE(fs::exists(Out()));
    }
}

} // namespace
} // namespace kivora

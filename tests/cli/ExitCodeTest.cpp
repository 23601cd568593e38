// Runs every kivora-cli command as a script would: exit 0 on success, 1 with the message on stderr
// on failure (a missing input file included), 2 for a usage error; and compares the whole JSON
// output of info, summary and periods on the sample document with golden files.
#include "KivoraVersion.h"
#include "support/CliRun.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::RunCli;

// The shared sample document; the fixture tests copy it into their folder, while the golden test
// reads it in place and writes nothing.
const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";
const fs::path kGolden = fs::path(KIVORA_FIXTURES) / "golden";
// Two folders up from the fixtures folder, then weather/fixtures: it holds the precip and wbgt
// folders and the import CSV files.
const fs::path kWeather = fs::path(KIVORA_FIXTURES).parent_path().parent_path() / "weather" / "fixtures";

// Reads the whole file as raw bytes, so the golden comparison sees exactly what is stored on disk.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class CliExitCodes : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps separate processes of this test binary out of
        // each other's files, and remove_all clears anything left under the same name by an
        // earlier run.
        dir_ = fs::temp_directory_path() / ("kivora_exit_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Each test starts from a fresh copy named in.xml, so commands that write can never change
        // the shared sample.
        fs::copy_file(kSample, In());
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path In() const { return dir_ / "in.xml"; }
    // Nothing creates this file in SetUp, so its existence after a run proves the command wrote
    // it.
    fs::path Out() const { return dir_ / "out.xml"; }
    // Never created; every command given it must fail before doing any work.
    fs::path Missing() const { return dir_ / "missing.xml"; }

    fs::path dir_;
};

// name only labels the assertion messages; args is what the command line receives.
struct Case {
    const char* name;
    std::vector<std::string> args;
};

// Every command that reads an input file fails alike when it is missing: exit 1, and stderr
// names the file.
TEST_F(CliExitCodes, MissingInputFileIsAFailureWithItsMessage) {
    const std::string missing = Missing().string();
    const std::string out = Out().string();
    // The weather folders exist, so rate --apply can only fail on the missing document named after
    // --apply.
    const std::string precip = (kWeather / "precip").string();
    const std::string wbgt = (kWeather / "wbgt").string();
    std::vector<Case> cases = {
        {"info", {"info", missing}},
        {"info --json", {"info", missing, "--json"}},
        {"summary", {"summary", missing}},
        {"periods", {"periods", missing, "--json"}},
        {"recompute", {"recompute", missing, "-o", out}},
        {"critical-path", {"critical-path", missing, "-o", out, "--yes"}},
        {"add-period", {"add-period", missing, "-o", out}},
        {"delete-period", {"delete-period", missing, "-o", out}},
        {"mspdi", {"mspdi", missing, "-o", out}},
        {"contract", {"contract", missing, "-o", out, "--set", "開始日=2024/04/01"}},
        {"import-weather",
         {"import-weather", missing, (kWeather / "import" / "none.csv").string(), "-o", out}},
        {"rate --apply",
         {"rate",
          "--precip",
          precip,
          "--wbgt",
          wbgt,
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
          KIVORA_DATA_DIR,
          "--apply",
          missing,
          "-o",
          out}},
    };
#ifdef KIVORA_CLI_HAS_CHART
    // Added only when the CLI is built with chart support.
    cases.push_back({"chart", {"chart", missing, "-o", (dir_ / "chart.png").string()}});
#endif
    for (const auto& c : cases) {
        // Run without a display, so chart and the other commands fail on the file and not on
        // missing graphics.
        const auto run = RunCli(c.args, {"DISPLAY", "WAYLAND_DISPLAY"});
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("missing.xml"), std::string::npos) << c.name << ": " << run.err;
        // Commands given -o must not create their output when the input cannot be read.
        EXPECT_FALSE(fs::exists(Out())) << c.name;
    }
}

TEST_F(CliExitCodes, OtherFailuresReachStderrWithTheirText) {
    const std::string out = Out().string();
    // The declined cases leave out --yes, so the command refuses and its message must point to
    // that option; the empty message of the calc case is found at position 0, so any text passes
    // there.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"calc syntax", {"calc", "1+"}, ""},
        {"rate folder",
         {"rate", "--precip", (dir_ / "none").string(), "--wbgt", (dir_ / "none").string()},
         "フォルダがありません"},
        {"delete-period declined", {"delete-period", In().string(), "-o", out}, "--yes"},
        {"critical-path declined", {"critical-path", In().string(), "-o", out}, "--yes"},
        {"contract bureau",
         {"contract", In().string(), "-o", out, "--set", "整備局=存在しない局"},
         "存在しない局"},
        {"save into a missing folder",
         {"recompute", In().string(), "-o", (dir_ / "no" / "out.xml").string()},
         "書き込みエラー"},
    };
    for (const auto& c : cases) {
        const auto run = RunCli(c.args);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        // Some text always, and the expected one where the case names it.
        EXPECT_FALSE(run.err.empty()) << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    }
}

// Exit status 2 is kept apart from 1: each case below is wrong in one way only, such as a missing
// command, file or -o, an unknown option or field, or a value out of range.
TEST_F(CliExitCodes, UsageErrorsExitWithTwo) {
    const std::string in = In().string();
    const std::vector<Case> cases = {
        {"no command", {}},
        {"unknown command", {"no-such-command"}},
        {"info without a file", {"info"}},
        {"unknown option", {"summary", in, "--no-such-option"}},
        {"mode out of range", {"summary", in, "--mode", "7"}},
        {"recompute without output", {"recompute", in}},
        {"contract unknown field", {"contract", in, "-o", Out().string(), "--set", "色=赤"}},
        {"rate-change value", {"contract", in, "-o", Out().string(), "--rate-change", "some"}},
        {"import-weather hours", {"import-weather", in, "x.csv", "-o", Out().string(), "--hours", "25"}},
        {"rate without folders", {"rate"}},
    };
    for (const auto& c : cases) {
        const auto run = RunCli(c.args);
        EXPECT_EQ(run.status, 2) << c.name << ": " << run.err;
        EXPECT_FALSE(run.err.empty()) << c.name;
    }
}

// prints says whether stdout must carry text: recompute writes its file and stays silent.
TEST_F(CliExitCodes, SuccessAndHelpExitWithZero) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool prints;
    } cases[] = {
        {"help", {"--help"}, true},
        {"command help", {"contract", "--help"}, true},
        {"calc", {"calc", "1+2"}, true},
        {"info", {"info", In().string()}, true},
        {"recompute", {"recompute", In().string(), "-o", Out().string()}, false},
    };
    for (const auto& c : cases) {
        const auto run = RunCli(c.args);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        // Comparing emptiness with !prints checks both directions, that the printing commands
        // print and the silent one does not.
        EXPECT_EQ(run.out.empty(), !c.prints) << c.name;
    }
    // Checked after the loop, since only the recompute case writes Out().
    EXPECT_TRUE(fs::exists(Out()));
}

TEST(CliVersion, PrintsTheBuildVersion) {
    const auto run = RunCli({"version"});
    EXPECT_EQ(run.status, 0);
    // The whole of stdout is compared, so any extra text or missing newline fails.
    EXPECT_EQ(run.out, "Kivora " + std::string(kVersion) + "\n");
}

// The whole JSON output, compared with the stored one. KIVORA_UPDATE_GOLDEN=1 rewrites the files
// after a deliberate change; the diff then shows what changed.
TEST(CliGolden, JsonOutputOfTheSampleDocument) {
    const struct {
        const char* file;
        std::vector<std::string> args;
    } cases[] = {
        {"info.json", {"info", kSample.string(), "--json"}},
        {"summary.json", {"summary", kSample.string(), "--json"}},
        {"summary-mode3.json", {"summary", kSample.string(), "--json", "--mode", "3"}},
        {"periods.json", {"periods", kSample.string(), "--json"}},
    };
    // Only the presence of the variable is tested, so any value, even an empty one, rewrites the
    // golden files.
    const bool update = std::getenv("KIVORA_UPDATE_GOLDEN") != nullptr;
    for (const auto& c : cases) {
        const auto run = RunCli(c.args);
        ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
        const fs::path golden = kGolden / c.file;
        // The output is parsed and dumped with a two-space indent, so the stored file's layout
        // does not depend on the CLI's own formatting; non-JSON output throws here.
        if (update) std::ofstream(golden, std::ios::binary) << json::parse(run.out).dump(2) << '\n';
        ASSERT_TRUE(fs::exists(golden)) << golden;
        // Parsed values are compared rather than text, so whitespace and the order of object keys
        // do not matter.
        EXPECT_EQ(json::parse(run.out), json::parse(ReadText(golden))) << c.file;
    }
}

} // namespace
} // namespace kivora

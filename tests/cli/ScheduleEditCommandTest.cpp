// Runs the built kivora-cli on copies of the sample document and checks the saved results through
// `kivora-cli periods --json`.
#include "core/common/Cp932.h"
#include "support/CliRun.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::RunCli;
// Reads the whole file as raw bytes, so that comparisons see the CP932 content exactly as stored.
// A file that cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the bytes verbatim in binary mode and replaces any earlier content. The tests use it to
// plant broken XML and to write back documents edited at the byte level.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets its own temporary folder that holds a fresh copy of the sample as in.xml. Results
// are judged through the periods JSON rather than through the saved bytes.
class ScheduleEditCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id together with the test name keeps concurrent runs and different tests out
        // of each other's folders. remove_all clears whatever an earlier run with the same name
        // left behind.
        dir_ = fs::temp_directory_path() / ("kivora_cli_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", In());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path In() const { return dir_ / "in.xml"; }
    fs::path Out() const { return dir_ / "out.xml"; }

    // On failure it records a test failure and returns an empty array, so a comparison fails
    // instead of json::parse throwing on the empty output.
    static json Periods(const fs::path& file) {
        const test::CliRun r = RunCli({"periods", file.string(), "--json"});
        EXPECT_EQ(r.status, 0) << file;
        return r.status == 0 ? json::parse(r.out) : json::array();
    }
    // Counts the period columns on the first line only, and the add and delete tests treat that
    // count as the whole schedule's. at() throws on an empty result rather than reading past it.
    static std::size_t Columns(const json& lines) { return lines.at(0).at("periods").size(); }

    fs::path dir_;
};

TEST_F(ScheduleEditCommand, RecomputeSavesToOutputAndLeavesInputAlone) {
    const std::string before = ReadBytes(In());
    ASSERT_EQ(RunCli({"recompute", In().string(), "-o", Out().string()}).status, 0);
    EXPECT_EQ(ReadBytes(In()), before);
    ASSERT_TRUE(fs::exists(Out()));
    EXPECT_EQ(Periods(Out()), Periods(In()));
    // Saving over the opened file itself goes through its lock.
    ASSERT_EQ(RunCli({"recompute", In().string(), "-o", In().string()}).status, 0);
    EXPECT_EQ(Periods(In()), Periods(Out()));
}

// Every case must exit nonzero and leave out.xml uncreated. The cases are a missing file,
// malformed XML, a recompute with no -o, and add-period with mode 9.
TEST_F(ScheduleEditCommand, BadInputFailsWithoutWriting) {
    WriteBytes(dir_ / "broken.xml", "<ROOT><oops");
    const std::vector<std::vector<std::string>> cases = {
        {"recompute", (dir_ / "missing.xml").string(), "-o", Out().string()},
        {"recompute", (dir_ / "broken.xml").string(), "-o", Out().string()},
        {"recompute", In().string()},
        {"add-period", In().string(), "-o", Out().string(), "--mode", "9"},
    };
    for (const auto& args : cases) {
        EXPECT_NE(RunCli(args).status, 0) << args[1];
        // This is checked after each case, so a file left by one case would also fail every later
        // case.
        EXPECT_FALSE(fs::exists(Out()));
    }
}

TEST_F(ScheduleEditCommand, AddThenDeletePeriodColumn) {
    const json original = Periods(In());
    const std::size_t n = Columns(original);
    ASSERT_EQ(RunCli({"add-period", In().string(), "-o", Out().string()}).status, 0);
    const json added = Periods(Out());
    ASSERT_EQ(Columns(added), n + 1);
    for (const auto& line : added) {
        // The added column is appended last. Null start, days and end are how the JSON shows an
        // empty period.
        const json& last = line["periods"].back();
        EXPECT_TRUE(last["start"].is_null() && last["days"].is_null() && last["end"].is_null());
    }
    // The new column is empty, so deleting it asks nothing.
    const fs::path back = dir_ / "back.xml";
    ASSERT_EQ(RunCli({"delete-period", Out().string(), "-o", back.string()}).status, 0);
    // Deleting the appended column must give back exactly the original periods.
    EXPECT_EQ(Periods(back), original);
}

TEST_F(ScheduleEditCommand, DeletingAColumnWithDataNeedsConfirmation) {
    const json original = Periods(In());
    const std::size_t n = Columns(original);
    bool lastHasData = false;
    for (const auto& line : original)
        lastHasData |= !line["periods"].back()["end"].is_null();
    ASSERT_TRUE(lastHasData) << "the sample's last period column should hold data";

    EXPECT_NE(RunCli({"delete-period", In().string(), "-o", Out().string()}).status, 0);
    EXPECT_FALSE(fs::exists(Out()));
    ASSERT_EQ(RunCli({"delete-period", In().string(), "-o", Out().string(), "--yes"}).status, 0);
    EXPECT_EQ(Columns(Periods(Out())), n - 1);
}

TEST_F(ScheduleEditCommand, DeletingTheOnlyColumnIsRefused) {
    fs::path current = In();
    // Each deletion writes a new file and the next one reads it. For example, five columns produce
    // cut5 through cut2 and leave one column.
    for (std::size_t n = Columns(Periods(In())); n > 1; --n) {
        const fs::path next = dir_ / ("cut" + std::to_string(n) + ".xml");
        ASSERT_EQ(RunCli({"delete-period", current.string(), "-o", next.string(), "--yes"}).status, 0);
        current = next;
    }
    EXPECT_EQ(Columns(Periods(current)), 1U);
    EXPECT_NE(RunCli({"delete-period", current.string(), "-o", Out().string(), "--yes"}).status, 0);
    EXPECT_FALSE(fs::exists(Out()));
}

// Gives the first `numbers.size()` periods of the current schedule whose クリ is "*" the numbers in
// turn. ("<" is never a trail byte in CP932, so byte searches for tags are safe.)
void NumberChains(const fs::path& file, const std::vector<int>& numbers) {
    // Works on the raw CP932 bytes, with the three search strings encoded to CP932 once
    // beforehand.
    std::string bytes = ReadBytes(file);
    const std::string marker = Utf8ToCp932("<クリ>*</クリ>");
    const std::string current = Utf8ToCp932("<工程履歴 番号=\"0\">");
    const std::string variant = Utf8ToCp932("<工程");
    std::size_t at = 0;
    for (int number : numbers) {
        // A marker counts only when the nearest "<工程" before it opens the variant with 番号="0".
        // Markers in any other variant are skipped.
        for (at = bytes.find(marker, at); at != std::string::npos; at = bytes.find(marker, at + 1))
            if (bytes.compare(bytes.rfind(variant, at), current.size(), current) == 0) break;
        // If fewer markers than numbers are found, the test stops here.
        ASSERT_NE(at, std::string::npos);
        const std::string replacement = Utf8ToCp932("<クリ>" + std::to_string(number) + "</クリ>");
        bytes.replace(at, marker.size(), replacement);
        // at moves past the replacement, so the next number goes to a later marker. With {7, 1,
        // 2}, the first three qualifying markers become 7, 1 and 2.
        at += replacement.size();
    }
    WriteBytes(file, bytes);
}

// The line and period numbers stay as json values so they compare directly with the [line, period]
// pairs in "predecessors".
std::vector<std::pair<json, json>> PeriodsNumbered(const json& lines, int number) {
    std::vector<std::pair<json, json>> found; // (line number, period number)
    for (const auto& line : lines)
        for (const auto& p : line["periods"])
            if (p["critical"] == number) found.emplace_back(line["number"], p["number"]);
    return found;
}

// Treats the period number as a 1-based index into the line's periods, and at() throws if it is
// out of range. Returns null when no line has the given number.
const json* FindPeriod(const json& lines, const json& line, const json& period) {
    for (const auto& l : lines)
        if (l["number"] == line) return &l["periods"].at(period.get<std::size_t>() - 1);
    return nullptr;
}

TEST_F(ScheduleEditCommand, CriticalPathChainsNumberedPeriods) {
    NumberChains(In(), {7, 1, 2});
    EXPECT_NE(RunCli({"critical-path", In().string(), "-o", Out().string()}).status, 0)
        << "declined by default";
    EXPECT_FALSE(fs::exists(Out()));

    // The chains are numbered 7, 1 and 2, so exactly one period each should carry 1 and 2 after
    // the run.
    ASSERT_EQ(RunCli({"critical-path", In().string(), "-o", Out().string(), "--yes"}).status, 0);
    const json lines = Periods(Out());
    const auto one = PeriodsNumbered(lines, 1);
    const auto two = PeriodsNumbered(lines, 2);
    ASSERT_EQ(one.size(), 1U);
    ASSERT_EQ(two.size(), 1U);
    const json* second = FindPeriod(lines, two[0].first, two[0].second);
    const json* first = FindPeriod(lines, one[0].first, one[0].second);
    ASSERT_TRUE(first && second);
    // The period numbered 2 must have as its only predecessor the one numbered 1, and it must
    // start the day after that period ends. For example, an end of 30 gives a start of 31.
    EXPECT_EQ((*second)["predecessors"], json::array({json::array({one[0].first, one[0].second})}));
    EXPECT_EQ((*second)["start"], (*first)["end"].get<int>() + 1);
}

TEST_F(ScheduleEditCommand, CriticalPathClearAllLinks) {
    ASSERT_EQ(
        RunCli({"critical-path", In().string(), "-o", Out().string(), "--yes", "--clear-all-links"}).status,
        0);
    for (const auto& line : Periods(Out()))
        for (const auto& p : line["periods"])
            EXPECT_TRUE(p["predecessors"].empty()) << line["number"] << "," << p["number"];
}

TEST_F(ScheduleEditCommand, CriticalPathNeedsAnOrderSchedule) {
    // Mode 3 is refused here, and no output file may appear.
    EXPECT_NE(RunCli({"critical-path", In().string(), "-o", Out().string(), "--yes", "--mode", "3"}).status,
              0);
    EXPECT_FALSE(fs::exists(Out()));
}

} // namespace
} // namespace kivora

// holidays, day, parse-date, suppressed and similarity run as a user runs them.
#include "CliRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunKivoraCli;

// Runs the command and returns its standard output even when the exit status is not 0, so the
// caller's checks still run; a failure names the subcommand from args[0], so args must not be
// empty.
std::string Out(const std::vector<std::string>& args) {
    const auto r = RunKivoraCli(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    return r.out;
}

// Each expected line is searched for anywhere in the output, so neither the order of the lines nor
// any extra lines are checked.
TEST(CalendarCommands, HolidaysOfAYear) {
    const std::string text = Out({"holidays", "2025"});
    for (const char* line :
         {"2025-01-01 元日\n", "2025-05-06 振替休日\n", "2025-09-23 秋分の日\n", "2025-11-24 振替休日\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Counts the entries of the JSON list whose dayOff is true; in 2025 that should be 19.
    const json list = json::parse(Out({"holidays", "2025", "--json"}));
    int dayOff = 0;
    for (const json& h : list)
        dayOff += h["dayOff"].get<bool>() ? 1 : 0;
    EXPECT_EQ(dayOff, 19); // the Cabinet Office list of 2025
    // A year of 0 and a missing year are both usage errors with exit status 2, unlike the
    // impossible date below, which exits with 1.
    EXPECT_EQ(RunKivoraCli({"holidays", "0"}).status, 2);
    EXPECT_EQ(RunKivoraCli({"holidays"}).status, 2);
}

TEST(CalendarCommands, DayTellsWeekdayHolidayEraAndSixday) {
    // The input uses slashes and no zero padding, and the output gives it back as "2025-05-05".
    const json d = json::parse(Out({"day", "2025/5/5", "--json"}));
    EXPECT_EQ(d["date"], "2025-05-05");
    EXPECT_EQ(d["weekday"], "月");
    EXPECT_EQ(d["holidays"], json::array({"こどもの日"}));
    EXPECT_TRUE(d["dayOff"].get<bool>());
    // The year inside eraText is written with a full-width digit.
    EXPECT_EQ(d["eraText"], "令和７年");
    EXPECT_FALSE(d["sixday"].is_null());

    // The compact form 20190501 is the first day of 令和: eraYear is the number 1, while eraText
    // shows 元年 instead of 1年.
    const json first = json::parse(Out({"day", "20190501", "--json"}));
    EXPECT_EQ(first["era"], "令和");
    EXPECT_EQ(first["eraYear"], 1);
    EXPECT_EQ(first["eraText"], "令和元年");

    const std::string text = Out({"day", "2024-04-30"});
    EXPECT_NE(text.find("2024/04/30 (火)\n祝日: なし\n休日: いいえ\n"), std::string::npos) << text;
    // 2023 is not a leap year, so day refuses February 30 with status 1 and an error message.
    const auto bad = RunKivoraCli({"day", "2023/2/30"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("正しい日付ではありません"), std::string::npos) << bad.err;
}

TEST(CalendarCommands, ParseDateReadsAsTheProgramDoes) {
    // Each case gives the arguments that follow "parse-date" and the exact standard output
    // expected.
    const struct {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"2024年5月1日"}, "2024/05/01\n"},
        {{"240501"}, "2024/05/01\n"},
        {{"2024/2/99"}, "2024/02/29\n"},
        {{"2024/5", "--format", "YYYY/MM"}, "2024/05/01\n"},
    };
    // The case "2024/2/99" shows that parse-date clamps an overlarge day to the month's last day
    // (29 in 2024), whereas day rejects 2023/2/30.
    for (const auto& c : cases) {
        std::vector<std::string> args{"parse-date"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Out(args), c.out) << c.args[0];
    }
    // An out-of-range month is not clamped: it fails with status 1 and writes something to
    // standard error.
    const auto bad = RunKivoraCli({"parse-date", "2023/13/01"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(bad.err.empty());
}

TEST(CalendarCommands, SuppressedDaysOfTheSample) {
    const fs::path sample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";
    const json r = json::parse(
        Out({"suppressed", sample.string(), "--from", "2026/04/01", "--to", "2026/11/30", "--json"}));
    // Asserting that there is at least one day keeps the size check and the reasons loop from
    // passing on an empty result.
    ASSERT_GT(r["days"].get<int>(), 0);
    EXPECT_EQ(r["covered"].size(), r["days"].get<std::size_t>());
    for (const json& day : r["covered"])
        EXPECT_FALSE(day["reasons"].empty()) << day["date"];
    // A --from later than --to fails with status 1, while leaving out --to is a usage error with
    // status 2.
    EXPECT_EQ(
        RunKivoraCli({"suppressed", sample.string(), "--from", "2026/05/01", "--to", "2026/04/01"}).status,
        1);
    EXPECT_EQ(RunKivoraCli({"suppressed", sample.string(), "--from", "2026/05/01"}).status, 2);
}

TEST(CalendarCommands, SimilarityScoresAndTokens) {
    // Full-width and half-width forms of the same text score 100, printed with six decimals.
    EXPECT_EQ(Out({"similarity", "ＲＣ２５０", "RC250"}), "100.000000\n");
    EXPECT_EQ(Out({"similarity", "--char", "ＡＢＣ工事", "abc工事"}), "100.000000\n");
    EXPECT_EQ(Out({"similarity", "--flags", "5", "掘削", "盛土"}), "0.000000\n");
    // --tokens prints the tokens: the comma of "1,000" is dropped and the number is split from its
    // unit.
    EXPECT_EQ(Out({"similarity", "--tokens", "1,000m2"}), "1000 m2\n");
    EXPECT_EQ(RunKivoraCli({"similarity", "only-one"}).status, 2);
}

} // namespace
} // namespace kivora

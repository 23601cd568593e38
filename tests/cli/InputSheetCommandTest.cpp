// `kivora-cli input-sheet`: our export, filled in by openpyxl as a person fills it in Excel (dates
// typed, days coloured), read back into the document.
#include "core/document/UnitXMLTag.h"
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::RunCli;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";
const fs::path kFiller = fs::path(KIVORA_TEST_SUPPORT) / ".." / "tools" / "fill_input_sheet.py";
constexpr std::string_view kBars = "工程表データ入力シート(バーチャート)";

// Line 番号 → its periods (start, end) as day numbers, as the schedule of the mode shows them.
using Periods = std::map<int, std::vector<std::pair<int, int>>>;

Periods ShownPeriods(const fs::path& file, std::string_view mode) {
    const test::CliRun r = RunCli({"periods", file.string(), "--json", "--mode", std::string(mode)});
    EXPECT_EQ(r.status, 0) << r.err;
    Periods out;
    if (r.status != 0) return out;
    for (const json& line : json::parse(r.out))
        for (const json& p : line["periods"])
            if (!p["start"].is_null()) out[line["number"].get<int>()].emplace_back(p["start"], p["end"]);
    return out;
}

class InputSheetCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0)
            GTEST_SKIP() << "python3-openpyxl is not installed";
        fs::copy_file(kSample, doc_);
        const test::CliRun r = RunCli({"input-sheet", "export", doc_.string(), "-o", sheet_.string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Runs the filler on the exported sheet (or on a filled copy); the new filled copy's path.
    fs::path Fill(const std::vector<std::string>& args, const fs::path& from = {}) const {
        const fs::path filled = dir_ / (from.empty() ? "filled.xlsx" : "filled2.xlsx");
        std::string command = "/usr/bin/python3 '" + kFiller.string() + "' '" +
                              (from.empty() ? sheet_ : from).string() + "' '" + filled.string() + "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return filled;
    }
    test::CliRun Import(const fs::path& book, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {"input-sheet", "import", doc_.string(),
                                         book.string(), "-o",     out_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    }

    test::TempFolder dir_;
    fs::path doc_ = dir_ / "doc.xml";
    fs::path sheet_ = dir_ / "sheet.xlsx";
    fs::path out_ = dir_ / "out.xml";
};

TEST_F(InputSheetCommand, AnUnchangedSheetChangesNothing) {
    for (const std::string& sheet : {std::string(), std::string(kBars)})
        for (const auto& [target, mode] : {std::pair{"actual", "4"}, std::pair{"implementation", "3"}}) {
            std::vector<std::string> extra = {"--target", target};
            if (!sheet.empty()) extra.insert(extra.end(), {"--sheet", sheet});
            const test::CliRun r = Import(sheet_, extra);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("0 行の期間を更新しました"), std::string::npos) << sheet << target << r.out;
            EXPECT_EQ(ShownPeriods(out_, mode), ShownPeriods(doc_, mode)) << sheet << target;
        }
}

TEST_F(InputSheetCommand, TypedPeriodsLandOnTheirLine) {
    // The construction period starts 2026-04-01 (day 1).
    const fs::path filled = Fill({"periods", "8", "lower", "2026-05-01:2026-05-10", "2026-06-01:2026-06-03"});
    const test::CliRun r = Import(filled);
    ASSERT_EQ(r.status, 0) << r.err;
    Periods expected = ShownPeriods(doc_, "4");
    expected[8] = {{31, 40}, {62, 64}};
    EXPECT_EQ(ShownPeriods(out_, "4"), expected);

    // The upper row goes to the implementation schedule.
    const fs::path upper = Fill({"periods", "4", "upper", "2026-05-01:2026-05-10"});
    ASSERT_EQ(Import(upper, {"--target", "implementation"}).status, 0);
    expected = ShownPeriods(doc_, "3");
    expected[4] = {{31, 40}};
    // 掘削's 実施 period keeps its link 4,1: it follows 準備工 once that has 実施 dates.
    expected[8] = {{41, 67}};
    EXPECT_EQ(ShownPeriods(out_, "3"), expected);
}

TEST_F(InputSheetCommand, ALineWhoseIdChangedIsMatchedByItsNames) {
    const fs::path renumbered = Fill({"renumber", "8", "upper", "999"});
    const fs::path filled = Fill({"periods", "999", "lower", "2026-05-01:2026-05-10"}, renumbered);
    const test::CliRun r = Import(filled);
    ASSERT_EQ(r.status, 0) << r.err;
    Periods expected = ShownPeriods(doc_, "4");
    expected[8] = {{31, 40}};
    EXPECT_EQ(ShownPeriods(out_, "4"), expected);
}

TEST_F(InputSheetCommand, ColouredDaysBecomePeriods) {
    // Runs of coloured days join; pure white is no mark, a near-white fill is one.
    const fs::path filled = Fill({"bars", "8", "lower", "2026-06-03", "2026-06-04", "2026-06-05",
                                  "2026-06-08", "white:2026-06-10", "nearwhite:2026-06-12"});
    const test::CliRun r = Import(filled, {"--sheet", std::string(kBars)});
    ASSERT_EQ(r.status, 0) << r.err;
    Periods expected = ShownPeriods(doc_, "4");
    expected[8] = {{64, 66}, {69, 69}, {73, 73}};
    EXPECT_EQ(ShownPeriods(out_, "4"), expected);
}

// The sample with its actual and implementation schedules seeded from the order schedule. There
// ブロック積 (line 13) works in periods 1 (days 81-125, after line 10) and 3 (126-148, after
// period 1), end to end with period 2 empty; 後片付け工 (line 20, 149-158) follows period 3.
class InputSheetSeeded : public InputSheetCommand {
protected:
    void SetUp() override {
        InputSheetCommand::SetUp();
        if (IsSkipped()) return;
        const fs::path actual = dir_ / "actual.xml";
        ASSERT_EQ(RunCli({"reference-copy", doc_.string(), "--to", "実績", "-o", actual.string()}).status, 0);
        fs::remove(doc_);
        ASSERT_EQ(RunCli({"reference-copy", actual.string(), "--to", "実施", "-o", doc_.string()}).status, 0);
        ASSERT_EQ(RunCli({"upgrade", doc_.string(), "-o", saved_.string()}).status, 0);
        ASSERT_EQ(RunCli({"input-sheet", "export", doc_.string(), "-o", sheet_.string()}).status, 0);
    }

    // Exports the document, fills the sheet and imports it into the document; the written one.
    fs::path Edit(const fs::path& from, std::string_view sheet, const std::vector<std::string>& fill,
                  const std::string& target) {
        const std::string n = std::to_string(++steps_);
        const fs::path book = dir_ / ("step" + n + ".xlsx");
        const fs::path filled = dir_ / ("step" + n + "-filled.xlsx");
        const fs::path out = dir_ / ("step" + n + ".xml");
        EXPECT_EQ(RunCli({"input-sheet", "export", from.string(), "-o", book.string()}).status, 0);
        std::string command =
            "/usr/bin/python3 '" + kFiller.string() + "' '" + book.string() + "' '" + filled.string() + "'";
        for (const std::string& a : fill)
            command += " '" + a + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const test::CliRun r = RunCli({"input-sheet", "import", from.string(), filled.string(), "-o",
                                       out.string(), "--target", target, "--sheet", std::string(sheet)});
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }

    fs::path saved_ = dir_ / "saved.xml"; // the document as a plain open and save writes it
    int steps_ = 0;
};

// The document's bytes, apart from the file name it records.
std::string DocumentBytes(const fs::path& file) {
    TXMLTag doc;
    doc.LoadFromFile(file);
    doc.DeleteTag(doc.RootTag(), {"鏡ブロック", "ファイル名"});
    return doc.SaveToBytes();
}

// A line's periods that have a start: {"period": [start, end, [[line, period], ...]]}.
json LinePeriods(const fs::path& file, std::string_view mode, int number) {
    const test::CliRun r = RunCli({"periods", file.string(), "--json", "--mode", std::string(mode)});
    EXPECT_EQ(r.status, 0) << r.err;
    json out = json::object();
    if (r.status != 0) return out;
    for (const json& line : json::parse(r.out))
        if (line["number"] == number)
            for (const json& p : line["periods"])
                if (!p["start"].is_null())
                    out[p["number"].dump()] = json::array({p["start"], p["end"], p["predecessors"]});
    return out;
}

constexpr std::string_view kPeriodsSheet = "工程表データ入力シート(期間)";

TEST_F(InputSheetSeeded, AnUnchangedSheetGivesTheSameDocument) {
    // Periods that meet end to end stay two periods with their links, days and 日当り作業量.
    for (const std::string_view sheet : {kPeriodsSheet, kBars})
        for (const std::string target : {"actual", "implementation"}) {
            const test::CliRun r = Import(sheet_, {"--target", target, "--sheet", std::string(sheet)});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("0 行の期間を更新しました"), std::string::npos) << sheet << target << r.out;
            EXPECT_EQ(DocumentBytes(out_), DocumentBytes(saved_)) << sheet << target;
        }
}

TEST_F(InputSheetSeeded, AnEditedLineKeepsItsPeriodsAndLinks) {
    struct Step {
        std::string_view sheet;
        std::vector<std::string> fill;
    };
    struct Case {
        const char* name;
        std::string target;
        std::vector<Step> steps;
        const char* line13;
        const char* line20;
    };
    const Case cases[] = {
        // Actual dates are what happened: a start the links would move keeps its date and loses
        // the links that no longer hold (period 3 no longer starts the day after period 1).
        {"actual start typed before its link",
         "actual",
         {{kPeriodsSheet, {"periods", "13", "lower", "2026-06-01:2026-07-10"}}},
         R"({"1": [62, 101, []], "3": [126, 148, []]})",
         R"({"1": [149, 158, [[13, 3]]]})"},
        {"actual period emptied on the sheet",
         "actual",
         {{kPeriodsSheet, {"periods", "13", "lower", "1="}}},
         R"({"3": [126, 148, []]})",
         R"({"1": [149, 158, [[13, 3]]]})"},
        // Days added after periods that meet end to end lengthen the later one; the plan's links
        // then place 後片付け工 after it.
        {"implementation day coloured after the periods",
         "implementation",
         {{kBars, {"bars", "13", "upper", "2026-08-27"}}},
         R"({"1": [81, 125, [[10, 1]]], "3": [126, 149, [[13, 1]]]})",
         R"({"1": [150, 159, [[13, 3]]]})"},
        // Period 3 typed later, then the gap coloured on the bar chart: period 3 is joined into
        // period 1, and 後片付け工 follows period 1 in its place.
        {"actual gap between periods coloured",
         "actual",
         {{kPeriodsSheet, {"periods", "13", "lower", "3=2026-08-10:2026-08-26"}},
          {kBars, {"bars", "13", "lower", "2026-08-04:2026-08-09"}}},
         R"({"1": [81, 148, [[10, 1]]]})",
         R"({"1": [149, 158, [[13, 1]]]})"},
    };
    for (const Case& c : cases) {
        fs::path doc = doc_;
        for (const Step& step : c.steps)
            doc = Edit(doc, step.sheet, step.fill, c.target);
        const std::string mode = c.target == "actual" ? "4" : "3";
        EXPECT_EQ(LinePeriods(doc, mode, 13), json::parse(c.line13)) << c.name;
        EXPECT_EQ(LinePeriods(doc, mode, 20), json::parse(c.line20)) << c.name;
    }
}

TEST_F(InputSheetCommand, RefusesASheetOfAnotherContractOrNoWorkbook) {
    // The same breakdown, its construction period starting a day later.
    TXMLTag other;
    other.LoadFromFile(doc_);
    other.WriteText(other.FindTag(other.RootTag(), "鏡ブロック"), "20260402", "工期自");
    other.SaveToFile(dir_ / "other.xml");
    ASSERT_EQ(
        RunCli({"input-sheet", "export", (dir_ / "other.xml").string(), "-o", (dir_ / "other.xlsx").string()})
            .status,
        0);
    const fs::path text = dir_.Write("notes.xlsx", "not a workbook");
    const std::pair<fs::path, std::string> cases[] = {
        {dir_ / "other.xlsx", "工事情報等に該当する工程表データが見つかりません。"},
        {text, "[" + text.string() + "] 読み込めません。"}};
    for (const auto& [book, message] : cases) {
        const test::CliRun r = Import(book);
        EXPECT_EQ(r.status, 1) << book;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out_));
    }
}

} // namespace
} // namespace kivora

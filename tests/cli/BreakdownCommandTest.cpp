// Runs `kivora-cli breakdown ...` on copies of the sample document and checks the results through
// `kivora-cli periods --json` and the saved breakdown.
#include "core/document/ScheduleSchema.h"
#include "core/document/UnitXMLTag.h"
#include "core/schedule/ScheduleModel.h"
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

// Reads a whole file as raw bytes, so Step can check that an input file was left byte for byte as
// it was.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test works in a temporary directory named from the process id and the test name, so
// concurrent runs and separate tests never share files.
class BreakdownCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kivora_breakdown_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing first removes leftovers of an earlier run that stopped before TearDown.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Without the change-design marks of the sample, so that each test marks what it needs.
        TXMLTag doc;
        doc.LoadFromFile(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml");
        // The change flag is removed from every line element; a flagged line refuses delete, move
        // and edit, so tests that need one set it themselves.
        for (XmlNode e : AllLineElements(doc))
            TXMLTag::RemoveAttr(e, tag::AttrChangeFlag);
        doc.SaveToFile(In());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path In() const { return dir_ / "in.xml"; }
    fs::path File(const std::string& name) const { return dir_ / name; }

    // Lines are read through the CLI's periods --json output, not the XML; a failed run records
    // the failure and yields an empty array so later checks fail rather than crash.
    static json Lines(const fs::path& file) {
        const test::CliRun r = RunCli({"periods", file.string(), "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? json::parse(r.out) : json::array();
    }
    static std::vector<std::string> Names(const json& lines) {
        std::vector<std::string> names;
        for (const auto& line : lines)
            names.push_back(line["name"]);
        return names;
    }
    // One overload reads a line's number from JSON, the other turns an int into a command-line
    // argument.
    static int Number(const json& line) { return line["number"].get<int>(); }
    static std::string Number(int n) { return std::to_string(n); }
    // The saved text of an element of the line with that 番号.
    static std::string LineText(const fs::path& file, int number, std::string_view name) {
        TXMLTag doc;
        doc.LoadFromFile(file);
        for (XmlNode e : AllLineElements(doc))
            if (doc.ReadTextInt(e, tag::Number) == number) return doc.ReadText(e, name);
        // A missing line gives "(none)", which no real element text is expected to equal, so the
        // comparison fails visibly.
        return "(none)";
    }
    // Runs a step that must succeed and leave its input as it was.
    // input: the index of the argument that names the input file.
    void Step(std::vector<std::string> args, std::size_t input = 2) {
        // The input is read before the run to compare afterwards; input 0 means there is no input
        // file, and the comparison after the run is skipped.
        const std::string before = args.size() > input ? Bytes(fs::path(args[input])) : std::string();
        const test::CliRun r = RunCli(args);
        ASSERT_EQ(r.status, 0) << args[1] << ": " << r.err;
        if (input > 0) {
            EXPECT_EQ(Bytes(fs::path(args[input])), before);
        }
    }

    fs::path dir_;
};

TEST_F(BreakdownCommand, AddEditMoveCopyAndDeleteALine) {
    const json original = Lines(In());
    ASSERT_GE(original.size(), 3U);
    const int first = Number(original.front());
    const int last = Number(original.back());
    int largest = 0;
    for (const auto& line : original)
        largest = std::max(largest, Number(line));

    // The quantity is given with a thousands separator and must be saved as 1234.5.
    Step({"breakdown", "add", In().string(), "--line", Number(first), "--place", "before", "--name", "試験工",
          "--unit", "m", "--quantity", "1,234.5", "-o", File("add.xml").string()});
    const json added = Lines(File("add.xml"));
    ASSERT_EQ(added.size(), original.size() + 1);
    EXPECT_EQ(added.front()["name"], "試験工");
    const int number = Number(added.front());
    // A new line takes a number above every existing one.
    EXPECT_GT(number, largest);
    EXPECT_EQ(LineText(File("add.xml"), number, tag::Quantity), "1234.5");
    EXPECT_EQ(LineText(File("add.xml"), number, tag::Unit), "m");

    // An empty --quantity saves 0, and --spec writes the Grade element.
    Step({"breakdown", "edit", File("add.xml").string(), "--line", Number(number), "--quantity", "", "--spec",
          "幅 3m", "-o", File("edit.xml").string()});
    EXPECT_EQ(LineText(File("edit.xml"), number, tag::Quantity), "0");
    EXPECT_EQ(LineText(File("edit.xml"), number, tag::Grade), "幅 3m");

    Step({"breakdown", "move", File("edit.xml").string(), "--line", Number(number), "--to", Number(last),
          "--place", "after", "-o", File("move.xml").string()});
    const json moved = Lines(File("move.xml"));
    EXPECT_EQ(moved.back()["name"], "試験工");
    EXPECT_EQ(Number(moved.back()), number); // a move keeps the number
    // Apart from the moved line, now last, the names keep the original order.
    EXPECT_EQ(Names(json(std::vector<json>(moved.begin(), moved.end() - 1))), Names(original));

    Step({"breakdown", "copy", File("move.xml").string(), "--line", Number(number), "--to", Number(first),
          "--place", "before", "-o", File("copy.xml").string()});
    const json copied = Lines(File("copy.xml"));
    EXPECT_EQ(copied.front()["name"], "試験工");
    EXPECT_EQ(Number(copied.front()), number + 1); // one above the largest

    // Deleting the moved line by its number leaves the copy at the front, so the count stays one
    // above the original.
    Step({"breakdown", "delete", File("copy.xml").string(), "--line", Number(number), "--yes", "-o",
          File("delete.xml").string()});
    const json deleted = Lines(File("delete.xml"));
    EXPECT_EQ(deleted.size(), original.size() + 1);
    EXPECT_EQ(Names(deleted).front(), "試験工");
    EXPECT_EQ(Number(deleted.front()), number + 1);
}

TEST_F(BreakdownCommand, RefusalsSaveNothing) {
    const json original = Lines(In());
    const int first = Number(original.front());
    const int second = Number(original.at(1));
    // A line that a change design has marked.
    {
        TXMLTag doc;
        doc.LoadFromFile(In());
        for (XmlNode e : AllLineElements(doc))
            if (doc.ReadTextInt(e, tag::Number) == second) TXMLTag::WriteAttr(e, "1", tag::AttrChangeFlag);
        doc.SaveToFile(File("flag.xml"));
    }
    const std::string name = original.at(1)["name"];
    const fs::path out = File("out.xml");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message; // part of stderr
    };
    // Each case expects status 1 and part of the stderr text, except place inside, which expects
    // status 2.
    const std::vector<Case> cases = {
        {{"delete", File("flag.xml").string(), "--line", Number(second), "--yes"},
         1,
         "\"" + name + "\"は更新済みのため削除することは出来ません。"},
        {{"move", File("flag.xml").string(), "--line", Number(second), "--to", Number(first)},
         1,
         "\"" + name + "\"は更新済みのため移動することは出来ません。"},
        {{"edit", File("flag.xml").string(), "--line", Number(second), "--name", "x"},
         1,
         "cannot be changed"},
        {{"delete", In().string(), "--line", Number(first)}, 1, "not confirmed"},
        {{"delete", In().string(), "--line", "99999", "--yes"}, 1, "99999"},
        // The first line of the second 種別 of its 工種 cannot start a new 工種.
        {{"add", In().string(), "--line", Number(Number(original.at(2))), "--level", "2", "--name", "x"},
         1,
         "工種以下を指定して追加する"},
        {{"add", In().string(), "--line", Number(first), "--place", "inside", "--name", "x"}, 2, ""},
        {{"edit", In().string(), "--line", Number(first), "--quantity", "abc"},
         1,
         "数量「abc」: 数値を入力してください。"},
        {{"add", In().string(), "--line", Number(first), "--name", "x", "--quantity", "-5"},
         1,
         "数量「-5」: 負の値は入力できません。"},
        {{"edit", In().string(), "--line", Number(first), "--daily-work", "x"},
         1,
         "日当り作業量「x」: 数値を入力してください。"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"breakdown"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Every case writes to the same out path, so its absence after each run shows that the
        // refusal saved nothing.
        args.insert(args.end(), {"-o", out.string()});
        const test::CliRun r = RunCli(args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
        // An empty message is always found, so the status-2 case checks only its status.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.args[0];
    }
    // A copy of the marked line is allowed, and the copy carries no mark.
    Step({"breakdown", "copy", File("flag.xml").string(), "--line", Number(second), "--to", Number(first),
          "-o", out.string()});
    // Without --place the copy lands before the target, first in the list, under the marked line's
    // name.
    EXPECT_EQ(Lines(out).front()["name"], name);
}

// 路体（築堤）盛土 (番号 10) shows its 数量 rounded to whole units: a name edit must not write the
// rounded text back, nor 日当り作業量 its three-decimal display.
TEST_F(BreakdownCommand, NameEditKeepsTheStoredNumbers) {
    // Exact values that a rounded display would lose are written: 2800.6 for the quantity and
    // 222.22222 for the daily work.
    TXMLTag doc;
    doc.LoadFromFile(In());
    for (XmlNode e : AllLineElements(doc)) {
        if (doc.ReadTextInt(e, tag::Number) != 10) continue;
        doc.WriteText(doc.FindTag(e, tag::Quantity), "2800.6");
        // NextSameTag walks every sibling VariantHistory, so each one gets the value.
        for (XmlNode v = doc.FindTag(e, tag::VariantHistory); v; v = TXMLTag::NextSameTag(v))
            doc.WriteText(doc.FindTag(v, tag::DailyWork), "222.22222");
    }
    doc.SaveToFile(File("exact.xml"));
    Step({"breakdown", "edit", File("exact.xml").string(), "--line", "10", "--name", "X", "-o",
          File("named.xml").string()});
    EXPECT_EQ(LineText(File("named.xml"), 10, tag::Quantity), "2800.6");
    EXPECT_EQ(LineText(File("named.xml"), 10, tag::LineName), "X");
    const json lines = Lines(File("named.xml"));
    for (const auto& line : lines)
        if (Number(line) == 10) {
            // dump() compares the JSON number text, so any rounding in the output shows up as a
            // different string.
            EXPECT_EQ(line["quantity"].dump(), "2800.6");
            EXPECT_EQ(line["dailyWork"].dump(), "222.22222");
        }
}

TEST_F(BreakdownCommand, NewDocumentHoldsTheContractAndTheStandardLines) {
    const fs::path created = File("new.xml");
    // The --set keys are the document's field names; 工期自 given with slashes must be stored as
    // 20260401.
    Step({"new", "-o", created.string(), "--set", "工事名=試験工事", "--set", "工期自=2026/04/01", "--set",
          "日数=120", "--set", "開始日=2026/04/01", "--set", "整備局=02", "--set", "対象工事区分=河川工事"},
         0); // no input file
    const json lines = Lines(created);
    EXPECT_EQ(Names(lines), (std::vector<std::string>{"準備工", "後片付け工"}));
    TXMLTag doc;
    doc.LoadFromFile(created);
    XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    EXPECT_EQ(doc.ReadText(cover, tag::ContractName), "試験工事");
    EXPECT_EQ(doc.ReadText(cover, tag::PeriodFrom), "20260401");
    // The type's preparation and clearing-up days reach the two lines.
    EXPECT_EQ(doc.ReadText(FindLineByName(doc, "準備工", 4), tag::WorkDays), "30");
    EXPECT_EQ(doc.ReadText(FindLineByName(doc, "後片付け工", 4), tag::WorkDays), "20");

    // The new document takes breakdown edits: a work type above the clearing-up.
    Step({"breakdown", "add", created.string(), "--line", Number(Number(lines.back())), "--level", "2",
          "--work-type", "土工", "--kind", "掘削工", "--name", "掘削", "--unit", "m3", "--quantity", "500",
          "-o", File("work.xml").string()});
    EXPECT_EQ(Names(Lines(File("work.xml"))), (std::vector<std::string>{"準備工", "掘削", "後片付け工"}));

    // An unknown 整備局 value fails with status 1, and no file is written.
    const test::CliRun bad = RunCli({"new", "-o", File("bad.xml").string(), "--set", "整備局=存在しない局"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(fs::exists(File("bad.xml")));
}

} // namespace
} // namespace kivora

// import-csv and update-csv run as a user runs them: a new document from a reference CSV with the
// daily outputs of the shipped database, an update that keeps the user's schedule, and refusals
// that write nothing.
#include "core/common/Cp932.h"
#include "core/document/UnitXMLTag.h"
#include "core/schedule/ScheduleModel.h"
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

// The fixtures folder lies two levels above KIVORA_FIXTURES, under exchange/fixtures.
const fs::path kCsv = fs::path(KIVORA_FIXTURES) / ".." / ".." / "exchange" / "fixtures";

// Returns the nth (zero-based) line whose 名称 equals name. Because of the &&, nth is counted down
// only on matching lines, so nth = 1 skips the first match and returns the second. The result is
// nullptr when there are fewer matches.
XmlNode Line(const TXMLTag& doc, std::string_view name, int nth = 0) {
    for (XmlNode line : AllLineElements(doc))
        if (doc.ReadText(line, "名称") == name && nth-- == 0) return line;
    return nullptr;
}

// The CSV with one text replaced (CP932 in and out).
fs::path Edited(const test::TempFolder& dir, std::string_view name, std::string_view from,
                std::string_view to) {
    // The search and replace run on UTF-8 so that Japanese from and to strings match. Only the
    // first occurrence changes. When from is absent, the failure is nonfatal and the file is
    // written unchanged.
    std::string text = Cp932ToUtf8(test::ReadFile(kCsv / "layout1.csv"));
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return dir.Write(name, Utf8ToCp932(text));
}

// Every test gets its own TempFolder, so the output paths of one test never see files from
// another.
class CsvCommands : public ::testing::Test {
protected:
    // --bureau and --type are passed because layout1.csv gives no 整備局, and without them the import
    // is refused. The output path is returned even when the status check fails.
    fs::path Import(const fs::path& csv, std::string_view name = "new.xml") {
        const fs::path out = dir / name;
        const auto r = RunCli({"import-csv", csv.string(), "-o", out.string(), "--bureau", "東北地方整備局",
                               "--type", "河川工事"});
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }
    test::TempFolder dir;
};

// The cover fields come from the CSV, while the daily outputs come from the shipped database.
TEST_F(CsvCommands, ImportMakesADocumentWithDailyOutputsFromTheDatabase) {
    TXMLTag doc;
    doc.LoadFromFile(Import(kCsv / "layout1.csv"));
    XmlNode cover = doc.FindTag(doc.RootTag(), "鏡ブロック");
    EXPECT_EQ(doc.ReadText(cover, "工事名"), "鳴瀬川改修工事");
    EXPECT_EQ(doc.ReadText(cover, "工期自"), "20240401");
    EXPECT_EQ(doc.ReadText(Line(doc, "バックホウ掘削"), "日当り施工量"), "220"); // 土質 土砂
    EXPECT_EQ(doc.ReadText(Line(doc, "ブロック据付"), "日当り施工量"), "45");
    // (3500 / 100) × 100 / 220
    EXPECT_EQ(doc.ReadText(Line(doc, "バックホウ掘削"), "施工日数"), "15.90909091");
    // The schedule history of 掘削 holds the same 220, with the days rounded to two decimals:
    // 15.90909091 becomes 15.91.
    XmlNode history = doc.FindTag(Line(doc, "掘削"), "工程履歴");
    EXPECT_EQ(doc.ReadText(history, "日当り作業量"), "220");
    EXPECT_EQ(doc.ReadText(doc.FindTag(history, "期間"), "日数"), "15.91");
    EXPECT_EQ(doc.ReadText(history, "雨休率"), "0.7");

    // Layout 2 keeps the file's own outputs (none for ブルドーザ敷均し, though the database has one).
    TXMLTag second;
    second.LoadFromFile(Import(kCsv / "layout2.csv", "second.xml"));
    EXPECT_EQ(second.ReadText(Line(second, "バックホウ掘削"), "日当り施工量"), "220");
    EXPECT_EQ(second.FindTag(Line(second, "ブルドーザ敷均し"), "日当り施工量"), nullptr);
}

// Both spreadsheet habits are applied to layout1.csv before it is imported.
TEST_F(CsvCommands, ImportReadsIsoDatesAndSkipsRowsOfOnlyCommas) {
    // As a spreadsheet program saves the file: ISO dates, rows of commas at the end.
    std::string text = Cp932ToUtf8(test::ReadFile(kCsv / "layout1.csv"));
    text.replace(text.find("2024年 4月 1日"), std::string_view("2024年 4月 1日").size(), "2024-04-01");
    // Two trailing rows of 16 commas each, with CRLF endings.
    text += ",,,,,,,,,,,,,,,,\r\n,,,,,,,,,,,,,,,,\r\n";
    TXMLTag doc;
    doc.LoadFromFile(Import(dir.Write("saved.csv", Utf8ToCp932(text))));
    EXPECT_EQ(doc.ReadText(doc.FindTag(doc.RootTag(), "鏡ブロック"), "工期自"), "20240401");
    XmlNode last = Line(doc, "盛土");
    EXPECT_EQ(doc.ReadText(doc.FindTag(last, "工程履歴"), "日当り作業量"), "220");
    // Every line keeps a 名称, so the comma rows produced no empty lines.
    for (XmlNode line : AllLineElements(doc))
        EXPECT_FALSE(doc.ReadText(line, "名称").empty()) << doc.ReadText(line, "番号");
}

// The hand-set days must survive an update that only changes the ブロック積 row.
TEST_F(CsvCommands, UpdateChangesOneGradeAndKeepsTheOtherSchedules) {
    const fs::path original = Import(kCsv / "layout1.csv");
    // The user sets the days of 掘削 by hand.
    TXMLTag doc;
    doc.LoadFromFile(original);
    // FindTag with a list walks the path 工程履歴 → 期間 → 日数.
    XmlNode days = doc.FindTag(Line(doc, "掘削"), {"工程履歴", "期間", "日数"});
    doc.WriteText(days, "30");
    doc.SaveToFile(original);

    // The 規格 and the 数量 of the ブロック積 row change in the CSV.
    const fs::path csv =
        Edited(dir, "changed.csv", "控350　間知ブロック,m2,1250", "控350　間知ブロック　練積,m2,1300");
    const fs::path out = dir / "out.xml";
    const auto r = RunCli({"update-csv", original.string(), csv.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    TXMLTag updated;
    updated.LoadFromFile(out);
    // No second ブロック積 line exists, so the changed row updated its line in place instead of adding
    // one.
    EXPECT_EQ(Line(updated, "ブロック積", 1), nullptr);
    EXPECT_EQ(updated.ReadText(Line(updated, "ブロック積"), "規格"), "控350　間知ブロック　練積");
    EXPECT_EQ(updated.ReadText(Line(updated, "ブロック積"), "数量"), "1300");
    EXPECT_EQ(updated.ReadText(updated.FindTag(Line(updated, "掘削"), {"工程履歴", "期間"}), "日数"), "30");
    // The update adds and removes no lines.
    EXPECT_EQ(AllLineElements(updated).size(), AllLineElements(doc).size());
}

TEST_F(CsvCommands, UpdateRemovesLinesTheFileLacksOnlyWhenAsked) {
    const fs::path original = Import(kCsv / "layout1.csv");
    // The document keeps 盛土工, which the new file lacks, and the file brings 法面工, which the
    // document lacks.
    const fs::path csv = Edited(dir, "renamed.csv", "盛土工,,式", "法面工,,式");
    const fs::path kept = dir / "kept.xml";
    const fs::path removed = dir / "removed.xml";
    ASSERT_EQ(RunCli({"update-csv", original.string(), csv.string(), "-o", kept.string()}).status, 0);
    ASSERT_EQ(
        RunCli({"update-csv", original.string(), csv.string(), "-o", removed.string(), "--delete-unmatched"})
            .status,
        0);
    TXMLTag a;
    a.LoadFromFile(kept);
    TXMLTag b;
    b.LoadFromFile(removed);
    // Without --delete-unmatched both lines are present; with it only 盛土工 is gone.
    EXPECT_NE(Line(a, "盛土工"), nullptr);
    EXPECT_NE(Line(a, "法面工"), nullptr);
    EXPECT_EQ(Line(b, "盛土工"), nullptr);
    EXPECT_NE(Line(b, "法面工"), nullptr);
}

TEST_F(CsvCommands, RefusalsWriteNothing) {
    const fs::path original = Import(kCsv / "layout1.csv");
    const fs::path notCsv = dir.Write("plain.csv", "a,b,c\r\n1,2,3\r\n");
    const fs::path empty = dir.Write("empty.csv", "");
    const fs::path otherBusiness = Edited(dir, "other.csv", "河川改修,,工期", "道路改良,,工期");
    const fs::path otherName = Edited(dir, "name.csv", "鳴瀬川改修工事", "江合川改修工事");
    const fs::path badDate = Edited(dir, "date.csv", "2024年10月17日", "2024年13月17日");
    const fs::path openQuote = Edited(dir, "quote.csv", "掘削,土砂", "\"掘削,土砂");
    const fs::path utf8 = dir.Write("utf8.csv", Cp932ToUtf8(test::ReadFile(kCsv / "layout1.csv")));
    // Erasing every '\n' leaves the CRLF file with bare CR line ends.
    std::string cr = test::ReadFile(kCsv / "layout1.csv");
    std::erase(cr, '\n');
    const fs::path crOnly = dir.Write("cr.csv", cr);
    const fs::path out = dir / "out.xml";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"import-csv", notCsv.string(), "-o", out.string()}, "読み込み可能なCSVデータではありません。"},
        {{"import-csv", empty.string(), "-o", out.string()}, "データ形式を確認して下さい。"},
        {{"import-csv", (dir / "missing.csv").string(), "-o", out.string()}, "missing.csv"},
        {{"import-csv", badDate.string(), "-o", out.string()},
         "2行目の工期至「2024年13月17日」は日付として読めません。"},
        {{"import-csv", openQuote.string(), "-o", out.string()}, "7行目の引用符(\")が閉じていません。"},
        {{"import-csv", utf8.string(), "-o", out.string()}, "文字コードがUTF-8です"},
        {{"import-csv", crOnly.string(), "-o", out.string()}, "改行がCRだけです"},
        // the contract form's checks: the file gives no 整備局
        {{"import-csv", (kCsv / "layout1.csv").string(), "-o", out.string()}, "整備局を選択してください。"},
        {{"update-csv", original.string(), notCsv.string(), "-o", out.string()},
         "読み込み可能なCSVデータではありません。"},
        {{"update-csv", original.string(), otherBusiness.string(), "-o", out.string()},
         "事業区分が異なります"},
        // a different contract name is a question; without --yes the answer is no
        {{"update-csv", original.string(), otherName.string(), "-o", out.string()}, "update was stopped"},
    };
    // Every case shares the same out path, so the existence check holds only if no refusal wrote
    // anything.
    for (const auto& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.args[1];
    }
    // Runs last, because --yes lets the name mismatch through and the update then writes out.
    const auto yes =
        RunCli({"update-csv", original.string(), otherName.string(), "-o", out.string(), "--yes"});
    EXPECT_EQ(yes.status, 0) << yes.err;
}

} // namespace
} // namespace kivora

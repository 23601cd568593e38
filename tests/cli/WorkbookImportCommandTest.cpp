// `kivora-cli import-workbook`: a provisional workbook and a schedule workbook written by openpyxl
// in the layouts people keep them in, read as a new document and into that document; and the
// schedule workbook `kivora-cli excel` writes, read back into the document it came from.
#include "core/document/UnitXMLTag.h"
#include "core/schedule/ScheduleModel.h"
#include "core/workbook/XlsAddress.h"
#include "core/workbook/XlsxFile.h"
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

// The generator script is located relative to the test support folder.
const fs::path kGenerator = fs::path(KIVORA_TEST_SUPPORT) / ".." / "tools" / "make_schedule_workbooks.py";

// Writes provisional.xlsm and schedule.xlsx into the folder; false without python3-openpyxl.
bool MakeWorkbooks(const fs::path& folder) {
    // Probes for python3 and openpyxl first, so that a missing module makes the fixture skip
    // rather than fail.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) return false;
    const std::string command = "/usr/bin/python3 '" + kGenerator.string() + "' '" + folder.string() + "'";
    // Only an exit status of 0 from the generator counts as success.
    return std::system(command.c_str()) == 0;
}

// Gives one "level:name" entry per line in the order AllLineElements yields them, for example
// "4:掘削".
std::vector<std::string> Outline(const TXMLTag& doc) {
    std::vector<std::string> out;
    for (XmlNode e : AllLineElements(doc))
        out.push_back(doc.ReadText(e, "レベル") + ":" + doc.ReadText(e, "名称"));
    return out;
}

// Collects the matches that FindLineByName puts into out, in its order, so the tests can pick the
// first, second or third line of a name.
std::vector<XmlNode> Lines(const TXMLTag& doc, std::string_view name) {
    std::vector<XmlNode> out;
    FindLineByName(doc, name, 4, &out);
    return out;
}

// Text of a child of period k of the line's current variant ("(none)" when the period is missing).
std::string PeriodText(const TXMLTag& doc, XmlNode line, int k, std::string_view name) {
    // Walks the sibling 工程履歴 elements to the one whose 番号 attribute is 0. Its periods are then
    // matched by their 番号 attribute, not by position.
    XmlNode current = doc.FindTag(line, "工程履歴");
    while (current && TXMLTag::ReadAttrInt(current, "番号") != 0)
        current = TXMLTag::NextSameTag(current);
    for (XmlNode p = doc.FindTag(current, "期間"); p; p = TXMLTag::NextSameTag(p))
        if (TXMLTag::ReadAttrInt(p, "番号") == k) return doc.ReadText(p, name);
    return "(none)";
}

class WorkbookImportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test needs the generated workbooks, so without openpyxl the whole fixture is
        // skipped.
        if (!MakeWorkbooks(dir_.path())) GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    test::CliRun Provisional(const fs::path& out) const {
        return RunCli({"import-workbook", "provisional", (dir_ / "provisional.xlsm").string(), "-o",
                       out.string(), "--bureau", "東北地方整備局", "--type", "河川工事"});
    }
    test::TempFolder dir_;
};

TEST_F(WorkbookImportCommand, ProvisionalWorkbookBecomesANewDocument) {
    const fs::path out = dir_ / "new.xml";
    const test::CliRun r = Provisional(out);
    ASSERT_EQ(r.status, 0) << r.err;
    TXMLTag doc;
    doc.LoadFromFile(out);
    // Empty 細別 takes 種別; equal names share their parents; a 工種 repeated after another opens a
    // new level-2 line; nine empty rows do not end the table, ten do.
    const std::vector<std::string> expected = {
        "1:準備工",   "2:準備工",     "3:準備工",     "4:準備工",     "1:河川工事",  "2:土工",
        "3:掘削",     "4:掘削",       "4:掘削",       "4:掘削",       "2:法面工",    "3:植生工",
        "4:種子吹付", "2:土工",       "3:盛土",       "4:路体盛土",   "2:舗装工",    "3:舗装工",
        "4:舗装工",   "1:後片付け工", "2:後片付け工", "3:後片付け工", "4:後片付け工"};
    EXPECT_EQ(Outline(doc), expected);

    XmlNode cover = doc.FindTag(doc.RootTag(), "鏡ブロック");
    EXPECT_EQ(doc.ReadText(cover, "工事名"), "令和8年度 試験河川工事");
    EXPECT_EQ(doc.ReadText(cover, "工期自"), "20260401");
    EXPECT_EQ(doc.ReadText(cover, "工期至"), "20261130");
    EXPECT_EQ(doc.ReadText(cover, "直接工事費"), "85400000");
    EXPECT_EQ(doc.ReadText(cover, "雨休率"), "0.7");
    EXPECT_EQ(doc.ReadText(doc.FindTag(cover, "工程履歴"), "期間数"), "3") << "periods in 期間1 and 期間3";
    EXPECT_EQ(doc.ReadText(Lines(doc, "準備工").front(), "施工日数"), "30");
    EXPECT_EQ(doc.ReadText(Lines(doc, "後片付け工").front(), "施工日数"), "20");

    // Three lines share the name 掘削. The first carries the workbook's values, and the second had a
    // 0 daily rate, which is left out.
    const std::vector<XmlNode> cut = Lines(doc, "掘削");
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(doc.ReadText(cut[0], "数量"), "1200");
    EXPECT_EQ(doc.ReadText(doc.FindTag(cut[0], "工程履歴"), "日当り作業量"), "300");
    EXPECT_EQ(doc.ReadText(doc.FindTag(cut[1], "工程履歴"), "日当り作業量"), "") << "a 0 is left out";
    EXPECT_EQ(PeriodText(doc, cut[0], 1, "開始"), "11");
    EXPECT_EQ(PeriodText(doc, cut[0], 3, "開始"), "40");
    EXPECT_EQ(PeriodText(doc, cut[0], 3, "日数"), "2");

    // Each 休日 entry under 休日ブロック is read as its whole comma-joined text.
    std::vector<std::string> suppressions;
    for (XmlNode e = doc.FindTag(doc.RootTag(), {"休日ブロック", "休日"}); e; e = TXMLTag::NextSameTag(e))
        suppressions.push_back(doc.ReadText(e));
    EXPECT_EQ(suppressions,
              (std::vector<std::string>{"お盆,8,13,2026,2026,8,16,1", "年末年始,12,29,2026,2027,1,3,1"}));
}

// The document comes from the provisional import, so the schedule workbook's names can be matched
// against its lines.
TEST_F(WorkbookImportCommand, ScheduleWorkbookUpdatesQuantitiesAndPeriodOneByNames) {
    const fs::path doc = dir_ / "new.xml";
    ASSERT_EQ(Provisional(doc).status, 0);
    const fs::path out = dir_ / "out.xml";
    const test::CliRun r = RunCli(
        {"import-workbook", "schedule", doc.string(), (dir_ / "schedule.xlsx").string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    TXMLTag before, after;
    before.LoadFromFile(doc);
    after.LoadFromFile(out);

    // Two workbook entries for three lines keyed 土工/掘削/掘削: the third takes the last entry.
    const std::vector<XmlNode> cut = Lines(after, "掘削");
    ASSERT_EQ(cut.size(), 3u);
    // The second and third 掘削 lines both take the second workbook entry, 1600 and 8.
    const std::pair<std::string, std::string> expected[] = {{"1500", "7"}, {"1600", "8"}, {"1600", "8"}};
    for (std::size_t i = 0; i < cut.size(); ++i) {
        EXPECT_EQ(after.ReadText(cut[i], "数量"), expected[i].first) << i;
        EXPECT_EQ(PeriodText(after, cut[i], 1, "日数"), expected[i].second) << i;
    }
    XmlNode fill = Lines(after, "路体盛土").front();
    EXPECT_EQ(after.ReadText(fill, "数量"), "650");
    EXPECT_EQ(PeriodText(after, fill, 1, "班数"), "3");
    XmlNode preparation = Lines(after, "準備工").front();
    EXPECT_EQ(PeriodText(after, preparation, 1, "日数"), "12");
    EXPECT_EQ(PeriodText(after, preparation, 1, "加算"), "1");
    // 開始 is never taken from the workbook; a line it does not name keeps its quantity.
    EXPECT_EQ(PeriodText(after, cut[0], 1, "開始"), PeriodText(before, Lines(before, "掘削")[0], 1, "開始"));
    // 準備工's 開始 keeps the 1 it had before the import.
    EXPECT_EQ(PeriodText(after, preparation, 1, "開始"), "1");
    EXPECT_EQ(after.ReadText(Lines(after, "種子吹付").front(), "数量"), "900");
}

// Each case must exit with status 1, print its message and write nothing. The first two give each
// importer the other kind of book, and the third gives it a text file.
TEST_F(WorkbookImportCommand, RefusesABookWithoutItsSheetOrNoBookAtAll) {
    const fs::path doc = dir_ / "new.xml";
    ASSERT_EQ(Provisional(doc).status, 0);
    const fs::path text = dir_.Write("notes.xlsx", "not a workbook");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const fs::path out = dir_ / "out.xml";
    const std::vector<Case> cases = {
        {{"import-workbook", "schedule", doc.string(), (dir_ / "provisional.xlsm").string(), "-o",
          out.string()},
         "シートを選択できません。"},
        {{"import-workbook", "provisional", (dir_ / "schedule.xlsx").string(), "-o", out.string()},
         "シートを選択できません。"},
        {{"import-workbook", "schedule", doc.string(), text.string(), "-o", out.string()},
         "[" + text.string() + "] 読み込めません"},
    };
    for (const Case& c : cases) {
        const test::CliRun r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

// The sample's own workbook: one row per line in mode 0, two in mode 2 (the initial schedule above
// the current one, filled only where it differs).
class WrittenWorkbookImport : public ::testing::Test {
protected:
    // Each test starts from a fresh copy of the sample saved as in.xml.
    void SetUp() override {
        doc_ = dir_ / "in.xml";
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", doc_);
    }
    fs::path Book(int mode) const {
        // One file per mode, so the books for modes 0 and 2 do not overwrite each other. The path
        // is returned even when the export failed; the EXPECT has already recorded that failure.
        const fs::path book = dir_ / ("book" + std::to_string(mode) + ".xlsx");
        const test::CliRun r = RunCli({"excel", doc_.string(), "-o", book.string(), "--mode",
                                       std::to_string(mode), "--sheets", "0,1,0,0"});
        EXPECT_EQ(r.status, 0) << r.err;
        return book;
    }
    test::CliRun Import(const fs::path& book, const fs::path& out) const {
        return RunCli({"import-workbook", "schedule", doc_.string(), book.string(), "-o", out.string()});
    }
    test::TempFolder dir_;
    fs::path doc_;
};

// Column numbers on the written sheet, passed to XlsSheetData::Key and XlsCellText.
constexpr int kQuantityColumn = 7;
constexpr int kPeriodOneDaysColumn = 21;

// The row that holds a line's values: the one naming its 細別 (the lower row of two).
int ValueRow(const XlsSheetData& sheet, std::string_view item) {
    // Keeps the row of the last cell, in iteration order, whose column-3 text equals the item.
    // Returns 0 when nothing matches, which EditCell then flags.
    int found = 0;
    for (const auto& [key, cell] : sheet.cells)
        if (XlsSheetData::KeyCol(key) == 3 && std::get_if<std::string>(&cell.value) &&
            std::get<std::string>(cell.value) == item)
            found = XlsSheetData::KeyRow(key);
    return found;
}

// Sets (or, with no value, clears) a value cell of the line named item; its address.
std::string EditCell(const fs::path& book, std::string_view item, int column, XlsValue value) {
    // Reads the whole workbook, edits a cell on its first sheet and writes the book back over the
    // same file. The returned address is what error messages are expected to name.
    XlsWorkbook read = ReadXlsx(book.string());
    XlsSheetData& sheet = read.sheets.front();
    const int row = ValueRow(sheet, item);
    EXPECT_GT(row, 0) << item;
    sheet.cells[XlsSheetData::Key(column, row)].value = std::move(value);
    WriteXlsx(read, book.string());
    return XlsCellText(column, row);
}

std::string Json(const std::string& command, const fs::path& doc) {
    // Returns the raw output text, so the comparisons are exact string matches.
    const test::CliRun r = RunCli({command, doc.string(), "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST_F(WrittenWorkbookImport, UnchangedWorkbookGivesTheSameSchedule) {
    for (const int mode : {0, 2}) {
        const fs::path out = dir_ / ("same" + std::to_string(mode) + ".xml");
        const test::CliRun r = Import(Book(mode), out);
        ASSERT_EQ(r.status, 0) << mode << r.err;
        // An unchanged book must report 0 updated lines in both modes.
        EXPECT_EQ(r.out, "0 行を更新しました。\n") << mode;
        EXPECT_EQ(Json("periods", out), Json("periods", doc_)) << mode;
        EXPECT_EQ(Json("summary", out), Json("summary", doc_)) << mode;
        // The document itself is the one read, apart from the file name a new file records.
        TXMLTag before, after;
        before.LoadFromFile(doc_);
        after.LoadFromFile(out);
        // Copies the input's ファイル名 into the output's cover, which removes the one expected
        // difference before the bytes are compared.
        after.WriteText(after.FindTag(after.RootTag(), "鏡ブロック"),
                        before.ReadText(before.FindTag(before.RootTag(), "鏡ブロック"), "ファイル名"),
                        "ファイル名");
        EXPECT_EQ(after.SaveToBytes(), before.SaveToBytes()) << mode;
    }
}

TEST_F(WrittenWorkbookImport, EditedCellsReachOnlyTheirLine) {
    for (const int mode : {0, 2}) {
        const fs::path book = Book(mode);
        EditCell(book, "掘削", kQuantityColumn, 3600.0);
        EditCell(book, "掘削", kPeriodOneDaysColumn, 18.0);
        // An emptied cell keeps the stored value.
        EditCell(book, "路体（築堤）盛土", kQuantityColumn, std::monostate{});
        const fs::path out = dir_ / ("edited" + std::to_string(mode) + ".xml");
        const test::CliRun r = Import(book, out);
        ASSERT_EQ(r.status, 0) << mode << r.err;
        EXPECT_EQ(r.out, "1 行を更新しました。\n") << mode;
        TXMLTag before, after;
        before.LoadFromFile(doc_);
        after.LoadFromFile(out);
        const XmlNode cut = Lines(after, "掘削").front();
        EXPECT_EQ(after.ReadText(cut, "数量"), "3600") << mode;
        // Once 数量 becomes 3600, the 当初 attribute holds the earlier value, 3200.
        EXPECT_EQ(TXMLTag::ReadAttr(after.FindTag(cut, "数量"), "当初"), "3200") << mode;
        EXPECT_EQ(PeriodText(after, cut, 1, "日数"), "18") << mode;
        EXPECT_EQ(PeriodText(after, cut, 1, "開始"),
                  PeriodText(before, Lines(before, "掘削").front(), 1, "開始"));
        EXPECT_EQ(after.ReadText(Lines(after, "路体（築堤）盛土").front(), "数量"), "2800") << mode;
    }
}

TEST_F(WrittenWorkbookImport, RefusesACellThatIsNotANumberAndWritesNothing) {
    const struct {
        int column;
        const char* text;
    } cases[] = {{kQuantityColumn, "abc"}, {kPeriodOneDaysColumn, "x"}};
    for (const auto& c : cases) {
        // A fresh book is written for each case, because EditCell rewrites the file in place.
        const fs::path book = Book(2);
        const std::string address = EditCell(book, "掘削", c.column, std::string(c.text));
        const fs::path out = dir_ / "refused.xml";
        const test::CliRun r = Import(book, out);
        EXPECT_EQ(r.status, 1) << c.text;
        // The message must name the sheet, the edited cell's address and the offending text in 「」.
        for (const std::string& part :
             {std::string("工程表データ"), address, "「" + std::string(c.text) + "」"})
            EXPECT_NE(r.err.find(part), std::string::npos) << part << " in " << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

} // namespace
} // namespace kivora

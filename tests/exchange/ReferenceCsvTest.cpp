// Reading both layouts of the reference CSV and merging a read document into an open one.
#include "core/exchange/ReferenceCsv.h"

#include "core/common/Cp932.h"
#include "core/document/UnitXMLTag.h"
#include "core/schedule/ScheduleModel.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// KIVORA_FIXTURES is a path given to the build; layout1.csv and layout2.csv are read from it.
const fs::path kFixtures(KIVORA_FIXTURES);

// Reads a field of the cover block 鏡ブロック, giving "(none)" when the field is absent, so that a
// missing field and an empty one can be told apart.
std::string Cover(const TXMLTag& doc, std::string_view name) {
    return doc.ReadText(doc.FindTag(doc.RootTag(), "鏡ブロック"), name, "(none)");
}

// Lines as "level:name" in document order.
std::vector<std::string> Outline(const TXMLTag& doc) {
    std::vector<std::string> out;
    // AllLineElements yields the lines in document order, nested ones included, so the outline
    // shows the hierarchy flattened.
    for (XmlNode line : AllLineElements(doc))
        out.push_back(doc.ReadText(line, "レベル") + ":" + doc.ReadText(line, "名称"));
    return out;
}

// Returns the line with this 名称 at zero-based position nth, or nullptr when there are fewer.
// Because of the && short-circuit, nth is decremented only on a name match; nth = 3 with 準備工 skips
// three matches and returns the fourth, the level-4 line.
XmlNode Line(const TXMLTag& doc, std::string_view name, int nth = 0) {
    for (XmlNode line : AllLineElements(doc))
        if (doc.ReadText(line, "名称") == name && nth-- == 0) return line;
    return nullptr;
}

TCsvImportDefaults Defaults() {
    // The tests bear out these fields as the 準備工 days (5), the 後片付け工 days (3) and the 雨休率 (0.65)
    // given to built documents.
    return {5, 3, 0.65};
}

TEST(ReferenceCsv, Layout1BuildsCoverSitesLinesAndElements) {
    TXMLTag doc;
    // ReadReferenceCsv returns the layout it recognized: 1 here, 2 for the second layout, and 0
    // for a refused file.
    ASSERT_EQ(ReadReferenceCsv(kFixtures / "layout1.csv", Defaults(), doc), 1);
    EXPECT_EQ(Cover(doc, "ファイル名"), "layout1.XML");
    EXPECT_EQ(Cover(doc, "工事名"), "鳴瀬川改修工事");
    EXPECT_EQ(Cover(doc, "事業区分"), "河川改修");
    EXPECT_EQ(Cover(doc, "工事区分"), "河川工事");
    EXPECT_EQ(Cover(doc, "工期自"), "20240401"); // "2024年 4月 1日": spaces read as zeros
    EXPECT_EQ(Cover(doc, "工期至"), "20241017");
    EXPECT_EQ(Cover(doc, "日数"), "200");
    EXPECT_EQ(Cover(doc, "雨休率"), "0.65");

    // The file's own lines sit between a 準備工 chain and a 後片付け工 chain at levels 1 to 4, both built
    // from the defaults. Level 5 never appears, and level-6 elements follow their level-4 item.
    const std::vector<std::string> expected = {
        "1:準備工",         "2:準備工",           "3:準備工",       "4:準備工",
        "1:河川改修",       "2:河川土工",         "3:掘削工",       "4:掘削",
        "6:バックホウ掘削", "2:護岸工",           "3:ブロック積工", "4:ブロック積",
        "6:ブロック据付",   "1:道路改良",         "2:道路土工",     "3:盛土工",
        "4:盛土",           "6:ブルドーザ敷均し", "1:後片付け工",   "2:後片付け工",
        "3:後片付け工",     "4:後片付け工"};
    EXPECT_EQ(Outline(doc), expected); // cost-summary rows left out
    EXPECT_EQ(doc.ReadText(Line(doc, "準備工", 3), "施工日数"), "5");
    EXPECT_EQ(doc.ReadText(Line(doc, "後片付け工", 3), "施工日数"), "3");
    // 施工個所 is an attribute, not a child text, and it numbers the file's level-1 works in order.
    EXPECT_EQ(TXMLTag::ReadAttr(Line(doc, "河川改修"), "施工個所"), "1");
    EXPECT_EQ(TXMLTag::ReadAttr(Line(doc, "道路改良"), "施工個所"), "2");

    XmlNode item = Line(doc, "掘削");
    EXPECT_EQ(doc.ReadText(item, "規格"), "土砂　オープンカット");
    EXPECT_EQ(doc.ReadText(item, "単位数量"), "100");
    EXPECT_EQ(doc.ReadText(item, "区分"), "1");
    XmlNode element = Line(doc, "バックホウ掘削");
    EXPECT_EQ(doc.ReadText(element, "コード"), "KA110010");
    EXPECT_EQ(doc.ReadText(element, "枝番"), "01");
    EXPECT_EQ(doc.ReadText(element, "歩掛適用年月"), "20240401");
    EXPECT_EQ(doc.ReadText(element, "施工条件"), "押土なし");
    // The second pair has a blank answer and gives no condition.
    ASSERT_NE(doc.FindTag(element, "J条件"), nullptr);
    // Only one J条件 child exists; NextSameTag finds no sibling with the same tag.
    EXPECT_EQ(TXMLTag::NextSameTag(doc.FindTag(element, "J条件")), nullptr);
    EXPECT_EQ(doc.ReadText(doc.FindTag(element, "J条件"), "回答"), "土砂");
    // Numbers are unique and positive after the renumbering.
    std::set<std::string> numbers;
    for (XmlNode line : AllLineElements(doc))
        EXPECT_TRUE(numbers.insert(doc.ReadText(line, "番号")).second);
    EXPECT_EQ(numbers.count("0"), 0u);
}

TEST(ReferenceCsv, Layout2TakesTheFilesDailyOutputsAndKnowsItsCostRows) {
    TXMLTag doc;
    ASSERT_EQ(ReadReferenceCsv(kFixtures / "layout2.csv", Defaults(), doc), 2);
    EXPECT_EQ(Cover(doc, "工事名"), "鳴瀬川改修工事");
    EXPECT_EQ(Cover(doc, "工期自"), "20240401");
    EXPECT_EQ(Cover(doc, "日数"), "200");
    // Layout 2 supplies a daily output where the file has one; where it has none the tag is left
    // out rather than left empty.
    EXPECT_EQ(doc.ReadText(Line(doc, "バックホウ掘削"), "日当り施工量"), "220");
    EXPECT_EQ(doc.FindTag(Line(doc, "ブルドーザ敷均し"), "日当り施工量"), nullptr);
    // Cost-summary rows such as 直接工事費 and 工事原価 never become lines.
    EXPECT_EQ(Line(doc, "直接工事費"), nullptr);
    EXPECT_EQ(Line(doc, "工事原価"), nullptr);
    EXPECT_EQ(TXMLTag::ReadAttr(Line(doc, "道路改良"), "施工個所"), "2");
}

TEST(ReferenceCsv, CodesSplitIntoCodeAndBranch) {
    const struct {
        std::string field, code, branch;
    } cases[] = {
        {"KA11001001", "KA11001001", ""},
        {"KA1100100102", "KA11001001", "02"},
        {"KA110010--01", "KA110010", "01"},
        {"-KA11001-", "KA11001", ""},
    };
    // Each case builds a minimal layout-1 document whose fifth row holds the code in the twelfth
    // column and the date in the thirteenth. "KA1100100102" splits into code "KA11001001" and
    // branch "02", "--" also separates the two, and dashes at either end are dropped.
    for (const auto& c : cases) {
        const std::string row = ",,,,,,,作業,m3,1,,\"" + c.field + "\",2024/04/01";
        TXMLTag doc;
        ASSERT_EQ(BuildReferenceDocument({"工事名,a,,事業区分,,b,,工期　自,2024/04/01",
                                          "工事地名,a,,工事区分,,b,,工期　至,2024/05/01",
                                          "工事区分・工種・種別・細別・メモ等,,,数量,,,,施工名称（レベル６）",
                                          "a,,式,1,1,4,", row},
                                         "x.csv", Defaults(), doc),
                  1);
        XmlNode element = Line(doc, "作業");
        EXPECT_EQ(doc.ReadText(element, "コード"), c.code) << c.field;
        // An empty branch leaves 枝番 out entirely, hence the "(none)" default.
        EXPECT_EQ(doc.ReadText(element, "枝番", "(none)"), c.branch.empty() ? "(none)" : c.branch) << c.field;
    }
}

TEST(ReferenceCsv, FilesThatAreNoReferenceCsvAreRefused) {
    const std::string headerA = "工事名,a,,事業区分,,b,,工期　自,2024/04/01";
    const std::string headerB = "工事地名,a,,工事区分,,b,,工期　至,2024/05/01";
    // Each of these builds returns 0 instead of throwing: an empty file, a file without the column
    // headings, a file without 事業区分, and an unrelated CSV.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {headerA, headerB, "a,,式,1,1,1,"}, // no column headings
        {"工事名,a", "工期　自,2024/04/01",
         "レベル,名称,規格(レベル５),単位,数量,単位数量,施工名称(レベル６)"}, // no 事業区分
        {"a,b,c", "1,2,3"},
    };
    for (const auto& lines : refused) {
        TXMLTag doc;
        EXPECT_EQ(BuildReferenceDocument(lines, "x.csv", Defaults(), doc), 0)
            << (lines.empty() ? "" : lines[0]);
    }
    TXMLTag doc;
    // A file that cannot be opened throws EXMLFileError, not the CSV format error.
    EXPECT_THROW(ReadReferenceCsv(kFixtures / "missing.csv", Defaults(), doc), EXMLFileError);
}

// A small layout-1 file: the cover's 工期自, one item and its element with 歩掛適用年月.
std::vector<std::string> Layout1Rows(const std::string& from, const std::string& since) {
    // The first row carries the cover's 工期自 and the fifth row an element with its 歩掛適用年月; a
    // refusal names these rows as 1行目 and 5行目.
    return {"工事名,a,,事業区分,,b,,工期　自," + from, "工事地名,a,,工事区分,,b,,工期　至,2024/05/01",
            "工事区分・工種・種別・細別・メモ等,,,数量,,,,施工名称（レベル６）", "a,,式,1,1,4,",
            ",,,,,,,作業,m3,1,,KA11001001," + since};
}

TEST(ReferenceCsv, DatesAreReadAsWrittenOrRefusedWithTheirFieldAndText) {
    const struct {
        std::string text, date; // date "(none)": the element is left out
    } read[] = {
        {"2024-04-01", "20240401"},     {"2024.4.1", "20240401"},
        {"2024年 4月 1日", "20240401"}, {"20240401", "20240401"},
        {"24/4/1", "20240401"},         {"2024年 4月", "20240401"},
        {"202404", "20240401"},         {"2024-04", "20240401"},
        {"2024年04月**日", "20240401"}, {"2024/ 4/**", "20240401"},
        {"****年**月**日", "(none)"},   {"", "(none)"},
        {" 2024/4/10 ", "20240410"},    {"２０２４年４月１日", "20240401"},
    };
    // Each text is used for both dates. A missing day becomes 01 (for example, "2024年 4月" gives
    // 20240401), and a text with no usable date at all leaves the field out.
    for (const auto& c : read) {
        TXMLTag doc;
        ASSERT_EQ(BuildReferenceDocument(Layout1Rows(c.text, c.text), "x.csv", Defaults(), doc), 1) << c.text;
        EXPECT_EQ(Cover(doc, "工期自"), c.date) << c.text;
        EXPECT_EQ(doc.ReadText(Line(doc, "作業"), "歩掛適用年月", "(none)"), c.date) << c.text;
    }
    // Each bad text is tried once in the cover and once in the element, while the other date holds
    // a valid value.
    for (const std::string text : {"2024/04/00", "2024/13/01", "2024/02/30", "2024/**/01", "R6.4.1", "2024",
                                   "2024/4/1/1", "2024//1", "2024-04-01T00:00"}) {
        for (const bool cover : {true, false}) {
            TXMLTag doc;
            try {
                // The build must throw; returning normally counts as a failure. The message is a
                // fixed two-line prefix followed by the row, the field name and the text as
                // written.
                BuildReferenceDocument(Layout1Rows(cover ? text : "2024/04/01", cover ? "2024/04" : text),
                                       "x.csv", Defaults(), doc);
                ADD_FAILURE() << "accepted " << text;
            } catch (const EReferenceCsvFormat& e) {
                EXPECT_EQ(e.what(),
                          "読み込み可能なCSVデータではありません。\nデータ形式を確認して下さい。\n" +
                              std::string(cover ? "1行目の工期自「" : "5行目の歩掛適用年月「") + text +
                              "」は日付として読めません。");
            }
        }
    }
}

// Contract dates must fall from 1900 through 2150 inclusive, and 工期至 may equal 工期自 but not come
// before it.
TEST(ReferenceCsv, ContractDatesLieInTheCalendarsYearsAndEndNoEarlierThanTheyStart) {
    const auto rows = [](const std::string& from, const std::string& to) {
        std::vector<std::string> r = Layout1Rows(from, "2024/04");
        // The second row is replaced so that it carries 工期至.
        r[1] = "工事地名,a,,工事区分,,b,,工期　至," + to;
        return r;
    };
    const std::string notADate = "は日付として読めません。";
    const std::string outside = "は工期として扱える1900年から2150年までの日付ではありません。";
    const struct {
        std::string from, to, refusal; // refusal "": accepted
    } cases[] = {
        {"1900/01/01", "2150/12/31", ""},
        {"2024/05/01", "2024/05/01", ""},
        {"9999/12/31", "2024/05/01", "1行目の工期自「9999/12/31」" + outside},
        {"1899/12/31", "2024/05/01", "1行目の工期自「1899/12/31」" + outside},
        {"0001/01/01", "2024/05/01", "1行目の工期自「0001/01/01」" + outside},
        {"2024/04/01", "2151/01/01", "2行目の工期至「2151/01/01」" + outside},
        {"-1/01/01", "2024/05/01", "1行目の工期自「-1/01/01」" + notADate},
        {"0000/01/01", "2024/05/01", "1行目の工期自「0000/01/01」" + notADate},
        {"2024/05/02", "2024年5月1日",
         "2行目の工期至「2024年5月1日」は工期自「2024/05/02」より前の日付です。"},
    };
    for (const auto& c : cases) {
        TXMLTag doc;
        try {
            EXPECT_EQ(BuildReferenceDocument(rows(c.from, c.to), "x.csv", Defaults(), doc), 1);
            EXPECT_EQ(c.refusal, "") << c.from << " " << c.to;
        } catch (const EReferenceCsvFormat& e) {
            EXPECT_EQ(e.what(),
                      "読み込み可能なCSVデータではありません。\nデータ形式を確認して下さい。\n" + c.refusal);
            // After a refusal the document has either no root or no cover 工期自, so no partly built
            // cover is left behind.
            EXPECT_EQ(doc.RootTag() ? Cover(doc, "工期自") : "(none)", "(none)");
        }
    }
}

TEST(ReferenceCsv, RowsOfEmptyFieldsAreSkippedAndQuotedLineBreaksStayInTheField) {
    std::vector<std::string> rows = Layout1Rows("2024/04/01", "2024/04");
    // The blank row between the item and its element does not break their pairing.
    rows.insert(rows.begin() + 4, ",,,,,,,,,,,,,"); // between the item and its element
    rows.push_back(",,,,,,,,,,,,,");
    // Whitespace fields, full-width space included, and an empty quoted field count as empty, so
    // this row is skipped too.
    rows.push_back(" , ,\"\",　");
    // The line break lies inside a quoted field of a single row, and it survives into the level-6
    // name.
    rows.push_back(",,,,,,,\"二行の\n作業\",m3,1");
    TXMLTag doc;
    ASSERT_EQ(BuildReferenceDocument(rows, "x.csv", Defaults(), doc), 1);
    const std::vector<std::string> expected = {
        "1:準備工",       "2:準備工",     "3:準備工",     "4:準備工",     "4:a",         "6:作業",
        "6:二行の\n作業", "1:後片付け工", "2:後片付け工", "3:後片付け工", "4:後片付け工"};
    EXPECT_EQ(Outline(doc), expected);
}

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The text followed by lines of "z" up to the size.
std::string Sized(std::string text, std::size_t size) {
    while (text.size() < size) {
        // Appends chunks of at most 100 bytes, each being n − 1 'z' characters and a newline,
        // until the size is met exactly. For example, 150 missing bytes become one 100-byte chunk
        // and one 50-byte chunk.
        const std::size_t n = std::min<std::size_t>(100, size - text.size());
        text += std::string(n - 1, 'z') + "\n";
    }
    return text;
}

// Files that are refused for what they are, with the reason on the third line.
TEST(ReferenceCsv, RefusalNamesUtf8FilesCrLineEndsAndOpenQuotes) {
    const std::string lines =
        "工事名,a,,事業区分,,b,,工期　自,2024/04/01\n工事地名,a,,工事区分,,b,,工期　至,2024/05/01\n"
        "工事区分・工種・種別・細別・メモ等,,,数量,,,,施工名称（レベル６）\na,,式,1,1,4,\n";
    const auto crlf = [](std::string text) {
        // After inserting '\r' before a '\n', at moves past both, so the same '\n' is not found
        // again.
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
            text.insert(at, "\r");
        return text;
    };
    const auto crOnly = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', '\r');
        return text;
    };
    const struct {
        std::string bytes, reason;
    } cases[] = {
        {Utf8ToCp932(crlf(lines)), ""}, // accepted
        {Utf8ToCp932(lines), ""},       // LF alone is a line end too
        {crlf(lines), "UTF-8"},
        {"\xEF\xBB\xBF" + crlf(lines), "UTF-8"},
        {Utf8ToCp932(crOnly(lines)), "改行がCRだけです"},
        {Utf8ToCp932(crlf(lines) + ",,,,,,,\"作業,m3,1\r\n,,,,,,,作業2\r\n"),
         "5行目の引用符(\")が閉じていません。"},
        // the bounds, each met exactly and passed by one: a line's bytes without its line end, the
        // lines (blank ones count), and the file's bytes
        {Utf8ToCp932(crlf(lines)) + std::string(kReferenceCsvMaxLineBytes, 'z') + "\r\n", ""},
        {Utf8ToCp932(crlf(lines)) + std::string(kReferenceCsvMaxLineBytes + 1, 'z') + "\r\n",
         "5行目が長すぎます（8193 バイト。1行は 8192 バイトまでです）。"},
        {Utf8ToCp932(crlf(lines)) + Repeat("\r\n", kReferenceCsvMaxLines - 4), ""},
        {Utf8ToCp932(crlf(lines)) + Repeat("\r\n", kReferenceCsvMaxLines - 4) + "z",
         "行数が多すぎます（20001 行。読み込めるのは 20000 行までです）。"},
        {Sized(Utf8ToCp932(crlf(lines)), kReferenceCsvMaxBytes + 1),
         "ファイルが大きすぎます（2097153 バイト。読み込めるのは 2097152 バイトまでです）。"},
    };
    // The process id in the name keeps test processes running at the same time from writing the
    // same file.
    const fs::path file = fs::temp_directory_path() / ("kivora_csv_" + std::to_string(::getpid()) + ".csv");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Written in binary so the bytes reach the file unchanged; the temporary stream closes at
        // the end of the statement, before the file is read.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        TXMLTag doc;
        try {
            EXPECT_EQ(ReadReferenceCsv(file, Defaults(), doc), 1) << i;
            EXPECT_TRUE(c.reason.empty()) << "accepted: " << i;
        } catch (const EReferenceCsvFormat& e) {
            const std::string message = e.what();
            EXPECT_TRUE(message.starts_with(
                "読み込み可能なCSVデータではありません。\nデータ形式を確認して下さい。\n"))
                << message;
            EXPECT_FALSE(c.reason.empty()) << message;
            // Only the reason needs to appear in the message, after the common prefix.
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
    fs::remove(file);
}

// Both documents come from the same file. Every level-4 line gets period 1 with 日数 10 and a V of
// 10. The current 掘削 is then edited to 25, and every level-4 line of the read document is set to
// 12 with V 12.
class Merge : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ReadReferenceCsv(kFixtures / "layout1.csv", Defaults(), current), 1);
        EnsureLineHistories(current);
        ASSERT_EQ(ReadReferenceCsv(kFixtures / "layout1.csv", Defaults(), read), 1);
        EnsureLineHistories(read);
        // The program's values in the read document; the user's own 日数 on one current line.
        for (TXMLTag* doc : {&current, &read}) {
            for (XmlNode line : AllLineElements(*doc)) {
                if (doc->ReadTextInt(line, "レベル") != 4) continue;
                // The period is added under the line's 工程履歴, looked up after EnsureLineHistories
                // has run on the document.
                XmlNode period = doc->AddTag(doc->FindTag(line, "工程履歴"), "期間");
                TXMLTag::WriteAttrInt(period, 1, "番号");
                XmlNode days = doc->WriteText(period, "10", "日数");
                // V records the value written by the program; a text equal to V is treated as
                // unedited, and one that differs as the user's own.
                TXMLTag::WriteAttr(days, "10", "V");
            }
        }
        XmlNode edited = doc(current, "掘削", {"工程履歴", "期間", "日数"});
        current.WriteText(edited, "25");
        for (XmlNode line : AllLineElements(read)) {
            if (read.ReadTextInt(line, "レベル") != 4) continue;
            XmlNode days = read.FindTag(line, {"工程履歴", "期間", "日数"});
            read.WriteText(days, "12");
            TXMLTag::WriteAttr(days, "12", "V");
        }
    }
    // Finds the node at the given path under the first line with this name.
    static XmlNode doc(TXMLTag& d, std::string_view line, std::initializer_list<std::string_view> path) {
        return d.FindTag(Line(d, line), path);
    }
    std::string Days(TXMLTag& d, std::string_view line) {
        return d.ReadText(doc(d, line, {"工程履歴", "期間", "日数"}), {}, "(none)");
    }

    TXMLTag current;
    TXMLTag read;
};

TEST_F(Merge, UnchangedFileKeepsEveryLineAndTheUsersValues) {
    const auto before = Outline(current);
    std::vector<std::string> phases;
    // The callback gets a phase and a second text; consecutive repeats of a phase are collapsed so
    // that only the sequence of phases is checked.
    MergeReferenceDocument(current, read, true, [&](std::string_view phase, std::string_view) {
        if (phases.empty() || phases.back() != phase) phases.emplace_back(phase);
    });
    EXPECT_EQ(Outline(current), before);
    EXPECT_EQ(Days(current, "掘削"), "25"); // the user's text differs from V: kept
    EXPECT_EQ(Days(current, "盛土"), "12"); // the program's value follows the file
    // Even where the user's text is kept, V takes the file's value.
    EXPECT_EQ(TXMLTag::ReadAttr(doc(current, "掘削", {"工程履歴", "期間", "日数"}), "V"), "12");
    EXPECT_EQ(current.ReadText(doc(current, "掘削", {"工程履歴"}), "雨休率"), "0.65");
    // The fourth 準備工, the level-4 line built from the defaults, ends up with an 雨休率 of 0 in its
    // history.
    EXPECT_EQ(current.ReadText(current.FindTag(Line(current, "準備工", 3), "工程履歴"), "雨休率"), "0");
    EXPECT_EQ(phases, (std::vector<std::string>{"データを取得中...", "データを構成中..."}));
}

TEST_F(Merge, RetypedGradeIsPairedBySimilarityAndKeepsItsSchedule) {
    // Only the grade and quantity change; the name stays the same, so similarity has to pair this
    // line with the current one.
    XmlNode item = Line(read, "ブロック積");
    read.WriteText(item, "控350　間知ブロック　練積", "規格");
    read.WriteText(item, "1300", "数量");
    MergeReferenceDocument(current, read, true);
    ASSERT_EQ(Line(current, "ブロック積", 1), nullptr); // paired, not inserted
    XmlNode merged = Line(current, "ブロック積");
    EXPECT_EQ(current.ReadText(merged, "規格"), "控350　間知ブロック　練積");
    EXPECT_EQ(current.ReadText(merged, "数量"), "1300");
    // The current 日数 was unedited (10 equal to its V), so it follows the file's 12.
    EXPECT_EQ(Days(current, "ブロック積"), "12");
}

TEST_F(Merge, NewLinesAreInsertedInPlaceAndUnmatchedOnesRemovedOnlyWhenAsked) {
    // A new item after 掘削 in the file, and one current line the file no longer has.
    XmlNode after = Line(read, "掘削");
    // The new item becomes the last child of 掘削's parent, and it carries its own level-6 element.
    XmlNode added = read.AddTag(TXMLTag::ParentTag(after), "体系");
    read.WriteText(added, "4", "レベル");
    read.WriteText(added, "床掘り", "名称");
    read.WriteText(added, "m3", "単位");
    XmlNode sub = read.AddTag(added, "体系");
    read.WriteText(sub, "6", "レベル");
    read.WriteText(sub, "バックホウ床掘り", "名称");
    XmlNode gone = Line(current, "盛土工");
    current.WriteText(gone, "法面工", "名称");

    // Assign gives a separate copy, so both merges below start from the same edited current
    // document.
    TXMLTag kept;
    kept.Assign(current);
    MergeReferenceDocument(kept, read, false);
    auto outline = Outline(kept);
    const auto at = std::find(outline.begin(), outline.end(), "4:掘削");
    ASSERT_NE(at, outline.end());
    // at + 1 is 掘削's element バックホウ掘削, so the inserted item and its element come right after it.
    EXPECT_EQ(*(at + 2), "4:床掘り"); // after 掘削 and its element
    EXPECT_EQ(*(at + 3), "6:バックホウ床掘り");
    // With false the renamed line, which the file lacks, stays.
    EXPECT_NE(std::find(outline.begin(), outline.end(), "3:法面工"), outline.end());
    EXPECT_NE(std::find(outline.begin(), outline.end(), "3:盛土工"), outline.end()); // inserted beside it

    // With true, current lines that the file does not match are removed.
    MergeReferenceDocument(current, read, true);
    outline = Outline(current);
    EXPECT_EQ(std::find(outline.begin(), outline.end(), "3:法面工"), outline.end());
    EXPECT_NE(std::find(outline.begin(), outline.end(), "4:盛土"), outline.end());
}

TEST_F(Merge, IdenticalSiblingsKeepTheirOwnPartners) {
    // A second, identical 掘削 in both documents; the file gives the two different days.
    for (TXMLTag* d : {&current, &read}) {
        XmlNode first = Line(*d, "掘削");
        // CopyTag adds a duplicate of the first 掘削 under the same parent, in both documents.
        d->CopyTag(TXMLTag::ParentTag(first), first);
    }
    // The current copy still shows the program's value; the first keeps the user's 25.
    current.WriteText(current.FindTag(Line(current, "掘削", 1), {"工程履歴", "期間", "日数"}), "10");
    XmlNode readSecond = read.FindTag(Line(read, "掘削", 1), {"工程履歴", "期間", "日数"});
    read.WriteText(readSecond, "14");
    TXMLTag::WriteAttr(readSecond, "14", "V");
    MergeReferenceDocument(current, read, false);
    // No third 掘削 appears: each current copy is paired with one read copy, and nothing is
    // inserted.
    EXPECT_EQ(Line(current, "掘削", 2), nullptr);
    EXPECT_EQ(Days(current, "掘削"), "25"); // the user's
    EXPECT_EQ(current.ReadText(current.FindTag(Line(current, "掘削", 1), {"工程履歴", "期間", "日数"})),
              "14");
}

} // namespace
} // namespace kivora

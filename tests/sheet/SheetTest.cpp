/*
 * Tests for one sheet of a book: formulas and the cells that depend on them, error codes and their
 * display texts, number formats, circular references, row and column insertion and deletion, row
 * totals, text overflow, editor entry with prompts, and recalculation of large chains. The
 * SheetTest fixture gives each test a fresh book whose sheet "Sheet1" is reached by user-style
 * addresses such as "B2": At resolves the address to a cell, Set enters text through that cell's
 * column and row, and Show reads the displayed text. Book naming and column-letter conversion are
 * tested on their own at the end.
 */
#include "core/sheet/Sheet.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

class SheetTest : public ::testing::Test {
protected:
    TBook book;
    // Bound after book because members initialise in declaration order, so the book already exists
    // when its sheet is looked up.
    TSheet& sheet = *book.Sheet("Sheet1");

    // Column letters and row number, as a user writes them.
    TCellObj& At(const char* address) {
        std::string a = address;
        // "B12" splits at index 1 into column "B" (2) and row 12; an address with no digit gives
        // npos, and substr(npos) throws std::out_of_range.
        const auto digits = a.find_first_of("0123456789");
        return sheet.Cell(ColumnNumber(a.substr(0, digits)), std::stoi(a.substr(digits)));
    }
    // Returns SetCellText's code, which the error-table test compares with the kCell and kRP
    // constants.
    int Set(const char* address, std::string_view text) {
        TCellObj& c = At(address);
        return sheet.SetCellText(c.Column(), c.Row(), text);
    }
    std::string Show(const char* address) { return At(address).DisplayText(); }
};

TEST_F(SheetTest, FormulasFollowTheCellsTheyReadFrom) {
    Set("A1", "2");
    Set("B1", "=A1*3");
    EXPECT_EQ(Show("B1"), "6");
    Set("C1", "=b1+a1"); // lower case addresses
    EXPECT_EQ(At("C1").FormulaText(), "=B1+A1");
    EXPECT_EQ(Show("C1"), "8");
    Set("A1", "5");
    EXPECT_EQ(Show("B1"), "15");
    EXPECT_EQ(Show("C1"), "20");
    Set("D1", "=sum(A1:C1) / 2");
    EXPECT_EQ(Show("D1"), "20");
    EXPECT_EQ(At("D1").FormulaText(), "=SUM(A1:C1) / 2");
    Set("E1", "=\"abc\"");
    EXPECT_EQ(Show("E1"), "abc");
    Set("B1", "=A1");
    EXPECT_EQ(Show("C1"), "10");
    Set("F1", "=A1=7"); // an assignment to the name a1 does not hide the cell
    EXPECT_EQ(Show("F1"), "7");
    EXPECT_EQ(Show("C1"), "10");
    Set("G1", "=a1 + 0");
    EXPECT_EQ(Show("G1"), "5");
    EXPECT_EQ(At("A1").Dependents().size(), 5u); // B1, C1, the range of D1, F1 and G1, each once
}

// One row of the error table: the formula entered, the code SetCellText must return, and the text
// the cell must then show.
struct ErrorCell {
    const char* formula;
    int code;
    const char* shown;
};

TEST_F(SheetTest, ShowsTheErrorTextsOfTheTable) {
    Set("A1", "memo");
    // A2 is made a text cell so that "memo" is kept there; it is the text operand that makes
    // "=A2*2" fail, while A1 as a number cell drops it.
    At("A2").SetKind(kCellText);
    Set("A2", "memo");
    const ErrorCell cases[] = {
        {"=A99999", kCellOver, "#OVER!"},
        {"=ZZ1", kCellOver, "#OVER!"},
        {"=A0+1", kCellBadRef, "#REF!"},
        {"=1/0", kRPDivZero, "#DIV/0!"},
        {"=(1+2", kRPBracketCount, "括弧に矛盾：個数が合わない"},
        {"=(1+2]", kRPBracketPair, "始まりと終わりが対になっていない"},
        {"=foo+1", kRPNotDefined, "算式解読不能：算出(変数未定義)"},
        {"=1+", kRPBadOperator, "算式解読不能：算出(演算子異常)"},
        {"=1.2.3", kRPBadFormat, "算式解読不能：算出(書式異常)"},
        {"=sqrt(-1)", kRPMathError, "数値演算エラー"},
        {"=sin=1", kRPReserved, "予約語は使用できません"},
        {"=A2*2", kRPTextOperand, "演算異常(文字列)"},
    };
    // Every case reuses C3, and an error must leave no stored value behind.
    for (const auto& c : cases) {
        EXPECT_EQ(Set("C3", c.formula), c.code) << c.formula;
        EXPECT_EQ(Show("C3"), c.shown) << c.formula;
        EXPECT_EQ(At("C3").Text(), "") << c.formula;
    }
    EXPECT_EQ(Show("A1"), ""); // a text in a number cell is not kept
    EXPECT_EQ(CellErrorMessage(kCellOver), "セル番号の指定が正しくありません。シートの範囲を超えています。");
    // A division by zero has a display text but no message, which is why entering "=1/0" in the
    // editor later prompts nothing.
    EXPECT_EQ(CellErrorMessage(kRPDivZero), "");
}

TEST_F(SheetTest, ErrorsPassOnToDependentCells) {
    Set("A1", "=1/0");
    Set("B1", "=A1+1");
    EXPECT_EQ(Show("B1"), "#DIV/0!");
    Set("A1", "=1");
    EXPECT_EQ(Show("B1"), "2");
}

TEST_F(SheetTest, NumbersAreStoredWithTheCellsFormat) {
    struct Case {
        const char* format;
        const char* entered;
        const char* stored;
    } cases[] = {
        {"", "1234.5", "1234.5"},
        {"", "1,234", "1234"},
        {"#,##0", "1234567.5", "1,234,568"},
        {"#,##0.00", "１，２３４．５", "1,234.50"},
        {"0.0#", "2.675", "2.68"},
        {"0.0#", "2", "2.0"},
        {"0", "-0.4", "0"},
        {"#,##0", "-1234", "-1,234"},
        {"0.00", "abc", ""},
        {"0.00", "", ""},
    };
    // The format is set before each entry because the stored text follows it: "1234567.5" under
    // "#,##0" rounds to "1,234,568", and "2" under "0.0#" keeps one required decimal as "2.0".
    for (const auto& c : cases) {
        At("B2").SetNumberFormat(c.format);
        Set("B2", c.entered);
        EXPECT_EQ(At("B2").Text(), c.stored) << c.format << " " << c.entered;
    }
    At("C2").SetKind(kCellText);
    // The row flag is cleared first so that RowChanged(2) can only come from this entry.
    sheet.ClearRowChanged(2);
    Set("C2", "１，２３４ abc");
    EXPECT_EQ(At("C2").Text(), "１，２３４ abc");
    EXPECT_TRUE(sheet.RowChanged(2));
    EXPECT_FALSE(sheet.RowChanged(3));
}

TEST_F(SheetTest, CellsReferringToEachOtherShowTheCircularError) {
    Set("A1", "=B1+1");
    // B1 is still empty here, so A1 is 0 + 1 = 1 before the circle is closed.
    EXPECT_EQ(Show("A1"), "1");
    Set("B1", "=A1+1");
    EXPECT_EQ(At("B1").Code(), kCellCircular);
    EXPECT_EQ(Show("B1"), "循環参照エラー");
    EXPECT_EQ(Show("A1"), "循環参照エラー");
    Set("A2", "=A2+1");
    EXPECT_EQ(Show("A2"), "循環参照エラー");
    // A longer circle that does not pass through the entered cell.
    Set("C1", "=C3");
    Set("C2", "=C1+1");
    Set("C3", "=C2+1");
    EXPECT_EQ(Show("C3"), "循環参照エラー");
    // Breaking the circle recovers.
    Set("B1", "5");
    EXPECT_EQ(Show("A1"), "6");
}

TEST_F(SheetTest, ReferencesFollowInsertedAndDeletedRowsAndColumns) {
    Set("A1", "1");
    Set("A2", "2");
    Set("A3", "4");
    Set("B4", "=A1+$A$2*10");
    Set("C4", "=SUM(A1:A3)");
    // 1 + 2 × 10 = 21; C4 holds 1 + 2 + 4 = 7.
    EXPECT_EQ(Show("B4"), "21");

    // Row 2 is inserted: A2 and A3 move down, so $A$2 becomes $A$3, and A1:A3 grows to A1:A4
    // because the new row lies inside it.
    sheet.InsertRows(2);
    EXPECT_EQ(At("B5").FormulaText(), "=A1+$A$3*10");
    EXPECT_EQ(At("C5").FormulaText(), "=SUM(A1:A4)");
    EXPECT_EQ(Show("B5"), "21");
    Set("A2", "=100"); // the new row lies inside the range
    // 1 + 100 + 2 + 4 = 107.
    EXPECT_EQ(Show("C5"), "107");

    // Every column shifts right by one, so the formulas move from column B to C and from C to D,
    // and their references from A to B.
    sheet.InsertColumns(1);
    EXPECT_EQ(At("C5").FormulaText(), "=B1+$B$3*10");
    EXPECT_EQ(At("D5").FormulaText(), "=SUM(B1:B4)");
    Set("B1", "3");
    // 3 + 2 × 10 = 23, and D5 is 3 + 100 + 2 + 4 = 109.
    EXPECT_EQ(Show("C5"), "23");
    EXPECT_EQ(Show("D5"), "109");

    // Row 1 is deleted: references to it become #REF!, and $B$3 moves up to $B$2.
    sheet.DeleteRows(1);
    EXPECT_EQ(At("C4").FormulaText(), "=#REF!+$B$2*10");
    EXPECT_EQ(Show("C4"), "#REF!");
    EXPECT_EQ(Show("D4"), "#REF!"); // the range lost its first cell

    sheet.DeleteColumns(1);
    EXPECT_EQ(At("B4").FormulaText(), "=#REF!+$A$2*10");
    EXPECT_EQ(Show("B4"), "#REF!");
    Set("B4", "=7");
    EXPECT_EQ(Show("B4"), "7");
}

TEST_F(SheetTest, DeletingAFormulaCellStopsItsRecalculation) {
    Set("A1", "1");
    Set("B2", "=A1*2");
    sheet.DeleteRows(2);
    Set("A1", "5");
    // Deleting the formula's row must also remove it from A1's dependents and from the pending
    // calculation list.
    EXPECT_TRUE(At("A1").Dependents().empty());
    EXPECT_TRUE(sheet.CalcList().empty());
}

TEST_F(SheetTest, RowSubtotalAndTotalCellsSumTheirRow) {
    At("D2").SetKind(kCellRowSubtotal);
    At("G2").SetKind(kCellRowSubtotal);
    At("H2").SetKind(kCellRowTotal);
    Set("B2", "1");
    Set("C2", "2");
    Set("E2", "4");
    Set("F2", "=E2*2");
    // D2 sums B2:C2 to 3, G2 sums E2:F2 to 4 + 8 = 12, and H2 adds only the plain cells, 1 + 2 + 4
    // + 8 = 15, not the subtotals.
    EXPECT_EQ(Show("D2"), "3");
    EXPECT_EQ(Show("G2"), "12");
    EXPECT_EQ(Show("H2"), "15");
    Set("B3", "=H2+D2");
    Set("B2", "10");
    // After B2 becomes 10, H2 is 10 + 2 + 4 + 8 = 24 and D2 is 12, so B3 is 24 + 12 = 36.
    EXPECT_EQ(Show("H2"), "24");
    EXPECT_EQ(Show("B3"), "36");
    Set("I2", "=H2"); // inside the row it sums: a circle
    EXPECT_EQ(Show("I2"), "循環参照エラー");
    book.showTotalCaptions = true;
    EXPECT_EQ(Show("D2"), "[行の小計]");
    EXPECT_EQ(Show("H2"), "[行の合計]");
}

TEST_F(SheetTest, LongTextsOverflowIntoEmptyCellsToTheRight) {
    for (const char* a : {"B1", "D1"})
        At(a).SetKind(kCellText);
    Set("D1", "x");
    Set("B1", "工程表の長い見出しが右へはみ出す"); // 30 bytes × 6 = 180 > 64 + 64
    // The text runs across the empty C1 and stops at D1, which holds text, so E1 is never created.
    EXPECT_EQ(At("C1").OverflowFrom(), &At("B1"));
    EXPECT_EQ(At("D1").OverflowFrom(), nullptr);
    EXPECT_EQ(sheet.Find(5, 1), nullptr);
    // Once D1 is empty, the overflow reaches it as well.
    Set("D1", "");
    EXPECT_EQ(At("D1").OverflowFrom(), &At("B1"));
    Set("B1", "short");
    EXPECT_EQ(At("C1").OverflowFrom(), nullptr);
}

// Answers every question with its default and records each message in shown, so a test can count
// what the editor reported.
struct ScriptedPrompt : IPrompt {
    std::vector<std::string> shown;
    Answer Ask(std::string_view, Answer a, bool, MessageKind) override { return a; }
    void Inform(std::string_view m) override { shown.emplace_back(m); }
    void Warn(std::string_view m) override { shown.emplace_back(m); }
    void Error(std::string_view m) override { shown.emplace_back(m); }
    int Choose(std::string_view, const std::vector<std::string>&, int d) override { return d; }
};

TEST_F(SheetTest, EditorEntryWithAnErrorRestoresThePreviousContent) {
    ScriptedPrompt prompt;
    Set("A1", "3");
    Set("B1", "=A1+1");
    // A failed entry returns false, reports the bracket error once, and leaves B1 as it was.
    EXPECT_FALSE(sheet.EnterText(2, 1, "=(A1", prompt));
    EXPECT_EQ(prompt.shown, std::vector<std::string>{"括弧に矛盾があります。（個数が合わない）"});
    EXPECT_EQ(At("B1").FormulaText(), "=A1+1");
    EXPECT_EQ(Show("B1"), "4");
    EXPECT_TRUE(sheet.EnterText(2, 1, "=1/0", prompt)); // "#DIV/0!" has no message
    EXPECT_EQ(prompt.shown.size(), 1u);
    // With messages off, an error still returns false but nothing reaches the prompt.
    sheet.showMessages = false;
    EXPECT_FALSE(sheet.EnterText(3, 1, "=A0", prompt));
    EXPECT_EQ(prompt.shown.size(), 1u);
    EXPECT_FALSE(At("C1").HasFormula());
    // A formula that lost its reference comes back as it was.
    Set("D1", "=A2+A1");
    sheet.DeleteRows(2);
    EXPECT_FALSE(sheet.EnterText(4, 1, "=(", prompt));
    EXPECT_EQ(At("D1").FormulaText(), "=#REF!+A1");
    EXPECT_EQ(Show("D1"), "#REF!");
}

TEST_F(SheetTest, LongChainsRecalculateWithoutDeepRecursion) {
    constexpr int kRows = 50000;
    sheet.SetSize(3, kRows + 1);
    // Automatic calculation is off so that the 50,000 entries do not recalculate one by one.
    sheet.autoCalc = false;
    sheet.SetCellText(1, 1, "1");
    for (int r = 2; r <= kRows; ++r)
        sheet.SetCellText(1, r, "=A" + std::to_string(r - 1) + "+1");
    sheet.SetCellText(1, 1, "2");
    sheet.Recalc(sheet.Cell(1, 1));
    // A50000 = A1 + 49,999 = 2 + 49,999 = 50,001.
    EXPECT_EQ(sheet.Cell(1, kRows).Text(), std::to_string(kRows + 1));
    sheet.SetCellText(1, 1, "3");
    sheet.RecalcAll(); // one pass in dependency order, not one walk per formula
    EXPECT_EQ(sheet.Cell(1, kRows).Text(), std::to_string(kRows + 2));
}

TEST_F(SheetTest, SharedInputsAreEvaluatedOncePerRecalculation) {
    // Each cell reads the two above it: a walk that re-evaluates on every path would take
    // exponential time here.
    sheet.SetSize(3, 202);
    Set("A1", "1");
    Set("A2", "1");
    for (int r = 3; r <= 200; ++r)
        sheet.SetCellText(1, r, "=mod(A" + std::to_string(r - 1) + "+A" + std::to_string(r - 2) + ",1000)");
    Set("A1", "2");
    // With A1 = 2 and A2 = 1: A3 = 3, A4 = 4, A5 = 7.
    EXPECT_EQ(Show("A5"), "7"); // 2 1 3 4 7
    int evaluations = 0;
    // B1 is turned into a host cell whose value comes from hostCompute; the lambda counts each
    // call and returns code 0 through the comma operator.
    sheet.Cell(2, 1).SetKind(kCellNumber | kCellHostFlag);
    sheet.hostCompute = [&](TCellObj&) { return ++evaluations, 0; };
    Set("B2", "=B1+A200");
    Set("A1", "3");
    EXPECT_EQ(evaluations, 0);  // the host cell reads nothing that changed
    EXPECT_EQ(Show("A5"), "9"); // 3 1 4 5 9
}

TEST(Book, KeepsNamedSheets) {
    TBook book;
    ASSERT_EQ(book.SheetCount(), 1);
    EXPECT_EQ(book.ActiveSheet(), book.Sheet("Sheet1"));
    book.AddSheet("細別毎");
    book.AddSheet("データ");
    // A duplicate name throws, as a rename onto an existing name does below, while an unknown name
    // only returns false.
    EXPECT_THROW(book.AddSheet("データ"), std::invalid_argument);
    EXPECT_TRUE(book.RenameSheet("Sheet1", "表紙"));
    EXPECT_THROW(book.RenameSheet("表紙", "データ"), std::invalid_argument);
    EXPECT_FALSE(book.RenameSheet("nothing", "x"));
    EXPECT_TRUE(book.DeleteSheet("表紙"));
    EXPECT_FALSE(book.DeleteSheet("表紙"));
    // Deleting the active sheet makes 細別毎 the active one.
    EXPECT_EQ(book.ActiveSheet(), book.Sheet("細別毎"));
    EXPECT_EQ(book.SheetCount(), 2);
}

TEST(ColumnLetters, RoundTrip) {
    for (auto [n, s] : std::vector<std::pair<int, std::string>>{
             {1, "A"}, {26, "Z"}, {27, "AA"}, {702, "ZZ"}, {703, "AAA"}}) {
        EXPECT_EQ(ColumnLetters(n), s);
        EXPECT_EQ(ColumnNumber(s), n);
    }
    // A string that contains a digit is not a column name and yields 0.
    EXPECT_EQ(ColumnNumber("a1"), 0);
}

} // namespace
} // namespace kivora

/*
 * Tests the formula engine TRPCore and its variants. Calc evaluates multi-line text with half- and
 * full-width symbols, variables and built-in functions. It returns 0 and leaves the value in
 * Result, or returns an error code with a message naming the line. Variables persist across Calc
 * calls until ClearVariables. Tokenize exposes the token stream. A TRPXls subclass supplies cells
 * and ranges through its resolver overrides. TRPQK and TRPModule change function arities and add
 * logical and list operators, and TRPCache reuses prepared formulas.
 */
#include "core/sheet/RPCore.h"
#include "core/sheet/RPVariants.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

struct ValueCase {
    const char* formula;
    double value;
};

// Variables are cleared before each formula, so a value left by an earlier case can't satisfy an
// undefined name. The ASSERTs end the helper at the first failing case.
void ExpectValues(TRPCore& engine, std::initializer_list<ValueCase> cases) {
    for (const auto& c : cases) {
        engine.ClearVariables();
        ASSERT_EQ(engine.Calc(c.formula), 0) << c.formula << ": " << engine.Message();
        ASSERT_TRUE(engine.Result().IsNumber()) << c.formula;
        EXPECT_DOUBLE_EQ(engine.Result().number, c.value) << c.formula;
    }
}

TEST(Formula, EvaluatesArithmeticInHalfAndFullWidth) {
    TRPCore engine;
    // Traces: "1＋2×3" is 1 + 6, so "×" binds tighter than "＋", and "2^3^2" is 8^2. "mod(-7,3)"
    // takes the sign of the dividend. int(-2.5) rounds down to -3, while fix cuts toward zero to
    // -2. "3√(27)" is a cube root.
    ExpectValues(engine, {
                             {"1＋2×3", 7},
                             {"(1+2)*3", 9},
                             {"（３＋４）÷７", 1},
                             {"2^3", 8},
                             {"2^3^2", 64}, // equal strengths group from the left
                             {"-2^2", -4},  // the sign binds looser than "^"
                             {"2*-3", -6},
                             {"-(1+2)", -3},
                             {"+5", 5},
                             {"10-2-3", 5},
                             {"8/2/2", 2},
                             {"1.5 + .5", 2},
                             {"{1+[2*3]}", 7},
                             {"sqrt(16)", 4},
                             {"√(9)", 3},
                             {"3√(27)", 3},
                             {"sqrt 16 + 1", 5}, // a function without brackets takes the next operand
                             {"mod(7,3)", 1},
                             {"mod(-7,3)", -1},
                             {"int(-2.5)", -3},
                             {"fix(-2.5)", -2},
                             {"abs(-4)", 4},
                             {"max(2,5)", 5},
                             {"min(2,5)", 2},
                             {"log(1000)", 3},
                             {"ln(exp(2))", 2},
                             {"deg(pai)", 180},
                             {"rad(180)", 3.141592653589793},
                             {"grad(π)", 200},
                             {"if(0,1,2)", 2},
                             {"if(5,1,2)", 1},
                             {"3=3", 1},
                             {"3<>3", 0},
                             {"2<3", 1},
                             {"2≧3", 0},
                             {"3==3", 1},
                             {"1+2==3", 1}, // comparisons bind tighter than "+": 1 + (2==3)
                             {"round(2.675,2)", 2.68},
                             {"rounddown(-2.675,2)", -2.67},
                             {"roundup(2.671,2)", 2.68},
                             {"round(1234,-2)", 1200},
                         });
}

TEST(Formula, AssignsAndReadsVariablesAcrossStatements) {
    TRPCore engine;
    // The value of the whole statement, 3, is left in Result as well as in both variables.
    ASSERT_EQ(engine.Calc("a=b=3"), 0);
    EXPECT_EQ(engine.Variable("a")->number, 3);
    EXPECT_EQ(engine.Variable("b")->number, 3);
    EXPECT_EQ(engine.Result().number, 3);

    engine.ClearVariables();
    // Statements are split at line ends, and Result holds the value of the last one.
    ASSERT_EQ(engine.Calc("x=1\nx+1"), 0);
    EXPECT_EQ(engine.Result().number, 2);

    // A line that ends in an operator continues on the next line.
    ASSERT_EQ(engine.Calc("1+\n2"), 0);
    EXPECT_EQ(engine.Result().number, 3);

    // Later "=" in a statement compare; variables survive to the next formula.
    ASSERT_EQ(engine.Calc("y = x = 1"), 0);
    EXPECT_EQ(engine.Variable("y")->number, 1);
    ASSERT_EQ(engine.Calc("Ｙ＋１"), 0); // full-width name, same variable
    EXPECT_EQ(engine.Result().number, 2);

    // "n++" raises n by one, from 1 to 2.
    ASSERT_EQ(engine.Calc("n=1\nn++"), 0);
    EXPECT_EQ(engine.Variable("n")->number, 2);
    ASSERT_EQ(engine.Calc("1--2"), 0); // not a decrement: minus a negative number
    EXPECT_EQ(engine.Result().number, 3);
}

struct ErrorCase {
    const char* formula;
    int code;
    const char* message;
};

// Messages add the line of the failing statement, so the undefined y on the second line reports
// "(2行目)"; an empty formula has no line to name.
TEST(Formula, ReportsErrorsWithTheirMessagesAndLines) {
    const ErrorCase cases[] = {
        {"1/0", kRPDivZero, "ゼロ除算(1行目)"},
        {"mod(1,0)", kRPDivZero, "ゼロ除算(1行目)"},
        {"(1+2", kRPBracketCount, "括弧不整合(1行目)"},
        {"1+2)", kRPBracketCount, "括弧不整合(1行目)"},
        {"(1+2]", kRPBracketPair, "括弧不整合(1行目)"},
        {"foo+1", kRPNotDefined, "変数未定義(1行目)"},
        {"x=1\ny+1", kRPNotDefined, "変数未定義(2行目)"},
        {"'abc'+1", kRPTextOperand, "演算異常(文字列)(1行目)"},
        {"sqrt(-1)", kRPMathError, "演算異常(1行目)"},
        {"10^400", kRPMathError, "演算異常(1行目)"},
        {"=3", kRPNoTarget, "代入先未設定(1行目)"},
        {"sin=3", kRPReserved, "予約語使用(1行目)"},
        {"", kRPEmpty, "算式未入力"},
        {"  \n ", kRPEmpty, "算式未入力"},
        {"1 2", kRPBadOperator, "算式異常(1行目)"},
        {"1+", kRPBadOperator, "算式異常(1行目)"},
        {"*2", kRPBadOperator, "算式異常(1行目)"},
        {"1.2.3", kRPBadFormat, "算式異常(1行目)"},
        {"max(1)", kRPBadOperator, "算式異常(1行目)"},
        {"(1,2)", kRPBadOperator, "算式異常(1行目)"},
        {"()", kRPBadOperator, "算式異常(1行目)"},
        {"1/0+foo", kRPDivZero, "ゼロ除算(1行目)"}, // the first failure stays
    };
    // One engine runs all the cases, so each Calc must reset the previous error and message, or
    // the later cases would report the wrong text.
    TRPCore engine;
    for (const auto& c : cases) {
        EXPECT_EQ(engine.Calc(c.formula), c.code) << c.formula;
        EXPECT_EQ(engine.Message(), c.message) << c.formula;
    }
}

// Known codes map to fixed texts, and a code not in the table shows its number in brackets.
TEST(Formula, ErrorTextCoversTheTable) {
    EXPECT_EQ(TRPCore::ErrorText(0), "");
    EXPECT_EQ(TRPCore::ErrorText(-1), "未定義異常");
    EXPECT_EQ(TRPCore::ErrorText(-9), "ゼロ除算");
    EXPECT_EQ(TRPCore::ErrorText(-13, 2), "無効な文字列(2行目)");
    EXPECT_EQ(TRPCore::ErrorText(-15, 2), "答え未設定"); // no line outside -13..-1
    EXPECT_EQ(TRPCore::ErrorText(-16), "単位数量未設定");
    EXPECT_EQ(TRPCore::ErrorText(-42), "未定義異常(-42)");
}

TEST(Formula, TokenisesSeparatorsQuotesAndTags) {
    TRPCore engine;
    // The full-width space separates tokens, quotes yield their inner text, and each input line
    // ends with kRPEndOfLine. The full-width number keeps its source, while its text becomes
    // "12.5" with one decimal. The 'x y' column is 6, which a UTF-8 byte count could not give,
    // since the full-width space alone takes three bytes.
    const TRPItems items = engine.Tokenize({"a　 >= 'x y'+<b>", "#2024/1/1#＋１２．５"});
    std::vector<std::pair<int, std::string>> got;
    for (const auto& it : items)
        got.emplace_back(it.kind, it.kind == kRPEndOfLine ? "" : it.source);
    const std::vector<std::pair<int, std::string>> want = {
        {kRPIdentifier, "a"},    {kRPCompare, ">="}, {kRPSingleQuoted, "x y"},    {kRPOperator, "+"},
        {kRPTag, "<b>"},         {kRPEndOfLine, ""}, {kRPHashQuoted, "2024/1/1"}, {kRPOperator, "＋"},
        {kRPNumber, "１２．５"}, {kRPEndOfLine, ""}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(items[8].text, "12.5");
    EXPECT_EQ(items[8].decimals, 1);
    EXPECT_EQ(items[2].column, 6);

    // A sheet-qualified cell is a single reference token with lowercased text, and "1e5" is a bad
    // number because the tokenizer takes no exponent.
    const TRPItems refs = engine.Tokenize({"Sheet1!A1 + 1e5"});
    EXPECT_EQ(refs[0].kind, kRPReference);
    EXPECT_EQ(refs[0].text, "sheet1!a1");
    EXPECT_EQ(refs[2].kind, kRPBadNumber);
}

// Equal texts compare to 1, and if passes a text result through unchanged, but ordering a text
// against a number is an error.
TEST(Formula, TextValuesCompareAndPassThroughIf) {
    TRPCore engine;
    ASSERT_EQ(engine.Calc("\"abc\"=\"abc\""), 0);
    EXPECT_EQ(engine.Result().number, 1);
    ASSERT_EQ(engine.Calc("if(1,'yes','no')"), 0);
    EXPECT_EQ(engine.Result().text, "yes");
    EXPECT_EQ(engine.Calc("'a'<1"), kRPTextOperand);
}

// A host that supplies cells by name and ranges as lists.
class FakeXls : public TRPXls {
protected:
    // Item text arrives lowercased, so "A1" in a formula matches "a1". The three names give a
    // number, a text and an empty value, and any other name is undefined.
    int ResolveName(const TRPItem& item, TRPValue& out) override {
        if (item.text == "a1")
            out = TRPValue::Number(2);
        else if (item.text == "a2")
            out = TRPValue::Text("memo");
        else if (item.text == "a3")
            out = TRPValue();
        else
            return kRPNotDefined;
        return 0;
    }
    int ResolveReference(const TRPItem& item, TRPValue& out) override {
        // Only range items are answered, and each becomes a List value; anything else reports not
        // defined.
        if (item.subKind != kRPSubRange) return kRPNotDefined;
        out.type = TRPValue::Type::List;
        if (item.text == "a1:a3")
            out.list = {TRPValue::Number(2), TRPValue::Text("memo"), TRPValue()};
        else if (item.text == "b1:b2")
            out.list = {TRPValue(), TRPValue()};
        else
            return kRPNotDefined;
        return 0;
    }
};

TEST(Formula, XlsFunctionsWorkOverHostRanges) {
    FakeXls engine;
    ExpectValues(engine, {
                             {"sum(A1:A3)", 2},
                             {"sum(A1:A3, 5, A1)", 9},
                             {"counta(A1:A3)", 2},
                             {"isblank(A3)", 1},
                             {"isblank(B1:B2)", 1},
                             {"isblank(A1:A3)", 0},
                             {"pi()*0+a1", 2},
                             {"A3+1", 1}, // an empty cell counts 0
                         });
    // A lone text argument is an error, unlike a text cell inside a range, which sum skips.
    EXPECT_EQ(engine.Calc("sum(A2)"), kRPTextOperand);
    // ":" between non-reference operands is rejected as a bad operator.
    EXPECT_EQ(engine.Calc("(1+2):3"), kRPBadOperator);
}

TEST(Formula, QKVariantTakesFlexibleArguments) {
    TRPQK engine;
    // In TRPQK, if may omit the false branch, giving 0. round without a digit count rounds to a
    // whole number, 2.5 to 3; rounddown(-2.5) moves toward zero, to -2. max and min take any count
    // from one up, and zero arguments is an error.
    ExpectValues(engine, {
                             {"if(0,1)", 0},
                             {"round(2.5)", 3},
                             {"rounddown(-2.5)", -2},
                             {"roundup(2.1)", 3},
                             {"max(1,7,3)", 7},
                             {"min(4)", 4},
                             {"round(2.675,2)", 2.68},
                         });
    EXPECT_EQ(engine.Calc("max()"), kRPBadOperator);
}

TEST(Formula, ModuleCombinesConditionsAndValueLists) {
    TRPModule engine;
    engine.SetVariable("k", TRPValue::Number(2));
    // A list on one side of a comparison: "=" gives 1 when any item matches, "<>" when none does,
    // and "(1,2) < 2" gives 1 though only its first item is below 2.
    ExpectValues(engine, {
                             {"1 & 0", 0},
                             {"1 | 0", 1},
                             {"2>1 & 3>2", 1},
                             {"2>1 & 3>4 | 1", 1},
                             {"2 = (1,2,3)", 1},
                             {"5 = (1,2,3)", 0},
                             {"5 <> (1,2,3)", 1},
                             {"2 <> (1,2,3)", 0},
                             {"(1,2) < 2", 1},
                         });
    // Set again because ExpectValues cleared the variables before each case.
    engine.SetVariable("k", TRPValue::Number(2));
    ASSERT_EQ(engine.Calc("(k)=(1,2)"), 0); // a statement that starts with "(" assigns nothing
    EXPECT_EQ(engine.Result().number, 1);
}

TEST(Formula, CacheReusesPreparedFormulas) {
    TRPCore engine;
    // The cache holds at most two prepared formulas keyed by their text. A reused formula still
    // reads current variable values, so x*2 gives 8 and then 10.
    TRPCache cache(engine, 2);
    engine.SetVariable("x", TRPValue::Number(4));
    ASSERT_EQ(cache.Calc("x*2"), 0);
    EXPECT_EQ(engine.Result().number, 8);
    engine.SetVariable("x", TRPValue::Number(5));
    ASSERT_EQ(cache.Calc("x*2"), 0);
    EXPECT_EQ(engine.Result().number, 10);
    EXPECT_EQ(cache.Size(), 1u);
    // These two formulas fill the cache and push out "x*2", the oldest entry.
    cache.Calc("1");
    cache.Calc("2");
    EXPECT_EQ(cache.Size(), 2u); // the oldest was forgotten
    // An error from a cached formula still comes back as the engine's code.
    EXPECT_EQ(cache.Calc("1/0"), kRPDivZero);
}

} // namespace
} // namespace kivora

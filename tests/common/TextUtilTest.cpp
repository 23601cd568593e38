/*
 * Checks the width conversions, case mapping and space trimming of the text helpers, each against
 * a table of inputs and expected outputs. The width tests pass a set of character classes, so each
 * row shows which groups of characters a call converts and which it leaves alone. Full-width
 * results are also run through the CP932 encoder to show they can be written in that encoding. The
 * round-trip test ties the two directions together, and the trim test fixes which characters count
 * as spaces.
 */
#include "core/common/TextUtil.h"

#include "core/common/Cp932.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

// One row of a width table: the input, the classes to convert, and the text expected back.
struct WidthCase {
    const char* text;
    WidthClass classes;
    const char* result;
};

TEST(TextUtil, ToHalfWidth) {
    const WidthCase cases[] = {
        {"ＲＣ２５０", kAllWidth, "RC250"},
        {"ガパヴ", kAllWidth, "ｶﾞﾊﾟｳﾞ"},
        {"鉄筋（ＳＤ３４５）", kAllWidth, "鉄筋(SD345)"},
        {"　ａ　", kAllWidth, " a "},
        {"￥１００＼", kAllWidth, "\\100\\"},
        {"〜－−～", kAllWidth, "~--~"},
        {"ー・「」。、゛゜", kAllWidth, "ｰ･｢｣｡､ﾞﾟ"},
        {"ヰヱヮヵヶ漢字ひらがな①￠", kAllWidth, "ヰヱヮヵヶ漢字ひらがな①￠"}, // no half-width form in CP932
        {"abc 12", kAllWidth, "abc 12"},
        {"ＡＢ１２ガ！", WidthClass::Digits, "ＡＢ12ガ！"},
        {"ＡＢ１２ガ！", WidthClass::Katakana, "ＡＢ１２ｶﾞ！"},
        {"Ａ１（ガ）　", kAlnum, "A1（ガ）　"},
        {"Ａ１（ガ）　", WidthClass::Signs | WidthClass::Space, "Ａ１(ガ) "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToHalfWidth(c.text, c.classes), c.result) << c.text;
}

TEST(TextUtil, ToFullWidthGivesTextsThatCp932Holds) {
    const WidthCase cases[] = {
        {"ｶﾞﾊﾟｳﾞｱ", kAllWidth, "ガパヴア"},
        {"RC250", kAllWidth, "ＲＣ２５０"},
        {"(変更 第5回)", kAllWidth, "（変更　第５回）"},
        {"a\\~\"'", kAllWidth, "ａ＼～＂＇"},
        {"ﾜﾞｦﾞｱﾞﾟ", kAllWidth, "ワ゛ヲ゛ア゛゜"}, // no combined form in CP932
        {"ｰ･｢｣｡､", kAllWidth, "ー・「」。、"},
        {"ｶﾞ A1", WidthClass::Katakana, "ガ A1"},
        {"a-b 1", WidthClass::Signs, "a－b 1"},
        {"a-b 1", kAlnum, "ａ-ｂ １"},
        {"", kAllWidth, ""},
    };
    for (const auto& c : cases) {
        const std::string full = ToFullWidth(c.text, c.classes);
        EXPECT_EQ(full, c.result) << c.text;
        // A result that CP932 cannot encode fails here even when it matches the expected text, so
        // a combined kana form with no CP932 code would be caught.
        EXPECT_TRUE(TryUtf8ToCp932(full).has_value()) << full;
    }
}

TEST(TextUtil, WidthConversionRoundTrips) {
    for (const char* text : {"ＲＣ２５０ガパヴ　（Ｓｄ）", "ｺﾝｸﾘｰﾄ打設 1.5m3"}) {
        // Narrowing first loses nothing that widening needs: both orders end in the same
        // full-width text, and the same holds the other way round.
        EXPECT_EQ(ToFullWidth(ToHalfWidth(text)), ToFullWidth(text)) << text;
        EXPECT_EQ(ToHalfWidth(ToFullWidth(text)), ToHalfWidth(text)) << text;
    }
}

TEST(TextUtil, CaseMapping) {
    // The upper and lower variants narrow the text and then map case, while ToUpper and ToLower
    // keep each character's width.
    EXPECT_EQ(ToHalfWidthUpper("ｃ１ ａｂ-x"), "C1 AB-X");
    EXPECT_EQ(ToHalfWidthLower("ＳＤ３４５ｍ３"), "sd345m3");
    EXPECT_EQ(ToUpper("ａｂｃ工事"), "ＡＢＣ工事");
    EXPECT_EQ(ToLower("ABC"), "abc");
}

struct TrimCase {
    const char* text;
    const char* both;
    const char* left;
    const char* right;
};

TEST(TextUtil, TrimsHalfWidthAndIdeographicSpaces) {
    const TrimCase cases[] = {
        {"　 a b　 ", "a b", "a b　 ", "　 a b"},
        {"", "", "", ""},
        {"　　 ", "", "", ""},
        {"\n", "\n", "\n", "\n"}, // line feeds and tabs are no spaces here
        {"\tx ", "\tx", "\tx ", "\tx"},
        {"工事　", "工事", "工事　", "工事"},
    };
    // Each input goes through all three trims; only the ASCII space and the ideographic space are
    // removed, and only from the ends.
    for (const auto& c : cases) {
        EXPECT_EQ(StripSpaces(c.text), c.both) << c.text;
        EXPECT_EQ(StripLeftSpaces(c.text), c.left) << c.text;
        EXPECT_EQ(StripRightSpaces(c.text), c.right) << c.text;
    }
}

} // namespace
} // namespace kivora

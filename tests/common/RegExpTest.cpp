/*
 * Tests TRegExp, whose matches carry a position and length in CP932 bytes beside the UTF-8 offset
 * and text. The cases cover the global flag, capture groups, the ignoreCase and multiLine options,
 * Replace with $ references, rejected patterns, Escape, and bytes that are not valid UTF-8.
 */
#include "core/common/RegExp.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(RegExp, FindAllGivesCp932BytePositions) {
    // 工事 is 4 bytes in CP932 (6 in UTF-8); half-width katakana are 1 byte (3 in UTF-8).
    const auto matches = TRegExp("ABC", {.global = true}).Execute("工事ABC工事ABC");
    ASSERT_EQ(matches.size(), 2u);
    // The first ABC follows 工事 (4 CP932 bytes), so it starts at 4. The second follows 工事ABC工事,
    // which is 4 + 3 + 4 = 11 bytes, or 6 + 3 + 6 = 15 in UTF-8.
    EXPECT_EQ(matches[0].position, 4u);
    EXPECT_EQ(matches[1].position, 11u);
    EXPECT_EQ(matches[1].length, 3u);
    EXPECT_EQ(matches[1].utf8Position, 15u);
    EXPECT_EQ(matches[1].text, "ABC");

    const auto kana = TRegExp("[0-9]+").Execute("ｺｳｼﾞ123");
    ASSERT_EQ(kana.size(), 1u);
    // The four half-width katakana are one CP932 byte each, so the digits start at 4.
    EXPECT_EQ(kana[0].position, 4u);
    EXPECT_EQ(kana[0].length, 3u);

    const auto kanji = TRegExp("回工").Execute("第1回工事");
    ASSERT_EQ(kanji.size(), 1u);
    EXPECT_EQ(kanji[0].text, "回工");
    // 第 is 2 bytes and 1 is 1 byte, so 回 starts at byte 3, and 回工 is 4 bytes long.
    EXPECT_EQ(kanji[0].position, 3u);
    EXPECT_EQ(kanji[0].length, 4u);
}

TEST(RegExp, GlobalOffGivesTheFirstMatchOnly) {
    const TRegExp first("[0-9]+");
    const auto matches = first.Execute("a1 b22 c333");
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].text, "1");
    EXPECT_EQ(TRegExp("[0-9]+", {.global = true}).Execute("a1 b22 c333").size(), 3u);
    EXPECT_TRUE(TRegExp("x").Execute("abc").empty());
}

TEST(RegExp, GroupsOfAMatch) {
    const auto m = TRegExp("(a)|(b)").Execute("b");
    ASSERT_EQ(m.size(), 1u);
    // Every group has an entry, and a group that took no part in the match gives an empty string.
    EXPECT_EQ(m[0].groups, (std::vector<std::string>{"", "b"}));
}

TEST(RegExp, OptionsIgnoreCaseAndMultiLine) {
    const std::string path = "/data/WBGT_47662_2020.csv";
    EXPECT_TRUE(TRegExp("wbgt_[0-9]+_", {.ignoreCase = true}).Test(path));
    EXPECT_FALSE(TRegExp("wbgt_[0-9]+_").Test(path));
    EXPECT_TRUE(TRegExp(".csv", {.ignoreCase = true}).Test("PREC.CSV"));
    EXPECT_TRUE(TRegExp("ａｂ", {.ignoreCase = true}).Test("ＡＢ"));

    const std::string text = "地点,東京\n降水量の合計(mm),1";
    // Without multiLine, ^ matches only at the start of the whole text, not after the newline.
    EXPECT_FALSE(TRegExp("^降水量の合計").Test(text));
    EXPECT_TRUE(TRegExp("^降水量の合計", {.multiLine = true}).Test(text));
    EXPECT_TRUE(TRegExp("東京$", {.multiLine = true}).Test(text));
}

struct ReplaceCase {
    const char* pattern;
    bool global;
    const char* text;
    const char* replacement;
    const char* result;
};

TEST(RegExp, ReplacesWithGroupReferences) {
    // $` and $' are the text before and after the match, so b in abc gives a + a|c + c = aa|cc.
    // $12 with only one group reads as $1 followed by 2. x* matches empty at 0, 1 and 2, giving
    // -a-b-.
    const ReplaceCase cases[] = {
        {"(\\d+)-(\\d+)", true, "a 1-2 b 3-4", "$2/$1", "a 2/1 b 4/3"},
        {"(\\d+)-(\\d+)", false, "a 1-2 b 3-4", "$2/$1", "a 2/1 b 3-4"},
        {"工事", true, "工事と工事", "[$&]", "[工事]と[工事]"},
        {"b", false, "abc", "$`|$'", "aa|cc"},
        {"x", false, "x", "$$ $9 $0 $ a$", "$ $9 $0 $ a$"},
        {"(a)", false, "a", "$12", "a2"}, // $12 without a 12th group is $1 and "2"
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", false, "abcdefghijkl", "$12$10", "lj"},
        {"[a-z_]", true, "wbgt_47662_", "", "47662"},
        {"x*", true, "ab", "-", "-a-b-"}, // empty matches between the characters
        {"\\\\", true, "a\\b", "/", "a/b"},
        {"(a)|(b)", true, "ab", "[$2]", "[][b]"},
    };
    for (const auto& c : cases) {
        TRegExpOptions options;
        options.global = c.global;
        EXPECT_EQ(TRegExp(c.pattern, options).Replace(c.text, c.replacement), c.result) << c.pattern;
    }
}

TEST(RegExp, RejectedPatternNamesThePattern) {
    for (const char* pattern : {"(abc", "[", "a{2,1}", "*"}) {
        try {
            TRegExp re(pattern);
            ADD_FAILURE() << pattern;
        } catch (const ERegExpError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("検索条件：") + pattern);
        }
    }
}

TEST(RegExp, EscapedTextMatchesItselfOnly) {
    const std::string account = "a.b+c@example.jp (工事) [x]{2} $1 ^\\ | ? * -/#&~";
    const TRegExp literal(TRegExp::Escape(account), {.ignoreCase = true});
    EXPECT_TRUE(literal.Test("From: " + account));
    // Putting X in place of the dot no longer matches, so Escape made the dot literal.
    EXPECT_FALSE(literal.Test("aXb+c@example.jp (工事) [x]{2} $1 ^\\ | ? * -/#&~"));
}

TEST(RegExp, KeepsMalformedUtf8BytesOutsideTheMatches) {
    const std::string text = "\xFF"
                             "abc\xE3";
    EXPECT_EQ(TRegExp("b").Replace(text, "B"), "\xFF"
                                               "aBc\xE3");
}

} // namespace
} // namespace kivora

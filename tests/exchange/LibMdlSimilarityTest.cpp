#include "core/exchange/LibMdlSimilarity.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

std::vector<std::string> Tokens(std::string_view text) {
    TtList_Words words;
    Tokenize(text, words);
    return words.Texts();
}

TEST(SimilarityTokenize, Table) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"ＲＣ２５０", {"R", "C", "250"}},
        {"RC250", {"R", "C", "250"}},
        {"1,000m2", {"1000", "m2"}},
        {"2.50ｍ３", {"2.5", "m3"}},
        {"1,200,300", {"1200300"}},
        {"m 3", {"m", "3"}}, // a space between keeps them apart
        {"鉄筋（ＳＤ３４５）", {"鉄", "筋", "S", "D", "345"}},
        {"鉄筋 SD345", {"鉄", "筋", "S", "D", "345"}},
        {"ガパ", {"ｶﾞ", "ﾊﾟ"}},     // voiced full-width katakana stay one token each
        {"ｶﾞｱﾞ", {"ｶﾞ", "ｱ", "ﾞ"}}, // ｱ takes no voicing mark
        {"ﾊﾟｶﾟ", {"ﾊﾟ", "ｶ", "ﾟ"}},
        {"+-,.", {"+", "-", ",", "."}},
        {"[a]{b}'c'\"d\"", {"a", "b", "c", "d"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(SimilarityTokenize, ClassesAndSources) {
    TtList_Words words;
    Tokenize("Ａ１，２００+", words);
    ASSERT_EQ(words.Count(), 3);
    EXPECT_EQ(words[0]->Class, kWordOther);
    EXPECT_EQ(words[1]->Class, kWordNumber);
    EXPECT_EQ(words[1]->Text, "1200");
    EXPECT_EQ(words[1]->Source, "１，２００");
    EXPECT_EQ(words[2]->Class, kWordSign);
}

std::unique_ptr<TtList_Words> TokensOf(std::string_view text) {
    auto words = std::make_unique<TtList_Words>();
    Tokenize(text, *words);
    return words;
}

TEST(SimilarityMeasures, Table) {
    struct Case {
        const char* a;
        const char* b;
        double cosine, edit, jaro;
    };
    const Case cases[] = {
        {"MARTHA", "MARHTA", -1, 1 - 2.0 / 6, 0.9611111111},
        {"AA", "A", -1, 0.5, 0.85}, // one position of the longer list matched twice is allowed
        {"ab", "ac", 0.2, 0.5, -1}, // idf 1 for the shared term, 2 for the others
        {"ab", "ab", 1, 1, 1},
        {"abc", "xyz", 0, 0, 0},
        {"", "abc", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto a = TokensOf(c.a), b = TokensOf(c.b);
        SCOPED_TRACE(std::string(c.a) + "/" + c.b);
        if (c.cosine >= 0) {
            EXPECT_NEAR(Cosine(*a, *b), c.cosine, 1e-9);
        }
        if (c.edit >= 0) {
            EXPECT_NEAR(EditSimilarity(*a, *b), c.edit, 1e-9);
        }
        if (c.jaro >= 0) {
            EXPECT_NEAR(JaroWinkler(*a, *b), c.jaro, 1e-9);
        }
    }
}

TEST(SimilarityMeasures, ContainmentBonus) {
    EXPECT_DOUBLE_EQ(ContainmentBonus(*TokensOf("鉄筋"), *TokensOf("鉄筋工")), 1.0);
    EXPECT_DOUBLE_EQ(ContainmentBonus(*TokensOf("鉄筋工"), *TokensOf("筋工")), 1 - 1.0 / 3);
    EXPECT_DOUBLE_EQ(ContainmentBonus(*TokensOf("abc"), *TokensOf("xyz")), 0.0);
    EXPECT_DOUBLE_EQ(ContainmentBonus(*TokensOf(""), *TokensOf("abc")), 0.0);
}

TEST(SimilarityScore, Table) {
    struct Case {
        int flags;
        const char* a;
        const char* b;
        double score;
    };
    const Case cases[] = {
        {0, "ＲＣ２５０", "RC250", 100},
        {1, "鉄筋（ＳＤ３４５）", "鉄筋 SD345", 100},
        {1, "abc", "xyz", 0},
        {0, "abc", "xyz", 0},
        {0, "ab", "ac", 20}, // no containment: the cosine alone
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Score(c.flags, c.a, c.b), c.score, 1e-9) << c.a << "/" << c.b;

    // ab against abd: Jaro (1 + 2/3 + 1) / 3 with a common prefix of two; edit 2/3.
    const double jaro = (1 + 2.0 / 3 + 1) / 3;
    const double winkler = jaro + 0.2 * (1 - jaro);
    // Contained at the start: bonus 1, the better of (9 + J) / 10 and (9 + E) / 10.
    EXPECT_NEAR(Score(kSimilarityEditJaro, "ab", "abd"), (9 + winkler) * 10, 1e-9);
    EXPECT_NEAR(Score(kSimilarityEditJaro | kSimilarityNoContainment, "ab", "abd"), 100 * winkler, 1e-9);
    // Cosine with the bonus: (9 × bonus + C) / 10.
    const double cosine = Cosine(*TokensOf("ab"), *TokensOf("abd"));
    EXPECT_NEAR(Score(0, "ab", "abd"), (9 + cosine) * 10, 1e-9);
}

TEST(SimilarityScore, BlocksWeighByTokenCount) {
    TtList_Block x, y;
    Blocks("ab|x", x);
    Blocks("ab|y", y);
    EXPECT_EQ(x.Count(), 2);
    EXPECT_NEAR(BlockScore(kSimilarityEditJaro, x, y), 100 * 2.0 / 3, 1e-9);
    // Different block counts: the missing block is empty and still weighs its partner's tokens.
    Blocks("ab", y);
    EXPECT_NEAR(BlockScore(kSimilarityEditJaro, x, y), 100 * 2.0 / 2.5, 1e-9);
    TtList_Block empty1, empty2;
    Blocks("|", empty1);
    Blocks("", empty2);
    EXPECT_EQ(BlockScore(0, empty1, empty2), 0);
}

TEST(SimilarityCharScore, Table) {
    struct Case {
        const char* a;
        const char* b;
        double score;
    };
    const Case cases[] = {
        {"ＡＢＣ工事", "abc工事", 100},
        {"", "abc", 0},
        {"abc", "", 0},
        {"abc", "xyz", 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CharScore(c.a, c.b), c.score, 1e-9) << c.a << "/" << c.b;
    // 工事 in 道路工事: c = 1 − 2/4; E = 1 − 2/4; J: both characters of 工事 match within the
    // window, m = 2 each, t = 0: Jaro = (1 + 2/4 + 1) / 3, no common prefix.
    const double jaro = (1 + 0.5 + 1) / 3;
    EXPECT_NEAR(CharScore("工事", "道路工事"), (9 * 0.5 + jaro) / 10 * 100, 1e-9);
}

} // namespace
} // namespace kivora

#pragma once
// Likeness of short Japanese texts (work items, headings, grades) on a scale of 0 to 100:
// token lists, three token measures, a containment bonus, a block-wise score over "|"-separated
// parts, and a character-level score for names.
#include "core/common/ListObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// Token classes.
enum TWordClass : std::int32_t {
    kWordOther = 1,
    kWordNumber = 2,
    kWordSign = 3,      // "+" or "-"
    kWordSeparator = 4, // "," or "."
};

struct TtItem_Words {
    std::int32_t Class = kWordOther;
    std::string Text;   // comparison form: half-width, numbers normalised
    std::string Source; // the characters as they stood in the input
};

class TtList_Words : public TListObject<TtItem_Words> {
public:
    TtItem_Words& Append(std::int32_t wordClass, std::string text, std::string source);
    // The comparison texts in order.
    std::vector<std::string> Texts() const;
};

// The token lists of the "|"-separated parts of a text, by part index.
class TtList_Block {
public:
    int Count() const { return static_cast<int>(blocks_.size()); }
    // The tokens of the block with that index, or nullptr.
    const TtList_Words* Find(int index) const;
    TtList_Words& FindOrAdd(int index);
    // One past the highest block index held (0 when empty).
    int IndexLimit() const;
    void Clear() { blocks_.clear(); }

private:
    struct Block {
        int index = 0;
        std::unique_ptr<TtList_Words> words;
    };
    std::vector<Block> blocks_;
};

struct TtItem_TF {
    std::string Text;
    std::int32_t Count = 0;
    double TF = 0;
    double IDF = 0;
    double Weight = 0;
};

// Terms sorted by comparison text (ordinal byte order) with a binary-search find.
class TtList_TF : public TListObject<TtItem_TF> {
public:
    TtItem_TF* Find(std::string_view text) const;
    TtItem_TF& FindOrAdd(std::string_view text);
};

// Score flags.
inline constexpr int kSimilarityEditJaro = 1;      // edit similarity and Jaro–Winkler instead of cosine
inline constexpr int kSimilarityNoContainment = 4; // no containment bonus

// Clears the list and fills it with the tokens of the text.
void Tokenize(std::string_view text, TtList_Words& words);
// The text split at every "|", each part tokenized into the block of its position (0, 1, …).
void Blocks(std::string_view text, TtList_Block& blocks);

// Cosine of BM25-weighted term counts, 0..1 (0 when either list is empty).
double Cosine(const TtList_Words& a, const TtList_Words& b);
// 1 − token Levenshtein distance / longer length, 0..1 (0 when either list is empty).
double EditSimilarity(const TtList_Words& a, const TtList_Words& b);
// Jaro–Winkler over tokens, 0..1 (0 when either list is empty).
double JaroWinkler(const TtList_Words& a, const TtList_Words& b);
// Containment of the shorter concatenated comparison text in the other, 0..1.
double ContainmentBonus(const TtList_Words& a, const TtList_Words& b);

double Score(int flags, const TtList_Words& a, const TtList_Words& b);
double Score(int flags, std::string_view a, std::string_view b);
// Weighted by the token counts of each block pair; 0 when no block holds a token.
double BlockScore(int flags, const TtList_Block& x, const TtList_Block& y);
// Character-level score with width and case ignored, 0..100.
double CharScore(std::string_view a, std::string_view b);
// A text folded and split into characters once, for many CharScore comparisons.
struct TCharScoreText {
    std::string folded;
    std::vector<std::string> chars;
};
TCharScoreText PrepareCharScore(std::string_view text);
double CharScore(const TCharScoreText& a, const TCharScoreText& b);

} // namespace kivora

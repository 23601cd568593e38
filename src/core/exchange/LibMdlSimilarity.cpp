/*
 * Turns short texts into token lists and scores how alike two of them are on a scale of 0 to 100.
 * Tokenize runs a fixed pipeline over the characters: grouping, joining separated numbers,
 * rewriting number text, joining m2/m3, then dropping spaces, quotes and brackets. Score compares
 * two token lists in one of two ways: by BM25-weighted cosine, or by the better of token
 * Jaro–Winkler and edit similarity. Unless a flag turns it off, either result is pulled toward the
 * containment bonus of the concatenated texts. BlockScore averages Score over the "|"-separated
 * parts, weighted by token count, and CharScore applies the edit, Jaro–Winkler and containment
 * blend to single characters of folded text.
 */
#include "core/exchange/LibMdlSimilarity.h"

#include "core/common/Cp932.h"
#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

using Sequence = std::vector<std::string>;

// Half-width katakana code points by their CP932 byte: U+FF61 is byte 0xA1.
constexpr char32_t HalfKana(unsigned byte) {
    // Maps a CP932 single byte in the half-width katakana area to its code point; the byte ranges
    // tested in JoinsPrevious are given in this byte form.
    return 0xFF61 + (byte - 0xA1);
}
constexpr char32_t kVoicing = HalfKana(0xDE);
constexpr char32_t kSemiVoicing = HalfKana(0xDF);

bool InRange(char32_t ch, unsigned first, unsigned last) {
    return ch >= HalfKana(first) && ch <= HalfKana(last);
}

char32_t FirstCodePoint(std::string_view text) {
    std::size_t pos = 0;
    return text.empty() ? 0 : NextCodePoint(text, pos);
}

// Classes a token by the first byte of its comparison form, so a double-byte character whose
// half-width form starts with an ASCII digit counts as a number; an empty form is kWordOther.
std::int32_t ClassOf(std::string_view comparison) {
    const char c = comparison.empty() ? '\0' : comparison.front();
    if (c >= '0' && c <= '9') return kWordNumber;
    if (c == '+' || c == '-') return kWordSign;
    if (c == ',' || c == '.') return kWordSeparator;
    return kWordOther;
}

// Whether a character with this comparison form continues the previous token.
bool JoinsPrevious(const TtItem_Words& previous, std::int32_t wordClass, std::string_view comparison) {
    // Digits run together into one number token. A voicing mark joins the previous token only when
    // that token's first character falls in one of the two byte ranges, and a semi-voicing mark
    // only for the second range; anything else starts a new token.
    if (previous.Class == kWordNumber && wordClass == kWordNumber) return true;
    const char32_t ch = FirstCodePoint(comparison);
    const char32_t head = FirstCodePoint(previous.Text);
    if (ch == kVoicing) return InRange(head, 0xB6, 0xC4) || InRange(head, 0xCA, 0xCE);
    if (ch == kSemiVoicing) return InRange(head, 0xCA, 0xCE);
    return false;
}

// Splits the text into characters and groups them into raw tokens.
void SplitCharacters(std::string_view text, TtList_Words& words) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // Each code point becomes its own token unless JoinsPrevious attaches it; Text gets the
        // comparison form and Source the input bytes, so the two can differ in length.
        const char32_t ch = NextCodePoint(text, pos);
        const std::string source(text.substr(start, pos - start));
        const std::string comparison = IsDoubleByte(ch) ? ToHalfWidth(source) : source;
        const std::int32_t wordClass = ClassOf(comparison);
        if (!words.Empty()) {
            TtItem_Words& last = *words[words.Count() - 1];
            if (JoinsPrevious(last, wordClass, comparison)) {
                last.Text += comparison;
                last.Source += source;
                continue;
            }
        }
        words.Append(wordClass, comparison, source);
    }
}

// Merges "number separator number" into one number token, so 1,200 and 2.5 stay whole.
void MergeSeparators(TtList_Words& words) {
    // Deleting i+1 before i keeps the indexes valid, and i is not advanced after a merge, so a
    // chain folds step by step: 1 , 200 , 000 → 1,200 , 000 → 1,200,000.
    for (int i = 1; i + 1 < words.Count();) {
        TtItem_Words& sep = *words[i];
        TtItem_Words& left = *words[i - 1];
        const TtItem_Words& right = *words[i + 1];
        if (sep.Class == kWordSeparator && left.Class == kWordNumber && right.Class == kWordNumber) {
            left.Text += sep.Text + right.Text;
            left.Source += sep.Source + right.Source;
            words.Delete(i + 1);
            words.Delete(i);
        } else {
            ++i;
        }
    }
}

void NormaliseNumbers(TtList_Words& words) {
    // Runs after MergeSeparators so a whole "1,200" or "2.5" is read at once; each number token's
    // Text becomes WriteFloat of its ReadNumber value while Source keeps the input.
    for (const auto& word : words)
        if (word->Class == kWordNumber) word->Text = WriteFloat(ReadNumber(word->Text));
}

// "m" followed by the number 2 or 3 becomes one token (m2, m3).
void JoinSquareCubic(TtList_Words& words) {
    // Runs after number rewriting, so the power is matched on the rewritten text; ignored tokens
    // are still present here, so "m 2" with a space between does not join.
    for (int i = 1; i < words.Count();) {
        TtItem_Words& unit = *words[i - 1];
        const TtItem_Words& power = *words[i];
        if (unit.Text == "m" && power.Class == kWordNumber && (power.Text == "2" || power.Text == "3")) {
            unit.Text += power.Text;
            unit.Source += power.Source;
            words.Delete(i);
        } else {
            ++i;
        }
    }
}

bool IsIgnored(std::string_view comparison) {
    static constexpr std::string_view kIgnored = " \n\r\"'()[]{}";
    return !comparison.empty() && kIgnored.find(comparison.front()) != std::string_view::npos;
}

void RemoveIgnored(TtList_Words& words) {
    // Walks backwards so each Delete leaves the indexes still to be visited in place.
    for (int i = words.Count() - 1; i >= 0; --i)
        if (IsIgnored(words[i]->Text)) words.Delete(i);
}

Sequence Characters(std::string_view text) {
    Sequence chars;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        NextCodePoint(text, pos);
        chars.emplace_back(text.substr(start, pos - start));
    }
    return chars;
}

std::size_t Levenshtein(const Sequence& a, const Sequence& b) {
    // Single-row Levenshtein over whole elements: row[j] holds the distance from the first i
    // elements of a to the first j of b, and diagonal carries the previous row's row[j-1] before
    // it is overwritten.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

double EditSimilarityOf(const Sequence& a, const Sequence& b) {
    // Example: 4 and 5 tokens at distance 2 give 1 − 2/5 = 0.6.
    if (a.empty() || b.empty()) return 0;
    const double longer = static_cast<double>(std::max(a.size(), b.size()));
    return 1.0 - static_cast<double>(Levenshtein(a, b)) / longer;
}

// Jaro–Winkler in the program's variant: a position of the longer sequence may be matched by
// several elements of the shorter one, and the transposition count compares the matched
// elements pairwise.
double JaroWinklerOf(const Sequence& a, const Sequence& b) {
    if (a.empty() || b.empty()) return 0;
    const Sequence& s = b.size() < a.size() ? b : a;
    const Sequence& l = b.size() < a.size() ? a : b;
    const long ns = static_cast<long>(s.size());
    const long nl = static_cast<long>(l.size());
    // Match window of at least 2, else half the longer length less one: lengths 6 and 10 give
    // max(2, 4) = 4. Positions are 1-based in the loops below.
    const long window = std::max(2L, std::max(ns, nl) / 2 - 1);
    std::vector<bool> markS(s.size()), markL(l.size());
    for (long i = 1; i <= ns; ++i) {
        for (long j = std::max(i - window, 1L); j <= std::min(i + window, nl); ++j) {
            // Each element of the shorter sequence takes the first equal element in its window and
            // stops; markL is not consulted, so one position of the longer may be marked for
            // several.
            if (s[i - 1] == l[j - 1]) {
                markS[i - 1] = true;
                markL[j - 1] = true;
                break;
            }
        }
    }
    Sequence matchedS, matchedL;
    for (long i = 0; i < ns; ++i)
        if (markS[i]) matchedS.push_back(s[i]);
    for (long j = 0; j < nl; ++j)
        if (markL[j]) matchedL.push_back(l[j]);
    if (matchedS.empty() && matchedL.empty()) return 0;
    // t counts differences between the matched elements taken pairwise in order, up to the shorter
    // matched list, and u uses the larger match count.
    double t = 0;
    for (std::size_t k = 0; k < std::min(matchedS.size(), matchedL.size()); ++k)
        if (matchedS[k] != matchedL[k]) ++t;
    const double ms = static_cast<double>(matchedS.size());
    const double ml = static_cast<double>(matchedL.size());
    const double u = std::max(ms, ml);
    const double jaro = (ms / static_cast<double>(ns) + ml / static_cast<double>(nl) + (u - t / 2) / u) / 3;
    // Winkler boost for up to four equal leading elements, each adding a tenth of the remaining
    // gap: jaro 0.8 with prefix 2 gives 0.8 + 0.2 × 0.2 = 0.84.
    long prefix = 0;
    while (prefix < std::min(4L, ns) && s[prefix] == l[prefix])
        ++prefix;
    return jaro + 0.1 * static_cast<double>(prefix) * (1 - jaro);
}

// 1 − (position − 1) / length of the text searched in, for the shorter text found in the other
// (the second one on a tie); 0 when not found or when the text searched for is empty.
double Containment(std::string_view a, std::string_view b) {
    // Lengths are compared in characters but find works on bytes, so the byte position is turned
    // back into a character count. Example: "ab" in "xxab" sits at character 2 of 4, giving 1 −
    // 2/4 = 0.5; a text found at the start gives 1.
    const bool searchA = CharCount(a) < CharCount(b);
    const std::string_view needle = searchA ? a : b;
    const std::string_view haystack = searchA ? b : a;
    if (needle.empty()) return 0;
    const std::size_t at = haystack.find(needle);
    if (at == std::string_view::npos) return 0;
    const double position = static_cast<double>(CharCount(haystack.substr(0, at)));
    return 1.0 - position / static_cast<double>(CharCount(haystack));
}

double Combine(double bonus, double first, double second) {
    // With no bonus the better measure stands; otherwise the bonus carries nine tenths: bonus 0.5
    // with 0.8 and 0.6 gives max(0.53, 0.51) = 0.53.
    if (bonus == 0) return std::max(first, second);
    return std::max((9 * bonus + first) / 10, (9 * bonus + second) / 10);
}

double Percent(double score) {
    // Turns a 0..1 score into percent, capped at 100.
    return std::min(100.0, score * 100);
}

std::string Concatenated(const TtList_Words& words) {
    std::string text;
    for (const auto& word : words)
        text += word->Text;
    return text;
}

// Builds the term table of one list: count and term frequency of each distinct text.
void CountTerms(const TtList_Words& words, TtList_TF& terms) {
    for (const auto& word : words) {
        // TF is the raw count of the term within this one list.
        TtItem_TF& term = terms.FindOrAdd(word->Text);
        ++term.Count;
        term.TF = term.Count;
    }
}

// BM25 weights of one list's terms, given the document frequencies and the mean length.
void WeighTerms(TtList_TF& terms, const TtList_TF& documents, double averageLength) {
    // length is the number of distinct terms, not tokens. df 1 (term in one list only) gives IDF
    // log2(2)+1 = 2 and df 2 gives 1, so shared terms weigh less. Example: TF 1 with length equal
    // to the average gives IDF × 2.2 / 2.2 = IDF.
    constexpr double k1 = 1.2;
    constexpr double b = 0.75;
    const double length = terms.Count();
    for (const auto& term : terms) {
        // Cosine adds every term of both lists to documents before calling this, so Find has an
        // entry here.
        const double df = documents.Find(term->Text)->Count;
        term->IDF = std::log2(2 / df) + 1;
        term->Weight =
            term->IDF * term->TF * (k1 + 1) / (term->TF + k1 * (1 - b + b * length / averageLength));
    }
}

double Norm(const TtList_TF& terms) {
    double sum = 0;
    for (const auto& term : terms)
        sum += term->Weight * term->Weight;
    return std::sqrt(sum);
}

} // namespace

TtItem_Words& TtList_Words::Append(std::int32_t wordClass, std::string text, std::string source) {
    auto item = std::make_unique<TtItem_Words>();
    item->Class = wordClass;
    item->Text = std::move(text);
    item->Source = std::move(source);
    return Add(std::move(item));
}

std::vector<std::string> TtList_Words::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(Count()));
    for (const auto& word : *this)
        texts.push_back(word->Text);
    return texts;
}

const TtList_Words* TtList_Block::Find(int index) const {
    for (const Block& block : blocks_)
        if (block.index == index) return block.words.get();
    return nullptr;
}

TtList_Words& TtList_Block::FindOrAdd(int index) {
    for (Block& block : blocks_)
        if (block.index == index) return *block.words;
    // A new block is appended, so blocks_ is in order of first use, not of index.
    blocks_.push_back({index, std::make_unique<TtList_Words>()});
    return *blocks_.back().words;
}

int TtList_Block::IndexLimit() const {
    int limit = 0;
    for (const Block& block : blocks_)
        limit = std::max(limit, block.index + 1);
    return limit;
}

TtItem_TF* TtList_TF::Find(std::string_view text) const {
    // Search gets a three-way compare of an item's Text against the key, matching the order by
    // text that the list is kept in.
    const int index = Search([text](const TtItem_TF& item) { return item.Text.compare(text); });
    return index < 0 ? nullptr : Item(index);
}

TtItem_TF& TtList_TF::FindOrAdd(std::string_view text) {
    if (TtItem_TF* found = Find(text)) return *found;
    auto item = std::make_unique<TtItem_TF>();
    item->Text = std::string(text);
    return Add(std::move(item), false);
}

void Tokenize(std::string_view text, TtList_Words& words) {
    // Order matters: numbers are merged before they are rewritten, m2/m3 are joined on rewritten
    // text, and ignored tokens are dropped last, so a space or bracket still separates tokens
    // during the earlier steps.
    words.Clear();
    SplitCharacters(text, words);
    MergeSeparators(words);
    NormaliseNumbers(words);
    JoinSquareCubic(words);
    RemoveIgnored(words);
}

void Blocks(std::string_view text, TtList_Block& blocks) {
    blocks.Clear();
    // Parts are indexed in the order of their "|": an empty text gives one empty block 0, "a||b"
    // gives three blocks with block 1 empty, and a trailing "|" adds an empty last block.
    int index = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        const std::string_view part =
            text.substr(start, bar == std::string_view::npos ? text.npos : bar - start);
        Tokenize(part, blocks.FindOrAdd(index));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
        ++index;
    }
}

double Cosine(const TtList_Words& a, const TtList_Words& b) {
    // An empty list has no direction; it is unlike everything.
    if (a.Empty() || b.Empty()) return 0;
    // documents counts, for each term, how many of the two lists contain it (1 or 2); this is the
    // document frequency WeighTerms uses.
    TtList_TF termsA, termsB, documents;
    CountTerms(a, termsA);
    CountTerms(b, termsB);
    for (const TtList_TF* terms : {&termsA, &termsB})
        for (const auto& term : *terms)
            ++documents.FindOrAdd(term->Text).Count;
    // The mean length is in distinct terms, matching the length WeighTerms uses for each list.
    const double average = (termsA.Count() + termsB.Count()) / 2.0;
    WeighTerms(termsA, documents, average);
    WeighTerms(termsB, documents, average);
    double dot = 0;
    // Only terms present in both lists add to the dot product.
    for (const auto& term : termsA)
        if (const TtItem_TF* other = termsB.Find(term->Text)) dot += term->Weight * other->Weight;
    const double norms = Norm(termsA) * Norm(termsB);
    return norms > 0 ? dot / norms : 0;
}

double EditSimilarity(const TtList_Words& a, const TtList_Words& b) {
    return EditSimilarityOf(a.Texts(), b.Texts());
}

double JaroWinkler(const TtList_Words& a, const TtList_Words& b) {
    return JaroWinklerOf(a.Texts(), b.Texts());
}

double ContainmentBonus(const TtList_Words& a, const TtList_Words& b) {
    return Containment(Concatenated(a), Concatenated(b));
}

double Score(int flags, const TtList_Words& a, const TtList_Words& b) {
    const double bonus = (flags & kSimilarityNoContainment) != 0 ? 0 : ContainmentBonus(a, b);
    double score = 0;
    if ((flags & kSimilarityEditJaro) != 0) {
        score = Combine(bonus, JaroWinkler(a, b), EditSimilarity(a, b));
    } else {
        const double cosine = Cosine(a, b);
        // Without a bonus the cosine stands as it is; otherwise the bonus carries nine tenths, as
        // in Combine with a single measure.
        score = bonus == 0 ? cosine : (9 * bonus + cosine) / 10;
    }
    return Percent(score);
}

double Score(int flags, std::string_view a, std::string_view b) {
    TtList_Words wordsA, wordsB;
    Tokenize(a, wordsA);
    Tokenize(b, wordsB);
    return Score(flags, wordsA, wordsB);
}

double BlockScore(int flags, const TtList_Block& x, const TtList_Block& y) {
    // none is compared against when one side has no block at an index; it has no tokens, so that
    // pair scores 0 but still weighs half the other side's token count.
    const TtList_Words none;
    double weighted = 0;
    double weights = 0;
    const int limit = std::max(x.IndexLimit(), y.IndexLimit());
    for (int i = 0; i < limit; ++i) {
        const TtList_Words* xi = x.Find(i);
        const TtList_Words* yi = y.Find(i);
        const TtList_Words& left = xi ? *xi : none;
        const TtList_Words& right = yi ? *yi : none;
        // Example: block 0 with 2 and 4 tokens (weight 3) scoring 80 and block 1 with 1 and 1
        // (weight 1) scoring 40 give 100 × (2.4 + 0.4) / 4 = 70.
        const double weight = (left.Count() + right.Count()) / 2.0;
        weighted += Score(flags, left, right) * weight / 100;
        weights += weight;
    }
    // Blocks without any token carry no weight; nothing to compare gives 0.
    if (weights <= 0) return 0;
    return std::min(100.0, 100 * weighted / weights);
}

TCharScoreText PrepareCharScore(std::string_view text) {
    TCharScoreText prepared;
    // Folding to half-width lower case is done once here; the containment test uses the folded
    // bytes and the two sequence measures use its characters.
    prepared.folded = ToHalfWidthLower(text);
    prepared.chars = Characters(prepared.folded);
    return prepared;
}

double CharScore(const TCharScoreText& a, const TCharScoreText& b) {
    const double contained = Containment(a.folded, b.folded);
    // Character scoring always applies the containment bonus and the edit/Jaro–Winkler blend; no
    // flags apply.
    return Percent(Combine(contained, JaroWinklerOf(a.chars, b.chars), EditSimilarityOf(a.chars, b.chars)));
}

double CharScore(std::string_view a, std::string_view b) {
    return CharScore(PrepareCharScore(a), PrepareCharScore(b));
}

} // namespace kivora

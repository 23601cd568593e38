#include "core/common/RegExp.h"

#include "core/common/Cp932.h"

#include <functional>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <utility>

namespace kivora {

namespace {

// The text as UTF-16 for ICU, with the UTF-8 and CP932 byte offsets of every UTF-16 unit (and of the
// end), so that match spans map back to the caller's bytes exactly, even where the UTF-8 is malformed.
struct IndexedText {
    icu::UnicodeString utf16;
    std::vector<std::size_t> utf8At;
    std::vector<std::size_t> cp932At;
};

IndexedText IndexText(std::string_view text) {
    IndexedText r;
    r.utf8At.reserve(text.size() + 1);
    r.cp932At.reserve(text.size() + 1);
    std::size_t pos = 0, cp932 = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t ch = NextCodePoint(text, pos);
        const int units = ch >= 0x10000 ? 2 : 1;
        for (int i = 0; i < units; ++i) {
            r.utf8At.push_back(start);
            r.cp932At.push_back(cp932);
        }
        r.utf16.append(static_cast<UChar32>(ch));
        cp932 += static_cast<std::size_t>(Cp932Width(ch));
    }
    r.utf8At.push_back(text.size());
    r.cp932At.push_back(cp932);
    return r;
}

// Byte span of a group in the UTF-8 text; a group that took no part gives an empty span at 0.
struct Span {
    std::size_t begin = 0, end = 0;
};

using MatchVisitor = std::function<void(const icu::RegexMatcher&, const IndexedText&)>;

Span GroupSpan(const icu::RegexMatcher& m, const IndexedText& idx, int group) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t b = m.start(group, status);
    const int32_t e = m.end(group, status);
    if (U_FAILURE(status) || b < 0) return {};
    return {idx.utf8At[static_cast<std::size_t>(b)], idx.utf8At[static_cast<std::size_t>(e)]};
}

// One match seen from the replacement: the searched UTF-8 text and the spans of the match's groups.
struct MatchView {
    std::string_view text;
    const icu::RegexMatcher& matcher;
    const IndexedText& idx;

    std::string_view Group(int group) const { return Slice(GroupSpan(matcher, idx, group)); }
    std::string_view Slice(Span s) const { return text.substr(s.begin, s.end - s.begin); }
};

// The group number of a "$n" or "$nn" reference at ref (which starts with "$"), with the characters
// it takes; {0, 0} when it names no existing group. Two digits are taken only when that group exists.
std::pair<int, std::size_t> GroupReference(std::string_view ref, int groups) {
    const auto digit = [&](std::size_t i) { return i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; };
    if (!digit(1) || ref[1] == '0') return {0, 0};
    const int one = ref[1] - '0';
    if (digit(2) && one * 10 + (ref[2] - '0') <= groups) return {one * 10 + (ref[2] - '0'), 3};
    return one <= groups ? std::pair<int, std::size_t>{one, 2} : std::pair<int, std::size_t>{0, 0};
}

// Appends the expansion of the "$" reference at the start of ref and returns the characters it takes;
// 0 when it is no reference (the "$" then stands for itself).
std::size_t AppendReference(std::string& out, std::string_view ref, const MatchView& match) {
    if (ref.size() < 2) return 0;
    const Span whole = GroupSpan(match.matcher, match.idx, 0);
    switch (ref[1]) {
    case '$':
        out.push_back('$');
        return 2;
    case '&':
        out.append(match.Slice(whole));
        return 2;
    case '`':
        out.append(match.Slice({0, whole.begin}));
        return 2;
    case '\'':
        out.append(match.Slice({whole.end, match.text.size()}));
        return 2;
    default:
        break;
    }
    const auto [group, used] = GroupReference(ref, match.matcher.groupCount());
    if (used > 0) out.append(match.Group(group));
    return used;
}

// Appends the replacement with its "$" references expanded for the current match.
void AppendReplacement(std::string& out, std::string_view repl, const MatchView& match) {
    std::size_t i = 0;
    while (i < repl.size()) {
        const std::size_t used = repl[i] == '$' ? AppendReference(out, repl.substr(i), match) : 0;
        if (used == 0) out.push_back(repl[i]);
        i += used > 0 ? used : 1;
    }
}

} // namespace

ERegExpError::ERegExpError(std::string_view pattern)
    : std::runtime_error("検索条件：" + std::string(pattern)) {}

TRegExp::TRegExp(std::string_view pattern, TRegExpOptions options) : pattern_(pattern), options_(options) {
    uint32_t flags = 0;
    if (options.ignoreCase) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.multiLine) flags |= UREGEX_MULTILINE;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    compiled_.reset(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !compiled_) throw ERegExpError(pattern_);
}

TRegExp::~TRegExp() = default;
TRegExp::TRegExp(TRegExp&&) noexcept = default;
TRegExp& TRegExp::operator=(TRegExp&&) noexcept = default;

namespace {

// Runs the search over the text, calling visit for every match (only the first unless global). A
// search the engine gives up on (its backtracking stack limit, for one) raises the pattern's error rather
// than passing for "no match".
void ForEachMatch(const TRegExp& re, const icu::RegexPattern& pattern, const IndexedText& idx, bool all,
                  const MatchVisitor& visit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(idx.utf16, status));
    if (U_FAILURE(status)) throw ERegExpError(re.Pattern());
    while (true) {
        const bool found = m->find(status);
        if (U_FAILURE(status)) throw ERegExpError(re.Pattern());
        if (!found) break;
        visit(*m, idx);
        if (!all) break;
    }
}

TRegExpMatch MakeMatch(std::string_view text, const icu::RegexMatcher& m, const IndexedText& idx) {
    UErrorCode status = U_ZERO_ERROR;
    const auto b = static_cast<std::size_t>(m.start(status));
    const auto e = static_cast<std::size_t>(m.end(status));
    TRegExpMatch match;
    match.utf8Position = idx.utf8At[b];
    match.utf8Length = idx.utf8At[e] - idx.utf8At[b];
    match.text = std::string(text.substr(match.utf8Position, match.utf8Length));
    match.position = idx.cp932At[b];
    match.length = idx.cp932At[e] - idx.cp932At[b];
    const MatchView view{text, m, idx};
    for (int g = 1; g <= m.groupCount(); ++g)
        match.groups.emplace_back(view.Group(g));
    return match;
}

} // namespace

std::vector<TRegExpMatch> TRegExp::Execute(std::string_view text) const {
    const IndexedText idx = IndexText(text);
    std::vector<TRegExpMatch> matches;
    ForEachMatch(*this, *compiled_, idx, options_.global,
                 [&](const icu::RegexMatcher& m, const IndexedText& ix) {
                     matches.push_back(MakeMatch(text, m, ix));
                 });
    return matches;
}

bool TRegExp::Test(std::string_view text) const {
    const IndexedText idx = IndexText(text);
    bool found = false;
    ForEachMatch(*this, *compiled_, idx, false,
                 [&](const icu::RegexMatcher&, const IndexedText&) { found = true; });
    return found;
}

std::string TRegExp::Replace(std::string_view text, std::string_view replacement) const {
    const IndexedText idx = IndexText(text);
    std::string out;
    std::size_t copied = 0;
    ForEachMatch(*this, *compiled_, idx, options_.global,
                 [&](const icu::RegexMatcher& m, const IndexedText& ix) {
                     const Span whole = GroupSpan(m, ix, 0);
                     out.append(text.substr(copied, whole.begin - copied));
                     AppendReplacement(out, replacement, MatchView{text, m, ix});
                     copied = whole.end;
                 });
    out.append(text.substr(copied));
    return out;
}

std::string TRegExp::Escape(std::string_view text) {
    constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}-/#&~ ";
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

} // namespace kivora

/*
 * Trims ASCII blanks and ideographic spaces from text views, and compares names with ASCII letters
 * folded. The trimming functions return a narrower view of their input without allocating.
 */
#include "core/settings/SettingsText.h"

namespace kivora {

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimSpaces(std::string_view text) {
    static constexpr std::string_view ideographic = "\xE3\x80\x80";
    // Repeats until a round removes nothing, so a mixed run such as blank, U+3000, blank at either
    // end is stripped entirely. Each round removes at most one U+3000 at each end.
    for (;;) {
        const std::size_t before = text.size();
        text = TrimBlanks(text);
        if (text.starts_with(ideographic)) text.remove_prefix(ideographic.size());
        if (text.ends_with(ideographic)) text.remove_suffix(ideographic.size());
        if (text.size() == before) return text;
    }
}

bool SameName(std::string_view a, std::string_view b) {
    // Names of different byte lengths never match; non-ASCII bytes must match exactly.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

} // namespace kivora

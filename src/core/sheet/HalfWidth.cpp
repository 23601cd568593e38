/*
 * Folds full-width ASCII forms and the ideographic space to plain ASCII while setting letter case,
 * and counts code points. Fold walks the UTF-8 bytes: a plain ASCII byte goes straight to the case
 * function, and any other character is decoded, folded, then either case-mapped or re-encoded.
 */
#include "core/sheet/HalfWidth.h"

#include "core/common/Cp932.h"

namespace kivora::sheet_detail {

char32_t FoldHalfWidth(char32_t ch) {
    // U+FF21 (full-width A) gives 0xFF21 - 0xFF01 + 0x21 = 0x41, an ASCII A.
    if (ch >= 0xFF01 && ch <= 0xFF5E) return ch - 0xFF01 + 0x21;
    if (ch == 0x3000) return U' ';
    return ch;
}

namespace {
template <typename CaseFn> std::string Fold(std::string_view text, CaseFn caseFn) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(caseFn(static_cast<char>(byte)));
            ++pos;
            continue;
        }
        char32_t ch = FoldHalfWidth(NextCodePoint(text, pos));
        // A folded full-width letter reaches the case function too, so HalfWidthLower turns U+FF21
        // into "a".
        if (ch < 0x80)
            out.push_back(caseFn(static_cast<char>(ch)));
        else
            AppendUtf8(out, ch);
    }
    return out;
}
} // namespace

std::string HalfWidthLower(std::string_view text) {
    return Fold(text, [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
}

std::string HalfWidthUpper(std::string_view text) {
    return Fold(text, [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
}

std::size_t CodePointCount(std::string_view text) {
    std::size_t count = 0;
    // Counts one per NextCodePoint call until pos reaches the end of the text.
    for (std::size_t pos = 0; pos < text.size(); ++count)
        NextCodePoint(text, pos);
    return count;
}

} // namespace kivora::sheet_detail

#pragma once
// Full-width to half-width folding of the ASCII range for the formula tokeniser: U+FF01..U+FF5E
// become U+0021..U+007E and the ideographic space U+3000 a space; ASCII letters are lowered.
// A small private table, because the formula engine only needs the ASCII range and folds every
// token of every formula (a hot path).
#include <string>
#include <string_view>

namespace kivora::sheet_detail {

char32_t FoldHalfWidth(char32_t ch);
// UTF-8 text with every character folded and ASCII letters in lower case.
std::string HalfWidthLower(std::string_view text);
// UTF-8 text with every character folded and ASCII letters in upper case.
std::string HalfWidthUpper(std::string_view text);

// Number of characters (code points) of a UTF-8 text.
std::size_t CodePointCount(std::string_view text);

} // namespace kivora::sheet_detail

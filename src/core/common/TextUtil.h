#pragma once
// Text helpers: full-width/half-width conversion, trimming of blanks, case mapping.
// Texts are UTF-8 (malformed bytes come out as U+FFFD); every result is a text that CP932 can hold
// when the input was one.
#include <string>
#include <string_view>

namespace kivora {

// Character classes for the width conversions; combine with |.
enum class WidthClass : unsigned {
    Digits = 1,  // 0-9 <-> ０-９
    Letters = 2, // A-Z a-z <-> Ａ-Ｚ ａ-ｚ
    Signs = 4,   // the other printable ASCII characters <-> their full-width forms; "\" <-> "＼",
                 // and to half-width also "￥" -> "\", "〜" (U+301C) -> "~", "−" (U+2212) -> "-"
    Space = 8,   // " " <-> "　" (ideographic space)
    Katakana = 16 // half-width katakana and signs (｡｢｣､･ｰﾞﾟ) <-> full-width, ｶﾞ <-> ガ, ﾊﾟ <-> パ,
                  // ｳﾞ <-> ヴ; full-width katakana without a half-width form (ヰ ヱ ヮ ヵ ヶ) stay
};

constexpr WidthClass operator|(WidthClass a, WidthClass b) {
    return static_cast<WidthClass>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool HasClass(WidthClass set, WidthClass c) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(c)) != 0;
}

inline constexpr WidthClass kAlnum = WidthClass::Digits | WidthClass::Letters;
inline constexpr WidthClass kAsciiWidth = kAlnum | WidthClass::Signs | WidthClass::Space;
inline constexpr WidthClass kAllWidth = kAsciiWidth | WidthClass::Katakana;

// Full-width characters of the given classes to half-width; other characters are kept.
std::string ToHalfWidth(std::string_view text, WidthClass classes = kAllWidth);
// Half-width characters of the given classes to full-width; a voiced or semi-voiced mark joins the
// katakana before it where CP932 has the combined character, and stands as ゛/゜ otherwise.
std::string ToFullWidth(std::string_view text, WidthClass classes = kAllWidth);

// Case mapping of every letter (full-width and Greek/Cyrillic included).
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);
// ToHalfWidth of every class followed by the case mapping: the "half-width upper/lower case" form
// used to compare codes, units and names.
std::string ToHalfWidthUpper(std::string_view text);
std::string ToHalfWidthLower(std::string_view text);

// Removal of half-width spaces and ideographic spaces (U+3000); other blanks (tabs, line feeds) stay.
std::string StripSpaces(std::string_view text);
std::string StripLeftSpaces(std::string_view text);
std::string StripRightSpaces(std::string_view text);

} // namespace kivora

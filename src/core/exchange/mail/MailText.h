#pragma once
// Japanese mail text: ISO-2022-JP for the body and RFC 2047 encoded words for headers.
#include <string>
#include <string_view>

namespace kivora {

// The text in ISO-2022-JP (7-bit): runs of double-byte characters between ESC $ B and ESC ( B,
// everything else as ASCII. Half-width katakana become full-width first (ｶﾞ → ガ). Characters
// are taken through their CP932 form, so the NEC special characters (①, ㈱, №) travel in row 13
// as Japanese mailers send them; a character outside the 94 × 94 set (the IBM extensions,
// user-defined characters) becomes "〓", one CP932 cannot hold becomes "?".
std::string ToIso2022Jp(std::string_view text);

// A header text: each run of double-byte characters (half-width katakana joined to the run as
// full-width katakana) becomes encoded words "=?ISO-2022-JP?B?…?=" of at most 75 characters,
// words of one run separated by a space; single-byte characters are copied. Control characters
// become spaces, so that no value can add a header line. A text without double-byte characters
// stays as it is.
std::string EncodeMailHeader(std::string_view text);

// The whole text, single-byte characters included, as encoded words: for a name that must arrive
// as one piece (an attachment's file name, a display name holding commas or quotes).
std::string EncodeMailWords(std::string_view text);

// Control characters (line breaks included) replaced with spaces.
std::string OneLine(std::string_view text);

} // namespace kivora

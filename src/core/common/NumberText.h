#pragma once
// The one number rule of Kivora: how a text from a document, file or sheet becomes a number,
// and how numbers are written back as texts.
#include <cstdint>
#include <string>
#include <string_view>

namespace kivora {

// Keeps only the single-byte characters "+", "-", "." and digits (every other character, and so
// every double-byte one, is dropped whole); an empty result reads as 0 and a text that still does
// not parse as a number reads as 0.
double ReadNumber(std::string_view text);
// The number truncated toward zero (values beyond the 64-bit range are clamped).
std::int64_t ReadInteger(std::string_view text);
// True when the integer reading is not 0.
bool ReadBoolean(std::string_view text);

// Reals with the pattern "0.########": at most eight decimals, no trailing zeros or point.
std::string WriteFloat(double value);
std::string WriteInteger(std::int64_t value);
// "1" or "0".
std::string WriteBoolean(bool value);

} // namespace kivora

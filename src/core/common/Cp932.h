#pragma once
// CP932 (Windows-31J, what the files call "Shift_JIS") at file boundaries; UTF-8 in memory.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kivora {

class ETextEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes in CP932 to UTF-8. Bytes that are no CP932 character become U+FFFD.
std::string Cp932ToUtf8(std::string_view bytes);

// UTF-8 to CP932. The JIS-style code points that CP932 spells differently (〜 U+301C, — U+2014,
// − U+2212, ‖ U+2016, ¢ £ ¬) are written as their CP932 look-alikes. A character CP932 cannot
// hold is written as "?" (Substitute) or makes the conversion fail (Strict).
enum class Unmappable { Substitute, Strict };
std::string Utf8ToCp932(std::string_view text, Unmappable mode = Unmappable::Substitute);
// Strict conversion without an exception: nothing when a character has no CP932 form.
std::optional<std::string> TryUtf8ToCp932(std::string_view text);

// Number of bytes the character starting at text[pos] takes in CP932 (1 or 2); a character with
// no CP932 form counts as 2. Half-width katakana are single-byte.
int Cp932Width(char32_t ch);
inline bool IsDoubleByte(char32_t ch) { return Cp932Width(ch) == 2; }

// Byte length of a UTF-8 text once written in CP932.
std::size_t Cp932Length(std::string_view text);

// Character positions and CP932 byte positions. A character is one code point; its CP932 width is
// the one Cp932Width gives.
std::size_t CharCount(std::string_view text);
// The first count characters.
std::string LeftChars(std::string_view text, std::size_t count);
// CP932 byte offset at which the character with the given 0-based index starts; the CP932 length of
// the whole text for an index past the end.
std::size_t Cp932OffsetOfChar(std::string_view text, std::size_t charIndex);
// Index of the character that covers the given CP932 byte offset (the second byte of a double-byte
// character gives that character); the character count for an offset past the end.
std::size_t CharIndexOfCp932Offset(std::string_view text, std::size_t offset);
// The longest beginning of the text whose CP932 form has at most maxBytes bytes; a double-byte
// character that would be cut in two is left out whole.
std::string LeftCp932Bytes(std::string_view text, std::size_t maxBytes);

// Decodes one UTF-8 character at pos and advances pos; malformed input yields U+FFFD one byte on.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t ch);

} // namespace kivora

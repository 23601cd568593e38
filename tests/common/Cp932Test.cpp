#include "core/common/Cp932.h"

#include <gtest/gtest.h>
#include <utility>

namespace kivora {
namespace {

TEST(Cp932, RoundTripsTheWindowsExtensionsAsBytes) {
    const std::string text = "①～－∥￢㈱髙";
    const std::string bytes = "\x87\x40\x81\x60\x81\x7C\x81\x61\x81\xCA\x87\x8A\xFB\xFC";
    EXPECT_EQ(Utf8ToCp932(text, Unmappable::Strict), bytes);
    EXPECT_EQ(Cp932ToUtf8(bytes), text);
    EXPECT_EQ(Cp932Length(text), bytes.size());
}

TEST(Cp932, WritesJisCodePointsAsTheirLookAlikes) {
    // WAVE DASH, EM DASH, MINUS SIGN, DOUBLE VERTICAL LINE
    EXPECT_EQ(Utf8ToCp932("〜—−‖", Unmappable::Strict), "\x81\x60\x81\x5C\x81\x7C\x81\x61");
    EXPECT_EQ(Cp932ToUtf8("\x81\x60\x81\x5C\x81\x7C"), "～―－");
}

TEST(Cp932, UnmappableCharacters) {
    EXPECT_EQ(Utf8ToCp932("a😀b"), "a?b");
    EXPECT_THROW(Utf8ToCp932("a😀b", Unmappable::Strict), ETextEncodingError);
    EXPECT_FALSE(TryUtf8ToCp932("한").has_value());
}

TEST(Cp932, UndecodableBytesBecomeTheReplacementCharacter) {
    // Never a control character: that would end a CSV field and is not allowed in XML.
    const std::pair<std::string, std::string> cases[] = {
        {"a\x82", "a\uFFFD"},      // a lead byte without its trail byte
        {"\x82\x20z", "\uFFFD z"}, // a lead byte with an invalid trail byte
        {"\x80z", "\uFFFDz"},      {"\xA0z", "\uFFFDz"}, {"\xFD\xFF", "\uFFFD\uFFFD"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(Cp932ToUtf8(bytes), text);
}

TEST(Cp932, AsciiBytesRoundTripUnchanged) {
    // ICU's table swaps 0x1A, 0x1C and 0x7F the IBM way; Windows keeps them.
    std::string ascii;
    for (int b = 1; b < 0x80; ++b)
        ascii.push_back(static_cast<char>(b));
    EXPECT_EQ(Cp932ToUtf8(ascii), ascii);
    EXPECT_EQ(Utf8ToCp932(ascii, Unmappable::Strict), ascii);
}

TEST(Cp932, HalfWidthKatakanaAreSingleByte) {
    EXPECT_EQ(Utf8ToCp932("ｱｶﾞ"), "\xB1\xB6\xDE");
    EXPECT_FALSE(IsDoubleByte(U'ｱ'));
    EXPECT_TRUE(IsDoubleByte(U'ア'));
    EXPECT_EQ(Cp932Length("工事ｱA"), 6u);
}

TEST(Cp932, CharacterAndBytePositions) {
    const std::string text = "aｱ工b"; // CP932 bytes: a=0, ｱ=1, 工=2..3, b=4
    EXPECT_EQ(CharCount(text), 4u);
    EXPECT_EQ(LeftChars(text, 3), "aｱ工");
    EXPECT_EQ(LeftChars(text, 9), text);
    const std::size_t offsets[] = {0, 1, 2, 4, 5, 5};
    for (std::size_t i = 0; i < std::size(offsets); ++i)
        EXPECT_EQ(Cp932OffsetOfChar(text, i), offsets[i]) << i;
    const std::size_t indexes[] = {0, 1, 2, 2, 3, 4, 4};
    for (std::size_t b = 0; b < std::size(indexes); ++b)
        EXPECT_EQ(CharIndexOfCp932Offset(text, b), indexes[b]) << b;
}

TEST(Cp932, LeftBytesNeverSplitsADoubleByteCharacter) {
    const std::string text = "工事ｱ";
    const char* expected[] = {"", "", "工", "工", "工事", "工事ｱ", "工事ｱ"};
    for (std::size_t n = 0; n < std::size(expected); ++n)
        EXPECT_EQ(LeftCp932Bytes(text, n), expected[n]) << n;
}

} // namespace
} // namespace kivora

/*
 * Moves 日数表示 and the four settable colours between the settings object and two stores: the
 * settings file's 基本設定 and 色設定 sections, and the document's 設定ブロック. A colour is kept as six
 * hexadecimal digits, and empty text stands for the default colour. Reading turns short or
 * non-hexadecimal text into unset. ReadDisplaySettings reads the file first and the document
 * second, so values found in the document win. WriteDisplaySettings writes the file only when it
 * exists.
 */
#include "core/settings/CoDisplaySettings.h"

#include "core/common/Cp932.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <vector>

namespace kivora {

namespace {

constexpr std::string_view kBlock = "設定ブロック";
constexpr std::string_view kBasicSection = "基本設定";
constexpr std::string_view kColourSection = "色設定";
constexpr std::string_view kDayDisplayKey = "日数表示";

struct ColourNames {
    std::string_view iniKey;
    std::string_view group; // 設定ブロック/色設定/<group>/<row>
    std::string_view row;
};

// NamesOf indexes this table by the DisplayColour value, so the rows must stay in enumerator
// order.
constexpr std::array<ColourNames, 4> kColourNames{{
    {"文字の色_上段", "文字", "上段"},
    {"文字の色_下段", "文字", "下段"},
    {"工程線の色_上段", "工程線", "上段"},
    {"工程線の色_下段", "工程線", "下段"},
}};

const ColourNames& NamesOf(DisplayColour which) {
    return kColourNames[static_cast<std::size_t>(which)];
}

std::optional<int> HexDigit(char32_t ch) {
    if (ch >= U'0' && ch <= U'9') return static_cast<int>(ch - U'0');
    if (ch >= U'a' && ch <= U'f') return static_cast<int>(ch - U'a' + 10);
    if (ch >= U'A' && ch <= U'F') return static_cast<int>(ch - U'A' + 10);
    return std::nullopt;
}

// One or two hexadecimal characters as a number.
std::optional<std::uint8_t> HexPair(const std::vector<char32_t>& chars, std::size_t first) {
    int value = 0;
    // Only characters that exist are read, so with five characters the blue pair is a single
    // digit: "ff00f" gives blue 15.
    for (std::size_t i = first; i < std::min(first + 2, chars.size()); ++i) {
        const std::optional<int> digit = HexDigit(chars[i]);
        if (!digit) return std::nullopt;
        value = value * 16 + *digit;
    }
    // At most two digits are read, so the value never exceeds 255.
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

} // namespace

TRGBColour ReadColourText(std::string_view text, TRGBColour fallback) {
    std::vector<char32_t> chars;
    // At most six code points are decoded and the rest of the text is ignored: "ff0000zz" reads as
    // red.
    for (std::size_t pos = 0; pos < text.size() && chars.size() < 6;)
        chars.push_back(NextCodePoint(text, pos));
    // Text with fewer than five characters, empty text included, yields the fallback.
    if (chars.size() < 5) return fallback;
    const auto r = HexPair(chars, 0);
    const auto g = HexPair(chars, 2);
    const auto b = HexPair(chars, 4);
    if (!r || !g || !b) return fallback;
    return {*r, *g, *b, false};
}

std::string WriteColourText(TRGBColour colour, TRGBColour defaultColour) {
    // Both readers map empty text to unset, so a default colour written here reads back as unset.
    if (colour.unset || colour == defaultColour) return {};
    // Two lower-case digits per component: {255,120,120} becomes "ff7878".
    return fmt::format("{:02x}{:02x}{:02x}", colour.r, colour.g, colour.b);
}

TRGBColour TCoDisplaySettings::DefaultColour(DisplayColour which) {
    switch (which) {
    case DisplayColour::UpperText:
        return {255, 0, 0};
    case DisplayColour::LowerText:
        return {0, 0, 0};
    case DisplayColour::UpperBar:
        return {0, 0, 255};
    case DisplayColour::LowerBar:
        // LowerBar falls through to the return after the switch, and so does any value outside the
        // enum.
        break;
    }
    return {255, 120, 120};
}

TRGBColour TCoDisplaySettings::ColourInForce(DisplayColour which) const {
    const TRGBColour stored = Colour(which);
    return stored.unset ? DefaultColour(which) : stored;
}

std::array<TSheetColour, 6> TCoDisplaySettings::SheetColours() const {
    // Entries 43 and 45 follow the upper and lower text colours in force; the other four entries
    // use fixed colours.
    return {{
        {43, "システム色：メモ", ColourInForce(DisplayColour::UpperText)},
        {44, "システム色：入力不可", kNotEditableColour},
        {45, "システム色：数値", ColourInForce(DisplayColour::LowerText)},
        {48, "システム色：設定残日数、雨休率の部分", kRatePart1Colour},
        {49, "システム色：設定残日数、雨休率の部分", kRatePart2Colour},
        {50, "システム色：入力不可(無効状態)", kNotEditableInactiveColour},
    }};
}

void TCoDisplaySettings::ReadFromSettingsFile(const TIniFile& file) {
    // A missing key gives kDayNumbers, which is 0.
    dayDisplay = file.ReadInteger(kBasicSection, kDayDisplayKey, kDayNumbers);
    for (DisplayColour which : kDisplayColours)
        SetColour(which, ReadColourText(file.ReadString(kColourSection, NamesOf(which).iniKey),
                                        TRGBColour::Unset()));
}

void TCoDisplaySettings::WriteToSettingsFile(TIniFile& file) const {
    file.WriteInteger(kBasicSection, kDayDisplayKey, dayDisplay);
    for (DisplayColour which : kDisplayColours)
        file.WriteString(kColourSection, NamesOf(which).iniKey,
                         WriteColourText(Colour(which), DefaultColour(which)));
}

void TCoDisplaySettings::ReadFromDocument(const TXMLTag& document, XmlNode root) {
    const XmlNode block = document.FindTag(root, kBlock);
    // The value is clamped into the int32 range before narrowing: 5000000000 becomes 2147483647.
    const std::int64_t day = document.ReadTextInt(document.FindTag(block, kBasicSection), kDayDisplayKey, 0);
    dayDisplay = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        day, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    for (DisplayColour which : kDisplayColours) {
        const ColourNames& names = NamesOf(which);
        // The colour element sits three levels below the block: 色設定, then the group, then the row.
        const XmlNode element = document.FindTag(block, {kColourSection, names.group, names.row});
        // An empty text means the default; unset stands for it.
        if (element != nullptr)
            SetColour(which, ReadColourText(document.ReadText(element), TRGBColour::Unset()));
    }
}

void TCoDisplaySettings::WriteToDocument(TXMLTag& document, XmlNode root) const {
    const XmlNode block = document.FindOrAddTag(root, kBlock);
    document.WriteTextInt(document.FindOrAddTag(block, kBasicSection), dayDisplay, kDayDisplayKey);
    for (DisplayColour which : kDisplayColours) {
        const ColourNames& names = NamesOf(which);
        const XmlNode group = document.FindOrAddTag(block, {kColourSection, names.group});
        const std::string text = WriteColourText(Colour(which), DefaultColour(which));
        // An element that holds the text already is left as stored, so a save changes no bytes.
        const XmlNode element = document.FindTag(group, names.row);
        // The element is rewritten only when it is missing or its text differs.
        if (!element || document.ReadText(element) != text) document.WriteText(group, text, names.row);
    }
}

void ReadDisplaySettings(TCoDisplaySettings& settings, const TIniFile* settingsFile, const TXMLTag* document,
                         XmlNode root) {
    if (settingsFile != nullptr) settings.ReadFromSettingsFile(*settingsFile);
    if (document != nullptr)
        settings.ReadFromDocument(*document, root != nullptr ? root : document->RootTag());
}

void WriteDisplaySettings(const TCoDisplaySettings& settings, TIniFile* settingsFile, TXMLTag* document,
                          XmlNode root) {
    // A settings file that is not on disk is neither written nor updated.
    if (settingsFile != nullptr && settingsFile->Exists()) {
        settings.WriteToSettingsFile(*settingsFile);
        settingsFile->UpdateFile();
    }
    if (document != nullptr)
        settings.WriteToDocument(*document, root != nullptr ? root : document->RootTagCreate());
}

} // namespace kivora

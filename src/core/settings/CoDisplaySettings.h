#pragma once
// The display settings shared by every window: how day labels are written and the colours of the
// two rows of each schedule line, with the fixed and derived colours that go with them. They are
// stored in the schedule document ("設定ブロック") and, as defaults, in the settings file.
#include "core/document/UnitXMLTag.h"
#include "core/settings/IniFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivora {

// An RGB colour, or unset (the default is used).
struct TRGBColour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool unset = false;

    static constexpr TRGBColour Unset() { return {0, 0, 0, true}; }
    constexpr bool operator==(const TRGBColour&) const = default;
};

// Each component × 0.6, truncated.
constexpr TRGBColour Darkened(TRGBColour c) {
    // Integer arithmetic gives the exact truncation (255 × 0.6 is 153, not 152.99…).
    auto part = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 3 / 5); };
    return {part(c.r), part(c.g), part(c.b), false};
}

// Fixed colours.
inline constexpr TRGBColour kNotEditableColour{231, 255, 255};
inline constexpr TRGBColour kNotEditableInactiveColour = Darkened(kNotEditableColour);
inline constexpr TRGBColour kRatePart1Colour{255, 204, 255};
inline constexpr TRGBColour kRatePart2Colour{255, 178, 142};
inline constexpr TRGBColour kJudgementFieldColour{255, 204, 204};
inline constexpr TRGBColour kValueFieldColour{255, 255, 0};
inline constexpr TRGBColour kHeaderGreyColour{217, 217, 217};
inline constexpr TRGBColour kSilverColour{192, 192, 192};
inline constexpr TRGBColour kLightGreenColour{204, 255, 204};
inline constexpr TRGBColour kLightYellowColour{255, 255, 204};
inline constexpr TRGBColour kSuppressionFillColour{252, 213, 180};
inline constexpr TRGBColour kSuppressionLineColour{230, 121, 41};

// The settable colours.
enum class DisplayColour { UpperText, LowerText, UpperBar, LowerBar };
inline constexpr std::array<DisplayColour, 4> kDisplayColours{
    DisplayColour::UpperText, DisplayColour::LowerText, DisplayColour::UpperBar, DisplayColour::LowerBar};

// Day display values offered by the settings dialog.
enum DayDisplay : std::int32_t { kDayNumbers = 0, kCalendarDates = 1 };

// An entry of a sheet's colour table.
struct TSheetColour {
    int number;
    std::string_view name;
    TRGBColour colour;
};

// The colour-text rule: with at least five characters, characters 1-2, 3-4 and 5-6 (the last
// pair may be one character) are hexadecimal red, green and blue; a shorter text, or one whose
// pairs are not hexadecimal, gives the fallback.
TRGBColour ReadColourText(std::string_view text, TRGBColour fallback);
// "%.2x%.2x%.2x"; empty when the colour is unset or equal to the default.
std::string WriteColourText(TRGBColour colour, TRGBColour defaultColour);

class TCoDisplaySettings {
public:
    std::int32_t dayDisplay = kDayNumbers;

    static TRGBColour DefaultColour(DisplayColour which);
    // The stored colour (possibly unset).
    TRGBColour Colour(DisplayColour which) const { return colours_[Index(which)]; }
    void SetColour(DisplayColour which, TRGBColour colour) { colours_[Index(which)] = colour; }
    // The stored colour, or the default when unset.
    TRGBColour ColourInForce(DisplayColour which) const;
    // The bar colour in force, darkened: link connectors and progress curves of each row.
    TRGBColour UpperConnectorColour() const { return Darkened(ColourInForce(DisplayColour::UpperBar)); }
    TRGBColour LowerConnectorColour() const { return Darkened(ColourInForce(DisplayColour::LowerBar)); }
    bool ShowsCalendarDates() const { return dayDisplay != kDayNumbers; }

    // The colours the schedule sheets enter into their colour tables.
    std::array<TSheetColour, 6> SheetColours() const;

    // Section "基本設定" and "色設定" of the settings file. Reading sets every value: a missing
    // key, or a colour text shorter than five characters, reads as 0 or unset.
    void ReadFromSettingsFile(const TIniFile& file);
    void WriteToSettingsFile(TIniFile& file) const;
    // The document's "設定ブロック" under root. 日数表示 reads as 0 when any step is missing; a
    // colour whose element is missing keeps its value, an empty or short text gives the default.
    void ReadFromDocument(const TXMLTag& document, XmlNode root);
    void WriteToDocument(TXMLTag& document, XmlNode root) const;

    bool operator==(const TCoDisplaySettings&) const = default;

private:
    static std::size_t Index(DisplayColour which) { return static_cast<std::size_t>(which); }
    std::array<TRGBColour, 4> colours_{TRGBColour::Unset(), TRGBColour::Unset(), TRGBColour::Unset(),
                                       TRGBColour::Unset()};
};

// With a settings file, first read it (a file that does not exist reads as the defaults); then,
// with a document, read its 設定ブロック (root: the document's root element when none given).
void ReadDisplaySettings(TCoDisplaySettings& settings, const TIniFile* settingsFile, const TXMLTag* document,
                         XmlNode root = nullptr);
// With a settings file, write it (only when it exists on disk); then, with a document, write its
// 設定ブロック.
void WriteDisplaySettings(const TCoDisplaySettings& settings, TIniFile* settingsFile, TXMLTag* document,
                          XmlNode root = nullptr);

} // namespace kivora

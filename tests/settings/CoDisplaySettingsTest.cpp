/*
 * Exercises the display settings: the hexadecimal colour text, the default and derived colours,
 * and reading and writing the settings file. An unset colour falls back to its default through
 * ColourInForce. A colour equal to its default is written as empty text.
 */
#include "core/settings/CoDisplaySettings.h"

#include "support/TempFolder.h"
#include "core/common/Cp932.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

constexpr TRGBColour kRed{255, 0, 0};
constexpr TRGBColour kUnset = TRGBColour::Unset();

TEST(CoDisplaySettings, ColourTextRule) {
    const TRGBColour fallback{1, 2, 3};
    const struct {
        const char* text;
        TRGBColour colour;
    } cases[] = {
        {"FF0000", kRed},
        {"ff0000", kRed},
        {"Ff0000", kRed},
        {"ff780", {255, 120, 0}},   // five characters: the last pair is one digit
        {"0a0b0c99", {10, 11, 12}}, // characters after the sixth are ignored
        {"ff00", fallback},         // four characters: too short
        {"", fallback},
        {"gg0000", fallback},   // not hexadecimal
        {"ＦＦ0000", fallback}, // full-width letters count as characters but are no digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadColourText(c.text, fallback), c.colour) << c.text;

    // Written text is lowercase. A colour equal to the given default, or an unset one, is written
    // empty, so the default stays in force.
    EXPECT_EQ(WriteColourText({255, 120, 0}, kRed), "ff7800");
    EXPECT_EQ(WriteColourText(kRed, kRed), "");
    EXPECT_EQ(WriteColourText(kUnset, kRed), "");
}

TEST(CoDisplaySettings, DefaultsAndDerivedColours) {
    const TCoDisplaySettings settings;
    EXPECT_EQ(settings.dayDisplay, 0);
    EXPECT_EQ(settings.ColourInForce(DisplayColour::UpperText), kRed);
    EXPECT_EQ(settings.ColourInForce(DisplayColour::LowerText), (TRGBColour{0, 0, 0}));
    EXPECT_EQ(settings.ColourInForce(DisplayColour::UpperBar), (TRGBColour{0, 0, 255}));
    EXPECT_EQ(settings.ColourInForce(DisplayColour::LowerBar), (TRGBColour{255, 120, 120}));
    // Connector colours take 60 percent of each bar channel, truncated: 255 gives 153, 120 gives
    // 72, and the custom {100, 50, 1} gives {60, 30, 0}.
    EXPECT_EQ(settings.UpperConnectorColour(), (TRGBColour{0, 0, 153}));
    EXPECT_EQ(settings.LowerConnectorColour(), (TRGBColour{153, 72, 72}));
    EXPECT_EQ(kNotEditableInactiveColour, (TRGBColour{138, 153, 153}));

    TCoDisplaySettings custom;
    custom.SetColour(DisplayColour::LowerBar, {100, 50, 1});
    custom.SetColour(DisplayColour::UpperText, {1, 2, 3});
    EXPECT_EQ(custom.LowerConnectorColour(), (TRGBColour{60, 30, 0}));
    // Each sheet entry pairs a number and a name with the colour in force.
    const auto sheet = custom.SheetColours();
    EXPECT_EQ(sheet[0].number, 43);
    EXPECT_EQ(sheet[0].colour, (TRGBColour{1, 2, 3}));
    EXPECT_EQ(sheet[2].number, 45);
    EXPECT_EQ(sheet[2].colour, (TRGBColour{0, 0, 0}));
    EXPECT_EQ(sheet[5].name, "システム色：入力不可(無効状態)");
}

TEST(CoDisplaySettings, SettingsFileRoundTrip) {
    test::TempFolder dir;
    const auto path = dir.Write("QKZTR.ini", Utf8ToCp932("; 表示の既定値\r\n[基本設定]\r\n日数表示=0\r\n"
                                                         "[色設定]\r\n文字の色_上段=\r\n"));
    TCoDisplaySettings chosen;
    chosen.dayDisplay = kCalendarDates;
    chosen.SetColour(DisplayColour::UpperText, kRed); // equal to its default: written empty
    chosen.SetColour(DisplayColour::LowerBar, {0x12, 0xab, 0x00});
    TIniFile file(path);
    WriteDisplaySettings(chosen, &file, nullptr);
    const TIniFile written(path);
    EXPECT_EQ(written.ReadString("基本設定", "日数表示"), "1");
    EXPECT_EQ(written.ReadString("色設定", "文字の色_上段", "x"), "");
    EXPECT_EQ(written.ReadString("色設定", "工程線の色_下段"), "12ab00");
    // rfind at position 0 checks that the file still begins with its comment line.
    EXPECT_EQ(test::ReadFile(path).rfind(Utf8ToCp932("; 表示の既定値\r\n"), 0), 0u);

    TCoDisplaySettings read;
    read.SetColour(DisplayColour::UpperBar, {9, 9, 9}); // the file sets every value
    ReadDisplaySettings(read, &written, nullptr);
    EXPECT_EQ(read.dayDisplay, 1);
    EXPECT_EQ(read.ColourInForce(DisplayColour::UpperText), kRed);
    // UpperBar was unset when written, so reading the file replaces the {9, 9, 9} with unset.
    EXPECT_EQ(read.Colour(DisplayColour::UpperBar), kUnset);
    EXPECT_EQ(read.Colour(DisplayColour::LowerBar), (TRGBColour{0x12, 0xab, 0x00}));
}

TEST(CoDisplaySettings, NoSettingsFileMeansNothingWrittenAndDefaultsRead) {
    test::TempFolder dir;
    TIniFile missing(dir / "QKZTR.ini");
    TCoDisplaySettings chosen;
    chosen.dayDisplay = 1;
    WriteDisplaySettings(chosen, &missing, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "QKZTR.ini"));
    ReadDisplaySettings(chosen, &missing, nullptr);
    // Reading a missing file puts every value back to its default, dayDisplay included.
    EXPECT_EQ(chosen, TCoDisplaySettings());
}

// A short text reads as unset, not as the colour held before, and uppercase digits are accepted.
TEST(CoDisplaySettings, ShortColourTextInTheFileReadsUnset) {
    const TIniFile file =
        TIniFile::FromBytes(Utf8ToCp932("[色設定]\n文字の色_下段=ff00\n工程線の色_上段=00FF00\n"));
    TCoDisplaySettings settings;
    settings.ReadFromSettingsFile(file);
    EXPECT_EQ(settings.Colour(DisplayColour::LowerText), kUnset);
    EXPECT_EQ(settings.Colour(DisplayColour::UpperBar), (TRGBColour{0, 255, 0}));
}

} // namespace
} // namespace kivora

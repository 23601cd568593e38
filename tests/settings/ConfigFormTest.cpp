// The settings dialog's form model and the question dialogs' style rule.
#include "core/settings/ConfigForm.h"

#include "core/common/Cp932.h"
#include "core/settings/QuestionStyle.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::ScriptedPrompt;
constexpr TRGBColour kWindow{240, 240, 240};
constexpr TRGBColour kGreen{0, 128, 0};

// The form starts from the colours in force, so an unset colour shows its default. Calendar dates
// select item 1, and use-as-default starts off.
TEST(ConfigForm, OpensWithTheColoursInForceAndTheDayDisplay) {
    TCoDisplaySettings current;
    current.dayDisplay = kCalendarDates;
    current.SetColour(DisplayColour::UpperBar, kGreen);
    const TConfigForm form(current);
    EXPECT_EQ(form.DayDisplayIndex(), 1);
    EXPECT_EQ(form.PanelColour(DisplayColour::UpperBar), kGreen);
    EXPECT_EQ(form.PanelColour(DisplayColour::LowerBar), (TRGBColour{255, 120, 120})); // unset: the default
    EXPECT_FALSE(form.UseAsDefault());
}

// A day display with no list item selects nothing, and index 2 is refused. Until a valid index is
// set, Result keeps the original value instead of overwriting it.
TEST(ConfigForm, UnlistedDayDisplayShowsNoItemAndSurvivesOk) {
    TCoDisplaySettings current;
    current.dayDisplay = 7; // from a hand-edited settings file
    TConfigForm form(current);
    EXPECT_EQ(form.DayDisplayIndex(), -1);
    EXPECT_FALSE(form.SetDayDisplayIndex(2));
    EXPECT_EQ(form.Result(current).dayDisplay, 7);
    ASSERT_TRUE(form.SetDayDisplayIndex(0));
    EXPECT_EQ(form.Result(current).dayDisplay, 0);
}

// Each ResetColour call asks once. Only Yes replaces the chosen colour with the default, which is
// black for lower text.
TEST(ConfigForm, ResetAsksWithNoPreselectedAndTakesTheDefaultOnlyOnYes) {
    TCoDisplaySettings current;
    current.SetColour(DisplayColour::LowerText, kGreen);
    TConfigForm form(current);
    ScriptedPrompt prompt;
    prompt.answers = {Answer::No, Answer::Yes};

    EXPECT_FALSE(form.ResetColour(DisplayColour::LowerText, prompt));
    EXPECT_EQ(form.PanelColour(DisplayColour::LowerText), kGreen);
    EXPECT_TRUE(form.ResetColour(DisplayColour::LowerText, prompt));
    EXPECT_EQ(form.PanelColour(DisplayColour::LowerText), (TRGBColour{0, 0, 0}));
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0], "色設定を初期値に戻します。\r\nよろしいですか？");

    // With no scripted answer the preselected button answers: No.
    form.ChangeColour(DisplayColour::LowerText, kGreen);
    EXPECT_FALSE(form.ResetColour(DisplayColour::LowerText, prompt));
}

// Text colours appear as the caption on the window background. A bar colour fills the panel under
// a white caption, unless it equals the window colour; then the panel keeps the window background
// with a black caption.
TEST(ConfigForm, PanelLooks) {
    TCoDisplaySettings current;
    current.SetColour(DisplayColour::LowerBar, kWindow);
    const TConfigForm form(current);
    constexpr TRGBColour kBlack{0, 0, 0};
    constexpr TRGBColour kWhite{255, 255, 255};
    const struct {
        DisplayColour which;
        TPanelLook look;
    } cases[] = {
        {DisplayColour::UpperText, {kWindow, {255, 0, 0}}}, // caption in the colour, window background
        {DisplayColour::LowerText, {kWindow, kBlack}},
        {DisplayColour::UpperBar, {{0, 0, 255}, kWhite}}, // filled, white caption
        {DisplayColour::LowerBar, {kWindow, kBlack}},     // the window's colour: black caption
    };
    for (const auto& c : cases)
        EXPECT_EQ(form.PanelLook(c.which, kWindow), c.look) << static_cast<int>(c.which);
}

class ConfigFormOk : public ::testing::Test {
protected:
    // Writes a settings file with a comment line and returns its bytes, so a test can check that
    // the file was left untouched.
    std::string WriteIni() {
        const std::string bytes = Utf8ToCp932("; 管理者の注釈\r\n[色設定]\r\n工程線の色_上段=00ff00\r\n");
        dir.Write("QKZTR.ini", bytes);
        return bytes;
    }
    test::TempFolder dir;
    TCoDisplaySettings settings;
};

// Confirm with no settings file copies the day display and colours into settings. A colour chosen
// equal to its default becomes unset, so a document stores it empty and reads it back as the
// default.
TEST_F(ConfigFormOk, ChosenColoursAndDayDisplayBecomeTheSettings) {
    settings.SetColour(DisplayColour::UpperText, kGreen);
    TConfigForm form(settings);
    form.SetDayDisplayIndex(1);
    form.ChangeColour(DisplayColour::LowerBar, {10, 20, 30});
    form.ChangeColour(DisplayColour::UpperText, {255, 0, 0}); // chosen equal to the default
    form.Confirm(settings, nullptr);

    EXPECT_EQ(settings.dayDisplay, 1);
    EXPECT_EQ(settings.Colour(DisplayColour::LowerBar), (TRGBColour{10, 20, 30}));
    EXPECT_TRUE(settings.Colour(DisplayColour::UpperText).unset);

    TXMLTag document;
    document.NewDocument();
    WriteDisplaySettings(settings, nullptr, &document);
    const XmlNode text = document.FindTag(document.RootTag(), {"設定ブロック", "色設定", "文字"});
    EXPECT_EQ(document.ReadText(text, "上段", "x"), ""); // the default is stored empty
    TCoDisplaySettings reread;
    ReadDisplaySettings(reread, nullptr, &document);
    EXPECT_EQ(reread.ColourInForce(DisplayColour::UpperText), (TRGBColour{255, 0, 0}));
    EXPECT_EQ(reread.ColourInForce(DisplayColour::LowerBar), (TRGBColour{10, 20, 30}));
}

// Without use-as-default the file stays byte for byte the same. With it, the colours and day
// display are written, green {0, 128, 0} as 008000, and the comment line survives.
TEST_F(ConfigFormOk, SettingsFileIsWrittenOnlyWithUseAsDefault) {
    const std::string original = WriteIni();
    TConfigForm form(settings);
    form.ChangeColour(DisplayColour::UpperBar, kGreen);
    TIniFile file(dir / "QKZTR.ini");
    form.Confirm(settings, &file);
    EXPECT_EQ(test::ReadFile(dir / "QKZTR.ini"), original);

    form.SetUseAsDefault(true);
    form.SetDayDisplayIndex(1);
    TIniFile again(dir / "QKZTR.ini");
    form.Confirm(settings, &again);
    const TIniFile written(dir / "QKZTR.ini");
    EXPECT_EQ(written.ReadString("色設定", "工程線の色_上段"), "008000");
    EXPECT_EQ(written.ReadString("基本設定", "日数表示"), "1");
    EXPECT_EQ(written.ReadString("色設定", "文字の色_上段", "x"), ""); // unset: written empty
    EXPECT_NE(test::ReadFile(dir / "QKZTR.ini").find(Utf8ToCp932("; 管理者の注釈")), std::string::npos);
}

// A missing settings file is not created, but the settings still take the chosen colour.
TEST_F(ConfigFormOk, UseAsDefaultWithoutASettingsFileWritesNothing) {
    TConfigForm form(settings);
    form.SetUseAsDefault(true);
    form.ChangeColour(DisplayColour::UpperBar, kGreen);
    TIniFile missing(dir / "QKZTR.ini");
    form.Confirm(settings, &missing);
    EXPECT_FALSE(std::filesystem::exists(dir / "QKZTR.ini"));
    EXPECT_EQ(settings.ColourInForce(DisplayColour::UpperBar), kGreen); // the running program still takes it
}

// Tag 0 shows for any mask. Any other tag shows when it shares a bit with the mask, so 3 against 2
// shows and 2 against 1 does not. The tag -1 stays hidden even against a full mask.
TEST(ConfigForm, TabTagsAgainstTheMask) {
    const struct {
        std::int32_t tag;
        std::uint32_t mask;
        bool shown;
    } cases[] = {{0, 0, true},  {0, 1, true}, {1, 1, true},
                 {2, 1, false}, {3, 2, true}, {-1, 0xFFFFFFFF, false}};
    for (const auto& c : cases)
        EXPECT_EQ(TabVisible(c.tag, c.mask), c.shown) << c.tag << " " << c.mask;
    EXPECT_TRUE(TabVisible(TConfigForm::kSettingsTabTag, TConfigForm::kEditorTagMask));
}

// The icon bits choose the icon, and an unknown icon value gives none. The flag is true unless
// OK-Cancel is set. Bits outside the icon and button fields do not change the result.
TEST(QuestionStyle, IconAndButtonsFromTheStyleBits) {
    const struct {
        std::uint32_t style;
        TQuestionStyle expected;
    } cases[] = {
        {kStyleOk, {QuestionIcon::None, true}},
        {kStyleIconError | kStyleOkCancel, {QuestionIcon::Error, false}},
        {kStyleIconQuestion | kStyleOkCancel, {QuestionIcon::Question, false}},
        {kStyleIconWarning, {QuestionIcon::Warning, true}},
        {kStyleIconInformation | kStyleOk, {QuestionIcon::Information, true}},
        {0x50 | kStyleOkCancel, {QuestionIcon::None, false}},                           // unknown icon value
        {0x100 | kStyleIconQuestion | kStyleOkCancel, {QuestionIcon::Question, false}}, // other bits ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadQuestionStyle(c.style), c.expected) << c.style;
}

} // namespace
} // namespace kivora

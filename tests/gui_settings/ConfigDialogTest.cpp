/*
 * Tests the settings dialog TFrmCoConfig, the ShowSettingsDialog command that runs it over a
 * workspace, and how TFormEx saves and restores window placement. Dialog tests build the dialog on
 * a TCoDisplaySettings value and read colours back from the sample panels' palettes;
 * SetColourPicker replaces the colour dialog, so a test decides what is picked or cancels it.
 * Command tests arm WhenModal with the steps to take inside the modal dialog, then check the
 * workspace, the CP932 settings file and an in-memory secret store. The placement test keeps
 * placements in a registry store under a temporary folder.
 */
#include "gui/settings/ConfigDialog.h"

#include "core/app/CoEditWorkspace.h"
#include "core/common/Cp932.h"
#include "gui/settings/QuestionDialogs.h"
#include "support/ModalDriver.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace kivora {
namespace {

using testing::ScriptedPrompt;
// A colour that is not a default anywhere, so seeing it proves a setting was taken.
constexpr TRGBColour kGreen{0, 128, 0};

// A panel paints its sample with the Window role for the fill and WindowText for the caption.
TRGBColour Background(const QLabel* panel) {
    return FromQColor(panel->palette().color(QPalette::Window));
}
TRGBColour TextColour(const QLabel* panel) {
    return FromQColor(panel->palette().color(QPalette::WindowText));
}

TEST(ConfigDialog, OpensOnTheCurrentSettings) {
    TCoDisplaySettings current;
    current.dayDisplay = kCalendarDates;
    current.SetColour(DisplayColour::UpperText, kGreen);
    ScriptedPrompt prompt;
    TFrmCoConfig dialog(nullptr, current, prompt);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("環境設定"));
    // kCalendarDates is listed as カレンダー.
    EXPECT_EQ(dialog.DayDisplayList()->currentText(), QStringLiteral("カレンダー"));
    EXPECT_FALSE(dialog.DefaultCheck()->isChecked());
    // Text samples: the colour on the window's background; bar samples: filled, white caption.
    EXPECT_EQ(TextColour(dialog.Panel(DisplayColour::UpperText)), kGreen);
    EXPECT_EQ(Background(dialog.Panel(DisplayColour::UpperText)),
              FromQColor(dialog.palette().color(QPalette::Window)));
    // LowerBar is not set in current, so its panel shows the colour 255,120,120 that the settings
    // hold for it.
    EXPECT_EQ(Background(dialog.Panel(DisplayColour::LowerBar)), (TRGBColour{255, 120, 120}));
    EXPECT_EQ(TextColour(dialog.Panel(DisplayColour::LowerBar)), (TRGBColour{255, 255, 255}));
    EXPECT_TRUE(dialog.Tabs()->isTabVisible(0));

    TFrmCoConfig other(nullptr, current, prompt, 2); // a mask without the tab's bit
    EXPECT_FALSE(other.Tabs()->isTabVisible(0));
}

TEST(ConfigDialog, ButtonsChangeAndResetThePanels) {
    TCoDisplaySettings current;
    current.SetColour(DisplayColour::LowerText, kGreen);
    ScriptedPrompt prompt;
    // Yes answers the confirmation that Reset asks for; that question is the single message
    // checked after the reset.
    prompt.answers = {Answer::Yes};
    TFrmCoConfig dialog(nullptr, current, prompt);
    TRGBColour offered = TRGBColour::Unset();
    // The picker records the colour it is offered and always returns 10,20,30.
    dialog.SetColourPicker([&](QWidget*, TRGBColour initial) -> std::optional<TRGBColour> {
        offered = initial;
        return TRGBColour{10, 20, 30};
    });

    QTest::mouseClick(dialog.ChangeButton(DisplayColour::UpperBar), Qt::LeftButton);
    EXPECT_EQ(offered, (TRGBColour{0, 0, 255})); // the picker starts on the row's colour
    EXPECT_EQ(Background(dialog.Panel(DisplayColour::UpperBar)), (TRGBColour{10, 20, 30}));

    QTest::mouseClick(dialog.ResetButton(DisplayColour::LowerText), Qt::LeftButton);
    ASSERT_EQ(prompt.messages.size(), 1u);
    // Once confirmed, the reset paints the panel black in place of the green set above.
    EXPECT_EQ(TextColour(dialog.Panel(DisplayColour::LowerText)), (TRGBColour{0, 0, 0}));

    // A cancelled colour dialog changes nothing.
    dialog.SetColourPicker([](QWidget*, TRGBColour) { return std::optional<TRGBColour>{}; });
    QTest::mouseClick(dialog.ChangeButton(DisplayColour::UpperBar), Qt::LeftButton);
    EXPECT_EQ(Background(dialog.Panel(DisplayColour::UpperBar)), (TRGBColour{10, 20, 30}));
}

class SettingsCommand : public ::testing::Test {
protected:
    test::TempFolder dir;
    ScriptedPrompt prompt;
    TCoEditWorkspace ws{prompt, dir / "config"};
};

TEST_F(SettingsCommand, OkTakesTheValuesAndStoresTheDefaultWhenAsked) {
    // The file is written in CP932 with CRLF and 日数表示=0, so a stored 1 shows that the default was
    // written.
    const auto ini = dir.Write("QKZTR.ini", Utf8ToCp932("[基本設定]\r\n日数表示=0\r\n"));
    // Inside the modal dialog: switch to calendar dates, make the lower bar green, ask for the
    // default and press OK.
    const auto config = testing::WhenModal<TFrmCoConfig>([](TFrmCoConfig& dialog) {
        dialog.DayDisplayList()->setCurrentIndex(1);
        dialog.SetColourPicker([](QWidget*, TRGBColour) { return std::optional<TRGBColour>{kGreen}; });
        dialog.ChangeButton(DisplayColour::LowerBar)->click();
        dialog.DefaultCheck()->setChecked(true);
        dialog.OkButton()->click();
    });
    EXPECT_TRUE(ShowSettingsDialog(nullptr, ws, prompt, ini));
    EXPECT_EQ(ws.Display().dayDisplay, kCalendarDates);
    EXPECT_EQ(ws.Display().ColourInForce(DisplayColour::LowerBar), kGreen);
    const TIniFile written(ini);
    EXPECT_EQ(written.ReadInteger("基本設定", "日数表示"), 1);
    // Colours are stored as six hex digits, red green blue: 0,128,0 becomes 008000.
    EXPECT_EQ(written.ReadString("色設定", "工程線の色_下段"), "008000");
    EXPECT_FALSE(ws.Modified()); // no document open: nothing to mark
}

TEST_F(SettingsCommand, OkMarksAnOpenDocumentSoThatItsNextSaveStoresTheSettings) {
    TXMLTag built;
    built.NewDocument();
    // A document built in memory is adopted and marked unmodified, so only OK can set the flag.
    ws.AdoptDocument(built);
    ws.SetModified(false);
    const auto config =
        testing::WhenModal<TFrmCoConfig>([](TFrmCoConfig& dialog) { dialog.OkButton()->click(); });
    EXPECT_TRUE(ShowSettingsDialog(nullptr, ws, prompt, dir / "QKZTR.ini"));
    EXPECT_TRUE(ws.Modified());
    // With the default check off, no settings file is created.
    EXPECT_FALSE(std::filesystem::exists(dir / "QKZTR.ini"));
}

// A secret store in memory: always available, each write succeeds, and removing a missing key does
// nothing.
class MemorySecrets : public ISecretStore {
public:
    std::map<std::string, std::string> secrets;
    bool Available() override { return true; }
    std::optional<std::string> Read(const std::string& key) override {
        const auto at = secrets.find(key);
        // An unknown key gives nullopt.
        return at == secrets.end() ? std::nullopt : std::optional(at->second);
    }
    bool Write(const std::string& key, const std::string& secret) override {
        secrets[key] = secret;
        return true;
    }
    void Remove(const std::string& key) override { secrets.erase(key); }
};

// The tab "工程表アシスト": OK stays refused while the port is not a number; then the server goes
// into the settings file and the workspace, the password only into the secret store.
TEST_F(SettingsCommand, TheServerTabNamesTheDatabaseServer) {
    const auto ini = dir.Write("QKZTR.ini", Utf8ToCp932("[基本設定]\r\n日数表示=0\r\n"));
    MemorySecrets secrets;
    const auto config = testing::WhenModal<TFrmCoConfig>([](TFrmCoConfig& dialog) {
        // The fields are host, port, database and user in this order, as the URL at the end shows;
        // "54x" is not a number, so the first OK is refused.
        const char* values[] = {"db.example", "54x", "plans", "kim"};
        for (int i = 0; i < 4; ++i)
            dialog.ServerField(i)->setText(QString::fromUtf8(values[i]));
        dialog.PasswordField()->setText(QStringLiteral("s3cret"));
        dialog.OkButton()->click();
        // The refused OK leaves the dialog open; the port error is the only message the test
        // expects.
        EXPECT_TRUE(dialog.isVisible());
        dialog.ServerField(1)->setText(QStringLiteral("5433"));
        dialog.OkButton()->click();
    });
    EXPECT_TRUE(ShowSettingsDialog(nullptr, ws, prompt, ini, &secrets));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], TAssistServerForm::kPortError);
    const TAssistServer server{"db.example", "5433", "plans", "kim"};
    EXPECT_EQ(ws.Settings().assistServer, server);
    EXPECT_EQ(ReadAssistServer(TIniFile(ini)), server);
    // The password is kept under the server's secret key.
    EXPECT_EQ(secrets.secrets[server.SecretKey()], "s3cret");
    std::ifstream in(ini, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The raw bytes of the file are searched, so the password is in neither a section nor a
    // comment.
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    // The URL is built as user@host:port/database and carries no password.
    EXPECT_EQ(ws.AssistPlace(&secrets).Url(), "postgresql://kim@db.example:5433/plans");
}

TEST_F(SettingsCommand, CancelChangesNothing) {
    const auto ini = dir.Write("QKZTR.ini", Utf8ToCp932("[基本設定]\r\n日数表示=0\r\n"));
    const TCoDisplaySettings before = ws.Display();
    const auto config = testing::WhenModal<TFrmCoConfig>([](TFrmCoConfig& dialog) {
        dialog.DayDisplayList()->setCurrentIndex(1);
        dialog.DefaultCheck()->setChecked(true);
        dialog.reject();
    });
    EXPECT_FALSE(ShowSettingsDialog(nullptr, ws, prompt, ini));
    EXPECT_EQ(ws.Display(), before);
    // The default -1 tells a missing key apart; the stored 0 shows the file was not rewritten.
    EXPECT_EQ(TIniFile(ini).ReadInteger("基本設定", "日数表示", -1), 0);
}

} // namespace
} // namespace kivora

namespace kivora {
namespace {

// Not a check: renders the dialogs for review (run with --gtest_also_run_disabled_tests; the
// pictures go to $KIVORA_SHOTS_DIR).
TEST(ConfigDialog, DISABLED_Screenshots) {
    const char* shots = std::getenv("KIVORA_SHOTS_DIR");
    ASSERT_NE(shots, nullptr);
    // Each widget is shown, laid out by processing events and saved under its name in the shots
    // folder.
    auto save = [&](QWidget& widget, const char* name) {
        widget.show();
        QApplication::processEvents();
        EXPECT_TRUE(widget.grab().save(QString::fromUtf8(shots) + "/" + name));
    };
    TCoDisplaySettings current;
    current.SetColour(DisplayColour::UpperText, kGreen);
    ScriptedPrompt prompt;
    TFrmCoConfig config(nullptr, current, prompt);
    save(config, "settings.png");

    // The two question dialogs are rendered as well: one with a message alone, one with two
    // choices and their notes, the first selected.
    TFrmCoQsnDlg1 question;
    question.SetMessage(QStringLiteral("変更設計を行います。\nよろしいですか？"));
    save(question, "question1.png");
    TFrmCoQsnDlg2 choice;
    choice.SetMessage(QStringLiteral("雨休率の変更方法を指定してください。"));
    choice.SetChoice(0, QStringLiteral("一括変更を行う"), QStringLiteral("全ての雨休率を変更する"));
    choice.SetChoice(1, QStringLiteral("部分変更を行う"), QStringLiteral("現在の雨休率と同じ場合に変更する"));
    choice.Select(0);
    save(choice, "question2.png");
}

} // namespace
} // namespace kivora

namespace kivora {
namespace {

// The dialog base keeps each window's placement under the settings root's "Forms" key.
// A window that keeps placements in a store of the test's own, as the main window does.
class PlacementOwner : public QWidget, public IPlacementOwner {
public:
    // The store sits under the test folder, with the root key and program path from which
    // placement names are formed.
    explicit PlacementOwner(const std::filesystem::path& folder)
        : store_{TRegistryStore(folder), "Software\\OrvexSystem\\QKZTR", "/opt/kivora/kivora"} {}
    const TPlacementStore* Placements() const override { return &store_; }

private:
    TPlacementStore store_;
};

TEST(FormEx, PlacementIsSavedOnCloseAndRestoredOnTheNextShow) {
    test::TempFolder dir;
    PlacementOwner owner(dir.path());
    {
        TFormEx first(&owner, QStringLiteral("FrmCoTest_2")); // an instance suffix shares the name
        first.resize(300, 200);
        first.show();
        first.move(40, 30);
        // Accepting closes the dialog, which stores its placement; leaving the block then destroys
        // it.
        first.accept();
    }
    // The name is formed from a window named without the suffix, so a value found under it shows
    // the suffixed window stored there.
    const std::string name =
        PlacementName(TFormEx(nullptr, QStringLiteral("FrmCoTest")), "/opt/kivora/kivora");
    EXPECT_NE(TRegistryStore(dir.path()).ReadString("Software\\OrvexSystem\\QKZTR\\Forms", name), "");

    TFormEx second(&owner, QStringLiteral("FrmCoTest"));
    second.resize(300, 200);
    second.show();
    // The second window with the same name opens where the first was moved.
    EXPECT_EQ(second.pos(), QPoint(40, 30));
    // A window without an owner is only centred and stores nothing.
    TFormEx lone(nullptr, QStringLiteral("FrmCoLone"));
    lone.show();
    lone.accept();
    // Nothing is found under the lone window's name.
    EXPECT_EQ(
        TRegistryStore(dir.path())
            .ReadString("Software\\OrvexSystem\\QKZTR\\Forms", PlacementName(lone, "/opt/kivora/kivora")),
        "");
}

} // namespace
} // namespace kivora

// The case registration window on a copy of the sample document: a missing bureau warns and takes
// the focus, the chosen bureau registers the case and the case file is recorded; the overwrite
// question keeps the window open; the folder run registers a tree; and in the editor the command
// reports a missing case file.
#include "gui/plandb/CaseWindows.h"

#include "core/app/CoEditWorkspace.h"
#include "core/app/CommandTable.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SubsystemWindows.h"
#include "support/DbEngines.h"
#include "support/ScriptedPrompt.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

// Tests, once for each database engine, the case registration windows against a copy of the sample
// document placed in a temporary folder. SetUp first copies the data files and the one-byte
// SekouNichi.db into that folder, then initialises the workspace there and opens the copied
// document. Each test passes a callback to RunCaseSave or RunCaseFolderSave that drives the dialog
// and returns its result. The test then checks the stored cases through Cases() and the messages
// the ScriptedPrompt recorded.
class CaseWindows : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // An engine that cannot run here skips the test, with its reason, rather than failing it.
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
        const fs::path dir = db.Dir().path();
        for (const char* name : {"QKZTR.res", "工事区分Ab.dat", "整備局コード.dat"})
            fs::copy_file(fs::path(KIVORA_DATA_DIR) / name, dir / name, fs::copy_options::overwrite_existing);
        std::ofstream(dir / "SekouNichi.db").put('x');
        ASSERT_TRUE(ws.Initialise(dir / "kivora"));
        // Doc() lives in docs, and the folder run walks docs, so docs/sub gives it a nested folder
        // to reach.
        fs::create_directories(dir / "docs" / "sub");
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", Doc());
        ASSERT_TRUE(ws.OpenDocument(Doc()));
    }
    fs::path Doc() const { return db.Dir().path() / "docs" / "doc.xml"; }
    // Cases() opens the case database afresh after a window has closed, so it reads back exactly
    // what registration wrote.
    std::vector<TtCLItem> Cases() {
        auto database = db.Place().Open(TAssistDb::Cases, true);
        return ReadCaseList(*database);
    }

    test::TestDbPlace db{GetParam()};
    test::TempFolder config;
    ScriptedPrompt prompt;
    // Members are built in declaration order, so prompt and config exist before ws takes them.
    TCoEditWorkspace ws{prompt, config.path()};
};

TEST_P(CaseWindows, RegistrationWindow) {
    RunCaseSave(nullptr, ws, prompt, db.Place(), [&](QDialog& dialog) {
        auto& window = dynamic_cast<TFrmCoPlnDbAI&>(dialog);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("工程事例登録(AI)"));
        EXPECT_EQ(window.Edit(CaseField::Site)->text(), QStringLiteral("宮城県東松島市小野地内"));
        EXPECT_EQ(window.Edit(CaseField::Cost)->text(), QStringLiteral("85,400,000"));
        EXPECT_EQ(window.BureauList()->currentText(), QStringLiteral("０２：東北地方整備局"));
        // Index -1 leaves no bureau selected, which makes the register click warn instead of
        // writing.
        window.BureauList()->setCurrentIndex(-1);
        window.RegisterButton()->click();
        EXPECT_EQ(prompt.messages, (std::vector<std::string>{"整備局を選択してください。"}));
        EXPECT_EQ(window.focusWidget(), window.BureauList());
        // The third entry is chosen here, which is why the stored bureau code below is "03".
        window.BureauList()->setCurrentIndex(2);
        window.RegisterButton()->click();
        return dialog.result();
    });
    const auto cases = Cases();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].cSbkCd, "03");
    EXPECT_EQ(cases[0].cTisaki, "宮城県東松島市小野地内");
    const std::vector<fs::path> written{db.Place().File(TAssistDb::Cases)};
    // A server engine records no local written file, so the expected list is empty in that case.
    EXPECT_EQ(ws.WrittenDatabases().Files(), db.Place().IsServer() ? std::vector<fs::path>{} : written);

    // The same case again: No to overwriting keeps the window open.
    prompt.messages.clear();
    RunCaseSave(nullptr, ws, prompt, db.Place(), [&](QDialog& dialog) {
        auto& window = dynamic_cast<TFrmCoPlnDbAI&>(dialog);
        window.BureauList()->setCurrentIndex(2);
        window.RegisterButton()->click();
        // No answer is scripted, so the overwrite question is declined and the dialog is left
        // Rejected, that is, still open.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        return int(QDialog::Rejected);
    });
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], CaseOverwriteQuestion(cases[0].cName));
}

TEST_P(CaseWindows, FolderRunRegistersEverySchedule) {
    // The copy in sub is a second schedule, and bad.xml holds no schedule.
    fs::copy_file(Doc(), Doc().parent_path() / "sub" / "other.xml");
    std::ofstream(Doc().parent_path() / "sub" / "bad.xml") << "<ROOT/>";
    prompt.choices = {1}; // 実施工程
    std::vector<std::uint8_t> modes;
    const auto open = [&](const fs::path& file, std::uint8_t mode) {
        modes.push_back(mode);
        return ws.OpenDocument(file, mode);
    };
    // The last callback supplies docs as the chosen folder, and the open callback records each
    // mode passed to it.
    ASSERT_TRUE(RunCaseFolderSave(nullptr, ws, prompt, db.Place(), open, [&] { return Doc().parent_path(); }));
    EXPECT_EQ(modes, (std::vector<std::uint8_t>{3, 3})); // the file that is no schedule is not opened
    EXPECT_EQ(Cases().size(), 1u); // the copy overwrote the same case
    // Nothing but the questions and the final message: a skipped file shows no error.
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{std::string(kCaseFolderModeQuestion),
                                                         std::string(kCaseFolderDone)}));
}

// Instantiates every TEST_P of the fixture once for each name in DbEngineNames().
INSTANTIATE_TEST_SUITE_P(Engines, CaseWindows, ::testing::ValuesIn(test::DbEngineNames()));

TEST(CaseCommands, ReportsAMissingCaseFile) {
    ScriptedPrompt prompt;
    test::TempFolder config;
    test::TempFolder folder;
    const fs::path doc = folder.path() / "工程.xml";
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", doc);
    TFrmCoEditZTR window{&prompt, config.path()};
    ASSERT_TRUE(window.OpenFile(doc));
    InstallSubsystemWindows(window, prompt, [](QDialog&) { return int(QDialog::Rejected); });
    // The check needs the case database to be missing, so an installation that has one skips the
    // test.
    if (MissingCaseDatabase(CasePlace(window.Workspace())) == std::nullopt)
        GTEST_SKIP() << "a case file stands beside the program";
    // The setting is turned on and the command states are refreshed before the trigger, so the
    // action follows the setting.
    window.Workspace().Settings().caseRegistration = true;
    window.UpdateCommandStates();
    window.Action(Command::PlanSaveAI)->trigger();
    ASSERT_EQ(prompt.messages.size(), 1u);
    // rfind with position 0 returning 0 tests for a prefix, so text after the folder line does not
    // matter.
    EXPECT_EQ(prompt.messages[0].rfind("工程表アシスト(AI)データベース(工程事例データ.db)ファイルが見つかりません。\n"
                                       "フォルダ: " + CasePlace(window.Workspace()).FolderPath().string() + "\n", 0),
              0u)
        << prompt.messages[0];
}

} // namespace
} // namespace kivora

// "工程表アシスト(AI)" on a copy of the sample registered as a case: the window extracts off its own
// thread, shows the counts and enables "開　始", which rebuilds the cleared links; in the editor the
// command checks the case file, asks first and is one undo step.
#include "gui/plandb/AiAssistWindow.h"

#include "core/app/CoEditWorkspace.h"
#include "core/app/CommandTable.h"
#include "core/plandb/AssistLines.h"
#include "core/plandb/CaseRegistration.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SubsystemWindows.h"
#include "support/DbEngines.h"
#include "support/ScriptedPrompt.h"

#include <QAction>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";

// Counts the links the schedule holds, through ScheduleLinks.
std::size_t CountLinks(TScheduleModel& model) {
    return ScheduleLinks(model).size();
}

// The sample registered as a case of its own classification.
void RegisterAsCase(const TAssistDbPlace& place, TCoEditWorkspace& ws, IPrompt& prompt) {
    // The case header comes from the document's cover. The start date serves as both start and
    // end, and the bureau, business, construction and target-type codes and the cost are copied
    // over under the fixed name "見本". The case is registered with an empty list, and the ASSERT
    // aborts only this helper, which returns void.
    const TAiCover cover = ReadAiCover(ws.Document());
    TtCLItem header;
    header.cSYMD = header.cEYMD = cover.start;
    header.cSbkCd = cover.bureau;
    header.cJigoKubn = cover.business;
    header.cKojiKubn = cover.construction;
    header.cTAbKubn = cover.targetType;
    header.cName = "見本";
    header.dKojiKingaku = cover.cost;
    TtTaikeiList none;
    ASSERT_TRUE(RegisterCase(place, header, ws.Model(), none, prompt, true).written);
}

// Waits for the extraction, checks what the window shows and presses "開　始".
int StartWhenExtracted(QDialog& dialog, const std::string& bureau) {
    // The dialog handed to the runner must be the AI assist window; a reference dynamic_cast
    // throws std::bad_cast if it is not.
    auto& window = dynamic_cast<TFrmCoPlnAstAITypB&>(dialog);
    // The spy is attached before show, so an extraction that finishes during show is still caught,
    // and the wait is skipped when the signal has already come.
    QSignalSpy extracted(&window, &TFrmCoPlnAstAITypB::extracted);
    window.show();
    EXPECT_TRUE(window.Progress() != nullptr && window.Progress()->windowTitle() == QStringLiteral("処理中"));
    if (extracted.isEmpty()) {
        EXPECT_TRUE(extracted.wait(20000));
    }
    EXPECT_EQ(window.windowTitle(), QStringLiteral("工程表アシスト(AI)"));
    // Exactly one case was registered, so the total is 1.
    EXPECT_EQ(window.TotalLabel()->text(), QStringLiteral("1"));
    // The case counts under its bureau, by the code of 整備局コード.dat ("01" 北海道 … "10" 沖縄).
    EXPECT_EQ(window.BureauTable()->rowCount(), 10);
    for (int row = 0; row < window.BureauTable()->rowCount(); ++row) {
        // Bureau code "02" gives std::stoi 2 and row 1, so only that row shows "1" and every other
        // row is empty.
        const bool own = row == std::stoi(bureau) - 1;
        EXPECT_EQ(window.BureauTable()->item(row, 1)->text(), own ? QStringLiteral("1") : QString()) << row;
    }
    if (window.BureauTable()->rowCount() > 1) {
        EXPECT_EQ(window.BureauTable()->item(1, 0)->text(), QStringLiteral("東北"));
    }
    EXPECT_EQ(window.CostTable()->rowCount(), 8);
    EXPECT_TRUE(window.StartButton()->isEnabled());
    QTest::mouseClick(window.StartButton(), Qt::LeftButton);
    return dialog.result();
}

// Runs once per database engine name, and each instance is skipped when its engine is not
// available.
class AiAssistWindow : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
        const fs::path dir = db.Dir().path();
        // overwrite_existing is used because the engine's folder may already hold these files.
        for (const char* name : {"QKZTR.res", "工事区分Ab.dat", "整備局コード.dat"})
            fs::copy_file(fs::path(KIVORA_DATA_DIR) / name, dir / name, fs::copy_options::overwrite_existing);
        // SekouNichi.db is written with a single byte so that the file exists in the folder.
        std::ofstream(dir / "SekouNichi.db").put('x');
        // The program path is dir/"kivora", which puts the copied data files beside it.
        ASSERT_TRUE(ws.Initialise(dir / "kivora"));
        fs::copy_file(kSample, dir / "doc.xml");
        ASSERT_TRUE(ws.OpenDocument(dir / "doc.xml"));
        // Recompute runs before any links are counted.
        ws.Recompute();
    }

    test::TestDbPlace db{GetParam()};
    test::TempFolder config;
    ScriptedPrompt prompt;
    // Members are built in declaration order, so prompt and config exist before ws takes them.
    TCoEditWorkspace ws{prompt, config.path()};
};

TEST_P(AiAssistWindow, RebuildsTheLinksOfTheRegisteredSample) {
    RegisterAsCase(db.Place(), ws, prompt);
    const std::size_t links = CountLinks(ws.Model());
    ASSERT_GT(links, 0u);
    // All links are cleared so that links appearing afterwards can only come from the rebuild.
    ClearAllLinks(ws.Model());

    // No to the question: no window.
    bool shown = false;
    // No answer is scripted, so the question is not taken as yes: the callback never runs and the
    // only message is the question.
    EXPECT_FALSE(RunAiAssist(nullptr, ws, prompt, db.Place(), [&](QDialog&) {
        shown = true;
        return int(QDialog::Rejected);
    }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{std::string(kAiAssistQuestion)}));

    // "キャンセル" leaves the schedule as it is.
    prompt.answers = {Answer::Yes};
    // Rejecting the dialog makes RunAiAssist return false and leaves the link count at zero.
    EXPECT_FALSE(RunAiAssist(nullptr, ws, prompt, db.Place(), [](QDialog& dialog) {
        dialog.show();
        dialog.reject();
        return dialog.result();
    }));
    EXPECT_EQ(CountLinks(ws.Model()), 0u);

    prompt.answers = {Answer::Yes};
    const std::string bureau = ReadAiCover(ws.Document()).bureau;
    EXPECT_TRUE(RunAiAssist(nullptr, ws, prompt, db.Place(),
                            [&](QDialog& dialog) { return StartWhenExtracted(dialog, bureau); }));
    EXPECT_TRUE(ws.Modified());
    // The rebuild yields at least as many links as the sample had before they were cleared.
    EXPECT_GE(CountLinks(ws.Model()), links);
}

INSTANTIATE_TEST_SUITE_P(Engines, AiAssistWindow, ::testing::ValuesIn(test::DbEngineNames()));

// In the editor: without a case file the command says so; with one, the links built are one undo
// step, and undoing it brings the old links back.
TEST(AiAssistCommand, ReportsAMissingFileAndIsOneUndoStep) {
    test::TempFolder dir;
    test::TempFolder config;
    for (const char* name : {"QKZTR.res", "工事区分Ab.dat", "整備局コード.dat"})
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / name, dir / name);
    dir.Write("SekouNichi.db", "x");
    fs::copy_file(kSample, dir / "工程.xml");
    ScriptedPrompt prompt;
    TFrmCoEditZTR window(&prompt, config.path());
    ASSERT_TRUE(window.Initialise(dir / "kivora"));
    ASSERT_TRUE(window.OpenFile(dir / "工程.xml"));
    const std::string bureau = ReadAiCover(window.Workspace().Document()).bureau;
    InstallSubsystemWindows(window, prompt,
                            [&](QDialog& dialog) { return StartWhenExtracted(dialog, bureau); });
    // The first schedule tab is selected and command states are refreshed before the action's
    // visibility is checked.
    window.ScheduleTabs().setCurrentIndex(0);
    window.UpdateCommandStates();
    ASSERT_TRUE(window.Action(Command::PlanAssistAI)->isVisible());
    const TAssistDbPlace place = AiAssistPlace(window.Workspace());
    // A case file already beside the program would make the missing-file message impossible, so
    // the test is skipped.
    if (place.Exists(TAssistDb::Cases)) GTEST_SKIP() << "a case file stands beside the program";

    prompt.messages.clear();
    window.Action(Command::PlanAssistAI)->trigger();
    ASSERT_EQ(prompt.messages.size(), 1u);
    // rfind(..., 0) == 0 checks only that the message starts with the file line and the folder
    // line.
    EXPECT_EQ(prompt.messages[0].rfind("工程表アシスト(AI)データベース(工程事例データ.db)ファイルが見つかりません。\n"
                                       "フォルダ: " + place.FolderPath().string() + "\n", 0),
              0u)
        << prompt.messages[0];

    // The case database is created with its schema, and then the sample is registered into it so
    // the command has a case to use.
    TDbMDB::Create(place.File(TAssistDb::Cases));
    EnsureAssistSchema(*place.Open(TAssistDb::Cases, false), TAssistDb::Cases);
    RegisterAsCase(place, window.Workspace(), prompt);
    TScheduleModel& model = window.Workspace().Model();
    // The links are kept before the command runs so that undo can be checked for restoring exactly
    // these.
    const std::vector<TAiLink> before = ScheduleLinks(model);
    prompt.answers = {Answer::Yes};
    window.Action(Command::PlanAssistAI)->trigger();
    EXPECT_TRUE(window.Workspace().Modified());
    // The undo label names the command, showing it was recorded as a single step.
    EXPECT_EQ(window.Session().History().UndoText(), "元に戻す 工程表アシスト(AI)");
    const std::vector<TAiLink> after = ScheduleLinks(model);
    EXPECT_FALSE(after.empty());
    window.MIUndoClick();
    EXPECT_EQ(ScheduleLinks(window.Workspace().Model()), before);
}

} // namespace
} // namespace kivora

// The plan windows on a copy of the sample document: "工程表登録" registers it (warning and focus
// on a missing date, the window kept open when overwriting is declined), "工程表アシスト" lists it
// and applies it back; in the editor the assist asks first and reports a missing plan file.
#include "gui/plandb/PlanWindows.h"

#include "core/app/CoEditWorkspace.h"
#include "core/app/CommandTable.h"
#include "core/plandb/AssistLines.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SubsystemWindows.h"
#include "support/DbEngines.h"
#include "support/ScriptedPrompt.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

int CountLinks(TScheduleModel& model) {
    int links = 0;
    for (TSlObj* line : DetailLines(model))
        for (const TDtObj* p : LinePeriods(model, *line))
            links += p->predecessors.Count();
    return links;
}

// A workspace started from a folder that holds the files beside the program and the databases.
class PlanWindows : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
        const fs::path dir = db.Dir().path();
        for (const char* name : {"QKZTR.res", "工事区分Ab.dat", "整備局コード.dat"})
            fs::copy_file(fs::path(KIVORA_DATA_DIR) / name, dir / name, fs::copy_options::overwrite_existing);
        std::ofstream(dir / "SekouNichi.db").put('x');
        ASSERT_TRUE(ws.Initialise(dir / "kivora"));
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", dir / "doc.xml");
        ASSERT_TRUE(ws.OpenDocument(dir / "doc.xml"));
        ws.Recompute();
    }

    test::TestDbPlace db{GetParam()};
    test::TempFolder config;
    ScriptedPrompt prompt;
    TCoEditWorkspace ws{prompt, config.path()};
};

TEST_P(PlanWindows, RegistrationWindow) {
    // A missing start warns and takes the focus; with it back, the plan is written.
    RunPlanSave(nullptr, ws, prompt, db.Place(), [&](QDialog& dialog) {
        auto& window = dynamic_cast<TFrmCoPlnDb&>(dialog);
        QLineEdit* start = window.Edit(PlanField::Start);
        const QString text = start->text();
        start->selectAll();
        QTest::keyClick(start, Qt::Key_Delete);
        window.RegisterButton()->click();
        EXPECT_EQ(prompt.messages, (std::vector<std::string>{"工期(自)を入力してください。"}));
        EXPECT_EQ(window.focusWidget(), start);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        QTest::keyClicks(start, text);
        window.RegisterButton()->click();
        return dialog.result();
    });
    auto database = db.Place().Open(TAssistDb::PlanAssist, true);
    const auto plans = ReadPlanList(*database);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].cTAbKubn, "河川工事");
    EXPECT_FALSE(ReadPlanRows(*database, plans[0].dNo).empty());
    const std::vector<fs::path> written{db.Place().File(TAssistDb::PlanAssist)};
    EXPECT_EQ(ws.WrittenDatabases().Files(), db.Place().IsServer() ? std::vector<fs::path>{} : written);

    // The same plan again: No to overwriting keeps the window open.
    prompt.messages.clear();
    RunPlanSave(nullptr, ws, prompt, db.Place(), [&](QDialog& dialog) {
        dynamic_cast<TFrmCoPlnDb&>(dialog).RegisterButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        return int(QDialog::Rejected);
    });
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].rfind("同じ工事情報の工程表データが既に登録されています", 0), 0u);
}

TEST_P(PlanWindows, AssistWindowAppliesTheSelectedPlan) {
    TPlanRegisterForm form(ws.Document(), ws.ConstructionTypes());
    ASSERT_TRUE(form.Register(prompt, ws.Model(), db.Place()));
    const int links = CountLinks(ws.Model());
    ASSERT_GT(links, 0);
    ClearAllLinks(ws.Model());
    ws.SetModified(false);

    // No to the question: no window.
    bool shown = false;
    EXPECT_FALSE(RunPlanAssist(nullptr, ws, prompt, db.Place(), [&](QDialog&) {
        shown = true;
        return int(QDialog::Rejected);
    }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{std::string(kPlanAssistQuestion)}));

    ws.Settings().planRegistration = true;
    prompt.answers = {Answer::Yes};
    EXPECT_TRUE(RunPlanAssist(nullptr, ws, prompt, db.Place(), [&](QDialog& dialog) {
        auto& window = dynamic_cast<TFrmCoPlnAst&>(dialog);
        EXPECT_EQ(window.List()->topLevelItemCount(), 1);
        EXPECT_EQ(window.List()->topLevelItem(0)->text(0), QStringLiteral("1"));
        EXPECT_FALSE(window.StartButton()->isEnabled());
        EXPECT_FALSE(window.DeleteButton()->isHidden());
        window.List()->setCurrentItem(window.List()->topLevelItem(0));
        EXPECT_TRUE(window.StartButton()->isEnabled());
        window.StartButton()->click();
        return dialog.result();
    }));
    EXPECT_TRUE(ws.Modified());
    EXPECT_GE(CountLinks(ws.Model()), links);
}

INSTANTIATE_TEST_SUITE_P(Engines, PlanWindows, ::testing::ValuesIn(test::DbEngineNames()));

// In the editor the command asks first; without a plan file beside the program it says so.
TEST(PlanCommands, AssistAsksThenReportsAMissingPlanFile) {
    ScriptedPrompt prompt;
    test::TempFolder config;
    test::TempFolder folder;
    const fs::path doc = folder.path() / "工程.xml";
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", doc);
    TFrmCoEditZTR window{&prompt, config.path()};
    ASSERT_TRUE(window.OpenFile(doc));
    InstallSubsystemWindows(window, prompt, [](QDialog&) { return int(QDialog::Rejected); });
    if (MissingPlanDatabase(PlanPlace(window.Workspace())) == std::nullopt)
        GTEST_SKIP() << "a plan file stands beside the program";
    window.UpdateCommandStates();
    prompt.answers = {Answer::Yes};
    window.Action(Command::PlanAssist)->trigger();
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0], kPlanAssistQuestion);
    EXPECT_EQ(prompt.messages[1].rfind("工程表アシストデータベース(工程表アシスト.db)ファイルが見つかりません。\n"
                                       "フォルダ: " + PlanPlace(window.Workspace()).FolderPath().string() + "\n", 0),
              0u)
        << prompt.messages[1];
    EXPECT_FALSE(window.isWindowModified());
}

} // namespace
} // namespace kivora

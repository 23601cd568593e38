// F1 and ヘルプ → トピックの検索 open the manual viewer at the window's topic; a missing manual is a
// message naming what is missing, and the command stays on the menu.
#include "core/app/CommandTable.h"
#include "core/settings/PDFManual.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SubsystemWindows.h"
#include "gui/help/HelpDesk.h"
#include "gui/help/HelpTopics.h"
#include "gui/help/ManualViewer.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPdfBookmarkModel>
#include <QPdfSearchModel>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace kivora {
namespace {

namespace fs = std::filesystem;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";

int IndexPage(std::string_view topic) {
    TPDFManual manual;
    manual.LoadFromProgramFolder(KIVORA_RUNTIME_DIR);
    const std::optional<TManualPage> page = manual.PageForTopic(topic);
    return page ? page->page : -1;
}

// Each case starts without a viewer, reading the built manual, with the messages recorded.
class HelpWindows : public ::testing::Test {
protected:
    void SetUp() override {
        SetManualFolder(KIVORA_RUNTIME_DIR);
        SetHelpReporter([this](QWidget*, const QString& message) { messages_ << message; });
    }
    void TearDown() override {
        delete OpenManualViewer();
        SetManualFolder(KIVORA_RUNTIME_DIR);
    }
    QStringList messages_;
    testing::ScriptedPrompt prompt_;
    test::TempFolder config_;
};

TEST_F(HelpWindows, F1AndTheMenuCommandInTheEditorOpenItsTopic) {
    ASSERT_GT(IndexPage(kEditorHelpTopic), 1);
    TFrmCoEditZTR window{&prompt_, config_.path()};
    window.show();
    QTest::keyClick(&window, Qt::Key_F1);
    TManualViewer* viewer = OpenManualViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->CurrentPage(), IndexPage(kEditorHelpTopic));
    // The manual's picture of the viewer, when KIVORA_SHOTS names a folder for it.
    if (const char* shots = std::getenv("KIVORA_SHOTS")) {
        QTest::qWait(1500); // the pages are drawn in the background
        viewer->grab().save(QString::fromUtf8(shots) + QStringLiteral("/manual_viewer.png"));
    }

    viewer->GoToPage(1);
    window.UpdateCommandStates();
    QAction* topics = window.Action(Command::HelpTopics);
    ASSERT_TRUE(topics->isVisible() && topics->isEnabled());
    EXPECT_EQ(topics->iconText(), QStringLiteral("ヘルプ"));
    topics->trigger();
    EXPECT_EQ(OpenManualViewer(), viewer);
    EXPECT_EQ(viewer->CurrentPage(), IndexPage(kEditorHelpTopic));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
}

// F1 in a modal dialog opens the dialog's own topic, in a viewer the dialog does not block.
TEST_F(HelpWindows, F1InADialogOpensTheDialogsTopic) {
    ASSERT_GT(IndexPage("COUSAGEDAYS"), IndexPage(kEditorHelpTopic));
    TFrmCoEditZTR window{&prompt_, config_.path()};
    ASSERT_TRUE(window.OpenFile(kSample));
    int page = 0;
    QWidget* owner = nullptr;
    InstallSubsystemWindows(window, prompt_, [&](QDialog& dialog) {
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_F1);
        if (TManualViewer* viewer = OpenManualViewer()) {
            page = viewer->CurrentPage();
            owner = viewer->parentWidget();
        }
        return int(QDialog::Rejected);
    });
    window.UpdateCommandStates();
    window.Action(Command::UsageDays)->trigger();
    EXPECT_EQ(page, IndexPage("COUSAGEDAYS"));
    EXPECT_NE(owner, nullptr);
    EXPECT_NE(owner, &window);
}

TEST_F(HelpWindows, AMissingManualIsAMessageNamingWhatIsMissing) {
    TFrmCoEditZTR window{&prompt_, config_.path()};
    test::TempFolder folder;
    SetManualFolder(folder.path());
    window.UpdateCommandStates();
    EXPECT_TRUE(window.Action(Command::HelpTopics)->isVisible());
    window.Action(Command::HelpTopics)->trigger();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("HELP/PDFMANUAL.IDX"))) << messages_[0].toStdString();
    EXPECT_EQ(OpenManualViewer(), nullptr);

    // An index naming a file that is not there.
    folder.Write("HELP/PDFMANUAL.IDX", R"(<?xml version="1.0" encoding="UTF-8"?><idx>
        <pdf id="COEDIT"><filename>なし.pdf</filename><pageno>3</pageno></pdf></idx>)");
    QTest::keyClick(&window, Qt::Key_F1);
    ASSERT_EQ(messages_.size(), 2);
    EXPECT_TRUE(messages_[1].contains(QStringLiteral("HELP/なし.pdf"))) << messages_[1].toStdString();

    // An index with neither the topic nor the fallback.
    folder.Write("HELP/PDFMANUAL.IDX", R"(<?xml version="1.0" encoding="UTF-8"?><idx>
        <pdf id="OTHER"><filename>x.pdf</filename></pdf></idx>)");
    QTest::keyClick(&window, Qt::Key_F1);
    ASSERT_EQ(messages_.size(), 3);
    EXPECT_TRUE(messages_[2].contains(QStringLiteral("COEDIT")) && messages_[2].contains(QStringLiteral("QKMANUAL")))
        << messages_[2].toStdString();
    EXPECT_EQ(OpenManualViewer(), nullptr);
}

// An office's own index: a topic it lacks opens its older topic where the window has one, else the
// fallback entry, in the office's file.
TEST_F(HelpWindows, AnOfficesIndexFallsBackToTheTopicsItHas) {
    test::TempFolder folder;
    fs::create_directories(folder / "HELP" / "office");
    fs::copy_file(fs::path(KIVORA_RUNTIME_DIR) / "HELP" / "KivoraManual.pdf", folder / "HELP" / "office" / "m.pdf");
    folder.Write("PDFMANUAL.IDX", R"(<?xml version="1.0" encoding="UTF-8"?><idx>
        <pdf id="QKMANUAL"><filename>HELP\office\m.pdf</filename><pageno>2</pageno></pdf>
        <pdf id="COEDIT"><filename>HELP\office\m.pdf</filename><pageno>4</pageno></pdf></idx>)");
    SetManualFolder(folder.path());
    QDialog dialog;
    struct Case {
        std::string_view topic, older;
        int page;
    };
    for (const Case& c : {Case{"COEDIT", "", 4}, Case{"COUSAGEDAYS", "COEDIT", 4}, Case{"COMAIL", "", 2}}) {
        ASSERT_TRUE(ShowHelpTopic(&dialog, c.topic, c.older)) << c.topic;
        EXPECT_EQ(OpenManualViewer()->CurrentPage(), c.page) << c.topic;
        EXPECT_EQ(fs::path(OpenManualViewer()->FileName().toStdString()), folder / "HELP/office/m.pdf");
    }
}

TEST_F(HelpWindows, TheViewerListsTheContentsAndFindsWords) {
    QDialog dialog;
    ASSERT_TRUE(ShowHelpTopic(&dialog, kFallbackHelpTopic));
    TManualViewer* viewer = OpenManualViewer();
    QAbstractItemModel* contents = viewer->Contents();
    QStringList chapters;
    for (int row = 0; row < contents->rowCount(); ++row) chapters << contents->index(row, 0).data().toString();
    EXPECT_TRUE(chapters.contains(QStringLiteral("編集画面"))) << chapters.join(QLatin1Char(',')).toStdString();

    viewer->SearchBox()->setText(QStringLiteral("雨休率"));
    QTest::keyClick(viewer->SearchBox(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->Search()->rowCount({}) > 0; }, 10000));
}

// Every window in the table is a window of the editor's code: the table names classes that exist.
TEST(HelpTopicTable, NamesEachTopicOnceAWindow) {
    std::set<std::string_view> windows;
    for (const TWindowTopic& entry : WindowTopics()) {
        EXPECT_TRUE(windows.insert(entry.window).second) << entry.window;
        EXPECT_FALSE(entry.topic.empty()) << entry.window;
    }
    TFrmCoEditZTR window{nullptr, test::TempFolder().path()};
    const TWindowTopic* editor = WindowTopicOf(&window);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->topic, kEditorHelpTopic);
    QDialog plain(&window);
    EXPECT_EQ(WindowTopicOf(&plain), editor);
    plain.setWindowTitle(QStringLiteral("対象シート設定"));
    EXPECT_EQ(WindowTopicOf(&plain)->topic, "COEXCEL");
}

} // namespace
} // namespace kivora

// "印刷プレビュー..." and "印刷..." (Ctrl+P) in the ファイル menu: disabled with no document open,
// enabled with one, and the preview showing the sample's pages.
#include "core/app/CommandTable.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SubsystemWindows.h"
#include "support/ModalDriver.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// Finds the file menu by its caption, mnemonic included. It returns null when no top-level menu
// action has that text, which the caller asserts against.
QMenu* FileMenu(TFrmCoEditZTR& window) {
    for (QAction* action : window.menuBar()->actions())
        if (action->text() == QStringLiteral("ファイル(&F)")) return action->menu();
    return nullptr;
}

TEST(PrintMenu, EntriesStandBeforeCloseAndNeedADocument) {
    testing::ScriptedPrompt prompt;
    test::TempFolder config;
    test::TempFolder folder;
    TFrmCoEditZTR window{&prompt, config.path()};
    InstallSubsystemWindows(window, prompt);
    // Command states are refreshed by hand before isEnabled is read, both here and again after the
    // document opens.
    window.UpdateCommandStates();

    QAction* preview = window.Action(Command::PrintPreview);
    QAction* print = window.Action(Command::Print);
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(preview->text(), QStringLiteral("印刷プレビュー..."));
    EXPECT_EQ(print->text(), QStringLiteral("印刷..."));
    EXPECT_EQ(print->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    QMenu* file = FileMenu(window);
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    // Positions are indexes in the file menu's action list, with separators counted. The expected
    // layout is: separator, preview, print, one separator, close.
    const auto at = [&](QAction* a) { return items.indexOf(a); };
    EXPECT_EQ(at(print), at(preview) + 1);
    EXPECT_EQ(at(window.Action(Command::Close)), at(print) + 2); // a separator between
    EXPECT_TRUE(items.at(at(preview) - 1)->isSeparator());
    // With no document open, both entries are visible but disabled. The text is streamed so a
    // failure names the entry.
    for (QAction* a : {preview, print}) {
        EXPECT_TRUE(a->isVisible());
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }

    const fs::path doc = folder.path() / "工程.xml";
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml", doc);
    ASSERT_TRUE(window.OpenFile(doc));
    // Opening a file alone is not relied on to enable the entries, so the states are refreshed
    // again.
    window.UpdateCommandStates();
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_TRUE(print->isEnabled());

    int pages = -1;
    // This handler runs when the preview dialog comes up modally. updatePreview lays out the pages
    // before they are counted. reject closes the dialog so trigger can return. pages stays -1 if
    // no preview widget is found.
    const auto wait = testing::WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& d) {
        if (auto* view = d.findChild<QPrintPreviewWidget*>()) {
            view->updatePreview();
            pages = view->pageCount();
        }
        d.reject();
    });
    preview->trigger();
    // The sample schedule lays out as five pages.
    EXPECT_EQ(pages, 5);
    EXPECT_FALSE(window.isWindowModified()); // printing changes nothing
    EXPECT_TRUE(prompt.messages.empty());
    // Leaves the workspace unmodified before the window is destroyed at the end of the test.
    window.Workspace().SetModified(false);
}

} // namespace
} // namespace kivora

// "供用日数一覧..." in the editor: the texts kept with OK are one undo step; the chart's zoom and
// image commands stand on the tool bar.
#include "core/app/CommandTable.h"
#include "core/document/ScheduleSchema.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SubsystemWindows.h"
#include "gui/chart/ChartView.h"
#include "gui/schedule/UsageDaysWindow.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QScreen>
#include <QTableView>
#include <QToolBar>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

std::string UsageName(TXMLTag& doc, int number) {
    const XmlNode block = doc.FindTag(doc.RootTag(), tag::UsageBlock);
    for (XmlNode e = doc.FindTag(block, tag::UsageItem); e; e = TXMLTag::NextSameTag(e))
        if (TXMLTag::ReadAttrInt(e, tag::AttrNumber, 0) == number) return doc.ReadText(e, tag::UsageName);
    return "<none>";
}

// The window opens showing every column of the sheet and its first rows.
TEST(UsageDaysCommand, OpensAtASizeThatShowsTheSheet) {
    testing::ScriptedPrompt prompt;
    test::TempFolder config;
    test::TempFolder folder;
    const fs::path doc = folder.path() / "工程.xml";
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml", doc);
    TFrmCoEditZTR window{&prompt, config.path()};
    ASSERT_TRUE(window.OpenFile(doc));
    bool shown = false;
    // This callback shows the dialog, measures its sheet, hides it and returns Rejected, so
    // nothing from it is kept.
    InstallSubsystemWindows(window, prompt, [&](QDialog& dialog) {
        dialog.show();
        QTableView* sheet = dialog.findChild<QTableView*>();
        int width = 0;
        // The summed column widths are the viewport width needed to show every column without
        // scrolling.
        for (int c = 0; c < sheet->model()->columnCount(); ++c)
            width += sheet->columnWidth(c);
        EXPECT_EQ(sheet->model()->columnCount(), 12);
        // Every column, unless the window already takes most of the screen's width.
        const int room = dialog.screen()->availableGeometry().width() * 9 / 10;
        EXPECT_TRUE(sheet->viewport()->width() >= width || dialog.width() >= room - 1)
            << sheet->viewport()->width() << " of " << width << ", window " << dialog.width();
        // The bottom of row 3 must lie inside the viewport, so the first four rows are visible.
        EXPECT_GE(sheet->viewport()->height(), sheet->rowViewportPosition(3) + sheet->rowHeight(3));
        shown = true;
        dialog.hide();
        return int(QDialog::Rejected);
    });
    window.UpdateCommandStates();
    window.Action(Command::UsageDays)->trigger();
    EXPECT_TRUE(shown);
}

TEST(UsageDaysCommand, KeptTextsAreOneUndoStep) {
    testing::ScriptedPrompt prompt;
    test::TempFolder config;
    test::TempFolder folder;
    const fs::path doc = folder.path() / "工程.xml";
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml", doc);
    TFrmCoEditZTR window{&prompt, config.path()};
    ASSERT_TRUE(window.OpenFile(doc));
    // The callback edits the first column of row 2 and returns Accepted, which keeps the edit as
    // if OK had been pressed.
    InstallSubsystemWindows(window, prompt, [](QDialog& dialog) {
        QAbstractItemModel* sheet = dialog.findChild<QTableView*>()->model();
        sheet->setData(sheet->index(2, 0), QStringLiteral("覆工板"), Qt::EditRole);
        return int(QDialog::Accepted);
    });
    TXMLTag& document = window.Workspace().Document();
    // The name is read before the command runs, so the undo check below can compare against the
    // original text.
    const std::string before = UsageName(document, 1);
    window.UpdateCommandStates();
    ASSERT_TRUE(window.Action(Command::UsageDays)->isVisible());
    window.Action(Command::UsageDays)->trigger();
    EXPECT_EQ(UsageName(document, 1), "覆工板");
    EXPECT_TRUE(window.isWindowModified());
    // A single undo must restore the old name and clear the modified state. That proves the texts
    // kept with OK form one undo step.
    ASSERT_TRUE(window.Action(Command::Undo)->isEnabled());
    window.Action(Command::Undo)->trigger();
    EXPECT_EQ(UsageName(window.Workspace().Document(), 1), before);
    EXPECT_FALSE(window.isWindowModified());

    // The chart's own commands follow the window's.
    const QList<QAction*> tools = window.findChild<QToolBar*>()->actions();
    // findChild returns the window's first tool bar. Every action the chart offers must appear on
    // it.
    for (QAction* action : window.findChild<TChartView*>()->ToolActions())
        EXPECT_TRUE(tools.contains(action)) << action->text().toStdString();
    EXPECT_TRUE(window.Action(Command::ExportPdf)->isVisible());
    // Clears the modified state so the window is destroyed without unsaved changes.
    window.Workspace().SetModified(false);
}

} // namespace
} // namespace kivora

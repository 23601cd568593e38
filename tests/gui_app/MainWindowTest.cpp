/*
 * Drives the main window, TFrmCoEditZTR, as a user would, over a copy of the sample schedule in a
 * per-process temporary folder. The fixture opens that copy in SetUp, and each test then works
 * through the window's actions, its grids and the summary panel. ScriptedPrompt records every
 * message and hands out the answers a test queues in advance. Modal dialogs are caught by
 * WhenModal handlers, or replaced through hooks such as SetLinkDialog, InstallSubsystemWindows,
 * SetContractDialog and SetHistoryView, so no test waits for a person. TearDown clears the
 * modified flag before closing, so that closing never asks a question nobody answers.
 */
#include "gui/app/MainWindow.h"

#include "core/app/BreakdownMark.h"
#include "core/app/NewSchedule.h"
#include "core/common/NumberText.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/Links.h"
#include "core/settings/SettingsFileIO.h"
#include "gui/app/HistoryDialog.h"
#include "gui/app/QtTranslations.h"
#include "gui/app/SheetTableModel.h"
#include "gui/app/SheetView.h"
#include "gui/app/SubsystemWindows.h"
#include "gui/app/SummaryPanel.h"
#include "gui/app/TrEditDialog.h"
#include "gui/calendar/CalendarDialogs.h"
#include "gui/calendar/CorrectionDialog.h"
#include "gui/calendar/LinkDialog.h"
#include "gui/calendar/PeriodAdjustDialog.h"
#include "gui/chart/ChartView.h"
#include "gui/common/QtText.h"
#include "gui/settings/Application.h"
#include "support/ModalDriver.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

// Every fixture test opens a copy of this file, so the expected texts below are the sample's own
// values.
const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";
// Line number of the excavation line, the line most tests edit. Its quantity in the sample is
// 3500, and a search for 掘削 lands on it.
constexpr std::int32_t kExcavation = 8;

// Screenshots for review go to the folder named by KIVORA_SHOTS, when set.
void Shoot(QWidget& widget, const char* name) {
    // With the variable unset, getenv returns null and nothing is written. Otherwise the widget is
    // rendered and saved as <name>.png in that folder.
    const char* folder = std::getenv("KIVORA_SHOTS");
    if (!folder) return;
    widget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name) + ".png");
}

// Stands in for the history window: Run always picks entry 2 without showing anything, and any
// remark edit returns the same fixed text.
struct PickEntry : IHistoryView {
    int entry = 2;
    std::optional<int> Run(THistoryForm&) override { return entry; }
    std::optional<std::string> EditRemark(const std::string&) override { return "中間"; }
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart. remove_all first clears whatever an
        // earlier run with the same id left behind.
        dir = fs::temp_directory_path() / ("kivora_window_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "工程.xml";
        // Tests save and edit the copy, never the sample itself.
        fs::copy_file(kSample, file);
        // A fixed size before show gives the grids and the chart the same geometry on every run,
        // which the chart-click and label tests rely on.
        window.resize(1400, 860);
        window.show();
        ASSERT_TRUE(window.OpenFile(file));
    }
    void TearDown() override {
        // Without this, close() would ask to save and find no queued answer.
        window.Workspace().SetModified(false);
        window.close();
        fs::remove_all(dir);
    }
    QString Field(const char* caption) { return window.Summary().FieldText(QString::fromUtf8(caption)); }
    // Maps a line number to its sheet row through the session's sheets, then to the table row of
    // the data view's model, which can differ from the sheet row.
    QModelIndex DataIndex(std::int32_t line, int column) {
        const int row = window.Session().Sheets().RowOfLine(line);
        return window.DataView().model()->index(window.DataView().SheetModel()->TableRow(row), column);
    }
    QString DataText(std::int32_t line, int column) { return DataIndex(line, column).data().toString(); }
    // Types into the grid's cell as a user does and confirms with Enter.
    void Type(std::int32_t line, int column, const QString& text) {
        TSheetView& view = window.DataView();
        const QModelIndex index = DataIndex(line, column);
        view.setCurrentIndex(index);
        view.edit(index);
        // The editor is a child of the viewport only while edit() keeps it open.
        auto* editor = view.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        // What Enter in the editor does: the delegate commits the text and closes the editor.
        emit view.itemDelegate()->commitData(editor);
        emit view.itemDelegate()->closeEditor(editor);
    }

    fs::path dir;
    fs::path file;
    ScriptedPrompt prompt;
    test::TempFolder config; // the settings store of this test, never the user's
    // Declared after prompt and config, since its initializer uses both and members are built in
    // declaration order.
    TFrmCoEditZTR window{&prompt, config.path()};
};

TEST_F(MainWindow, OpenShowsTheSampleWithItsSummaryAndMode) {
    EXPECT_TRUE(window.windowTitle().contains(Q(file.string())));
    EXPECT_TRUE(Field("工事名称").startsWith(QStringLiteral("令和８年度　鳴瀬川下流河川改修工事")));
    EXPECT_TRUE(Field("工事名称").endsWith(QStringLiteral("（変更　第１回）")));
    EXPECT_EQ(Field("工期　至"), QStringLiteral("2026年11月30日"));
    EXPECT_EQ(Field("直接工事費(円)").trimmed(), QStringLiteral("85,400,000 円"));
    // The sample is a first change design, so the end date is compared with the 当初 value.
    EXPECT_EQ(window.Summary().ComparisonText(QStringLiteral("工期　至")),
              QStringLiteral("(当初 2026年10月31日)"));
    EXPECT_EQ(window.Summary().ModeBoxText(), QStringLiteral("発注工程"));
    EXPECT_EQ(window.Summary().UpperRowText(), QStringLiteral("上段 ： 当初"));
    // Right after opening, nothing is modified, so only Save As is offered.
    EXPECT_FALSE(window.Action(Command::Save)->isEnabled());
    EXPECT_TRUE(window.Action(Command::SaveAs)->isEnabled());
    EXPECT_EQ(window.ScheduleTabs().tabText(0), QStringLiteral("データ"));
    EXPECT_EQ(window.ScheduleTabs().tabText(1), QStringLiteral("バーチャート"));
    EXPECT_EQ(DataText(kExcavation, kColQuantity), QStringLiteral("3500"));
    Shoot(window, "main_data");
}

TEST_F(MainWindow, LinkDialogOpensForThePeriodUnderTheCell) {
    // The link command stays hidden until a link dialog is installed. The callback only records
    // which line and period it was opened for.
    EXPECT_FALSE(window.Action(Command::Link)->isVisible());
    std::pair<std::int32_t, std::int32_t> opened;
    window.SetLinkDialog([&](std::int32_t line, std::int32_t period) {
        opened = {line, period};
        return false;
    });
    // The column after kColFirstPeriod is period 1, so the action names 期間1. The daily-work column
    // belongs to no period, so the action is disabled there.
    window.DataView().setCurrentIndex(DataIndex(kExcavation, kColFirstPeriod + 1));
    window.UpdateCommandStates();
    EXPECT_EQ(window.Action(Command::Link)->text(), QStringLiteral("工程の接続(&L) [期間1]"));
    window.Action(Command::Link)->trigger();
    EXPECT_EQ(opened, std::make_pair(kExcavation, 1));
    window.DataView().setCurrentIndex(DataIndex(kExcavation, kColDailyWork));
    window.UpdateCommandStates();
    EXPECT_FALSE(window.Action(Command::Link)->isEnabled());
}

// Bars selected on the chart are offered as predecessors when the dialog opens.
TEST_F(MainWindow, LinkDialogOffersTheBarsSelectedOnTheChart) {
    int shown = -1;
    // The runner reads how many predecessors the dialog lists, then rejects it, so nothing may be
    // written.
    InstallSubsystemWindows(window, prompt, [&](QDialog& d) {
        shown = dynamic_cast<TFrmCoLnkZTR&>(d).Predecessors()->count();
        return int(QDialog::Rejected);
    });
    TScheduleModel& model = window.Workspace().Model();
    TDtObj* selected = FindLinkedPeriod(model, kExcavation, 2);
    TDtObj* target = FindLinkedPeriod(model, 16, 1);
    ASSERT_NE(selected, nullptr);
    ASSERT_NE(target, nullptr);
    // Marking period 2 of the excavation line as selected on the chart should add exactly one
    // candidate to the predecessors already listed.
    const int listed = target->predecessors.Count();
    selected->barMark = 1;
    window.DataView().setCurrentIndex(DataIndex(16, kColFirstPeriod + 1));
    window.UpdateCommandStates();
    window.Action(Command::Link)->trigger();
    EXPECT_EQ(shown, listed + 1);
    EXPECT_EQ(target->predecessors.Count(), listed); // cancelled: nothing written
}

// The chart offers the sheets' pop-up menu, the same actions with the same states.
TEST_F(MainWindow, ChartOffersTheSheetsPopupMenu) {
    window.ScheduleTabs().setCurrentIndex(1);
    QWidget* chart = window.ScheduleTabs().widget(1);
    ASSERT_NE(window.PopupMenu(), nullptr);
    const QMenu* shown = nullptr;
    // The pop-up menu runs its own event loop, so this timer fires while the menu is open; it
    // records and closes the menu.
    QTimer::singleShot(100, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = menu;
            menu->close();
        }
    });
    // The signal is emitted directly, as a right-click on the chart would emit it.
    emit chart->customContextMenuRequested(QPoint(20, 20));
    EXPECT_EQ(shown, window.PopupMenu());
    EXPECT_TRUE(window.PopupMenu()->actions().contains(window.Action(Command::PeriodAdjust)));
}

// The breakdown view's tab "工種毎" lists the work-type groups, is rebuilt whenever it is entered,
// is not edited and makes the chart draw the groups.
TEST_F(MainWindow, WorkTypeTabRollsUpTheLines) {
    QTabWidget& tabs = window.BreakdownTabs();
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("細別毎"));
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("工種毎"));
    tabs.setCurrentIndex(1);
    QTableWidget& rollup = window.RollupView();
    ASSERT_GT(rollup.rowCount(), 0);
    EXPECT_EQ(rollup.horizontalHeaderItem(0)->text(), QStringLiteral("工種"));
    EXPECT_EQ(rollup.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(dynamic_cast<TChartView&>(*window.ScheduleTabs().widget(1)).Rollup());
    int row = -1;
    for (int r = 0; r < rollup.rowCount(); ++r)
        if (rollup.item(r, 0)->text() == QStringLiteral("河川土工")) row = r;
    ASSERT_GE(row, 0);
    const QString before = rollup.item(row, 1)->text();

    tabs.setCurrentIndex(0);
    // The change is made while 細別毎 is current. Re-entering 工種毎 must rebuild the totals for the
    // changed text to appear.
    TTlObj& excavation = window.Workspace().Model().FindLine(kExcavation)->Variant(Slot::Current);
    // The amount is stored as text: it is parsed, raised by 1000 and written back.
    excavation.amount = WriteFloat(ReadNumber(excavation.amount) + 1000);
    tabs.setCurrentIndex(1);
    EXPECT_NE(rollup.item(row, 1)->text(), before);
    tabs.setCurrentIndex(0);
    // Leaving the 工種毎 tab turns the chart's grouped drawing off again.
    EXPECT_FALSE(dynamic_cast<TChartView&>(*window.ScheduleTabs().widget(1)).Rollup());
}

TEST_F(MainWindow, CommandsWithoutAnImplementationAreNotShown) {
    EXPECT_FALSE(window.Action(Command::Excel)->isVisible());
    // A hook is enough to show and enable the command, even one that returns false.
    window.SetCommandHook(Command::Excel, [] { return false; });
    EXPECT_TRUE(window.Action(Command::Excel)->isVisible());
    EXPECT_TRUE(window.Action(Command::Excel)->isEnabled());
    EXPECT_FALSE(window.ModeAction(1)->isVisible()) << "mode 1 needs two change designs";
    EXPECT_TRUE(window.ModeAction(2)->isChecked());
}

TEST_F(MainWindow, EditingDailyWorkAsksRecomputesAndMarksModified) {
    // With a single period, the daily-work edit has exactly one period whose days it can offer to
    // change.
    window.Session().Model().SetPeriodCount(1);
    window.ScheduleChanged();
    const QString plannedBefore = Field("工程表工期日数");
    // Yes answers the question whether period 1's days should change as well.
    prompt.answers = {Answer::Yes};
    Type(kExcavation, kColDailyWork, QStringLiteral("350"));
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"期間１の日数も変更しますか？"});
    EXPECT_EQ(DataText(kExcavation, kColDailyWork), QStringLiteral("350"));
    // Quantity 3500 at 350 a day gives 10 standard days; because of the Yes, period 1 also takes
    // 10.
    EXPECT_EQ(DataText(kExcavation, kColStandardDays), QStringLiteral("10"));
    EXPECT_EQ(DataText(kExcavation, kColFirstPeriod + 1), QStringLiteral("10"));
    const TScheduleSummary& summary = window.Workspace().Summary();
    EXPECT_EQ(Field("工程表工期日数"), Q(CoverTexts(window.Session().Model(), summary).plannedDays));
    EXPECT_TRUE(window.Workspace().Modified());
    EXPECT_TRUE(window.Action(Command::Save)->isEnabled());
}

TEST_F(MainWindow, SaveWritesTheEditAndClearsModified) {
    Type(kExcavation, RemarksColumn(3), QStringLiteral("夜間施工"));
    ASSERT_TRUE(window.Workspace().Modified());
    prompt.answers = {Answer::Yes}; // "データを上書き保存してよろしいですか？"
    window.Action(Command::Save)->trigger();
    EXPECT_FALSE(window.Workspace().Modified());
    EXPECT_FALSE(window.Action(Command::Save)->isEnabled());
    // A separate workspace reads the file back from disk, so the check sees what was saved rather
    // than the window's memory.
    TCoEditWorkspace reopened(prompt, config.path());
    ASSERT_TRUE(reopened.OpenDocument(file));
    EXPECT_EQ(reopened.Model().FindLine(kExcavation)->Variant(Slot::Current).remarks, "夜間施工");
}

TEST_F(MainWindow, AFileHeldElsewhereOpensReadOnlyAndSaveAsksForANewName) {
    // A second window opens the file the fixture window already holds, so it gets the file
    // read-only.
    ScriptedPrompt second;
    TFrmCoEditZTR other(&second, config.path());
    int asked = 0;
    // The second chooser is the one Save uses for a new name; returning nullopt acts as a cancel,
    // so the document must stay modified.
    other.SetFileChoosers({}, [&](const std::string&) -> std::optional<fs::path> {
        ++asked;
        return std::nullopt;
    });
    ASSERT_TRUE(other.OpenFile(file));
    EXPECT_TRUE(other.windowTitle().contains(QStringLiteral("[読込専用] ") + Q(file.string())));
    other.Workspace().SetModified(true);
    other.UpdateCommandStates();
    other.Action(Command::Save)->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(other.Workspace().Modified());
    // Cleared so that destroying the second window does not ask to save.
    other.Workspace().SetModified(false);
}

TEST_F(MainWindow, CloseAsksWhenModifiedAndCancelKeepsTheWindow) {
    Type(kExcavation, RemarksColumn(3), QStringLiteral("x"));
    // Cancel on the save question must keep the window open, so close() returns false.
    prompt.answers = {Answer::Cancel};
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(prompt.messages.back(), "データは更新されています。保存しますか？");
}

TEST_F(MainWindow, ViewModesSwitchRowsLabelsAndComparison) {
    // The reference copy offered on entering mode 4 is declined, so the mode changes without
    // modifying the document.
    prompt.choices = {-1}; // decline the reference copy offered on entering an actual mode
    window.ModeAction(4)->trigger();
    EXPECT_EQ(window.Summary().ModeBoxText(), QStringLiteral("実績工程"));
    EXPECT_EQ(window.Summary().UpperRowText(), QStringLiteral("上段 ： 今回"));
    EXPECT_EQ(window.Summary().LowerRowText(), QStringLiteral("下段 ： 実績"));
    EXPECT_EQ(window.Summary().ComparisonText(QStringLiteral("工期　至")), QString());
    EXPECT_TRUE(window.ModeAction(4)->isChecked());
    EXPECT_FALSE(window.Workspace().Modified());
    EXPECT_TRUE(window.Action(Command::ReferenceCopy)->isVisible());
    EXPECT_EQ(window.Action(Command::ReferenceCopy)->text(),
              QStringLiteral("発注工程から実績工程への参考複製"));
    EXPECT_FALSE(window.Action(Command::ChangeDesign)->isEnabled());
    Shoot(window, "main_actual");
    window.ScheduleTabs().setCurrentIndex(1);
    Shoot(window, "main_chart");
    window.ModeAction(2)->trigger();
    EXPECT_EQ(window.Summary().UpperRowText(), QStringLiteral("上段 ： 当初"));
    EXPECT_FALSE(window.Action(Command::ReferenceCopy)->isVisible());
    // Exactly one prompt over the whole round trip, and none when switching back to mode 2.
    EXPECT_EQ(prompt.messages.size(), 1u);
}

// With both rows shown each grid row is one chart row: tall enough for the name above a bar and
// its days below it, so that both rows of a line carry their labels.
TEST_F(MainWindow, BothRowsCarryTheirLabels) {
    ASSERT_NE(window.Workspace().Model().View().mode, 0);
    window.ScheduleTabs().setCurrentIndex(1);
    auto& chart = dynamic_cast<TChartView&>(*window.ScheduleTabs().widget(1));
    chart.RedrawNow();
    // Each chart row covers one line, both its rows, so it is twice the data grid's row height,
    // while each data row stays one grid row high.
    EXPECT_EQ(chart.RowHeight(), 2 * window.DataView().RowHeight());
    EXPECT_EQ(window.DataView().rowViewportPosition(2) - window.DataView().rowViewportPosition(1),
              window.DataView().RowHeight());
    const TChartScene& scene = chart.Scene();
    for (RowKind kind : {RowKind::Upper, RowKind::Lower}) {
        const TDrawBar* bar = scene.bars.Find(kind, kExcavation, 1);
        ASSERT_NE(bar, nullptr);
        int names = 0;
        int days = 0;
        for (const TChartText& text : scene.labels) {
            // A label counts for this bar when its band spans the bar vertically and its position
            // runs from the bar's left edge to 40 px past its right edge. Labels are split by
            // whether their text contains 日; each row needs one of the first kind and two of the
            // second.
            if (!text.band || text.band->top > bar->top || text.band->bottom < bar->bottom) continue;
            if (text.at.x < bar->left || text.at.x > bar->right + 40) continue;
            (text.text.find("日") != std::string::npos ? names : days)++;
        }
        EXPECT_EQ(names, 1) << int(kind);
        EXPECT_EQ(days, 2) << int(kind);
    }
    Shoot(window, "main_chart_both_rows");
}

// The file written by an output: the status bar says where; when no program opens it, a message
// says so too and its button opens the folder.
TEST_F(MainWindow, WrittenFileIsShownWhereNoProgramOpensIt) {
    std::vector<fs::path> opened;
    // Returning false reports that no program opened the path, which is what makes the window show
    // its message.
    window.SetDesktopOpener([&](const fs::path& path) {
        opened.push_back(path);
        return false;
    });
    const fs::path out = dir / "工程表.xlsx";
    QString text;
    const auto box = testing::WhenModal<QMessageBox>([&](QMessageBox& m) {
        text = m.text();
        for (QAbstractButton* button : m.buttons())
            if (button->text() == QStringLiteral("フォルダを開く")) button->click();
    });
    window.ShowWrittenFile(out);
    EXPECT_TRUE(text.contains(Q(out.string()))) << text.toStdString();
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(Q(out.string())));
    // The file comes first, then the folder, because the message box's button tried to open the
    // folder.
    EXPECT_EQ(opened, (std::vector<fs::path>{out, dir}));
}

// Before any workbook was written, the save dialog of Excel出力 opens in the document's folder.
TEST_F(MainWindow, FirstExcelSaveOpensBesideTheDocument) {
    // The runner actually executes each dialog, so the WhenModal handlers below get both the
    // selection dialog and the save dialog.
    InstallSubsystemWindows(window, prompt, [](QDialog& d) { return d.exec(); });
    QString folder;
    const auto select = testing::WhenModal<QDialog>([](QDialog& d) { d.accept(); });
    const auto save = testing::WhenModal<QFileDialog>([&](QFileDialog& d) {
        folder = d.directory().absolutePath();
        d.reject();
    });
    window.UpdateCommandStates();
    window.Action(Command::Excel)->trigger();
    // Compared with the canonical form of dir, since the temporary folder may be reached through a
    // link.
    EXPECT_EQ(fs::path(folder.toStdU16String()), fs::canonical(dir));
}

// 新規作成 takes the settings' defaults as the CSV import does (here the settings file has none:
// 雨休率 0.7, no days for 準備工), and the summary shows the new document while its contract data
// are entered.
TEST_F(MainWindow, NewDocumentTakesTheDefaultsAndClearsTheSummary) {
    ASSERT_FALSE(Field("工事名称").trimmed().isEmpty());
    QString nameDuringDialog = QStringLiteral("<not asked>");
    // The hook reads the summary while the contract dialog would be open; returning false then
    // ends the command.
    window.SetContractDialog([&] {
        nameDuringDialog = Field("工事名称");
        return false;
    });
    // Cleared so that 新規作成 does not first ask to save the open document.
    window.Workspace().SetModified(false);
    window.Action(Command::New)->trigger();
    EXPECT_EQ(nameDuringDialog.trimmed(), QString());
    TXMLTag& doc = window.Workspace().Document();
    const TCsvImportDefaults defaults = NewScheduleDefaults(window.Workspace());
    EXPECT_EQ(defaults.rainRate, 0.7);
    EXPECT_EQ(doc.ReadText(doc.FindTag(doc.RootTag(), tag::Cover), tag::RainRate), "0.7");
    const XmlNode preparation = FindLineByName(doc, kPreparationLineName, 4);
    ASSERT_TRUE(preparation);
    EXPECT_EQ(doc.ReadText(preparation, tag::WorkDays), "0");
}

TEST_F(MainWindow, HistorySaveAndReopen) {
    PickEntry history;
    window.SetHistoryView(&history);
    // PickEntry sends the save to entry 2, and storing history counts as a modification.
    window.Action(Command::HistorySave)->trigger();
    EXPECT_TRUE(window.Workspace().Model().HistoryList().Entry(2).present);
    EXPECT_TRUE(window.Workspace().Modified());
    const QString remarks = DataText(kExcavation, RemarksColumn(3));
    Type(kExcavation, RemarksColumn(3), QStringLiteral("後で消える"));
    // The answer No is queued for the one question the reopen asks. The remark typed after the
    // save must then be gone.
    prompt.answers = {Answer::No};
    window.Action(Command::HistoryOpen)->trigger();
    EXPECT_EQ(DataText(kExcavation, RemarksColumn(3)), remarks);
}

TEST_F(MainWindow, HistoryWindowListsEntriesAndEditsRemarks) {
    // The dialog works on a copy of the model's history list.
    TCoHisLst list = window.Workspace().Model().HistoryList();
    THistoryForm form(list, true);
    TFrmCoHisDlg dialog(form, &window);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("履歴保存"));
    // Five entries: entry 0 holds the contract-time history, and entry 1 holds none.
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 5);
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(2), QStringLiteral("当初設計時の工程（契約時）"));
    EXPECT_EQ(dialog.List()->topLevelItem(1)->text(1), QStringLiteral("<履歴データはありません>"));
    // OK stays disabled until an entry is chosen. An empty entry offers no remark edit.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
    EXPECT_FALSE(dialog.EditButton()->isEnabled());
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
    EXPECT_TRUE(dialog.EditButton()->isEnabled());
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("保  存"));
    Shoot(dialog, "history_save");
    dialog.OkButton()->click();
    // With the first row chosen, Chosen reports 1.
    EXPECT_EQ(dialog.Chosen(), 1);

    TFrmCoHisMemo memo(QStringLiteral("当初"), &window);
    memo.show();
    EXPECT_EQ(memo.Editor()->maxLength(), 90);
    Shoot(memo, "history_remark");
}

TEST_F(MainWindow, CopyAndPasteGoThroughTheCellRules) {
    window.DataView().setFocus();
    window.DataView().setCurrentIndex(DataIndex(kExcavation, kColQuantity));
    window.Action(Command::Copy)->trigger();
    window.DataView().setCurrentIndex(DataIndex(kExcavation, kColClosure));
    window.Action(Command::Paste)->trigger();
    // 3500 closure days are clamped to 999.
    EXPECT_EQ(DataText(kExcavation, kColClosure), QStringLiteral("999"));
    // The search finds the clamped value in the grid, which shows the paste went through the
    // closure column's rule.
    EXPECT_TRUE(window.FindNext(QStringLiteral("999")));
}

TEST_F(MainWindow, TitleMarksChangesAndClosingAsksOnce) {
    // [*] is Qt's placeholder for the modified mark, so the title shows the mark only while
    // isWindowModified is true.
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("[*]")));
    EXPECT_FALSE(window.isWindowModified());
    Type(kExcavation, RemarksColumn(3), QStringLiteral("保存済み"));
    EXPECT_TRUE(window.isWindowModified());
    prompt.answers = {Answer::Yes}; // "データを上書き保存してよろしいですか？"
    window.Action(Command::Save)->trigger();
    EXPECT_FALSE(window.isWindowModified());
    // Deletes the first cell editor, which is still pending deletion, so that Type's findChild
    // returns the new editor and not the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the first cell editor
    Type(kExcavation, RemarksColumn(3), QStringLiteral("閉じる前"));
    prompt.messages.clear();
    // Yes to the save question makes close() save before the window closes, which the reopened
    // document confirms.
    prompt.answers = {Answer::Yes};
    EXPECT_TRUE(window.close());
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"データは更新されています。保存しますか？"});
    TCoEditWorkspace reopened(prompt, config.path());
    ASSERT_TRUE(reopened.OpenDocument(file));
    EXPECT_EQ(reopened.Model().FindLine(kExcavation)->Variant(Slot::Current).remarks, "閉じる前");
}

TEST_F(MainWindow, FindSearchesTheSheetFocusedBeforeTheDialog) {
    // The window must be active for setFocus to give the tree the focus that the find command
    // checks.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TSheetView& tree = window.TreeView();
    tree.setFocus();
    tree.setCurrentIndex(tree.model()->index(0, 0));
    window.SetFindPrompt([](const QString&) -> std::optional<QString> {
        // The input dialog takes the focus while it is open.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        return QStringLiteral("掘削");
    });
    window.Action(Command::Find)->trigger();
    EXPECT_TRUE(prompt.messages.empty()) << prompt.messages.front();
    const auto cell = tree.CurrentCell();
    ASSERT_TRUE(cell.has_value());
    // A line spans the sheet rows RowOfLine - 1 and RowOfLine, and the find lands on the first of
    // them.
    EXPECT_EQ(cell->row, window.Session().Sheets().RowOfLine(kExcavation) - 1);
    // On the breakdown sheet cut, copy and delete act on the breakdown lines.
    window.UpdateCommandStates();
    EXPECT_TRUE(window.Action(Command::Delete)->isEnabled());
    EXPECT_TRUE(window.Action(Command::Cut)->isEnabled());
    EXPECT_TRUE(window.Action(Command::Copy)->isEnabled());
    EXPECT_FALSE(window.Action(Command::Paste)->isEnabled()); // nothing marked yet
}

// "期間の調整" on the chart opens for the selected bar, not for the line at the data cell;
// "補正日数の設定" takes every selected period.
TEST_F(MainWindow, PeriodDialogsTakeTheSelection) {
    std::vector<QString> ranges;
    std::vector<int> correctionRows;
    // The runner records the range text of each period-adjust dialog and counts correction
    // dialogs, rejecting both so nothing changes.
    InstallSubsystemWindows(window, prompt, [&](QDialog& dialog) {
        if (auto* adjust = dynamic_cast<TFrmCoDtEdt*>(&dialog)) ranges.push_back(adjust->Range()->text());
        if (dynamic_cast<TFrmCorrection*>(&dialog)) correctionRows.push_back(1);
        return int(QDialog::Rejected);
    });
    const auto& rows = window.Session().Model().Rows();
    ASSERT_GT(rows.size(), 3u);
    // The data cell is put on a different line, so a dialog opened for the chart's bar proves the
    // chart selection wins over the cell.
    const std::int32_t other = rows.front()->number; // the line at the data cell
    ASSERT_NE(other, kExcavation);
    window.DataView().setCurrentIndex(DataIndex(other, kColFirstPeriod + 1));

    window.ScheduleTabs().setCurrentIndex(1);
    auto* chart = window.findChild<TChartView*>();
    ASSERT_NE(chart, nullptr);
    chart->RedrawNow();
    const TDrawBar* bar = chart->Scene().bars.Find(RowKind::Lower, kExcavation, 2);
    ASSERT_NE(bar, nullptr);
    // Clicks the middle of the lower bar of excavation period 2, which selects that one period.
    QTest::mouseClick(chart->viewport(), Qt::LeftButton, {},
                      QPoint((bar->left + bar->right) / 2, bar->CentreY()));
    ASSERT_TRUE(window.Action(Command::PeriodAdjust)->isEnabled());
    window.Action(Command::PeriodAdjust)->trigger();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_TRUE(ranges.front().startsWith(QStringLiteral("期間2 ["))) << ranges.front().toStdString();
    EXPECT_EQ(window.SelectedPeriods().size(), 1u);

    // On the data sheet the periods of every selected cell, each once.
    window.ScheduleTabs().setCurrentIndex(0);
    TSheetView& data = window.DataView();
    data.selectionModel()->select(QItemSelection(DataIndex(kExcavation, kColFirstPeriod + 1),
                                                 DataIndex(kExcavation, kColFirstPeriod + 3)),
                                  QItemSelectionModel::ClearAndSelect);
    data.selectionModel()->select(DataIndex(other, kColFirstPeriod + 1), QItemSelectionModel::Select);
    // Four cells give two entries, ordered as the lines stand: the first row's line comes before
    // the excavation line.
    const auto selected = window.SelectedPeriods();
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0]->line->number, other);
    EXPECT_EQ(selected[1]->line->number, kExcavation);
    window.Action(Command::CorrectionDays)->trigger();
    // A single correction dialog covers all the selected periods.
    EXPECT_EQ(correctionRows.size(), 1u);
}

TEST(QtTranslations, StandardButtonsSpeakJapanese) {
    // Skips where Qt's Japanese translation files cannot be loaded.
    if (!LoadQtTranslations(*QCoreApplication::instance()))
        GTEST_SKIP() << "Qt's Japanese translations (qt6-translations-l10n) are not installed";
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    EXPECT_NE(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Yes"));
}

// The per-user settings folder lies below a regular file, so nothing can be stored in it: the
// window starts and opens the sample all the same, with a warning, and an exception that leaves a
// command run from the event loop becomes an error message while the document stays open.
TEST(MainWindowStart, UnwritableSettingsFolderWarnsAndKeepsTheDocument) {
    test::TempFolder dir;
    const fs::path data(KIVORA_DATA_DIR);
    for (const char* name : {"QKZTR.res", "工事区分Ab.dat", "整備局コード.dat"})
        fs::copy_file(data / name, dir / name);
    dir.Write("SekouNichi.db", "x");
    fs::copy_file(kSample, dir / "工程.xml");
    // A regular file here means blocker/config can never be created as a folder.
    const fs::path blocker = dir.Write("blocker", "not a folder");
    ScriptedPrompt prompt;
    // The settings store lies below the regular file, so writing any setting fails.
    TFrmCoEditZTR window(&prompt, blocker / "config");
    ASSERT_TRUE(window.Initialise(dir / "kivora"));
    window.show();
    ASSERT_TRUE(window.OpenFile(dir / "工程.xml"));
    EXPECT_TRUE(window.Workspace().HasDocument());
    ASSERT_FALSE(prompt.messages.empty());
    // Opening still succeeds; only recording the folder fails, and the user is warned.
    EXPECT_TRUE(prompt.messages.back().starts_with("開いたフォルダを設定に記録できません。"));

    auto& app = static_cast<TKivoraApplication&>(*QCoreApplication::instance());
    std::vector<std::string> reported;
    // Catches the error text the application reports; it is reset below, since the lambda holds a
    // local vector.
    app.SetErrorReporter([&](std::string_view message) { reported.emplace_back(message); });
    window.SetCommandHook(Command::Excel, []() -> bool { throw ESettingsFileError("書き込めません"); });
    // Posting the trigger makes the exception leave a command run from the event loop, not from
    // the test's own call stack.
    QTimer::singleShot(0, &window, [&] { window.Action(Command::Excel)->trigger(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }, 5000));
    app.SetErrorReporter({});
    ASSERT_EQ(reported.size(), 1u);
    // The reported text is the escaped form of the exception's message, and the document stays
    // open and unmodified.
    EXPECT_EQ(reported[0], TKivoraApplication::EscapedErrorText("書き込めません"));
    EXPECT_TRUE(window.Workspace().HasDocument());
    EXPECT_FALSE(window.Workspace().Modified());
    window.close();
}

} // namespace
} // namespace kivora

namespace kivora {
namespace {

TEST_F(MainWindow, BreakdownDialogAddsALineThatUndoTakesBackAndRedoPutsAgain) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TSheetView& tree = window.TreeView();
    // Selects the tree row of a line, mapping its sheet row to a table row as DataIndex does.
    const auto selectLine = [&](std::int32_t line) {
        tree.setFocus();
        tree.setCurrentIndex(
            tree.model()->index(tree.SheetModel()->TableRow(window.Session().Sheets().RowOfLine(line)), 0));
    };
    selectLine(kExcavation);
    window.UpdateCommandStates();
    ASSERT_TRUE(window.Action(Command::BreakdownAdd)->isEnabled());
    // Nothing has been done yet, so there is nothing to undo.
    EXPECT_FALSE(window.Action(Command::Undo)->isEnabled());
    const std::size_t lines = window.Workspace().Model().Rows().size();
    {
        // Each handler lives in its own block, so its object is destroyed once the command it
        // serves has run.
        const auto dialog = testing::WhenModal<TFrmCoTrEdit>([](TFrmCoTrEdit& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("工種体系の追加"));
            EXPECT_EQ(d.OkButton()->text(), QStringLiteral("追　加"));
            EXPECT_TRUE(d.Option(TrPlace::Detail)->isChecked());
            EXPECT_TRUE(d.Edit(TrField::Kind)->isReadOnly());
            Shoot(d, "breakdown_add");
            d.Edit(TrField::Detail)->setText(QStringLiteral("試験工"));
            // Entered with a thousands separator, the quantity is stored as 1234.5 without it.
            d.Edit(TrField::Quantity)->setText(QStringLiteral("1,234.5"));
            d.OkButton()->click();
        });
        window.Action(Command::BreakdownAdd)->trigger();
    }
    const auto& rows = window.Workspace().Model().Rows();
    ASSERT_EQ(rows.size(), lines + 1);
    const auto added =
        std::find_if(rows.begin(), rows.end(), [](const TSlObj* l) { return l->node->name == "試験工"; });
    ASSERT_NE(added, rows.end());
    // The new line is inserted directly above the line that was selected.
    EXPECT_EQ((*(added + 1))->number, kExcavation); // above the selected line
    EXPECT_EQ((*added)->Variant(Slot::Current).quantity, "1234.5");
    EXPECT_TRUE(window.isWindowModified());
    // The undo action's text names the last command.
    EXPECT_EQ(window.Action(Command::Undo)->text(), QStringLiteral("元に戻す 工種体系の追加(&U)"));

    window.Action(Command::Undo)->trigger();
    EXPECT_EQ(window.Workspace().Model().Rows().size(), lines);
    // Undoing the only change brings back the unmodified state.
    EXPECT_FALSE(window.isWindowModified());
    // The tree shows two rows per line, so its row count is twice the line count.
    EXPECT_EQ(window.TreeView().model()->rowCount(), 2 * static_cast<int>(lines));
    ASSERT_TRUE(window.Action(Command::Redo)->isEnabled());
    window.Action(Command::Redo)->trigger();
    EXPECT_EQ(window.Workspace().Model().Rows().size(), lines + 1);

    // A copied line is pasted through the dialog in copy mode.
    selectLine(kExcavation);
    window.Action(Command::Copy)->trigger();
    window.UpdateCommandStates();
    ASSERT_TRUE(window.Action(Command::Paste)->isEnabled());
    {
        const auto dialog = testing::WhenModal<TFrmCoTrEdit>([](TFrmCoTrEdit& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("工種体系の複写"));
            d.OkButton()->click();
        });
        window.Action(Command::Paste)->trigger();
    }
    EXPECT_EQ(window.Workspace().Model().Rows().size(), lines + 2);
    window.UpdateCommandStates();
    // A completed paste clears the copy mark, so Paste has nothing left to offer.
    EXPECT_FALSE(window.Action(Command::Paste)->isEnabled()); // the mark went with the paste
}

TEST_F(MainWindow, CopiedRowsAreMarkedOnBothSheetsUntilAPasteCompletes) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TSheetView& tree = window.TreeView();
    TSheetView& data = window.DataView();
    const int row = window.Session().Sheets().RowOfLine(kExcavation);
    const auto tableRow = [&](int sheetRow) { return data.SheetModel()->TableRow(sheetRow); };
    // A row counts as marked when column 1 has the mark colour as its background.
    const auto markedOn = [&](TSheetView& view, int sheetRow) {
        const QVariant fill = view.model()->index(tableRow(sheetRow), 1).data(Qt::BackgroundRole);
        return fill.value<QBrush>().color() == QColor(QRgb(kBreakdownMarkColour));
    };
    const auto selectLine = [&](int sheetRow) {
        tree.setFocus();
        tree.setCurrentIndex(tree.model()->index(tableRow(sheetRow), 0));
    };
    selectLine(row);
    window.Action(Command::Copy)->trigger();
    for (TSheetView* view : {&tree, &data}) {
        // The copy marks both rows of the line on both sheets, and only those.
        EXPECT_TRUE(markedOn(*view, row - 1) && markedOn(*view, row));
        EXPECT_FALSE(markedOn(*view, row + 1));
    }
    EXPECT_TRUE(data.selectionModel()->isRowSelected(tableRow(row), {}));
    EXPECT_TRUE(data.selectionModel()->isRowSelected(tableRow(row - 1), {}));
    EXPECT_EQ(data.selectionModel()->selectedRows().size(), 2);
    // The data sheet selects the line's two rows while the focus stays on the tree.
    EXPECT_EQ(QApplication::focusWidget(), &tree);

    // A cancelled paste keeps the mark; one confirmed with OK clears it and the selections.
    const int target = kSheetHeaderRows + 1; // the first line
    selectLine(target);
    window.UpdateCommandStates();
    ASSERT_TRUE(window.Action(Command::Paste)->isEnabled());
    {
        // Rejecting the dialog cancels the paste, so the mark must stay.
        const auto dialog = testing::WhenModal<TFrmCoTrEdit>([](TFrmCoTrEdit& d) { d.reject(); });
        window.Action(Command::Paste)->trigger();
    }
    EXPECT_TRUE(markedOn(data, row));
    {
        const auto dialog = testing::WhenModal<TFrmCoTrEdit>([](TFrmCoTrEdit& d) { d.OkButton()->click(); });
        window.Action(Command::Paste)->trigger();
    }
    // The confirmed paste inserted a line, so the excavation line's sheet row is looked up again.
    const int moved = window.Session().Sheets().RowOfLine(kExcavation);
    EXPECT_FALSE(markedOn(data, moved) || markedOn(tree, moved));
    EXPECT_FALSE(data.selectionModel()->hasSelection());
    EXPECT_FALSE(tree.selectionModel()->hasSelection());
    window.UpdateCommandStates();
    EXPECT_FALSE(window.Action(Command::Paste)->isEnabled());
}

} // namespace
} // namespace kivora

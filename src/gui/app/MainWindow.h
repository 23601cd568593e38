#pragma once
// The main window TFrmCoEditZTR: menus and tool bar from the command table, the summary panel, the
// breakdown sheet on the left and the schedule sheet on the right with its tabs "データ" and
// "バーチャート". It owns the workspace and the editing session for the whole run.
#include "core/app/CoEditSession.h"
#include "core/app/CoTrEdit.h"
#include "core/app/CommandTable.h"
#include "core/app/RecoveryCopy.h"
#include "core/plandb/DailyOutputs.h"
#include "gui/app/MainPrompt.h"
#include "gui/settings/FormEx.h"

#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolBar;

namespace kivora {

class TChartView;
class TSheetTableModel;
class TSheetView;
class TSummaryPanel;

class TFrmCoEditZTR : public QMainWindow, private IWorkspaceUi, public IPlacementOwner {
    Q_OBJECT
public:
    // prompt: the questions and messages of the logic; message boxes over the window when none.
    // configHome: the per-user configuration folder the settings store lives in.
    TFrmCoEditZTR(IPrompt* prompt, std::filesystem::path configHome, QWidget* parent = nullptr);
    ~TFrmCoEditZTR() override;

    // Loads what the program needs; false when it cannot run (the message has been shown).
    bool Initialise(const std::filesystem::path& program = ProgramPath());
    // Offers the recovery copies that editors which ended without closing left behind, newest
    // first; a copy taken becomes the document (as an import does). True when one was taken.
    bool OfferRecovery();
    // Writes a recovery copy when the document has been modified for the interval.
    void AutosaveTick();
    // Opens a schedule file as the Open command does after its dialog; false when refused.
    bool OpenFile(const std::filesystem::path& path);
    // Writes the schedule as Microsoft Project XML; false when refused (the message has been shown).
    bool ExportMspdiTo(const std::filesystem::path& path);

    TCoEditWorkspace& Workspace() { return ws_; }
    TCoEditSession& Session() { return session_; }
    TSummaryPanel& Summary() { return *summary_; }
    TSheetView& DataView() { return *dataView_; }
    TSheetView& TreeView() { return *treeView_; }
    QTabWidget& ScheduleTabs() { return *tabs_; }
    // The breakdown view's tabs "細別毎" (the tree sheet) and "工種毎" (the roll-up, read-only).
    QTabWidget& BreakdownTabs() { return *breakdownTabs_; }
    QTableWidget& RollupView() { return *rollupView_; }
    QMenu* PopupMenu() const { return popup_; }
    QAction* Action(Command id) const;
    QAction* ModeAction(std::uint8_t mode) const;
    // The placements of this window and its dialogs; none before Initialise.
    const TPlacementStore* Placements() const override { return placements_ ? &*placements_ : nullptr; }

    // A command of another window: run when the command is chosen; true when it changed the
    // schedule (the window then recomputes and refreshes). Setting a hook shows the command.
    void SetCommandHook(Command id, std::function<bool()> hook);
    // The link dialog of a period (line number, period number); true when it changed the schedule.
    // Setting it shows "工程の接続" and opens it from a bar's double click too.
    void SetLinkDialog(std::function<bool(std::int32_t, std::int32_t)> dialog);
    // The contract dialog run before a change design; without one the design goes straight on.
    void SetContractDialog(std::function<bool()> dialog) { contractDialog_ = std::move(dialog); }
    // Dialog stand-ins (tests): the open and save file dialogs and the history window.
    void SetFileChoosers(std::function<std::optional<std::filesystem::path>()> open,
                         std::function<std::optional<std::filesystem::path>(const std::string&)> save);
    void SetHistoryView(IHistoryView* view) { historyView_ = view; }
    // The breakdown dialog stand-in (tests): runs the form and returns whether it was confirmed
    // with OK; the dialog "工種体系" when none.
    void SetBreakdownDialog(std::function<bool(TCoTrEditForm&)> dialog) {
        breakdownDialog_ = std::move(dialog);
    }

    // The line and period under the data sheet's current cell (for the link dialog).
    std::optional<std::pair<std::int32_t, std::int32_t>> CurrentLinePeriod() const;
    // The periods the user has selected: the selected bars while the bar chart is shown, else the
    // periods of the data sheet's selected cells.
    std::vector<TDtObj*> SelectedPeriods() const;
    bool ChartShown() const;
    // The text for "検索" (a stand-in for the input dialog in tests); nothing when cancelled.
    // After an output: opens the written file with the desktop's program and says in the status bar
    // where it was written; when no program opens it, a message tells the place too and offers a
    // button that opens the file's folder.
    void ShowWrittenFile(const std::filesystem::path& file);
    // The stand-in (tests) that opens a file or a folder with the desktop's program.
    void SetDesktopOpener(std::function<bool(const std::filesystem::path&)> open) {
        desktopOpen_ = std::move(open);
    }
    void SetFindPrompt(std::function<std::optional<QString>(const QString&)> prompt) {
        findPrompt_ = std::move(prompt);
    }

public slots:
    // Recomputes and refills everything after a change made outside the sheet.
    void ScheduleChanged();
    // Refreshes the summary, the title, the status text and the command states.
    void UpdateWindow();
    void UpdateCommandStates();

    void MINewClick();
    void MIOpenClick();
    void MICsvReadClick();
    void MIMspdiClick();
    void MISaveClick();
    void MISaveAsClick();
    void MIHistoryOpenClick();
    void MIHistorySaveClick();
    void MIKojiUpdateClick();
    void MIRefCopyKPLNClick();
    void MICloseClick();
    void MIUndoClick();
    void MIRedoClick();
    void MITrAddClick();
    void MITrEditClick();
    void MICutClick();
    void MICopyClick();
    void MIPasteClick();
    void MIDeleteClick();
    void MIEditJumpClick();
    void MIEditFindClick();
    void MIGetTnkRyouClick();
    void MIDtAddClick();
    void MIDtDelClick();
    void MICriticalPassClick();
    void MIKojiInfoClick();
    void MIViewModeClick(std::uint8_t mode);
    void MITopicClick();
    void MIVersionClick();
    void MISetLnkInfClick();
    // Opens the link dialog of a period when one is set.
    void OpenLinkDialog(std::int32_t line, std::int32_t period);

    // Finds the next cell containing text after the current cell of the sheet last focused;
    // false when none does.
    bool FindNext(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Compacts the databases written during the run behind the wait window; an error is shown and
    // the databases after it stay as they are.
    void CompactWrittenDatabases();
    std::optional<std::filesystem::path> ChooseSavePath(const std::string& presetName) override;
    void RevealFile(const std::filesystem::path& file) override;
    bool OpenMailTo(const std::string& url) override;
    std::optional<std::filesystem::path> ChooseOpenPath();
    bool FindNextIn(TSheetView& view, const QString& text);
    // The sheet (breakdown or data) that had the focus last.
    TSheetView& ActiveSheet() const;

    void BuildSheets();
    void ApplyRowHeight();
    TChartView* CreateChartWidget();
    bool RollupShown() const;
    void ShowRollup();
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, Command id, void (TFrmCoEditZTR::*slot)());
    bool Built(Command id) const;
    TCommandContext Context() const;
    void AfterRebuild();
    // After an undo or redo.
    void AfterRestore();
    bool EnterFromGrid(int column, int row, const QString& text);
    void EnterCells(const std::vector<std::pair<int, int>>& cells, const QString& text);
    // Refills the sheets and the chart after cells took input.
    void CellsChanged();
    // An undo step for what a command or a dialog changed, named after the command.
    void CommitStep(Command id);
    // The line of the first selected row of the breakdown sheet.
    TSlObj* SelectedBreakdownLine() const;
    // The breakdown dialog in a mode on the selected line; true when it changed the breakdown.
    bool RunBreakdownDialog(TrEditMode mode, TSlObj* source);
    // Cut (move) or copy on the breakdown sheet: marks the selected lines and selects them on the
    // schedule sheet.
    void MarkBreakdown(TrEditMode mode);
    // The end of a breakdown command: no selection on either sheet, no mark.
    void ClearSelectionsAndMark();
    void ShowMark();
    void DeleteBreakdownLine();
    void PasteBreakdown();
    void RestorePlacement();
    void SavePlacement();

    std::unique_ptr<TMainPrompt> ownPrompt_;
    IPrompt& prompt_;
    TCoEditWorkspace ws_;
    // Daily-output queries answered during the run, until the database file changes.
    TMDbCacheList dailyOutputCache_;
    TCoEditSession session_;

    TSummaryPanel* summary_ = nullptr;
    QSplitter* splitter_ = nullptr;
    TSheetTableModel* treeModel_ = nullptr;
    TSheetTableModel* dataModel_ = nullptr;
    TSheetView* treeView_ = nullptr;
    TSheetView* dataView_ = nullptr;
    QTabWidget* breakdownTabs_ = nullptr;
    QTableWidget* rollupView_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    TChartView* chart_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QMenu* popup_ = nullptr;
    std::map<Command, QAction*> actions_;
    std::map<Command, std::function<bool()>> hooks_;
    std::map<Command, void (TFrmCoEditZTR::*)()> handlers_;
    std::map<std::uint8_t, QAction*> modeActions_;
    QActionGroup* modeGroup_ = nullptr;
    std::function<bool()> contractDialog_;
    std::function<bool(std::int32_t, std::int32_t)> linkDialog_;
    int selectedBars_ = 0;
    std::function<std::optional<std::filesystem::path>()> chooseOpen_;
    std::function<std::optional<std::filesystem::path>(const std::string&)> chooseSave_;
    IHistoryView* historyView_ = nullptr;
    std::function<bool(TCoTrEditForm&)> breakdownDialog_;
    std::unique_ptr<TAutosave> autosave_;
    QTimer* autosaveTimer_ = nullptr;
    QString lastFind_;
    std::function<std::optional<QString>(const QString&)> findPrompt_;
    std::function<bool(const std::filesystem::path&)> desktopOpen_;
    TSheetView* activeSheet_ = nullptr;
    std::optional<TPlacementStore> placements_;
    bool placed_ = false;
    bool detailPanel_ = true;
};

} // namespace kivora

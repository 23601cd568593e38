/*
 * The main editor window ties a workspace (ws_) and an editing session (session_) to the sheet
 * views, the bar chart, the roll-up table and the summary panel. The breakdown and schedule sheets
 * read the session's current sheets through TSheetTableModel and scroll together. Every command
 * comes from CommandTable, and each one runs either a hook set from outside or a member handler.
 * After a change, the window calls ScheduleChanged or AfterRebuild when rows may differ and
 * CellsChanged when only values changed; both end in UpdateWindow, which refreshes the title,
 * status and command states. Initialise must run after construction before autosave and placements
 * work.
 */
#include "gui/app/MainWindow.h"

#include "KivoraVersion.h"
#include "core/app/MspdiExport.h"
#include "core/app/NewSchedule.h"
#include "core/app/ViewModeTexts.h"
#include "core/schedule/ChartLayout.h"
#include "core/schedule/RollupSheet.h"
#include "core/settings/FormPlacement.h"
#include "gui/app/CsvImportDialog.h"
#include "gui/app/HistoryDialog.h"
#include "gui/app/SheetTableModel.h"
#include "gui/app/SheetView.h"
#include "gui/app/SummaryPanel.h"
#include "gui/app/TrEditDialog.h"
#include "gui/app/WaitWindow.h"
#include "gui/chart/ChartView.h"
#include "gui/common/QtText.h"
#include "gui/help/HelpDesk.h"
#include "gui/settings/FormEx.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>
#ifdef KIVORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#endif
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelection>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <chrono>
#include <fmt/format.h>
#include <set>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// This filter is shared by the open and save dialogs.
const QString kFilter = QStringLiteral("工程計画情報 (*.xml *.XML)");
const QString kWindowName = QStringLiteral("FrmCoEditZTR");
// The width in pixels of the breakdown panel in the splitter when no width has been stored.
constexpr int kDefaultTreeWidth = 400;
// How often the recovery copy's interval is checked.
constexpr int kAutosaveCheckMs = 30 * 1000;

// The text goes through UTF-8 bytes (toStdString) into the path.
fs::path PathOf(const QString& text) {
    return fs::path(text.toStdString());
}

// The hourglass for a long operation, with the sheet area's redrawing suspended; pending paint
// events run once so that the cursor shows at once.
class TBusy {
public:
    // The override cursor is a stack, so each TBusy pushes one cursor and pops one cursor. A null
    // area only changes the cursor.
    explicit TBusy(QWidget* area) : area_(area) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (area_) area_->setUpdatesEnabled(false);
    }
    ~TBusy() {
        if (area_) area_->setUpdatesEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    QWidget* area_;
};

} // namespace

// When no prompt is given, the window owns a TMainPrompt. prompt_ binds to whichever prompt is in
// use, and ws_ and session_ take that reference.
TFrmCoEditZTR::TFrmCoEditZTR(IPrompt* prompt, fs::path configHome, QWidget* parent)
    : QMainWindow(parent), ownPrompt_(prompt ? nullptr : std::make_unique<TMainPrompt>(this)),
      prompt_(prompt ? *prompt : *ownPrompt_), ws_(prompt_, std::move(configHome), this),
      session_(ws_, prompt_) {
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("Kivora"));
    InstallHelpKey();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    summary_ = new TSummaryPanel(ws_.Display(), central);
    layout->addWidget(summary_);
    // BuildSheets creates splitter_, so it must run before the splitter is added. BuildMenus needs
    // chart_'s tool actions and the status bar, so it comes after both.
    BuildSheets();
    layout->addWidget(splitter_, 1);
    setCentralWidget(central);
    statusLabel_ = new QLabel(this);
    statusBar()->addWidget(statusLabel_, 1);
    BuildMenus();
    UpdateWindow();
}

TFrmCoEditZTR::~TFrmCoEditZTR() {
    // Hiding makes the views read the session's sheets; that must happen while the session is
    // still there, not in QWidget's destructor after the members have gone.
    hide();
}

// When the workspace cannot be initialised, the window stays without placements, autosave or
// timer. The recovery store is keyed by the process id, which keeps copies apart for each running
// instance.
bool TFrmCoEditZTR::Initialise(const fs::path& program) {
    if (!ws_.Initialise(program)) return false;
    placements_ = TPlacementStore{ws_.Store(), ws_.Parameters().SettingsRootKey(), program};
    detailPanel_ = ws_.Settings().detailPanel;
    summary_->SetDetailVisible(detailPanel_);
    // The workspace's recovery folder and the process id key this instance's copies; every
    // recovery copy this window writes goes through autosave_.
    autosave_ = std::make_unique<TAutosave>(ws_, TRecoveryStore(TRecoveryStore::FolderOf(ws_), ::getpid()));
    autosaveTimer_ = new QTimer(this);
    autosaveTimer_->setInterval(kAutosaveCheckMs);
    connect(autosaveTimer_, &QTimer::timeout, this, &TFrmCoEditZTR::AutosaveTick);
    autosaveTimer_->start();
    UpdateWindow();
    return true;
}

void TFrmCoEditZTR::AutosaveTick() {
    if (!autosave_) return;
    try {
        // The interval may have changed in the settings dialog since the last check.
        autosave_->SetInterval(
            std::chrono::minutes(ReadAutosaveMinutes(ws_.Store(), ws_.Parameters().SettingsRootKey())));
        // Tick decides for itself whether the interval has passed. The timer only sets how often
        // it is asked.
        autosave_->Tick(TAutosave::Clock::now());
    } catch (const std::exception&) {
        // A copy that cannot be written is no reason to disturb the user's work.
    }
}

// Each copy left behind is offered in turn. The loop stops at the first copy taken and returns
// true, and any later copies stay in the store.
bool TFrmCoEditZTR::OfferRecovery() {
    if (!autosave_) return false;
    for (const TRecoveryCopy& copy : autosave_->Store().Left()) {
        // A copy of a document never saved has no path, so a placeholder is shown instead.
        const std::string document = copy.document.empty() ? "（新規作成）" : copy.document.string();
        const bool take =
            prompt_.Ask(fmt::format(fmt::runtime(kAskRecover), TRecoveryStore::WrittenText(copy), document),
                        Answer::Yes) == Answer::Yes;
        bool taken = false;
        if (take) {
            try {
                TXMLTag recovered;
                recovered.LoadFromFile(copy.copy);
                TBusy busy(splitter_);
                // The recovered document replaces the open one. The cut or copy mark and the undo
                // steps belong to the old rows, so they are cleared.
                ws_.AdoptDocument(recovered);
                session_.Mark().Clear();
                session_.Rebuild();
                session_.ResetUndo(false);
                taken = true;
            } catch (const std::exception& e) {
                prompt_.Error(e.what());
            }
        }
        // Offered once: taken or declined, the copy goes.
        TRecoveryStore::Discard(copy);
        if (taken) {
            // AfterRebuild runs after TBusy has ended, so the rebuilt sheets repaint.
            AfterRebuild();
            return true;
        }
    }
    return false;
}

// --- layout ---

void TFrmCoEditZTR::BuildSheets() {
    // The models are given functions that return the sheet rather than the sheet itself, so they
    // always read whatever sheets the session currently holds.
    splitter_ = new QSplitter(Qt::Horizontal, this);
    TScheduleSheets& sheets = session_.Sheets();
    treeModel_ = new TSheetTableModel([&sheets]() -> TSheet& { return sheets.TreeSheet(); }, this);
    dataModel_ = new TSheetTableModel([&sheets]() -> TSheet& { return sheets.DataSheet(); }, this);
    // Rows marked by cut or copy on the breakdown sheet take the mark's fill on both sheets.
    for (TSheetTableModel* model : {treeModel_, dataModel_})
        model->marked = [this](int row) { return session_.Mark().IsMarked(session_.Sheets(), row); };
    // Cells can be edited only with a document open and where the session's sheets allow it.
    dataModel_->editable = [this](int column, int row) {
        return ws_.HasDocument() && session_.Sheets().IsEditable(ws_.Model(), column, row);
    };
    dataModel_->enter = [this](int column, int row, const QString& text) {
        return EnterFromGrid(column, row, text);
    };
    breakdownTabs_ = new QTabWidget(splitter_);
    breakdownTabs_->setTabPosition(QTabWidget::South);
    treeView_ = new TSheetView(treeModel_, breakdownTabs_);
    dataView_ = new TSheetView(dataModel_, this);
    // The breakdown sheet is never edited in place and shows no scroll bar of its own. It is moved
    // by the data sheet's bar through the connections below.
    treeView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The breakdown panel keeps at least sixteen "X" of the window font.
    treeView_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QString(16, QLatin1Char('X'))));

    tabs_ = new QTabWidget(splitter_);
    tabs_->setTabPosition(QTabWidget::South);
    tabs_->addTab(dataView_, QStringLiteral("データ"));
    chart_ = CreateChartWidget();
    chart_->SetBreakdownView(treeView_);
    tabs_->addTab(chart_, QStringLiteral("バーチャート"));
    // The roll-up per work type: rebuilt whenever its tab is entered, never edited.
    rollupView_ = new QTableWidget(breakdownTabs_);
    rollupView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rollupView_->verticalHeader()->hide();
    breakdownTabs_->addTab(treeView_, QStringLiteral("細別毎"));
    breakdownTabs_->addTab(rollupView_, Q(TRollupSheet::TabName));
    // This handler also runs when the roll-up tab is left, so the chart drops its work-type groups
    // again.
    connect(breakdownTabs_, &QTabWidget::currentChanged, this, [this] { ShowRollup(); });
    splitter_->addWidget(breakdownTabs_);
    splitter_->addWidget(tabs_);
    // The schedule side takes all extra width, and neither side can be collapsed to nothing.
    splitter_->setStretchFactor(1, 1);
    splitter_->setChildrenCollapsible(false);

    // The two sheets scroll together vertically.
    connect(dataView_->verticalScrollBar(), &QScrollBar::valueChanged, treeView_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(treeView_->verticalScrollBar(), &QScrollBar::valueChanged, dataView_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(dataView_, &TSheetView::currentCellChanged, this, &TFrmCoEditZTR::UpdateCommandStates);
    connect(treeView_, &TSheetView::currentCellChanged, this, &TFrmCoEditZTR::UpdateCommandStates);
    // The sheet last focused stays the one the edit commands act on while a dialog or menu has
    // the focus; the commands' states follow the focus between the two sheets.
    activeSheet_ = dataView_;
    // Focus on a dialog, a menu or null changes nothing. Only moving into a sheet, or one of its
    // child editors, switches activeSheet_ and refreshes the command states.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (TSheetView* view : {treeView_, dataView_}) {
            if (!now || (now != view && !view->isAncestorOf(now)) || activeSheet_ == view) continue;
            activeSheet_ = view;
            UpdateCommandStates();
        }
    });
    connect(tabs_, &QTabWidget::currentChanged, this, &TFrmCoEditZTR::UpdateWindow);
    // A double click on a period cell of an existing period opens its link dialog; on other cells
    // it starts editing (typing or F2 edit any cell).
    dataView_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    connect(dataView_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The view's row is mapped to a sheet row first, because the session's lookups work in
        // sheet rows.
        const int row = dataModel_->SheetRow(index.row());
        const auto period = session_.Sheets().PeriodAt(ws_.Model(), index.column(), row);
        const TSheetLine* line = session_.Sheets().LineAt(row);
        // The link dialog opens only when one has been set, the cell lies in an existing period,
        // the row belongs to a line and the row is not an upper row.
        if (linkDialog_ && period && line && line->line && !TScheduleSheets::IsUpperRow(row))
            OpenLinkDialog(line->line->number, *period);
        else
            dataView_->edit(index);
    });
    for (TSheetView* view : {treeView_, dataView_}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The states are refreshed before the shared pop-up opens, so its entries match the
        // clicked sheet.
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            UpdateCommandStates();
            if (popup_) popup_->exec(view->viewport()->mapToGlobal(at));
        });
    }
}

bool TFrmCoEditZTR::RollupShown() const {
    return breakdownTabs_->currentWidget() == rollupView_;
}

// Entering the roll-up tab builds its rows afresh from the lines; the chart draws the work-type
// groups while it is shown.
void TFrmCoEditZTR::ShowRollup() {
    const bool shown = RollupShown();
    chart_->SetRollup(shown);
    if (!shown) return;
    // With no document the table is emptied to zero rows and columns.
    rollupView_->clear();
    if (!ws_.HasDocument()) {
        rollupView_->setRowCount(0);
        rollupView_->setColumnCount(0);
        return;
    }
    const TScheduleModel& model = ws_.Model();
    // The rows are built afresh from the model on every entry and are never edited in the table.
    const TRollupSheet sheet = BuildRollupSheet(model.Rows(), model.PeriodCount(), EditedSlot(model.View()));
    rollupView_->setColumnCount(static_cast<int>(sheet.header.size()));
    rollupView_->setRowCount(static_cast<int>(sheet.rows.size()));
    QStringList header;
    for (const auto& text : sheet.header)
        header << Q(text);
    rollupView_->setHorizontalHeaderLabels(header);
    for (std::size_t r = 0; r < sheet.rows.size(); ++r)
        for (std::size_t c = 0; c < sheet.rows[r].size(); ++c)
            rollupView_->setItem(static_cast<int>(r), static_cast<int>(c),
                                 new QTableWidgetItem(Q(sheet.rows[r][c])));
    rollupView_->resizeColumnsToContents();
}

// The bar chart page: the chart view over the workspace, following the grid's rows.
TChartView* TFrmCoEditZTR::CreateChartWidget() {
    // The chart shares the window's prompt for its own questions.
    auto* chart = new TChartView(ws_, this);
    chart->SetPrompt(&prompt_);
    connect(chart, &TChartView::modelChanged, this, [this] {
        // One drag is one step.
        session_.Commit("バーの移動");
        // The grid and the chart read the changed model again without a full reset, which keeps
        // the rows in place.
        session_.Refresh();
        dataModel_->Refresh();
        UpdateWindow();
    });
    connect(chart, &TChartView::selectionChanged, this, [this](int count) {
        selectedBars_ = count;
        UpdateCommandStates();
    });
    connect(chart, &TChartView::periodDoubleClicked, this, &TFrmCoEditZTR::OpenLinkDialog);
    // The chart offers the sheets' pop-up menu with the same states.
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chart, &QWidget::customContextMenuRequested, this, [this, chart](const QPoint& at) {
        UpdateCommandStates();
        if (popup_) popup_->exec(chart->viewport()->mapToGlobal(at));
    });
    // The chart moves in steps of two sheet rows. A scroll value of 10 puts it at chart row 5,
    // with each chart row 2 × RowHeight tall.
    connect(dataView_->verticalScrollBar(), &QScrollBar::valueChanged, chart,
            [this, chart](int value) { chart->FollowGrid(value / 2, 2 * dataView_->RowHeight()); });
    chart->FollowGrid(0, 2 * dataView_->RowHeight());
    return chart;
}

// Each action is recorded in actions_ whether or not a handler exists. A handler is recorded only
// when one is given.
QAction* TFrmCoEditZTR::AddCommand(QMenu* menu, Command id, void (TFrmCoEditZTR::*slot)()) {
    const TCommandInfo& info = CommandInfo(id);
    auto* action = new QAction(Q(info.caption), this);
    if (!info.shortcut.empty()) action->setShortcut(QKeySequence(Q(info.shortcut)));
    if (!info.toolButton.empty()) action->setIconText(Q(info.toolButton));
    menu->addAction(action);
    actions_[id] = action;
    if (slot) handlers_[id] = slot;
    connect(action, &QAction::triggered, this, [this, id] {
        // A hook takes the place of the handler. The schedule is rebuilt only when the hook
        // reports a change, while the step is committed and the window refreshed either way.
        if (const auto hook = hooks_.find(id); hook != hooks_.end()) {
            if (hook->second()) ScheduleChanged();
            CommitStep(id);
            UpdateWindow();
            return;
        }
        // After a handler the command states are refreshed, because the handler may have changed
        // the selection, the mark or the undo history.
        if (const auto handler = handlers_.find(id); handler != handlers_.end()) (this->*(handler->second))();
        UpdateCommandStates();
    });
    return action;
}

void TFrmCoEditZTR::BuildMenus() {
    using C = Command;
    using H = TFrmCoEditZTR;
    // ToolBar and StatusBar have no member handler; their work is done by the toggled connections
    // further down.
    const std::map<C, void (H::*)()> handlers{
        {C::New, &H::MINewClick},
        {C::Open, &H::MIOpenClick},
        {C::ImportCsv, &H::MICsvReadClick},
        {C::ExportMspdi, &H::MIMspdiClick},
        {C::Save, &H::MISaveClick},
        {C::SaveAs, &H::MISaveAsClick},
        {C::HistoryOpen, &H::MIHistoryOpenClick},
        {C::HistorySave, &H::MIHistorySaveClick},
        {C::ChangeDesign, &H::MIKojiUpdateClick},
        {C::ReferenceCopy, &H::MIRefCopyKPLNClick},
        {C::Close, &H::MICloseClick},
        {C::Undo, &H::MIUndoClick},
        {C::Redo, &H::MIRedoClick},
        {C::BreakdownAdd, &H::MITrAddClick},
        {C::BreakdownEdit, &H::MITrEditClick},
        {C::Cut, &H::MICutClick},
        {C::Copy, &H::MICopyClick},
        {C::Paste, &H::MIPasteClick},
        {C::Delete, &H::MIDeleteClick},
        {C::Jump, &H::MIEditJumpClick},
        {C::Find, &H::MIEditFindClick},
        {C::StandardDailyWork, &H::MIGetTnkRyouClick},
        {C::PeriodAdd, &H::MIDtAddClick},
        {C::PeriodDelete, &H::MIDtDelClick},
        {C::CriticalPath, &H::MICriticalPassClick},
        {C::DetailPanel, &H::MIKojiInfoClick},
        {C::HelpTopics, &H::MITopicClick},
        {C::Version, &H::MIVersionClick},
        {C::Link, &H::MISetLnkInfClick},
        {C::ToolBar, nullptr},
        {C::StatusBar, nullptr},
    };
    std::map<Menu, QMenu*> menus;
    for (Menu m : {Menu::File, Menu::Edit, Menu::View, Menu::Tools, Menu::Help}) {
        menus[m] = menuBar()->addMenu(Q(MenuCaption(m)));
        // The states are refreshed just before each menu opens, so enabled entries and captions
        // follow the current context.
        connect(menus[m], &QMenu::aboutToShow, this, &H::UpdateCommandStates);
    }
    QMenu* history = nullptr;
    for (const TCommandInfo& info : CommandTable()) {
        QMenu* menu = menus[info.menu];
        // Both history commands go into one submenu. HistorySave relies on HistoryOpen coming
        // earlier in CommandTable, because that is where the submenu is created.
        if (info.id == C::HistoryOpen) {
            history = menu->addMenu(QStringLiteral("履歴管理(&H)"));
            actions_[C::HistoryOpen] = nullptr;
            menu = history;
        } else if (info.id == C::HistorySave) {
            menu = history;
        }
        if (MenuSeparatorBefore(info.id)) menu->addSeparator();
        const auto handler = handlers.find(info.id);
        AddCommand(menu, info.id, handler == handlers.end() ? nullptr : handler->second);
    }
    actions_[C::ToolBar]->setCheckable(true);
    actions_[C::StatusBar]->setCheckable(true);
    actions_[C::DetailPanel]->setCheckable(true);
    // These entries make Built() report the two view commands as carried out, so
    // UpdateCommandStates shows them.
    handlers_[C::ToolBar] = nullptr;
    handlers_[C::StatusBar] = nullptr;

    menus[Menu::View]->addSeparator();
    // The view modes are exclusive through the group. Which modes are shown is decided in
    // UpdateCommandStates.
    modeGroup_ = new QActionGroup(this);
    for (std::uint8_t mode = 0; mode < kViewModeCount; ++mode) {
        auto* action = menus[Menu::View]->addAction(Q(ViewModeMenuCaption(mode)));
        action->setCheckable(true);
        modeGroup_->addAction(action);
        modeActions_[mode] = action;
        connect(action, &QAction::triggered, this, [this, mode] { MIViewModeClick(mode); });
    }

    toolBar_ = addToolBar(QStringLiteral("ツールバー"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar_->setMovable(false);
    // Every command with tool button text gets a text-only button, followed by the chart's own
    // tool actions after a separator.
    for (const TCommandInfo& info : CommandTable())
        if (!info.toolButton.empty()) toolBar_->addAction(actions_[info.id]);
    toolBar_->addSeparator();
    toolBar_->addActions(chart_->ToolActions());
    connect(actions_[C::ToolBar], &QAction::toggled, toolBar_, &QWidget::setVisible);
    connect(actions_[C::StatusBar], &QAction::toggled, statusBar(), &QWidget::setVisible);
    // Checking the actions after the connections are made keeps the check marks in step with the
    // bars, which start visible.
    actions_[C::ToolBar]->setChecked(true);
    actions_[C::StatusBar]->setChecked(true);

    // The pop-up shares the same QAction objects as the menus, so states set in
    // UpdateCommandStates apply to both.
    popup_ = new QMenu(this);
    for (const TCommandInfo& info : CommandTable()) {
        if (!info.popup) continue;
        if (PopupSeparatorBefore(info.id)) popup_->addSeparator();
        popup_->addAction(actions_[info.id]);
    }
}

// Returns nullptr for a command that has no action.
QAction* TFrmCoEditZTR::Action(Command id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

QAction* TFrmCoEditZTR::ModeAction(std::uint8_t mode) const {
    const auto found = modeActions_.find(mode);
    return found == modeActions_.end() ? nullptr : found->second;
}

// Setting a hook can make a command appear (see Built), so the states are refreshed at once.
void TFrmCoEditZTR::SetCommandHook(Command id, std::function<bool()> hook) {
    hooks_[id] = std::move(hook);
    UpdateCommandStates();
}

void TFrmCoEditZTR::SetLinkDialog(std::function<bool(std::int32_t, std::int32_t)> dialog) {
    linkDialog_ = std::move(dialog);
    UpdateCommandStates();
}

// Nothing happens without a link dialog or a document. The step is committed whether or not the
// dialog changed the schedule.
void TFrmCoEditZTR::OpenLinkDialog(std::int32_t line, std::int32_t period) {
    if (!linkDialog_ || !ws_.HasDocument()) return;
    if (linkDialog_(line, period)) ScheduleChanged();
    CommitStep(Command::Link);
    UpdateWindow();
}

void TFrmCoEditZTR::MISetLnkInfClick() {
    if (const auto at = CurrentLinePeriod()) OpenLinkDialog(at->first, at->second);
}

// When these choosers are set, they replace the file dialogs in ChooseOpenPath and ChooseSavePath.
void TFrmCoEditZTR::SetFileChoosers(std::function<std::optional<fs::path>()> open,
                                    std::function<std::optional<fs::path>(const std::string&)> save) {
    chooseOpen_ = std::move(open);
    chooseSave_ = std::move(save);
}

// A command is shown when this window or a hook carries it out.
bool TFrmCoEditZTR::Built(Command id) const {
    if (id == Command::Link) return static_cast<bool>(linkDialog_);
    return handlers_.count(id) > 0 || hooks_.count(id) > 0;
}

// --- state ---

TCommandContext TFrmCoEditZTR::Context() const {
    // The const_cast is needed because the workspace and session accessors used here are not
    // const.
    auto* self = const_cast<TFrmCoEditZTR*>(this);
    TCommandContext ctx;
    ctx.hasDocument = ws_.HasDocument();
    ctx.modified = self->ws_.Modified();
    ctx.view = self->ws_.Model().View();
    ctx.periodCount = self->ws_.Model().PeriodCount();
    ctx.dataTab = tabs_->currentIndex() == 0;
    const bool treeActive = &ActiveSheet() == treeView_;
    const bool dataFocus = !treeActive;
    const auto cell = dataView_->CurrentCell();
    // A cell counts as selected with a document open and a current cell on either sheet.
    // dataFocused also requires the data tab and the data sheet to be active.
    ctx.cellSelected = ctx.hasDocument && (cell.has_value() || treeView_->CurrentCell().has_value());
    ctx.dataFocused = ctx.dataTab && dataFocus && cell.has_value();
    ctx.currentLineColumn = cell ? cell->column : -1;
    if (cell && ctx.hasDocument)
        ctx.currentPeriod = self->session_.Sheets().PeriodAt(self->ws_.Model(), cell->column, cell->row);
    ctx.breakdownRow = treeActive && treeView_->CurrentCell().has_value();
    ctx.barsSelected = selectedBars_ > 0;
    // A non-empty mark means a breakdown line is waiting to be pasted.
    ctx.breakdownOnClipboard = !self->session_.Mark().Empty();
    const TUndoHistory& history = session_.History();
    ctx.canUndo = history.CanUndo();
    ctx.canRedo = history.CanRedo();
    ctx.undoText = history.UndoText();
    ctx.redoText = history.RedoText();
    ctx.settings = self->ws_.Settings();
    return ctx;
}

void TFrmCoEditZTR::UpdateCommandStates() {
    const TCommandContext ctx = Context();
    chart_->UpdateToolActions();
    for (const TCommandInfo& info : CommandTable()) {
        QAction* action = actions_[info.id];
        // Entries with a null action in actions_ are skipped.
        if (!action) continue;
        const TCommandState state = CommandStateOf(info.id, ctx);
        // A command the window cannot carry out stays hidden and disabled, whatever the state
        // table says.
        action->setVisible(Built(info.id) && state.visible);
        action->setEnabled(Built(info.id) && state.enabled);
        action->setText(Q(state.caption));
    }
    actions_[Command::DetailPanel]->setChecked(detailPanel_);
    for (const auto& [mode, action] : modeActions_) {
        // Which modes are offered depends on the number of change designs. A mode can be chosen
        // only with a document open, and it is checked only when it is the current mode.
        const bool offered = IsModeOffered(mode, ctx.view.changeCount);
        action->setVisible(offered);
        action->setEnabled(offered && ctx.hasDocument);
        action->setChecked(ctx.hasDocument && ctx.view.mode == mode);
    }
}

void TFrmCoEditZTR::UpdateWindow() {
    const bool doc = ws_.HasDocument();
    const bool chartTab = tabs_->currentIndex() == 1;
    // Without a document the summary panel is cleared and shows neither cover texts nor a
    // judgement.
    if (doc)
        summary_->Show(CoverTexts(ws_.Model(), ws_.Summary()), ws_.Summary().judgement, ws_.Model().View(),
                       chartTab, true);
    else
        summary_->Show({}, Judgement::None, {}, chartTab, false);
    ws_.UpdateStatusText();
    statusLabel_->setText(Q(ws_.StatusText()));
    // "[*]" shows the modified mark ("*") where the platform puts it.
    QString title = Q(ws_.Caption()) + QStringLiteral("[*]");
    // While a lock is held, the title also shows the document's path and a read-only mark when the
    // workspace opened it read-only.
    if (ws_.Lock().Held())
        title += QStringLiteral(" - ") + (ws_.ReadOnly() ? QStringLiteral("[読込専用] ") : QString()) +
                 Q(ws_.Lock().Path().string());
    setWindowTitle(title);
    setWindowModified(doc && ws_.Modified());
    treeView_->setEnabled(doc);
    dataView_->setEnabled(doc);
    ApplyRowHeight();
    UpdateCommandStates();
}

// With both rows shown each sheet row is one row of the chart: the rows grow so that the chart's
// labels fit above and below the bars.
void TFrmCoEditZTR::ApplyRowHeight() {
    // Mode 0 keeps the plain row height. Every other mode uses the taller rows that fit the chart
    // labels.
    const bool bothRows = ws_.HasDocument() && ws_.Model().View().mode != 0;
    const int height = bothRows ? TSheetView::TwoRowChartHeight(dataView_) : TSheetView::kRowHeight;
    // Returning early when the height is unchanged avoids resizing rows and moving the chart on
    // every UpdateWindow.
    if (height == dataView_->RowHeight()) return;
    treeView_->SetRowHeight(height);
    dataView_->SetRowHeight(height);
    chart_->FollowGrid(dataView_->verticalScrollBar()->value() / 2, 2 * height);
}

// The models are reset because rows may have appeared or gone. Column widths follow the rebuilt
// sheets, and the roll-up is rebuilt only when it is shown.
void TFrmCoEditZTR::AfterRebuild() {
    treeModel_->Reset();
    dataModel_->Reset();
    treeView_->ApplyColumnWidths(session_.Sheets().TreeSheet());
    dataView_->ApplyColumnWidths(session_.Sheets().DataSheet());
    chart_->ScheduleRedraw();
    if (RollupShown()) ShowRollup();
    UpdateWindow();
}

void TFrmCoEditZTR::AfterRestore() {
    // Values changed in place: the rows stay, only their cells are shown again.
    if (session_.RowsKept())
        CellsChanged();
    else
        AfterRebuild();
}

// TBusy lasts to the end of the function, so the rebuilt sheets repaint only once, when updates
// are enabled again.
void TFrmCoEditZTR::ScheduleChanged() {
    TBusy busy(splitter_);
    session_.Rebuild();
    AfterRebuild();
}

// --- cell input ---

bool TFrmCoEditZTR::EnterFromGrid(int column, int row, const QString& text) {
    // A multi-row selection in the edited column takes the same text on every row.
    std::vector<std::pair<int, int>> cells;
    bool inSelection = false;
    for (const TSheetCell& c : dataView_->SelectedCells()) {
        if (c.column != column) continue;
        cells.emplace_back(c.column, c.row);
        // Example: with rows 3, 4 and 5 of column 2 selected, editing row 4 enters the text on all
        // three rows, while editing row 7 enters it on row 7 alone.
        inSelection = inSelection || c.row == row;
    }
    if (!inSelection) cells = {{column, row}};
    EnterCells(cells, text);
    return true;
}

void TFrmCoEditZTR::EnterCells(const std::vector<std::pair<int, int>>& cells, const QString& text) {
    std::vector<TSheetPos> positions;
    for (const auto& [column, row] : cells)
        positions.push_back({column, row});
    // The views refresh only when the session reports that a value changed.
    if (session_.EnterCells(positions, text.toStdString())) CellsChanged();
}

// A refresh, unlike a reset, keeps the rows, the selection and the scroll position.
void TFrmCoEditZTR::CellsChanged() {
    dataModel_->Refresh();
    treeModel_->Refresh();
    chart_->ScheduleRedraw();
    UpdateWindow();
}

// Returns nullopt without a document or current cell, or when the cell lies outside a period or a
// line.
std::optional<std::pair<std::int32_t, std::int32_t>> TFrmCoEditZTR::CurrentLinePeriod() const {
    const auto cell = dataView_->CurrentCell();
    if (!cell || !ws_.HasDocument()) return std::nullopt;
    auto* self = const_cast<TFrmCoEditZTR*>(this);
    const auto period = self->session_.Sheets().PeriodAt(self->ws_.Model(), cell->column, cell->row);
    const TSheetLine* line = self->session_.Sheets().LineAt(cell->row);
    if (!period || !line || !line->line) return std::nullopt;
    return std::make_pair(line->line->number, *period);
}

bool TFrmCoEditZTR::ChartShown() const {
    return tabs_->currentIndex() == 1;
}

// On the chart tab the periods come from the model's bar selection. Otherwise they come from the
// selected cells, or from the current cell when nothing is selected.
std::vector<TDtObj*> TFrmCoEditZTR::SelectedPeriods() const {
    if (!ws_.HasDocument()) return {};
    auto* self = const_cast<TFrmCoEditZTR*>(this);
    if (ChartShown()) return kivora::SelectedPeriods(self->ws_.Model());
    std::vector<std::pair<int, int>> cells;
    for (const TSheetCell& c : dataView_->SelectedCells())
        cells.emplace_back(c.column, c.row);
    if (cells.empty())
        if (const auto cell = dataView_->CurrentCell()) cells.emplace_back(cell->column, cell->row);
    return self->session_.Sheets().PeriodsAt(self->ws_.Model(), cells);
}

// --- file commands ---

std::optional<fs::path> TFrmCoEditZTR::ChooseOpenPath() {
    if (chooseOpen_) return chooseOpen_();
    // The open dialog starts in the workspace's stored document folder.
    const QString folder = Q(ws_.ReloadOptions().defEtcIOFolder.string());
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("工程計画情報を開く"), folder, kFilter);
    if (file.isEmpty()) return std::nullopt;
    return PathOf(file);
}

// The file manager with the file selected (the FreeDesktop file-manager interface), else its folder.
void TFrmCoEditZTR::RevealFile(const fs::path& file) {
    const QUrl url = QUrl::fromLocalFile(Q(file.string()));
#ifdef KIVORA_HAVE_DBUS
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"),
                           QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::sessionBus());
    // The desktop folder opener is used when D-Bus is unavailable, the interface is missing, or
    // the call returns an error.
    if (manager.isValid() &&
        manager.call(QStringLiteral("ShowItems"), QStringList{url.toString()}, QString()).type() !=
            QDBusMessage::ErrorMessage)
        return;
#endif
    QDesktopServices::openUrl(QUrl::fromLocalFile(Q(file.parent_path().string())));
}

void TFrmCoEditZTR::ShowWrittenFile(const fs::path& file) {
    // The path goes through UTF-16, so non-ASCII names reach Qt unchanged. The status message
    // stays for 30 seconds.
    const QString place = QString::fromStdU16String(file.u16string());
    statusBar()->showMessage(QStringLiteral("出力しました: ") + place, 30000);
    // When desktopOpen_ is set, it replaces the desktop services both for the file and for its
    // folder.
    const bool opened =
        desktopOpen_ ? desktopOpen_(file) : QDesktopServices::openUrl(QUrl::fromLocalFile(place));
    if (opened) return;
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("情報"),
        QStringLiteral("ファイルを出力しました。\n%1\n\nこのファイルを開くプログラムが見つかりませんでした。")
            .arg(place),
        QMessageBox::Ok, this);
    QPushButton* folder = box.addButton(QStringLiteral("フォルダを開く"), QMessageBox::ActionRole);
    box.exec();
    // Only the folder button goes on to open the folder. OK simply closes the box.
    if (box.clickedButton() != folder) return;
    if (desktopOpen_)
        desktopOpen_(file.parent_path());
    else
        RevealFile(file);
}

bool TFrmCoEditZTR::OpenMailTo(const std::string& url) {
    // Only a strictly parsed URL with the mailto scheme is passed on. Anything else returns false
    // without opening anything.
    const QUrl address(Q(url), QUrl::StrictMode);
    return address.isValid() && address.scheme() == QStringLiteral("mailto") &&
           QDesktopServices::openUrl(address);
}

std::optional<fs::path> TFrmCoEditZTR::ChooseSavePath(const std::string& presetName) {
    if (chooseSave_) return chooseSave_(presetName);
    std::error_code ec;
    fs::path folder = ws_.ReloadOptions().defEtcIOFolder;
    // A stored folder that no longer exists falls back to the documents folder. Only the file name
    // of presetName is kept.
    if (!fs::is_directory(folder, ec)) folder = DocumentsFolder();
    const fs::path preset = folder / fs::path(presetName).filename();
    QFileDialog dialog(this, QStringLiteral("工程計画情報を保存"), Q(preset.string()), kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets ".XML". The folder of the chosen file is remembered
    // for the next dialog.
    dialog.setDefaultSuffix(QStringLiteral("XML"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const fs::path chosen = PathOf(dialog.selectedFiles().front());
    ws_.RememberDocumentFolder(chosen.parent_path());
    return chosen;
}

// TBusy covers only the load. The mark and the recovery copy are dropped only when the new
// document actually opened.
bool TFrmCoEditZTR::OpenFile(const fs::path& path) {
    bool opened = false;
    {
        TBusy busy(splitter_);
        opened = session_.Open(path);
    }
    if (opened) {
        session_.Mark().Clear();
        if (autosave_) autosave_->Clean();
    }
    if (opened) {
        ws_.RememberDocumentFolder(path.parent_path());
        AfterRebuild();
    }
    UpdateWindow();
    return opened;
}

void TFrmCoEditZTR::MIOpenClick() {
    // The same question as on closing; nothing is dropped when the save did not happen.
    if (!ws_.QueryClose()) return;
    if (const auto path = ChooseOpenPath()) OpenFile(*path);
    UpdateWindow();
}

// The new document is built from the workspace defaults and adopted before the contract dialog
// opens.
void TFrmCoEditZTR::MINewClick() {
    if (!ws_.QueryClose()) return;
    TXMLTag built;
    BuildNewSchedule(built, NewScheduleDefaults(ws_));
    {
        TBusy busy(splitter_);
        ws_.AdoptDocument(built);
        session_.Mark().Clear();
        session_.Rebuild();
    }
    // The sheets and the summary show the new document while its contract data are entered.
    AfterRebuild();
    // The cover first; the breakdown is built on the standard lines afterwards.
    if (contractDialog_ && contractDialog_()) {
        ReloadChainDays(ws_, prompt_);
        session_.Rebuild();
    }
    // Undo starts empty, so the new document's own construction cannot be undone.
    session_.ResetUndo(false);
    if (autosave_) autosave_->Clean();
    AfterRebuild();
}

void TFrmCoEditZTR::MICsvReadClick() {
    if (RunCsvImportCommand(this, ws_, prompt_, dailyOutputCache_)) {
        session_.Mark().Clear();
        session_.Rebuild();
        // The import replaced or rewrote the breakdown: earlier edits cannot be undone over it.
        session_.ResetUndo(false);
        AfterRebuild();
    }
    UpdateWindow();
}

void TFrmCoEditZTR::MIMspdiClick() {
    std::error_code ec;
    fs::path folder = ws_.ReloadOptions().defEtcIOFolder;
    if (!fs::is_directory(folder, ec)) folder = DocumentsFolder();
    // The default name derives from the locked document, so "A.xml" offers "A_Project.xml".
    // Without a lock the default stem is used.
    const std::string stem = ws_.Lock().Held() ? ws_.Lock().Path().stem().string() : "工程表";
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Microsoft Project XML出力"),
                                                        Q((folder / (stem + "_Project.xml")).string()),
                                                        QStringLiteral("Microsoft Project XML (*.xml)"));
    if (chosen.isEmpty()) return;
    ExportMspdiTo(PathOf(chosen));
}

// A failed export is reported through the prompt and returns false instead of throwing.
bool TFrmCoEditZTR::ExportMspdiTo(const fs::path& path) {
    try {
        ExportMspdi(ws_, path);
        return true;
    } catch (const std::exception& error) {
        prompt_.Error(error.what());
        return false;
    }
}

void TFrmCoEditZTR::MISaveClick() {
    {
        // A null area means the save shows only the wait cursor and leaves the sheets painting.
        TBusy busy(nullptr);
        ws_.SaveDocument();
    }
    session_.MarkSaved();
    // The recovery copy goes only when the save has actually cleared the modified flag.
    if (autosave_ && !ws_.Modified()) autosave_->Clean();
    UpdateWindow();
}

void TFrmCoEditZTR::MISaveAsClick() {
    ws_.SaveDocumentAs();
    session_.MarkSaved();
    if (autosave_ && !ws_.Modified()) autosave_->Clean();
    UpdateWindow();
}

void TFrmCoEditZTR::CommitStep(Command id) {
    // The step's name is the menu caption cut at the first "...", then "..", then "(&". For
    // example, "Open(&O)..." becomes "Open(&O)" and then "Open".
    std::string caption(CommandInfo(id).caption);
    for (const std::string_view tail : {"...", "..", "(&"})
        if (const auto at = caption.find(tail); at != std::string::npos) caption.erase(at);
    session_.Commit(caption);
}

void TFrmCoEditZTR::MIUndoClick() {
    {
        TBusy busy(splitter_);
        // When there is nothing to undo, the early return also leaves AfterRestore out.
        if (!session_.Undo()) return;
    }
    AfterRestore();
}

void TFrmCoEditZTR::MIRedoClick() {
    {
        TBusy busy(splitter_);
        if (!session_.Redo()) return;
    }
    AfterRestore();
}

// --- breakdown commands ---

TSlObj* TFrmCoEditZTR::SelectedBreakdownLine() const {
    // The topmost selected breakdown row wins. Without a selection the current row is used. Rows
    // with no line give nullptr.
    auto* self = const_cast<TFrmCoEditZTR*>(this);
    std::optional<int> row;
    for (const TSheetCell& c : treeView_->SelectedCells())
        if (!row || c.row < *row) row = c.row;
    if (!row)
        if (const auto cell = treeView_->CurrentCell()) row = cell->row;
    const TSheetLine* entry = row ? self->session_.Sheets().LineAt(*row) : nullptr;
    return entry ? entry->line : nullptr;
}

bool TFrmCoEditZTR::RunBreakdownDialog(TrEditMode mode, TSlObj* source) {
    TSlObj* target = SelectedBreakdownLine();
    // Breakdown dialogs run only on a line with a document open, and only in a view mode that
    // IsOrderMode accepts.
    if (!ws_.HasDocument() || !target || !IsOrderMode(ws_.Model().View())) return false;
    TScheduleModel& model = ws_.Model();
    TCoTrEditForm form(model, mode, *target, source);
    // Apply runs the dialog and records it as one step under the edit's caption. A hook set
    // through breakdownDialog_ replaces the dialog.
    const bool changed = session_.Apply(form.Edit().Caption(), [&] {
        if (breakdownDialog_) return breakdownDialog_(form);
        TFrmCoTrEdit dialog(this, form, model, prompt_);
        return dialog.exec() == QDialog::Accepted;
    });
    if (!changed) return false;
    AfterRebuild();
    ClearSelectionsAndMark();
    // After an add or an edit the focus moves to the schedule sheet. Other modes leave it where it
    // was.
    if (mode == TrEditMode::Add || mode == TrEditMode::Edit) dataView_->setFocus();
    return true;
}

void TFrmCoEditZTR::MITrAddClick() {
    RunBreakdownDialog(TrEditMode::Add, nullptr);
}

void TFrmCoEditZTR::MITrEditClick() {
    RunBreakdownDialog(TrEditMode::Edit, nullptr);
}

void TFrmCoEditZTR::MarkBreakdown(TrEditMode mode) {
    std::vector<int> rows;
    for (const TSheetCell& c : treeView_->SelectedCells())
        rows.push_back(c.row);
    if (rows.empty())
        if (const auto cell = treeView_->CurrentCell()) rows.push_back(cell->row);
    // The rows are sorted before marking. Mark may refuse them, in which case the selections stay
    // as they were.
    std::sort(rows.begin(), rows.end());
    if (!session_.Mark().Mark(mode, session_.Sheets(), rows)) return;
    // The marked lines are selected on the schedule sheet too; the focus stays where it is.
    QItemSelection selection;
    for (const int row : session_.Mark().Rows(session_.Sheets())) {
        const int tableRow = dataModel_->TableRow(row);
        // Each marked line is selected across every column of the schedule sheet.
        selection.select(dataModel_->index(tableRow, 0),
                         dataModel_->index(tableRow, dataModel_->columnCount() - 1));
    }
    dataView_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    ShowMark();
    UpdateCommandStates();
}

void TFrmCoEditZTR::ClearSelectionsAndMark() {
    session_.Mark().Clear();
    treeView_->clearSelection();
    dataView_->clearSelection();
    ShowMark();
}

// The views are repainted so the mark's fill appears or goes. The data does not change.
void TFrmCoEditZTR::ShowMark() {
    treeView_->viewport()->update();
    dataView_->viewport()->update();
}

void TFrmCoEditZTR::DeleteBreakdownLine() {
    const TSlObj* line = SelectedBreakdownLine();
    if (!line || !IsOrderMode(ws_.Model().View())) return;
    const std::int32_t number = line->number;
    // Apply records the deletion as one step, and only when Run reports that a line was deleted.
    if (!session_.Apply(TBreakdownDelete::Caption(),
                        [&] { return TBreakdownDelete{number}.Run(ws_.Model(), prompt_); }))
        return;
    AfterRebuild();
    ClearSelectionsAndMark();
}

void TFrmCoEditZTR::PasteBreakdown() {
    if (session_.Mark().Empty()) return;
    TSlObj* source = session_.Mark().Source(session_.Sheets());
    // A mark whose source is no longer a schedule line is dropped instead of being pasted.
    if (!IsScheduleLine(source)) {
        ClearSelectionsAndMark();
        return;
    }
    // A line of a change design is not moved; the mark stays.
    const TrEditMode kind = session_.Mark().Kind();
    if (kind == TrEditMode::Move && !MoveRefusal(*source).empty()) {
        prompt_.Warn(MoveRefusal(*source));
        return;
    }
    // The mark's kind sets the dialog's mode: a cut mark is pasted as a move and a copy mark as a
    // copy.
    RunBreakdownDialog(kind, source);
}

void TFrmCoEditZTR::MIHistoryOpenClick() {
    TQtHistoryView view(this);
    // historyView_, when set, replaces the Qt windows. The sheets are rebuilt only when the
    // session reports a change.
    if (session_.OpenHistory(historyView_ ? *historyView_ : view)) AfterRebuild();
    UpdateWindow();
}

void TFrmCoEditZTR::MIHistorySaveClick() {
    TQtHistoryView view(this);
    if (session_.SaveHistory(historyView_ ? *historyView_ : view)) AfterRebuild();
    UpdateWindow();
}

void TFrmCoEditZTR::MIKojiUpdateClick() {
    if (session_.CreateChangeDesign(contractDialog_)) AfterRebuild();
    UpdateWindow();
}

void TFrmCoEditZTR::MIRefCopyKPLNClick() {
    if (session_.ReferenceCopy()) AfterRebuild();
    UpdateWindow();
}

void TFrmCoEditZTR::MICloseClick() {
    close();
}

// --- edit commands ---

void TFrmCoEditZTR::MICopyClick() {
    // On the breakdown sheet, copying marks the lines for pasting and also places the cells' text
    // on the clipboard.
    if (&ActiveSheet() == treeView_) MarkBreakdown(TrEditMode::Copy);
    QApplication::clipboard()->setText(ActiveSheet().SelectionText());
}

void TFrmCoEditZTR::MICutClick() {
    // On the breakdown sheet, cutting only marks the lines. They move when pasted.
    if (&ActiveSheet() == treeView_) {
        MarkBreakdown(TrEditMode::Move);
        return;
    }
    MICopyClick();
    MIDeleteClick();
}

void TFrmCoEditZTR::MIDeleteClick() {
    if (&ActiveSheet() == treeView_) {
        DeleteBreakdownLine();
        return;
    }
    // Only editable cells are cleared, by entering empty text into them.
    std::vector<std::pair<int, int>> cells;
    for (const TSheetCell& c : dataView_->SelectedCells())
        if (session_.Sheets().IsEditable(ws_.Model(), c.column, c.row)) cells.emplace_back(c.column, c.row);
    EnterCells(cells, QString());
}

void TFrmCoEditZTR::MIPasteClick() {
    if (&ActiveSheet() == treeView_) {
        PasteBreakdown();
        return;
    }
    // The paste is placed at the current cell and also gets the selection, so the session can
    // spread the clipboard over it.
    const auto current = dataView_->CurrentCell();
    if (!current) return;
    std::vector<TSheetPos> selected;
    for (const TSheetCell& c : dataView_->SelectedCells())
        selected.push_back({c.column, c.row});
    const std::string text = QApplication::clipboard()->text().toStdString();
    if (session_.Paste(text, {current->column, current->row}, selected)) CellsChanged();
}

void TFrmCoEditZTR::MIEditJumpClick() {
    const auto cell = treeView_->CurrentCell();
    if (!cell) return;
    // The data sheet is scrolled to the table row of the breakdown's current line. The synced
    // scroll bars carry the breakdown with it.
    dataView_->verticalScrollBar()->setValue(treeModel_->TableRow(cell->row));
}

TSheetView& TFrmCoEditZTR::ActiveSheet() const {
    // Before the first focus change, the data sheet is the active one.
    return activeSheet_ ? *activeSheet_ : *dataView_;
}

void TFrmCoEditZTR::MIEditFindClick() {
    // The sheet is taken before the input dialog takes the focus.
    TSheetView& view = ActiveSheet();
    std::optional<QString> text;
    if (findPrompt_) {
        // findPrompt_, when set, replaces the input dialog. lastFind_ is offered as the starting
        // text.
        text = findPrompt_(lastFind_);
    } else {
        bool ok = false;
        const QString entered =
            QInputDialog::getText(this, QStringLiteral("検索"), QStringLiteral("検索する文字列："),
                                  QLineEdit::Normal, lastFind_, &ok);
        if (ok) text = entered;
    }
    // A cancelled or empty search changes neither lastFind_ nor the focus.
    if (!text || text->isEmpty()) return;
    lastFind_ = *text;
    if (!FindNextIn(view, *text)) prompt_.Inform(("「" + text->toStdString() + "」は見つかりませんでした。"));
    view.setFocus();
}

bool TFrmCoEditZTR::FindNext(const QString& text) {
    return FindNextIn(ActiveSheet(), text);
}

bool TFrmCoEditZTR::FindNextIn(TSheetView& view, const QString& text) {
    std::optional<TSheetPos> from;
    // The search starts from the current cell and searches from the top when there is none.
    if (const auto current = view.CurrentCell()) from = TSheetPos{current->column, current->row};
    TScheduleSheets& sheets = session_.Sheets();
    const TSheet& sheet = &view == treeView_ ? sheets.TreeSheet() : sheets.DataSheet();
    const auto found = FindInSheet(sheet, text.toStdString(), from);
    if (!found) return false;
    view.SelectCell(found->column, found->row);
    return true;
}

void TFrmCoEditZTR::MIGetTnkRyouClick() {
    const auto cell = dataView_->CurrentCell();
    if (!cell) return;
    // Only the data model is refreshed, because this command changes values without changing rows.
    if (!session_.TakeStandardDailyWork(cell->row)) return;
    dataModel_->Refresh();
    UpdateWindow();
}

void TFrmCoEditZTR::MIDtAddClick() {
    // The rows are rebuilt after every add, because the new period adds columns.
    session_.AddPeriod();
    AfterRebuild();
}

void TFrmCoEditZTR::MIDtDelClick() {
    if (session_.DeletePeriod()) AfterRebuild();
    UpdateWindow();
}

void TFrmCoEditZTR::MICriticalPassClick() {
    TCriticalPathOptions options;
    const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
    // Shift clears every link before the calculation, and Control resets the start dates.
    options.clearAllLinks = keys.testFlag(Qt::ShiftModifier);
    options.resetStarts = keys.testFlag(Qt::ControlModifier);
    if (session_.CriticalPath(options)) AfterRebuild();
    UpdateWindow();
}

// --- view ---

void TFrmCoEditZTR::MIKojiInfoClick() {
    // Only the panel changes. The state is read into detailPanel_ in Initialise.
    detailPanel_ = !detailPanel_;
    summary_->SetDetailVisible(detailPanel_);
    UpdateCommandStates();
}

void TFrmCoEditZTR::MIViewModeClick(std::uint8_t mode) {
    bool switched = false;
    {
        TBusy busy(splitter_);
        // TBusy covers only the switch. AfterRebuild runs only when the mode actually changed.
        switched = session_.SelectViewMode(mode);
    }
    if (switched) AfterRebuild();
    UpdateWindow();
}

void TFrmCoEditZTR::MITopicClick() { ShowHelpFor(this); }

void TFrmCoEditZTR::MIVersionClick() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("バージョン情報"),
                    Q(ws_.Caption()) + QStringLiteral("\nKivora ") + Q(kVersion) +
                        QStringLiteral("\n工期設定・工程表作成"),
                    QMessageBox::Ok, this);
    box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    // The box sizes itself to its text, narrower than the title bar needs for the whole title
    // beside the window icon and its buttons: a spacer keeps it that wide.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    // The width is the bold title text plus 4 × 32 pixels, which leaves room for the window icon
    // and the title bar buttons.
    const int titleRoom = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 4 * 32;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleRoom, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

// --- placement and closing ---

void TFrmCoEditZTR::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The placement is restored only on the first show. Setting the modified flag to false there
    // means that setup changes do not ask for a save.
    if (placed_) return;
    placed_ = true;
    RestorePlacement();
    ws_.SetModified(false);
    UpdateWindow();
}

void TFrmCoEditZTR::RestorePlacement() {
    if (!RestoreWindowPlacement(*this, true)) {
        // Without a stored placement the window opens at 1280 × 800, centred.
        resize(1280, 800);
        CentreWindow(*this, nullptr);
    }
    const TPlacementStore* store = Placements();
    if (!store) {
        splitter_->setSizes({kDefaultTreeWidth, std::max(splitter_->width() - kDefaultTreeWidth, 100)});
        return;
    }
    const auto param =
        ReadFormParam(store->store, store->rootKey, ParamValueName(PlacementName(*this, store->program)));
    const auto width = ParseTreePanelWidth(param.value_or(""));
    // Without a stored width the breakdown panel shows its columns whole.
    const int tree = width.value_or(kDefaultTreeWidth);
    const int total = splitter_->width();
    // The schedule side keeps at least 100 pixels. With a total width of 1000 and a tree width of
    // 400, the sizes are {400, 600}; with a total of 450, they are {400, 100}.
    splitter_->setSizes({tree, std::max(total - tree, 100)});
}

void TFrmCoEditZTR::SavePlacement() {
    const TPlacementStore* store = Placements();
    if (!store) return;
    SaveWindowPlacement(*this);
    try {
        // Only the breakdown panel's width is stored, as decimal text.
        SaveFormParam(store->store, store->rootKey, ParamValueName(PlacementName(*this, store->program)),
                      std::to_string(splitter_->sizes().value(0)));
    } catch (const std::exception&) {
        // A width that cannot be stored is not worth a message at closing.
    }
}

void TFrmCoEditZTR::closeEvent(QCloseEvent* event) {
    // A refused close keeps the window open, with its title and states brought up to date.
    if (!ws_.QueryClose()) {
        event->ignore();
        UpdateWindow();
        return;
    }
    // The placement and options are written, and the databases compacted, only once the close is
    // certain.
    SavePlacement();
    if (autosave_) autosave_->Clean();
    try {
        ws_.WriteOptionsBack();
    } catch (const std::exception&) {
        // Options that cannot be stored are not worth keeping the window open for.
    }
    CompactWrittenDatabases();
    event->accept();
}

void TFrmCoEditZTR::CompactWrittenDatabases() {
    TMDbFileList files = ws_.WrittenDatabases();
    if (files.Empty()) return;
    std::optional<std::string> failure;
    // The file list is copied into the task, and the failure message is carried back to this
    // thread through the reference.
    RunBehindWaitWindow(this, Q("工程表アシストデータの最適化"),
                        Q("データベースを最適化しています。\r\nしばらくお待ちください。"), [files, &failure] {
                            TDbMDB mdb;
                            failure = files.CompactAll(mdb);
                        });
    // The written list is cleared afterwards, so the same databases are not compacted again.
    ws_.WrittenDatabases() = {};
    if (failure) prompt_.Error(*failure);
}

} // namespace kivora

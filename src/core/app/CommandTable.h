#pragma once
// The commands of the main window: their menus, captions, shortcuts and tool buttons, and the
// rules that make each one visible and enabled from the window's state.
#include "core/app/CoEditWorkspace.h"
#include "core/schedule/ViewMode.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kivora {

enum class Command {
    // ファイル(&F)
    New,
    Open,
    Save,
    SaveAs,
    SendMail,
    ImportCsv,
    ImportWorkbook,
    ImportProvisional,
    PlanSave,
    PlanSaveAI,
    ContractProperties,
    HistoryOpen,
    HistorySave,
    Excel,
    ExcelSimple,
    ExportMspdi,
    ExportPdf,
    ChangeDesign,
    UsageDays,
    ImportActual,
    ExportBreakdown,
    ReferenceCopy,
    ImportWeather,
    InputSheetExport,
    InputSheetImport,
    PrintPreview,
    Print,
    Close,
    // 編集(&E)
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    Delete,
    Jump,
    Find,
    Link,
    CorrectionDays,
    StandardDailyWork,
    Restrictions,
    Suppressions,
    BreakdownAdd,
    BreakdownEdit,
    PeriodAdjust,
    PeriodAdd,
    PeriodDelete,
    PlanAssist,
    PlanAssistAI,
    CriticalPath,
    // 表示(&V)
    ToolBar,
    StatusBar,
    DetailPanel,
    // ツール(&T)
    NonWorkingRate,
    Settings,
    // ヘルプ(&H)
    HelpTopics,
    Version,
};

enum class Menu { File, Edit, View, Tools, Help };

struct TCommandInfo {
    Command id;
    Menu menu;
    std::string_view caption;
    std::string_view shortcut;   // "Ctrl+O" style, empty when none
    std::string_view toolButton; // caption of the tool button, empty when none
    bool popup = false;          // repeated in the sheets' pop-up menu
};

// Every command in menu order.
std::span<const TCommandInfo> CommandTable();
const TCommandInfo& CommandInfo(Command id);
// "ファイル(&F)" ...
std::string_view MenuCaption(Menu menu);
// Whether a separator goes before the command in its menu, and in the sheets' pop-up menu.
bool MenuSeparatorBefore(Command id);
bool PopupSeparatorBefore(Command id);

// What the rules look at.
struct TCommandContext {
    bool hasDocument = false;
    bool modified = false;
    TViewMode view;
    std::int32_t periodCount = 1;
    bool dataTab = true;        // the schedule sheet shows "データ" (else "バーチャート")
    bool cellSelected = false;  // a cell of a sheet is current
    bool dataFocused = false;   // the data grid has the focus
    int currentLineColumn = -1; // the data sheet's column of the current cell (sheet numbering)
    std::optional<std::int32_t> currentPeriod; // an existing period under the current cell
    bool breakdownRow = false;                 // a row of the breakdown sheet is selected
    bool barsSelected = false;                 // bars selected on the chart
    bool breakdownOnClipboard = false;
    bool canUndo = false;
    bool canRedo = false;
    std::string undoText = "元に戻す"; // with what the step did
    std::string redoText = "やり直し";
    TWorkspaceSettings settings;
};

struct TCommandState {
    bool visible = true;
    bool enabled = false;
    std::string caption;
};

// The state by the rules alone; the window hides what it has no implementation for.
TCommandState CommandStateOf(Command id, const TCommandContext& ctx);

} // namespace kivora

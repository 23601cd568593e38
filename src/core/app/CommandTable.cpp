/*
 * Holds the static table of menu commands, each with its menu, caption and shortcut texts, and
 * derives each command's visibility, enabled state and caption from a TCommandContext.
 * CommandStateOf finds a command's menu and sends File and Edit commands to their own switch.
 * Commands of other menus are shown and enabled. A state without its own caption takes the table's
 * caption. Separators before commands in the popup and main menus are answered by id.
 */
#include "core/app/CommandTable.h"

#include <array>
#include <fmt/format.h>
#include <stdexcept>

namespace kivora {
namespace {

using C = Command;
using M = Menu;

// CommandTable hands out entries in this order; CommandInfo searches linearly, so the first entry
// for an id wins.
constexpr std::array kCommands{
    TCommandInfo{C::New, M::File, "新規作成(&N)", "Ctrl+N", "新規作成"},
    TCommandInfo{C::Open, M::File, "開く(&O)", "Ctrl+O", "開く"},
    TCommandInfo{C::Save, M::File, "上書き保存(&S)", "Ctrl+S", "上書き保存"},
    TCommandInfo{C::SaveAs, M::File, "名前を付けて保存(&A)", "", ""},
    TCommandInfo{C::SendMail, M::File, "メールで提出", "", ""},
    TCommandInfo{C::ImportCsv, M::File, "CSVデータ読込", "", ""},
    TCommandInfo{C::ImportWorkbook, M::File, "工程表データ読み込み", "", ""},
    TCommandInfo{C::ImportProvisional, M::File, "暫定版データ読み込み", "", ""},
    TCommandInfo{C::PlanSave, M::File, "工程表登録", "", ""},
    TCommandInfo{C::PlanSaveAI, M::File, "工程表登録(AI)", "", ""},
    TCommandInfo{C::ContractProperties, M::File, "工事情報等入力...", "", "工事情報等入力"},
    TCommandInfo{C::HistoryOpen, M::File, "履歴を開く(&O)", "", ""},
    TCommandInfo{C::HistorySave, M::File, "履歴を保存(&S)", "", ""},
    TCommandInfo{C::Excel, M::File, "Excel出力(&E)...", "", "Excel出力"},
    TCommandInfo{C::ExcelSimple, M::File, "Excel出力(簡易版)", "", ""},
    TCommandInfo{C::ExportMspdi, M::File, "Microsoft Project XML出力...", "", ""},
    TCommandInfo{C::ExportPdf, M::File, "PDF出力...", "", ""},
    TCommandInfo{C::ChangeDesign, M::File, "変更設計書作成..", "", ""},
    TCommandInfo{C::UsageDays, M::File, "供用日数一覧...", "", ""},
    TCommandInfo{C::ImportActual, M::File, "実工程データ・日報情報読込", "", ""},
    TCommandInfo{C::ExportBreakdown, M::File, "工種体系・数量情報出力", "", ""},
    TCommandInfo{C::ReferenceCopy, M::File, "工程計画から実績への参照複製", "", ""},
    TCommandInfo{C::ImportWeather, M::File, "気象庁気象データの取り込み", "", ""},
    TCommandInfo{C::InputSheetExport, M::File, "工程表データ入力シート出力...", "", ""},
    TCommandInfo{C::InputSheetImport, M::File, "工程表データ入力シート取り込み...", "", ""},
    TCommandInfo{C::PrintPreview, M::File, "印刷プレビュー...", "", ""},
    TCommandInfo{C::Print, M::File, "印刷...", "Ctrl+P", ""},
    TCommandInfo{C::Close, M::File, "終了(&X)", "", ""},
    TCommandInfo{C::Undo, M::Edit, "元に戻す(&U)", "Ctrl+Z", "元に戻す"},
    TCommandInfo{C::Redo, M::Edit, "やり直し(&R)", "Ctrl+Y", "やり直し"},
    TCommandInfo{C::Cut, M::Edit, "切り取り(&T)", "Ctrl+X", "", true},
    TCommandInfo{C::Copy, M::Edit, "コピー(&C)", "Ctrl+C", "", true},
    TCommandInfo{C::Paste, M::Edit, "貼り付け(&P)", "Ctrl+V", "", true},
    TCommandInfo{C::Delete, M::Edit, "削除(&D)", "Del", "", true},
    TCommandInfo{C::Jump, M::Edit, "ジャンプ(&F)", "", "", true},
    TCommandInfo{C::Find, M::Edit, "検索(&F)", "Ctrl+F", "検索", true},
    TCommandInfo{C::Link, M::Edit, "工程の接続(&L)", "", "工程の接続", true},
    TCommandInfo{C::CorrectionDays, M::Edit, "補正日数の設定", "", "", true},
    TCommandInfo{C::StandardDailyWork, M::Edit, "標準施工量取得", "", "", true},
    TCommandInfo{C::Restrictions, M::Edit, "作業制限・制約の登録", "", "", true},
    TCommandInfo{C::Suppressions, M::Edit, "作業不能日の登録", "", "", true},
    TCommandInfo{C::BreakdownAdd, M::Edit, "工種体系の追加...", "", "", true},
    TCommandInfo{C::BreakdownEdit, M::Edit, "工種体系の編集...", "", "", true},
    TCommandInfo{C::PeriodAdjust, M::Edit, "期間の調整", "", "期間の調整", true},
    TCommandInfo{C::PeriodAdd, M::Edit, "期間の追加", "", "期間の追加", true},
    TCommandInfo{C::PeriodDelete, M::Edit, "期間の削除", "", "期間の削除", true},
    TCommandInfo{C::PlanAssist, M::Edit, "工程表アシスト", "", "", true},
    TCommandInfo{C::PlanAssistAI, M::Edit, "工程表アシスト(AI)", "", "", true},
    TCommandInfo{C::CriticalPath, M::Edit, "クリティカルパス計算", "", "", true},
    TCommandInfo{C::ToolBar, M::View, "ツールバー(&T)", "", ""},
    TCommandInfo{C::StatusBar, M::View, "ステータスバー(&S)", "", ""},
    TCommandInfo{C::DetailPanel, M::View, "工事詳細情報(&K)", "", ""},
    TCommandInfo{C::NonWorkingRate, M::Tools, "不稼働率算定", "", ""},
    TCommandInfo{C::Settings, M::Tools, "環境設定(&O)...", "", ""},
    TCommandInfo{C::HelpTopics, M::Help, "トピックの検索(&H)", "", "ヘルプ"},
    TCommandInfo{C::Version, M::Help, "バージョン情報(&A)", "", ""},
};

// The sheet-cell rules of cut, copy and delete (the breakdown-line rules belong to breakdown editing).
bool CellCommand(const TCommandContext& ctx) {
    // Copy and cut work on any selected cell, or on a breakdown row in order mode.
    return ctx.hasDocument && (ctx.cellSelected || (ctx.breakdownRow && IsOrderMode(ctx.view)));
}

// Cut, paste and delete of cells work on the data sheet; on the breakdown sheet they are the
// breakdown's own commands.
bool DataCellCommand(const TCommandContext& ctx) {
    // A breakdown row is excluded here; delete and paste add their own breakdown rules in
    // EditState.
    return ctx.hasDocument && ctx.cellSelected && !ctx.breakdownRow;
}

// Always shown; only the enabled flag varies.
TCommandState Visible(bool enabled) {
    return {true, enabled, {}};
}
// A hidden command is also disabled, whatever enabled says.
TCommandState ShownWhen(bool visible, bool enabled) {
    return {visible, visible && enabled, {}};
}

// Workspace settings decide whether optional file commands are shown; the document and view decide
// whether they are enabled.
TCommandState FileState(C id, const TCommandContext& ctx) {
    const bool doc = ctx.hasDocument;
    const bool order = IsOrderMode(ctx.view);
    const TWorkspaceSettings& s = ctx.settings;
    switch (id) {
    // Save follows only the modified flag.
    case C::Save:
        return Visible(ctx.modified);
    case C::SendMail:
        return ShownWhen(s.mailSubmission, doc);
    // ImportCsv, and ImportProvisional below, need order mode but no document.
    case C::ImportCsv:
        return Visible(order);
    case C::ImportWorkbook:
        return ShownWhen(s.workbookImport, doc && order);
    case C::ImportProvisional:
        return ShownWhen(s.provisionalImport, order);
    case C::PlanSave:
        return ShownWhen(s.planRegistration, doc);
    case C::PlanSaveAI:
        return ShownWhen(s.caseRegistration, doc);
    case C::ChangeDesign:
    case C::InputSheetExport:
        return Visible(doc && order);
    case C::ImportActual:
        return ShownWhen(s.actualImport, doc && IsActualMode(ctx.view) && !ctx.dataTab);
    case C::ExportBreakdown:
        return ShownWhen(s.breakdownExport, doc && order && !ctx.dataTab);
    // Shown only outside order mode, with a caption naming the implementation or actual process as
    // the copy's target.
    case C::ReferenceCopy: {
        TCommandState state = ShownWhen(!order, doc);
        state.caption = IsImplementationMode(ctx.view) ? "発注工程から実施工程への参考複製"
                                                       : "発注工程から実績工程への参考複製";
        return state;
    }
    case C::ImportWeather:
        return ShownWhen(s.weatherImport, doc);
    case C::InputSheetImport:
        return Visible(doc && !order);
    // New, Open and Close are always enabled; any file command not listed needs a document.
    case C::New:
    case C::Open:
    case C::Close:
        return Visible(true);
    default:
        return Visible(doc);
    }
}

TCommandState EditState(C id, const TCommandContext& ctx) {
    const bool doc = ctx.hasDocument;
    const bool order = IsOrderMode(ctx.view);
    switch (id) {
    case C::Undo:
        // Undo and Redo caption the next step's text with the accelerator mark appended.
        return {true, doc && ctx.canUndo, ctx.undoText + "(&U)"};
    case C::Redo:
        return {true, doc && ctx.canRedo, ctx.redoText + "(&R)"};
    case C::Copy:
    case C::Cut:
        return Visible(CellCommand(ctx));
    case C::Delete:
        // Delete also works on a breakdown row in order mode; Paste there also needs a breakdown
        // on the clipboard.
        return Visible(DataCellCommand(ctx) || (doc && ctx.breakdownRow && order));
    case C::Paste:
        return Visible(DataCellCommand(ctx) || (ctx.breakdownRow && order && ctx.breakdownOnClipboard));
    case C::Jump:
    case C::Find:
        return Visible(doc && ctx.cellSelected);
    case C::Link: {
        // Link needs a current period and names it: period 2 gives the table caption followed by "
        // [期間2]".
        TCommandState state = Visible(doc && ctx.dataTab && ctx.currentPeriod.has_value());
        state.caption = std::string(CommandInfo(id).caption);
        if (ctx.currentPeriod) state.caption += fmt::format(" [期間{}]", *ctx.currentPeriod);
        return state;
    }
    case C::CorrectionDays:
        return Visible(doc && order);
    case C::StandardDailyWork:
        return Visible(doc && ctx.dataTab && ctx.dataFocused && ctx.currentLineColumn == 4);
    case C::BreakdownAdd:
    case C::BreakdownEdit:
        return Visible(doc && ctx.breakdownRow && order);
    case C::PeriodAdjust:
        return Visible(doc && !ctx.dataTab && ctx.barsSelected);
    case C::PeriodAdd:
        return Visible(doc && ctx.dataTab);
    case C::PeriodDelete:
        // At least two periods are needed, so deleting always leaves one.
        return Visible(doc && ctx.dataTab && ctx.periodCount >= 2);
    case C::PlanAssist:
    case C::PlanAssistAI:
    case C::CriticalPath:
        return Visible(doc && order && ctx.dataTab);
    default:
        return Visible(doc);
    }
}

} // namespace

std::span<const TCommandInfo> CommandTable() {
    return kCommands;
}

// Throws std::out_of_range for an id not in the table.
const TCommandInfo& CommandInfo(Command id) {
    for (const TCommandInfo& info : kCommands)
        if (info.id == id) return info;
    throw std::out_of_range("unknown command");
}

std::string_view MenuCaption(Menu menu) {
    switch (menu) {
    case M::File:
        return "ファイル(&F)";
    case M::Edit:
        return "編集(&E)";
    case M::View:
        return "表示(&V)";
    case M::Tools:
        return "ツール(&T)";
    case M::Help:
        return "ヘルプ(&H)";
    }
    // Empty for a value outside the enum.
    return {};
}

bool PopupSeparatorBefore(Command id) {
    return id == C::Jump || id == C::Restrictions || id == C::PeriodAdjust;
}

// Every popup separator is also a menu separator, plus those before the other listed commands.
bool MenuSeparatorBefore(Command id) {
    return PopupSeparatorBefore(id) || id == C::Close || id == C::PrintPreview ||
           id == C::ContractProperties || id == C::Excel || id == C::Link || id == C::DetailPanel;
}

// Commands of any menu other than File and Edit are shown and enabled.
TCommandState CommandStateOf(Command id, const TCommandContext& ctx) {
    TCommandState state;
    switch (CommandInfo(id).menu) {
    case M::File:
        state = FileState(id, ctx);
        break;
    case M::Edit:
        state = EditState(id, ctx);
        break;
    default:
        state = Visible(true);
        break;
    }
    // Only Undo, Redo, Link and ReferenceCopy set their own caption; every other state takes the
    // table's caption.
    if (state.caption.empty()) state.caption = std::string(CommandInfo(id).caption);
    return state;
}

} // namespace kivora

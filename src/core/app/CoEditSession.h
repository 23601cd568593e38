#pragma once
// The editing session of the main window over the workspace: the two sheets filled from the
// model, and the commands that change the schedule and then recompute and refill the sheets
// (cell input, view modes, change design, reference copy, history, period columns, critical path),
// each of which leaves an undo step when it changed the document.
#include "core/app/BreakdownMark.h"
#include "core/app/CoEditWorkspace.h"
#include "core/app/DocumentUndo.h"
#include "core/app/HistoryForm.h"
#include "core/app/ScheduleSheets.h"
#include "core/schedule/Links.h"
#include "core/sheet/SheetSearch.h"

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace kivora {

inline constexpr std::string_view kNoStandardDailyWork = "標準施工量は取得していません。";

class TCoEditSession {
public:
    TCoEditSession(TCoEditWorkspace& ws, IPrompt& prompt) : ws_(ws), prompt_(prompt) {}

    TCoEditWorkspace& Workspace() { return ws_; }
    TScheduleModel& Model() { return ws_.Model(); }
    TScheduleSheets& Sheets() { return sheets_; }
    IPrompt& Prompt() { return prompt_; }
    // The lines marked by cut or copy on the breakdown sheet; cleared when a document is opened.
    TBreakdownMark& Mark() { return mark_; }

    // Opens a file and fills the sheets; false when refused (the previous document stays).
    bool Open(const std::filesystem::path& path, std::uint8_t openMode = 0);
    // Recomputes the schedule and fills the sheets afresh (after any change of the model).
    void Rebuild();
    // After a recomputation that kept the lines and columns.
    void Refresh();

    // Cell input on the data sheet; see TScheduleSheets::Enter.
    bool EnterCell(std::span<const int> rows, int column, std::string_view text);
    // The same text into cells of the data sheet, one entry per column; true when one was stored.
    bool EnterCells(std::span<const TSheetPos> cells, std::string_view text);
    // "貼り付け(&P)" of clipboard text at the data sheet's current cell. One value (one line without
    // a tab) goes into every selected cell; a block is laid from the current cell on, its lines
    // into the lower rows of the lines below, its fields into the columns to the right, where the
    // cell takes input. True when something was stored.
    bool Paste(std::string_view text, TSheetPos current, std::span<const TSheetPos> selected);
    // "標準施工量取得": the line's standard daily work quantity entered into its 日当り作業量;
    // the warning when the line has none.
    bool TakeStandardDailyWork(int row);

    // Selects a view mode from the menu: writes the sheet back, sets the mode, rebuilds without
    // marking the document modified and makes the one-time reference-copy offer. False for a mode
    // the change count does not offer.
    bool SelectViewMode(std::uint8_t mode);
    // "変更設計書作成..": the contract dialog first (none: no dialog), then the question.
    bool CreateChangeDesign(const std::function<bool()>& contractDialog);
    // "工程計画から実績への参照複製" into the schedule the mode edits (実施 or 実績).
    bool ReferenceCopy();
    bool SaveHistory(IHistoryView& view);
    bool OpenHistory(IHistoryView& view);
    void AddPeriod();
    bool DeletePeriod();
    bool CriticalPath(const TCriticalPathOptions& options);

    // --- undo and redo ---
    const TUndoHistory& History() const { return undo_.History(); }
    // After a command that may have changed the document: an undo step named caption when it did,
    // with the modified state following the steps. True when a step was recorded.
    bool Commit(std::string_view caption);
    // Runs an edit of the document; when it changed something, recomputes, refills and commits.
    bool Apply(std::string_view caption, const std::function<bool()>& edit);
    // Puts back the state before the last step (after the next one) and refills the sheets; false
    // when there is none.
    bool Undo();
    bool Redo();
    // Whether the last undo or redo kept the sheets' rows and columns (their cells were refilled).
    bool RowsKept() const { return undo_.LinesKept(); }
    // The document on disk is now the current one (after a save).
    void MarkSaved();
    // Starts the steps afresh (open, adopt). clean: the document is the one on disk.
    void ResetUndo(bool clean);

private:
    // The file save asked for before a history command; true when the file was written.
    bool SaveFile();
    // After a command: recompute and refill when it changed something.
    bool Done(bool changed);

    TCoEditWorkspace& ws_;
    IPrompt& prompt_;
    bool EnterByColumn(std::span<const TSheetPos> cells, std::string_view text);
    bool PasteText(std::string_view text, TSheetPos current, std::span<const TSheetPos> selected);
    // Commits the outermost of nested commands only (a paste enters many cells).
    template <typename F> auto Step(std::string_view caption, F&& command) {
        ++depth_;
        const auto result = command();
        if (--depth_ == 0) Commit(caption);
        return result;
    }
    void Restored();

    TScheduleSheets sheets_;
    TBreakdownMark mark_;
    TDocumentUndo undo_{ws_};
    int depth_ = 0;
};

} // namespace kivora

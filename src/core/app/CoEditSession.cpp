/*
 * Binds a workspace, its schedule sheets, the breakdown mark and the undo history into the editing
 * actions of a session. Each editing action first checks that a document is open, then runs its
 * edit through Step with a caption. Done recomputes and rebuilds the sheets when an edit reports a
 * change. Undo and redo restore the model and then either refresh or rebuild the sheets, depending
 * on whether the line layout was kept.
 */
#include "core/app/CoEditSession.h"

#include "core/app/DocumentUndo.h"
#include "core/app/ViewModeTexts.h"
#include "core/schedule/PeriodCalc.h"

#include <map>
#include <vector>

namespace kivora {

bool TCoEditSession::Open(const std::filesystem::path& path, std::uint8_t openMode) {
    // After a new document opens, the sheets are built from it. The mark is cleared because its
    // line numbers belong to the previous document, and the undo history starts clean.
    if (!ws_.OpenDocument(path, openMode)) return false;
    sheets_.Build(ws_.Model(), ws_.Display());
    mark_.Clear();
    ResetUndo(true);
    return true;
}

void TCoEditSession::Rebuild() {
    // Recomputing first means the rebuilt sheets show the new values.
    ws_.Recompute();
    sheets_.Build(ws_.Model(), ws_.Display());
}

// Refresh redraws the sheets from the current model without recomputing it.
void TCoEditSession::Refresh() {
    sheets_.Refresh(ws_.Model(), ws_.Display());
}

bool TCoEditSession::SaveFile() {
    // The save counts as successful when it leaves the document unmodified.
    ws_.SaveDocument(false);
    return !ws_.Modified();
}

bool TCoEditSession::Done(bool changed) {
    if (changed) Rebuild();
    return changed;
}

bool TCoEditSession::EnterCell(std::span<const int> rows, int column, std::string_view text) {
    if (!ws_.HasDocument()) return false;
    return Step("入力", [&] { return sheets_.Enter(ws_, prompt_, rows, column, text); });
}

bool TCoEditSession::EnterCells(std::span<const TSheetPos> cells, std::string_view text) {
    return Step("入力", [&] { return EnterByColumn(cells, text); });
}

// Cells are grouped by column so that each column is entered in one call with all its rows, e.g.
// (col 3, row 10), (3, 12) and (5, 10) give column 3 with rows {10, 12} and column 5 with {10}.
bool TCoEditSession::EnterByColumn(std::span<const TSheetPos> cells, std::string_view text) {
    std::map<int, std::vector<int>> byColumn;
    for (const TSheetPos& cell : cells)
        byColumn[cell.column].push_back(cell.row);
    bool stored = false;
    for (const auto& [column, rows] : byColumn)
        stored = EnterCell(rows, column, text) || stored;
    return stored;
}

namespace {

// Empty parts are kept, e.g. "a\t\tb" gives "a", "", "b", and an empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::string_view TrimWhite(std::string_view text) {
    constexpr std::string_view kWhite = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kWhite);
    // A text made only of white space trims to empty.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhite) - first + 1);
}

} // namespace

bool TCoEditSession::Paste(std::string_view text, TSheetPos current, std::span<const TSheetPos> selected) {
    if (!ws_.HasDocument()) return false;
    return Step("貼り付け", [&] { return PasteText(text, current, selected); });
}

bool TCoEditSession::PasteText(std::string_view text, TSheetPos current,
                               std::span<const TSheetPos> selected) {
    // A single trailing newline, as copied blocks usually end with, would otherwise add an empty
    // last row.
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::vector<std::string_view> lines = Split(text, '\n');
    for (std::string_view& line : lines)
        if (line.ends_with('\r')) line.remove_suffix(1); // text copied on Windows
    // A single value without tabs goes, trimmed, into every selected cell.
    if (lines.size() == 1 && lines.front().find('\t') == std::string_view::npos)
        return EnterCells(selected, TrimWhite(lines.front()));
    bool stored = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string_view> fields = Split(lines[i], '\t');
        for (std::size_t j = 0; j < fields.size(); ++j) {
            const TSheetPos cell{current.column + static_cast<int>(j), current.row + 2 * static_cast<int>(i)};
            // Cells that cannot be edited are skipped, and the rest of the block is still pasted.
            if (sheets_.IsEditable(ws_.Model(), cell.column, cell.row))
                stored = EnterCells(std::span(&cell, 1), fields[j]) || stored;
        }
    }
    return stored;
}

bool TCoEditSession::TakeStandardDailyWork(int row) {
    const TSheetLine* entry = sheets_.LineAt(row);
    if (!entry || !entry->line) return false;
    // The standard value is taken from the variant of the slot the current view edits.
    const std::string standard = entry->line->Variant(EditedSlot(Model().View())).dailyWorkStandard;
    if (standard.empty()) {
        prompt_.Warn(kNoStandardDailyWork);
        return false;
    }
    const int rows[] = {row};
    return EnterCell(rows, kColDailyWork, standard);
}

bool TCoEditSession::SelectViewMode(std::uint8_t mode) {
    TScheduleModel& model = Model();
    if (!ws_.HasDocument() || !IsModeOffered(mode, model.View().changeCount)) return false;
    model.WriteLines(0);
    // The modified flag is cleared around EnterMode so that any change EnterMode makes can be
    // seen, and it is then restored, OR'd with that change.
    const bool wasModified = model.Modified();
    model.SetModified(false);
    model.EnterMode(prompt_, mode);
    // A reference copy made on entry has rebuilt and marked the document; otherwise the switch
    // itself changes nothing that needs saving.
    const bool copied = model.Modified();
    model.SetModified(wasModified || copied);
    model.Rebuild(0);
    Rebuild();
    // The variants the mode added are written back from now on.
    if (copied)
        Commit("参照複製");
    else
        undo_.Absorb();
    return true;
}

bool TCoEditSession::CreateChangeDesign(const std::function<bool()>& contractDialog) {
    if (!ws_.HasDocument() || !IsOrderMode(Model().View())) return false;
    return Step("変更設計書作成", [&] { return Done(Model().CreateChangeDesign(prompt_, contractDialog)); });
}

bool TCoEditSession::ReferenceCopy() {
    const TViewMode view = Model().View();
    // A reference copy is refused in order modes. The slot copied is Implementation in
    // implementation mode and Actual otherwise.
    if (!ws_.HasDocument() || IsOrderMode(view)) return false;
    return Step("参照複製", [&] {
        return Done(
            Model().ReferenceCopy(prompt_, IsImplementationMode(view) ? Slot::Implementation : Slot::Actual));
    });
}

bool TCoEditSession::SaveHistory(IHistoryView& view) {
    if (!ws_.HasDocument()) return false;
    THistoryDialog dialog(Model(), view);
    // The model is given SaveFile as a callback, which reports success only when the document is
    // left unmodified.
    return Step("履歴保存",
                [&] { return Done(Model().SaveHistory(prompt_, dialog, [this] { return SaveFile(); })); });
}

bool TCoEditSession::OpenHistory(IHistoryView& view) {
    if (!ws_.HasDocument()) return false;
    THistoryDialog dialog(Model(), view);
    return Step("履歴参照",
                [&] { return Done(Model().OpenHistory(prompt_, dialog, [this] { return SaveFile(); })); });
}

void TCoEditSession::AddPeriod() {
    if (!ws_.HasDocument()) return;
    // Adding a period always counts as a change, so the sheets are always rebuilt.
    Step("期間の追加", [&] {
        AddPeriodColumn(Model());
        Model().SetModified(true);
        Rebuild();
        return true;
    });
}

bool TCoEditSession::DeletePeriod() {
    if (!ws_.HasDocument()) return false;
    return Step("期間の削除", [&] {
        const bool deleted = DeletePeriodColumn(Model(), prompt_);
        if (deleted) Model().SetModified(true);
        return Done(deleted);
    });
}

bool TCoEditSession::CriticalPath(const TCriticalPathOptions& options) {
    if (!ws_.HasDocument() || !IsOrderMode(Model().View())) return false;
    return Step("クリティカルパス計算", [&] {
        const bool ran = RunCriticalPath(Model(), prompt_, options);
        if (ran) Model().SetModified(true);
        return Done(ran);
    });
}

// --- undo and redo ---

bool TCoEditSession::Commit(std::string_view caption) {
    return undo_.Record(caption);
}

bool TCoEditSession::Apply(std::string_view caption, const std::function<bool()>& edit) {
    if (!ws_.HasDocument()) return false;
    // Apply runs any edit through the same Step and Done path that the named actions use.
    return Step(caption, [&] { return Done(edit()); });
}

void TCoEditSession::Restored() {
    // When the undo step kept the line layout, the existing sheets are refreshed; otherwise they
    // are built again from the restored model.
    if (undo_.LinesKept())
        sheets_.Refresh(ws_.Model(), ws_.Display());
    else
        sheets_.Build(ws_.Model(), ws_.Display());
}

bool TCoEditSession::Undo() {
    if (!undo_.Undo()) return false;
    Restored();
    return true;
}

bool TCoEditSession::Redo() {
    if (!undo_.Redo()) return false;
    Restored();
    return true;
}

void TCoEditSession::MarkSaved() {
    undo_.MarkSaved();
}

void TCoEditSession::ResetUndo(bool clean) {
    undo_.Reset(clean);
}

} // namespace kivora

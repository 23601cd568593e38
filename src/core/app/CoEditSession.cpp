#include "core/app/CoEditSession.h"

#include "core/app/ViewModeTexts.h"
#include "core/schedule/PeriodCalc.h"

namespace kivora {

bool TCoEditSession::Open(const std::filesystem::path& path, std::uint8_t openMode) {
    if (!ws_.OpenDocument(path, openMode)) return false;
    sheets_.Build(ws_.Model(), DisplaySettings());
    return true;
}

void TCoEditSession::Rebuild() {
    ws_.Recompute();
    sheets_.Build(ws_.Model(), DisplaySettings());
}

void TCoEditSession::Refresh() {
    sheets_.Refresh(ws_.Model(), DisplaySettings());
}

bool TCoEditSession::SaveFile() {
    ws_.SaveDocument(false);
    return !ws_.Modified();
}

bool TCoEditSession::Done(bool changed) {
    if (changed) Rebuild();
    return changed;
}

bool TCoEditSession::EnterCell(std::span<const int> rows, int column, std::string_view text) {
    if (!ws_.HasDocument()) return false;
    return sheets_.Enter(ws_, prompt_, rows, column, text);
}

bool TCoEditSession::TakeStandardDailyWork(int row) {
    const TSheetLine* entry = sheets_.LineAt(row);
    if (!entry || !entry->line) return false;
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
    model.EnterMode(prompt_, mode);
    // A reference copy made on entry has rebuilt and marked the document; otherwise the switch
    // itself changes nothing that needs saving.
    model.Rebuild(0);
    Rebuild();
    return true;
}

bool TCoEditSession::CreateChangeDesign(const std::function<bool()>& contractDialog) {
    if (!ws_.HasDocument() || !IsOrderMode(Model().View())) return false;
    return Done(Model().CreateChangeDesign(prompt_, contractDialog));
}

bool TCoEditSession::ReferenceCopy() {
    const TViewMode view = Model().View();
    if (!ws_.HasDocument() || IsOrderMode(view)) return false;
    return Done(
        Model().ReferenceCopy(prompt_, IsImplementationMode(view) ? Slot::Implementation : Slot::Actual));
}

bool TCoEditSession::SaveHistory(IHistoryView& view) {
    if (!ws_.HasDocument()) return false;
    THistoryDialog dialog(Model(), view);
    return Done(Model().SaveHistory(prompt_, dialog, [this] { return SaveFile(); }));
}

bool TCoEditSession::OpenHistory(IHistoryView& view) {
    if (!ws_.HasDocument()) return false;
    THistoryDialog dialog(Model(), view);
    return Done(Model().OpenHistory(prompt_, dialog, [this] { return SaveFile(); }));
}

void TCoEditSession::AddPeriod() {
    if (!ws_.HasDocument()) return;
    AddPeriodColumn(Model());
    Model().SetModified(true);
    Rebuild();
}

bool TCoEditSession::DeletePeriod() {
    if (!ws_.HasDocument()) return false;
    const bool deleted = DeletePeriodColumn(Model(), prompt_);
    if (deleted) Model().SetModified(true);
    return Done(deleted);
}

bool TCoEditSession::CriticalPath(const TCriticalPathOptions& options) {
    if (!ws_.HasDocument() || !IsOrderMode(Model().View())) return false;
    const bool ran = RunCriticalPath(Model(), prompt_, options);
    if (ran) Model().SetModified(true);
    return Done(ran);
}

} // namespace kivora

/*
 * Backs the history window. The form works on its own copy of the history list, so remark edits
 * made in it reach the model only when THistoryDialog::ChooseEntry copies them back with
 * ApplyRemarks. Rows show entries 1 to kEntries - 1, with row r being entry r + 1. Entry 0 appears
 * only in the current-period line that the constructor builds. Edited remarks are cut by CutRemark
 * both in SetRemark and in THistoryDialog::EditRemark.
 */
#include "core/app/HistoryForm.h"

#include "core/common/Cp932.h"

#include <fmt/format.h>

namespace kivora {

std::string CutRemark(const std::string& remark) {
    return LeftChars(remark, TCoHisLst::kMaxRemark);
}

THistoryForm::THistoryForm(const TCoHisLst& list, bool saveMode) : list_(list), saveMode_(saveMode) {
    // Entry 0 is copied and marked present only in this local copy before it is formatted; the
    // list itself is not changed.
    TCoHisFld current = list.Entry(0);
    current.present = true;
    current_ = "編集中の工期：" + HistoryPeriodText(current);
}

std::string_view THistoryForm::Caption() const {
    return saveMode_ ? "履歴保存" : "履歴を開く";
}

std::string_view THistoryForm::Message() const {
    return saveMode_ ? "作業中の現時点の内容を履歴データとして保存することができます。"
                     : "履歴データを開きます｡";
}

std::string_view THistoryForm::OkCaption() const {
    return saveMode_ ? "保  存" : "開　く";
}

std::vector<THistoryRow> THistoryForm::Rows() const {
    std::vector<THistoryRow> rows;
    for (int row = 0; row < kRows; ++row) {
        const TCoHisFld& e = list_.Entry(EntryOfRow(row));
        // Row 0 is numbered "   1". A remark shows only for a present entry, so an absent entry's
        // stale remark stays hidden.
        rows.push_back(
            {fmt::format("{:>4}", EntryOfRow(row)), HistoryPeriodText(e), e.present ? e.remark : ""});
    }
    return rows;
}

bool THistoryForm::CanEditRemark(int row) const {
    return ValidRow(row) && list_.Entry(EntryOfRow(row)).present;
}

const std::string& THistoryForm::Remark(int row) const {
    // Invalid rows get a reference to this static empty string, so the returned reference is
    // always valid.
    static const std::string none;
    return ValidRow(row) ? list_.Entry(EntryOfRow(row)).remark : none;
}

bool THistoryForm::SetRemark(int row, const std::string& remark) {
    if (!CanEditRemark(row)) return false;
    list_.Entry(EntryOfRow(row)).remark = CutRemark(remark);
    return true;
}

bool THistoryForm::ApplyRemarks(TCoHisLst& list) const {
    bool changed = false;
    // Entry 0 is never touched, and only entries present in the target list take a remark from the
    // window's copy.
    for (int k = 1; k < TCoHisLst::kEntries; ++k) {
        if (!list.Entry(k).present || list.Entry(k).remark == list_.Entry(k).remark) continue;
        list.Entry(k).remark = list_.Entry(k).remark;
        changed = true;
    }
    return changed;
}

std::optional<int> THistoryForm::Choose(std::optional<int> selectedRow) const {
    if (!selectedRow || !ValidRow(*selectedRow)) return std::nullopt;
    return EntryOfRow(*selectedRow);
}

int THistoryDialog::ChooseEntry(const TCoHisLst& list, bool saveMode) {
    THistoryForm form(list, saveMode);
    const std::optional<int> chosen = view_.Run(form);
    if (form.ApplyRemarks(model_.HistoryList())) {
        // Into the document at once: opening an entry reads the list again from there.
        WriteHistoryList(model_.Document(), model_.HistoryList(), 0, model_.PeriodCount());
        model_.SetModified(true);
    }
    // When the window gives no entry, the result is -1.
    return chosen.value_or(-1);
}

std::optional<std::string> THistoryDialog::EditRemark(const std::string& remark) {
    auto edited = view_.EditRemark(remark);
    if (edited) *edited = CutRemark(*edited);
    return edited;
}

} // namespace kivora

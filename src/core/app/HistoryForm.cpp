#include "core/app/HistoryForm.h"

#include <fmt/format.h>

namespace kivora {
namespace {

// Byte length of the UTF-8 sequence that starts with lead.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

} // namespace

std::string CutRemark(const std::string& remark) {
    std::size_t pos = 0;
    for (std::size_t n = 0; pos < remark.size() && n < TCoHisLst::kMaxRemark; ++n)
        pos += SequenceLength(static_cast<unsigned char>(remark[pos]));
    return remark.substr(0, std::min(pos, remark.size()));
}

THistoryForm::THistoryForm(const TCoHisLst& list, bool saveMode) : list_(list), saveMode_(saveMode) {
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
        rows.push_back(
            {fmt::format("{:>4}", EntryOfRow(row)), HistoryPeriodText(e), e.present ? e.remark : ""});
    }
    return rows;
}

bool THistoryForm::CanEditRemark(int row) const {
    return ValidRow(row) && list_.Entry(EntryOfRow(row)).present;
}

const std::string& THistoryForm::Remark(int row) const {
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
    return chosen.value_or(-1);
}

std::optional<std::string> THistoryDialog::EditRemark(const std::string& remark) {
    auto edited = view_.EditRemark(remark);
    if (edited) *edited = CutRemark(*edited);
    return edited;
}

} // namespace kivora

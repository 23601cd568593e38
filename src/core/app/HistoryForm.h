#pragma once
// The history window "履歴管理": its captions in open and save mode, the line that describes the
// schedule being edited, the five rows of entries 1 to 5, and the remark editing.
#include "core/schedule/History.h"
#include "core/schedule/ScheduleModel.h"

#include <optional>
#include <string>
#include <vector>

namespace kivora {

struct THistoryRow {
    std::string number; // "No.": the number right-aligned in four characters
    std::string period; // "工期"
    std::string remark; // "摘要"
};

class THistoryForm {
public:
    THistoryForm(const TCoHisLst& list, bool saveMode);

    bool SaveMode() const { return saveMode_; }
    std::string_view Caption() const; // "履歴を開く" / "履歴保存"
    std::string_view Message() const;
    std::string_view OkCaption() const; // "開　く" / "保  存"
    // "編集中の工期：…" for entry 0.
    const std::string& CurrentText() const { return current_; }
    // Rows for entries 1 to 5 (row i is entry i + 1).
    std::vector<THistoryRow> Rows() const;
    static constexpr int kRows = TCoHisLst::kEntries - 1;
    static int EntryOfRow(int row) { return row + 1; }

    // "摘要の編集" is enabled for a selected present entry.
    bool CanEditRemark(int row) const;
    const std::string& Remark(int row) const;
    // Takes an edited remark, cut to 90 characters; false when the row cannot take one.
    bool SetRemark(int row, const std::string& remark);
    // Copies the remarks edited in the window into the list; true when one changed.
    bool ApplyRemarks(TCoHisLst& list) const;

    // OK or a double click: the chosen row's entry; none without a selection.
    std::optional<int> Choose(std::optional<int> selectedRow) const;

private:
    bool ValidRow(int row) const { return row >= 0 && row < kRows; }
    TCoHisLst list_;
    bool saveMode_;
    std::string current_;
};

// A remark cut to at most 90 characters (not bytes), as the remark dialog allows.
std::string CutRemark(const std::string& remark);

// What the history window needs from its view: run the window over the form, returning the
// chosen entry or none when cancelled; and the remark dialog "摘要の編集".
class IHistoryView {
public:
    virtual ~IHistoryView() = default;
    virtual std::optional<int> Run(THistoryForm& form) = 0;
    virtual std::optional<std::string> EditRemark(const std::string& remark) = 0;
};

// The model's history dialog over a view: remarks edited in the window go back into the model's
// history list (and mark the document modified) whatever the window's outcome.
class THistoryDialog : public IHistoryDialog {
public:
    THistoryDialog(TScheduleModel& model, IHistoryView& view) : model_(model), view_(view) {}
    int ChooseEntry(const TCoHisLst& list, bool saveMode) override;
    std::optional<std::string> EditRemark(const std::string& remark) override;

private:
    TScheduleModel& model_;
    IHistoryView& view_;
};

} // namespace kivora

#pragma once
// Form model of the period adjustment "期間の調整": several periods of one line merged and split
// into a chosen number of equal periods, with the renumbering of the line's periods and the
// relinking of everything that referred to them.
#include "core/schedule/PeriodFormText.h"
#include "core/common/Prompt.h"
#include "core/schedule/PeriodCalc.h"
#include "core/schedule/ScheduleModel.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivora {

enum class TAdjustField { Start, Days, Added, Crews, Count, Quantity, Interval };

// (line number, old period number) → new period number of the periods renumbered by a split.
using TNewPaList = std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t>;

class TPeriodAdjustForm {
public:
    static constexpr std::string_view Caption = "期間の調整";
    static constexpr std::string_view ByCountText = "期間数で分割";
    static constexpr std::string_view ByQuantityText = "数量で分割";

    // line: a schedule line; selected: the numbers of the periods selected on the bar chart, or
    // empty for every period of the line (the command from the sheet). The chosen periods are those
    // with days above 0, in period order.
    TPeriodAdjustForm(TScheduleModel& model, TPeriodCalc& calc, TSlObj& line,
                      std::vector<std::int32_t> selected = {});

    // Whether the chart selection can be adjusted: periods of one line forming one unbroken run
    // among that line's periods with days.
    static bool SelectionAdjustable(TScheduleModel& model, const std::vector<TDtObj*>& selected);

    bool HasChosen() const { return !chosen_.empty(); }
    int ChosenCount() const { return static_cast<int>(chosen_.size()); }

    const std::string& Text(TAdjustField field) const { return texts_[static_cast<std::size_t>(field)]; }
    void SetText(TAdjustField field, std::string text) {
        texts_[static_cast<std::size_t>(field)] = std::move(text);
    }
    void EnterField(TAdjustField field);
    void LeaveField(TAdjustField field);
    bool ByQuantity() const { return byQuantity_; }
    void SetByQuantity(bool on) { byQuantity_ = on && !LumpSum(); }
    // A line of unit "式" divides by count only.
    bool LumpSum() const;
    // 開始 is read-only when the merged period has predecessors.
    bool StartEditable() const { return !mergedHasPredecessors_; }

    const std::string& RainText() const { return rain_; }
    const std::string& OtherText() const { return other_; }
    const std::string& RangeText() const { return range_; }
    const std::string& StartDateText() const { return startDate_; }
    const std::string& EndDateText() const { return endDate_; }
    const std::string& UnitText() const { return unitText_; }
    double TargetQuantity() const { return targetQuantity_; }
    TDate Base() const { return calc_.Base(); }

    // "変　更": the checks, then the split. False after a warning (nothing changed). The caller then
    // rebuilds the sheet columns when the count changed, cuts cycles, asks the alignment question
    // for a preparation line, synchronises every link and recomputes.
    bool Apply(IPrompt& prompt);
    // The renumbering that the last Apply recorded.
    const TNewPaList& Renumbered() const { return renumbered_; }
    // The period column count before Apply.
    std::int32_t ColumnsBefore() const { return columnsBefore_; }

private:
    struct Ref {
        std::int32_t line;
        std::int32_t period;
        friend auto operator<=>(const Ref&, const Ref&) = default;
    };
    struct Split {
        int count = 0;
        std::string days;
        std::string added;
        std::string crews;
    };

    void InitialValues();
    void Preview();
    void QuantityFromCount();
    void CountFromQuantity();
    Split SplitValues() const;
    bool IsChosen(const Ref& ref) const;
    std::string QuantityText(double value) const;
    void Detach(const std::vector<TDtObj*>& periods);
    std::vector<TDtObj*> Replace(const Split& split, std::int32_t& firstNew);
    void Relink(const std::vector<TDtObj*>& added,
                const std::vector<std::pair<Ref, std::vector<Ref>>>& keptSuccessors);
    Ref Mapped(const Ref& ref) const;
    void DropEmptyColumns(const std::vector<TDtObj*>& added);

    TScheduleModel& model_;
    TPeriodCalc& calc_;
    TSlObj& line_;
    bool allPeriods_;
    std::vector<TDtObj*> chosen_;
    std::vector<std::int32_t> chosenNumbers_; // kept: the chosen periods are gone after a split
    // The merged period: the chosen periods' predecessors and successors and the link settings of
    // the one that starts earliest.
    std::vector<Ref> mergedPredecessors_;
    std::vector<Ref> mergedSuccessors_;
    TDtObj merged_;
    bool mergedHasPredecessors_ = false;
    double targetQuantity_ = 0;
    bool byQuantity_ = false;
    std::array<std::string, 7> texts_;
    std::array<std::string, 7> entered_;
    std::string rain_;
    std::string other_;
    std::string range_;
    std::string startDate_;
    std::string endDate_;
    std::string unitText_;
    TNewPaList renumbered_;
    std::int32_t columnsBefore_ = 0;
};

} // namespace kivora

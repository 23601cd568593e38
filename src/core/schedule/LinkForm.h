#pragma once
// Form model of the link dialog "工程の接続": one period's values and its predecessors, edited on
// a working copy with a live preview of where the period falls; and of the link-target selection
// "接続先の選択" that picks a new predecessor.
#include "core/common/Prompt.h"
#include "core/schedule/Links.h"
#include "core/schedule/PeriodCalc.h"
#include "core/schedule/PeriodFormText.h"
#include "core/schedule/ScheduleModel.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

enum class TLinkField { Start, Days, Added, Crews, LinkDays, StartDate, EndDate };

// A predecessor as the list shows it.
struct TLinkItem {
    std::int32_t line = 0;
    std::int32_t period = 0;
    std::string name; // the line's tree text
};

// The details of the selected predecessor.
struct TLinkDetails {
    std::string workType; // 工種 (level 2)
    std::string kind;     // 種別 (level 3)
    std::string detail;   // 細別 (level 4)
    std::string grade;    // 規格
    std::string unit;     // 単位
    std::string quantity; // 数量
    std::string range;    // "期間%d [%s～%s]"
};

class TLinkForm {
public:
    static constexpr std::string_view Caption = "工程の接続";
    static constexpr std::array<std::string_view, 2> LinkPoints = {"開始日より", "終了日より"};
    static constexpr std::string_view NumberModeText = "開　　　始";
    static constexpr std::string_view DateModeText = "日　　　程";

    // target: a period of a schedule line in the edited variant; calc: the computation the
    // preview uses (the model's lines, view, base date and document lists).
    TLinkForm(TScheduleModel& model, TPeriodCalc& calc, TDtObj& target);

    // The periods selected on the bar chart that are not yet predecessors are added one by one;
    // false at the first refusal (its message shown), and the dialog is not opened then.
    bool AddChartSelection(IPrompt& prompt, const std::vector<TDtObj*>& selected);

    // --- fields ---
    bool Priority = false; // "主工種区分"
    int LinkPoint() const { return linkPoint_; }
    void SetLinkPoint(int point);
    const std::string& Text(TLinkField field) const;
    void SetText(TLinkField field, std::string text) { Mutable(field) = std::move(text); }
    // Entering a field remembers its text; leaving it normalises the text and, when it changed,
    // carries the change to the other fields and the preview.
    void EnterField(TLinkField field);
    void LeaveField(TLinkField field);
    // Whether a field accepts input: number mode edits 開始, 日数, 加算 and 班数, date mode the
    // two dates; 接続日 and 接続点 need predecessors.
    bool Editable(TLinkField field) const;
    bool DateMode() const { return dateMode_; }
    void SetDateMode(bool on) { dateMode_ = on; }
    bool HasPredecessors() const { return !items_.empty(); }

    // --- shown values ---
    const std::string& RainText() const { return rain_; }   // "雨　　　休"
    const std::string& OtherText() const { return other_; } // "他"
    const std::string& Preview() const { return preview_; }
    std::string LineDetail() const;   // 細別
    std::string LineGrade() const;    // 規格
    std::string LineQuantity() const; // 数量 with its unit
    TDate Base() const { return calc_.Base(); }

    // --- predecessors ---
    const std::vector<TLinkItem>& Items() const { return items_; }
    int Selected() const { return selected_; }
    void Select(int index) { selected_ = index; }
    TLinkDetails Details(int index) const;
    // Checks a candidate against the working list (messages and question of the link rules) and
    // adds it when accepted; the new item is selected.
    bool AddPredecessor(IPrompt& prompt, TDtObj& candidate, LinkSource source = LinkSource::Dialog);
    // Asks "%sを削除してもよろしいですか？" and deletes the selected item on Yes.
    bool DeleteSelected(IPrompt& prompt);

    // "変　更": writes the fields and the working list into the target period. The caller then
    // asks the alignment question for a preparation line, synchronises the links and recomputes.
    void Apply();
    // Cancel: nothing is written; the target's bar selection is cleared.
    void Cancel();

    TScheduleModel& Model() { return model_; }
    TDtObj& Target() { return target_; }
    TPeriodCalc& Calc() { return calc_; }

private:
    std::string& Mutable(TLinkField field);
    void Recompute();
    void ApplyStartDate();
    void ApplyEndDate();
    void AddItem(std::int32_t line, std::int32_t period);
    bool Check(IPrompt& prompt, TDtObj& candidate, LinkSource source);

    TScheduleModel& model_;
    TPeriodCalc& calc_;
    TDtObj& target_;
    TDtObjCalc scratch_;
    std::vector<TLinkItem> items_;
    int selected_ = -1;
    int linkPoint_ = 1;
    bool dateMode_ = false;
    std::array<std::string, 7> texts_;
    std::array<std::string, 7> entered_;
    std::string rain_;
    std::string other_;
    std::string preview_;
};

// The link-target selection "接続先の選択": the breakdown tree (levels 2 to 4, at level 4 only
// schedule lines) and the periods of the line selected in it.
class TLinkTargetForm {
public:
    static constexpr std::string_view Caption = "接続先の選択";
    static constexpr std::string_view TreeHeading = "  体系ツリー";
    static constexpr std::string_view PeriodHeading = "期  間";

    struct Node {
        const TTrObj* node = nullptr;
        int depth = 0;          // ancestors of levels 2 and 3 (0 for level 2)
        TSlObj* line = nullptr; // the schedule line of a level-4 node
    };

    TLinkTargetForm(TLinkForm& link);

    const std::vector<Node>& Nodes() const { return nodes_; }
    // The node of the target's line, where the tree opens.
    int InitialNode() const { return initial_; }
    // "期間%d" with " [%s～%s]" when the period has a start or an end, per period of the node's line.
    std::vector<std::string> PeriodTexts(int node) const;
    // "検索(&F)": the next node whose text contains what, from the node after (or before) from;
    // -1 after the message "\"%s\" が見つかりません。".
    int Find(IPrompt& prompt, std::string_view what, int from, bool forward, bool matchCase) const;
    // "選　択": validates the period (index into PeriodTexts) and adds it to the link form; true
    // when the dialog may close.
    bool Choose(IPrompt& prompt, int node, int periodIndex);
    // "再試行(&R)": builds the tree again.
    void Rebuild();

private:
    std::vector<TDtObj*> Periods(int node) const;

    TLinkForm& link_;
    std::vector<Node> nodes_;
    int initial_ = -1;
};

} // namespace kivora

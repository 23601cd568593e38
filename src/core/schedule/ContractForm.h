#pragma once
// The form model of the contract dialog "工事情報等入力": the cover fields as texts, what happens
// when a field is left, the checks on OK, the write-back into 鏡ブロック and the way a changed
// rain/holiday rate is carried to the lines' own rates.
#include "core/calendar/Date.h"
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"
#include "core/schedule/Lookups.h"
#include "core/schedule/ScheduleLines.h"
#include "core/schedule/ViewMode.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// The fields in screen order.
enum class ContractField : int {
    Name,        // "工事名称" -> 工事名
    Site,        // "地 先 名" -> 工事地名
    Business,    // "事業区分" (shown only)
    Category,    // "工事区分" (shown only)
    Start,       // 工期自
    PreviousEnd, // the 工期至 of the variant shown above (shown only, change designs)
    End,         // 工期至
    Days,        // 日数
    Cost,        // "直接工事費(円)"
    Bureau,      // "整 備 局" drop-down
    ChartStart,  // "工程表開始日" -> 開始日
    Type,        // "対象工事区分" drop-down
    Preparation, // "準備工(日数)" -> 施工日数 of the level-4 line 準備工
    ClearingUp,  // "後片付け工(日数)" -> 施工日数 of the level-4 line 後片付け工
    Rate,        // "雨休率(係数)" -> 雨休率
};
inline constexpr int kContractFieldCount = 15;

// How a changed contract rate is carried to the lines.
enum class RateChange { None, All, Partial };

class TContractForm {
public:
    static constexpr std::string_view kRateQuestion = "雨休率の変更方法を指定してください。";
    static constexpr std::string_view kRateAll = "一括変更を行う";
    static constexpr std::string_view kRatePartial = "部分変更を行う";

    // Fills the fields from the document's cover. lines: the schedule lines, or none while an
    // import builds the document; presetRate: a rate proposed by the caller (number rule).
    TContractForm(TXMLTag& doc, TViewMode view, const TSbkList& bureaus, const TTAbList& types,
                  TSlList* lines = nullptr, std::optional<std::string> presetRate = std::nullopt,
                  TDate today = TDate::Today());

    const std::string& Text(ContractField field) const { return texts_[Index(field)]; }
    // Typing into a field: the text is cut to the field's length; a field that cannot be edited
    // keeps its text and false is returned. The 日数 rule runs on every change of 日数.
    bool SetText(ContractField field, std::string_view text);
    // The rules that run when the focus leaves a field.
    void Leave(ContractField field);

    // Drop-down lists: the items, and the selected row (-1 for none).
    const std::vector<std::string>& BureauItems() const { return bureauItems_; }
    const std::vector<std::string>& TypeItems() const { return typeItems_; }
    int BureauIndex() const { return bureau_; }
    int TypeIndex() const { return type_; }
    // False when the list is locked or the index is out of range.
    bool SelectBureau(int index);
    bool SelectType(int index);

    bool Editable(ContractField field) const;
    bool Visible(ContractField field) const;
    // Characters a field takes; 0 for no limit.
    static int MaxLength(ContractField field);
    // "(変更 第n回)" in full-width characters; shown in change designs only.
    std::string ChangeCountLabel() const;
    // "(前回：1,000 円)": the direct cost of the variant shown above; change designs only.
    std::string CostComparisonLabel() const;

    ContractField Focus() const { return focus_; }
    const std::string& OldRate() const { return oldRate_; }

    // OK: the checks (a failure warns, moves the focus and returns false, nothing written), the
    // question how to carry a changed rate, the cover write-back and the rate change on the lines.
    // The new 準備工 and 後片付け工 days reach the document only; the caller takes them into the
    // line list (TCellEdit::ReloadStandardDays) before the lines are written back.
    bool Confirm(IPrompt& prompt);
    // The method chosen by the last successful Confirm.
    RateChange AppliedRateChange() const { return rateChange_; }

private:
    static std::size_t Index(ContractField field) { return static_cast<std::size_t>(field); }
    std::string& Field(ContractField field) { return texts_[Index(field)]; }
    void Fill(std::optional<std::string> presetRate);
    void ChangeDays(std::string_view text);
    void RecomputeDays();
    void TypeLeft();
    std::optional<ContractField> FailedCheck(IPrompt& prompt) const;
    RateChange AskRateChange(IPrompt& prompt) const;
    void WriteCover();
    void WriteChainLine(std::string_view name, ContractField field);
    void CarryRate(RateChange method);

    TXMLTag& doc_;
    TViewMode view_;
    const TSbkList& bureaus_;
    const TTAbList& types_;
    TSlList* lines_;
    TDate today_;
    std::array<std::string, kContractFieldCount> texts_;
    std::vector<std::string> bureauItems_;
    std::vector<std::string> typeItems_;
    int bureau_ = -1;
    int type_ = -1;
    int rememberedType_ = -1;
    bool bureauLocked_ = false;
    bool typeLocked_ = false;
    std::string oldRate_;
    ContractField focus_ = ContractField::Start;
    RateChange rateChange_ = RateChange::None;
};

// Texts of the fields as the dialog shows them.
// "#,##0" of the value rounded half away from zero to a whole number.
std::string ContractWholeText(double value);
// "#0.00" of the value rounded half away from zero to two decimals.
std::string ContractRateText(double value);

} // namespace kivora

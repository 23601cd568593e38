#pragma once
// Form models of the restriction dialogs: the list dialog "作業制限・制約の登録" and the entry dialog
// "日数補正". Fields are kept as the texts the user sees; the view forwards edits here.
#include "core/calendar/CoListForm.h"
#include "core/calendar/CoRestdayList.h"
#include "core/common/Prompt.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

enum class TRestdayField { Kind, Rate, Days };

class TRestdayEntryForm {
public:
    static constexpr std::string_view Caption = "日数補正";
    static constexpr int MaxNumberLength = 6; // characters of "補 正 率" and "補正日数"
    static const std::vector<std::string>& KindChoices();

    TRestdayEntryForm() = default;
    explicit TRestdayEntryForm(const TCoRestday_Item& item);

    std::string Kind;
    std::string Rate; // "補 正 率"
    std::string Days; // "補正日数"
    bool Enabled = true;
    bool KindShown = true; // false inside the per-period dialog, where the kind is read-only

    // On leaving the rate or days field: trimmed, and a filled text becomes its value truncated to
    // two decimals in the form "#,##0.00".
    void LeaveField(TRestdayField field);
    bool Check(IPrompt& prompt);
    TRestdayField Focus() const { return focus_; }

    // Adds the entry to the list, or updates item when it is given.
    TCoRestday_Item& ApplyTo(TCoRestday_List& list, TCoRestday_Item* item = nullptr) const;

private:
    bool Fail(IPrompt& prompt, std::string_view message, TRestdayField focus);

    TRestdayField focus_ = TRestdayField::Kind;
};

class TRestdayListForm : public TCoListForm<TCoRestday_List, TRestdayEntryForm> {
public:
    static constexpr std::string_view Caption = "作業制限・制約の登録";
    static constexpr std::string_view Tab = "制限・制約";
    static const std::array<std::string_view, 4>& Columns();

    using TCoListForm::TCoListForm;
    std::array<std::string, 4> RowTexts(int row) const;
    // The sums below the list ("補正率", "補正日数"); empty when no enabled entry contributes.
    std::string RateSumText() const;
    std::string DaysSumText() const;
};

// A number in the form "#,##0.00" (thousands grouped, two decimals).
std::string FormatGrouped2(double value);
// The sum of the enabled entries' rates (or days) that are filled, truncated to two decimals and
// formatted "#,##0.00"; empty when there is none.
std::string RestdayRateSum(const TCoRestday_List& list);
std::string RestdayDaysSum(const TCoRestday_List& list);

} // namespace kivora

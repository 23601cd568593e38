#pragma once
// Form models of the suppression-period dialogs: the list dialog "作業不能日の登録" and the entry
// dialog "作業不能日". Fields are kept as the texts the user sees; the view forwards edits here.
#include "core/calendar/CoHolidayList.h"
#include "core/calendar/CoListForm.h"
#include "core/common/Prompt.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

enum class THolidayField { Kind, StartMonth, StartDay, EndMonth, EndDay, FirstYear, LastYear };

class THolidayEntryForm {
public:
    static constexpr std::string_view Caption = "作業不能日";
    static const std::vector<std::string>& KindChoices();
    static const std::array<std::string_view, 3>& Hints();

    // A new entry: every field empty, "有効" on.
    THolidayEntryForm() = default;
    explicit THolidayEntryForm(const TCoHoliday_Item& item);

    std::string Kind;
    std::string StartMonth, StartDay; // "期間　自"
    std::string EndMonth, EndDay;     // "期間　至"
    std::string FirstYear;            // "開始適用年"
    std::string LastYear;             // "終了適用年"
    bool Enabled = true;
    bool KindReadOnly = false; // inside the per-period dialog

    // Normalises a field when the focus leaves it: months 1..12 and days 1..31 with two digits
    // (others cleared; a day that the month lacks in 2000 is cleared), years of at least 1900 with
    // four digits; a last year below the first year is cleared.
    void LeaveField(THolidayField field);
    // The checks of "登　録": false after a warning, with Focus() naming the field to focus.
    bool Check(IPrompt& prompt);
    THolidayField Focus() const { return focus_; }

    // Adds the entry to the list, or updates item when it is given.
    TCoHoliday_Item& ApplyTo(TCoHoliday_List& list, TCoHoliday_Item* item = nullptr) const;

private:
    bool Fail(IPrompt& prompt, std::string_view message, THolidayField focus);

    THolidayField focus_ = THolidayField::Kind;
};

class THolidayListForm : public TCoListForm<TCoHoliday_List, THolidayEntryForm> {
public:
    static constexpr std::string_view Caption = "作業不能日の登録";
    static const std::array<std::string_view, 5>& Columns();

    using TCoListForm::TCoListForm;
    std::array<std::string, 5> RowTexts(int row) const;
};

// The "不能期間 自～至" text: "MM月DD日", or "MM月DD日～MM月DD日" for more than one day.
std::string HolidayPeriodText(const TCoHoliday_Item& item);

} // namespace kivora

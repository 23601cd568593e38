/*
 * Keeps the suppression-period entry dialog's fields as texts, normalises each one as the focus
 * leaves it, and checks them all before a TCoHoliday_Item is written. LeaveField pads months and
 * days to two digits and years to four, and clears values that are out of range. Check repeats
 * that normalising, warns about the first problem it finds and records in focus_ the field to
 * select. ApplyTo turns the accepted texts into numbers and adds the item to the list or updates
 * it.
 */
#include "core/calendar/HolidayListForm.h"

#include "core/calendar/Date.h"
#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"

#include <fmt/format.h>

namespace kivora {

namespace {

constexpr std::string_view kEnterMessage = "{}を入力してください。";

// The number of a filled field; nullopt-like -1 for an empty one.
int FieldNumber(const std::string& text) {
    return text.empty() ? -1 : static_cast<int>(ReadInteger(text));
}

void NormaliseRange(std::string& text, int low, int high) {
    if (text.empty()) return;
    const int value = FieldNumber(text);
    // A value outside low..high clears the field and one inside is padded, so a month of "3"
    // becomes "03" and a month of "13" becomes empty.
    text = (value < low || value > high) ? std::string() : fmt::format("{:02d}", value);
}

void NormaliseYear(std::string& text) {
    if (text.empty()) return;
    // Years below 1900 are raised to 1900 rather than cleared, so "85" becomes "1900" while "2024"
    // stays as it is.
    text = fmt::format("{:04d}", std::max(1900, FieldNumber(text)));
}

// A month and day placed in a year for the span check; February 29 counts as March 1.
TDate SpanDate(int year, int month, int day) {
    // Only the span check uses this, with the non-leap years 2001 and 2002, where February 29 does
    // not exist, so that day is placed on March 1.
    if (month == 2 && day == 29) return TDate::FromYmd(year, 3, 1);
    if (auto date = TDate::TryFromYmd(year, month, day)) return *date;
    return TDate::FromYmd(year, month, std::min(day, DaysInMonth(year, month)));
}

} // namespace

const std::vector<std::string>& THolidayEntryForm::KindChoices() {
    static const std::vector<std::string> choices = {"余裕日",
                                                     "夏季休暇",
                                                     "年末年始休暇",
                                                     "河川の出水期",
                                                     "冬期休止期間",
                                                     "特別休暇・不稼働日",
                                                     "交通規制が行われる時期",
                                                     "農業用水等の落水時期",
                                                     "魚類等の産卵時期・期間",
                                                     "生息動植物への配慮",
                                                     "騒音規制等への対応"};
    return choices;
}

const std::array<std::string_view, 3>& THolidayEntryForm::Hints() {
    static const std::array<std::string_view, 3> hints = {
        "日付が１日の場合は終了日付に開始日付と同じ日を入力ください",
        "適用年が１年のみの場合は終了適用年に開始適用年と同じ年を入力ください",
        "適用年が開始適用年以降続く場合は終了適用年に9999を入力ください"};
    return hints;
}

// Stored numbers are shown padded as LeaveField would leave them: months and days to two digits,
// years to four.
THolidayEntryForm::THolidayEntryForm(const TCoHoliday_Item& item)
    : Kind(item.Reason), StartMonth(fmt::format("{:02d}", item.StartMonth)),
      StartDay(fmt::format("{:02d}", item.StartDay)), EndMonth(fmt::format("{:02d}", item.EndMonth)),
      EndDay(fmt::format("{:02d}", item.EndDay)), FirstYear(fmt::format("{:04d}", item.FirstYear)),
      LastYear(fmt::format("{:04d}", item.LastYear)), Enabled(item.Enabled) {}

void THolidayEntryForm::LeaveField(THolidayField field) {
    auto pair = [](std::string& month, std::string& day) {
        NormaliseRange(month, 1, 12);
        NormaliseRange(day, 1, 31);
        // The year 2000 is a leap year, so 02/29 survives here, while a day the month never has,
        // such as 04/31, is cleared.
        if (!month.empty() && !day.empty() && !TDate::TryFromYmd(2000, FieldNumber(month), FieldNumber(day)))
            day.clear();
    };
    switch (field) {
    case THolidayField::Kind:
        Kind = StripSpaces(Kind);
        break;
    case THolidayField::StartMonth:
    case THolidayField::StartDay:
        pair(StartMonth, StartDay);
        break;
    case THolidayField::EndMonth:
    case THolidayField::EndDay:
        pair(EndMonth, EndDay);
        break;
    case THolidayField::FirstYear:
        NormaliseYear(FirstYear);
        break;
    case THolidayField::LastYear:
        NormaliseYear(LastYear);
        // A last year before the first year is cleared, so the user must enter it again.
        if (!FirstYear.empty() && !LastYear.empty() && FieldNumber(LastYear) < FieldNumber(FirstYear))
            LastYear.clear();
        break;
    }
}

bool THolidayEntryForm::Fail(IPrompt& prompt, std::string_view message, THolidayField focus) {
    prompt.Warn(message);
    focus_ = focus;
    return false;
}

// Stops at the first failing field in dialog order. StartMonth and EndMonth in the loop stand for
// whole pairs, since LeaveField normalises a month together with its day.
bool THolidayEntryForm::Check(IPrompt& prompt) {
    // The field that has the focus is left before the button acts; normalising all of them keeps
    // an invalid month or day from being registered.
    for (THolidayField f :
         {THolidayField::Kind, THolidayField::StartMonth, THolidayField::EndMonth, THolidayField::FirstYear})
        LeaveField(f);
    // The last year is only padded and not put through LeaveField, so a year below the first year
    // stays filled and draws the range warning instead of being reported as missing.
    NormaliseYear(LastYear);
    const auto enter = [](std::string_view name) { return fmt::format(fmt::runtime(kEnterMessage), name); };
    if (StripSpaces(Kind).empty()) return Fail(prompt, enter("工事抑制期間の種類"), THolidayField::Kind);
    if (StartMonth.empty() || StartDay.empty())
        return Fail(prompt, enter("期間 自"),
                    StartMonth.empty() ? THolidayField::StartMonth : THolidayField::StartDay);
    if (EndMonth.empty() || EndDay.empty())
        return Fail(prompt, enter("期間 至"),
                    EndMonth.empty() ? THolidayField::EndMonth : THolidayField::EndDay);
    const int sm = FieldNumber(StartMonth), sd = FieldNumber(StartDay);
    const int em = FieldNumber(EndMonth), ed = FieldNumber(EndDay);
    if (sm != em || sd != ed) {
        // An end that falls earlier in the year than the start wraps past New Year, so it is
        // placed in the following year: 12/01 to 01/31 spans 2001-12-01 to 2002-01-31.
        const int endYear = (em * 100 + ed < sm * 100 + sd) ? 2002 : 2001;
        // More than 360 days fails, so 01/01 to 12/31, which covers all of 2001, is rejected.
        if (InclusiveDays(SpanDate(2001, sm, sd), SpanDate(endYear, em, ed)) > 360)
            return Fail(prompt, "日付の範囲が大きすぎます。", THolidayField::EndMonth);
    }
    if (FirstYear.empty()) return Fail(prompt, enter("開始適用年"), THolidayField::FirstYear);
    if (LastYear.empty()) return Fail(prompt, enter("終了適用年"), THolidayField::LastYear);
    if (FieldNumber(LastYear) < FieldNumber(FirstYear))
        return Fail(prompt, "適用年の範囲を正しく入力してください。", THolidayField::LastYear);
    return true;
}

// Expects fields that Check accepted, since an empty field reads as -1. An update is made in place
// and the list is then re-sorted by dates, because the dates may have changed.
TCoHoliday_Item& THolidayEntryForm::ApplyTo(TCoHoliday_List& list, TCoHoliday_Item* item) const {
    const int sm = FieldNumber(StartMonth), sd = FieldNumber(StartDay);
    const int em = FieldNumber(EndMonth), ed = FieldNumber(EndDay);
    const int fy = FieldNumber(FirstYear), ly = FieldNumber(LastYear);
    if (item == nullptr) return list.Add(Kind, sm, sd, em, ed, fy, ly, Enabled);
    list.Update(*item, Kind, sm, sd, em, ed, fy, ly, Enabled);
    list.SortBy(TCoHoliday_List::Order::Dates);
    return *item;
}

std::string HolidayPeriodText(const TCoHoliday_Item& item) {
    const std::string start = fmt::format("{:02d}月{:02d}日", item.StartMonth, item.StartDay);
    // A period whose start and end are the same day shows one date, such as "05月03日"; otherwise it
    // shows a range such as "12月29日～01月03日".
    if (item.StartMonth == item.EndMonth && item.StartDay == item.EndDay) return start;
    return fmt::format("{}～{:02d}月{:02d}日", start, item.EndMonth, item.EndDay);
}

const std::array<std::string_view, 5>& THolidayListForm::Columns() {
    static const std::array<std::string_view, 5> columns = {"不能期間 自～至", "作業不能日の種類",
                                                            "適用開始年", "適用終了年", "状態"};
    return columns;
}

std::array<std::string, 5> THolidayListForm::RowTexts(int row) const {
    const TCoHoliday_Item& item = *working_.Item(row);
    return {HolidayPeriodText(item), item.Reason, fmt::format("{:04d}", item.FirstYear),
            fmt::format("{:04d}", item.LastYear), item.Enabled ? "有効" : ""};
}

} // namespace kivora

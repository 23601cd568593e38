/*
 * Models the restriction entry and list dialogs over a TCoRestday_List, keeping the rate and days
 * fields as display texts. Leaving a number field trims it and rewrites it, truncated to two
 * decimals, in the form "#,##0.00". Check demands a kind when the kind is shown, and exactly one
 * of rate or days. ApplyTo stores plain number texts and re-sorts the list after an update. The
 * list form renders the rows and sums the enabled entries through FormatGrouped2.
 */
#include "core/calendar/RestdayListForm.h"

#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/common/TextUtil.h"

#include <cmath>
#include <fmt/format.h>
#include <optional>

namespace kivora {

namespace {

std::string Truncated2(std::string_view text) {
    // Reads the text as a number, rounds it down at two decimals and groups it, so "1234.567"
    // gives "1,234.56".
    return FormatGrouped2(RoundDecimal(kRoundDown, 2, ReadNumber(text)));
}

template <class Field> std::string SumText(const TCoRestday_List& list, Field field) {
    // Stays empty until an enabled, filled entry is seen, so a list with none yields "" rather
    // than "0.00".
    std::optional<double> sum;
    for (const auto& item : list) {
        const std::string& text = (*item).*field;
        if (item->Enabled && !text.empty()) sum = sum.value_or(0) + ReadNumber(text);
    }
    // The total goes back through text, so it is truncated and formatted exactly as a single field
    // is.
    return sum ? Truncated2(WriteFloat(*sum)) : std::string();
}

} // namespace

std::string FormatGrouped2(double value) {
    // Written by hand: fmt groups digits only through a locale, and this format must not depend
    // on the user's locale.
    const std::string fixed = fmt::format("{:.2f}", std::fabs(value));
    const std::size_t point = fixed.find('.');
    std::string grouped;
    // A comma goes before each digit, except the first, from which a multiple of three digits
    // remain up to the point. For "1234567.89" the point is at 7, so commas go before positions 1
    // and 4, giving "1,234,567.89".
    for (std::size_t i = 0; i < point; ++i) {
        if (i > 0 && (point - i) % 3 == 0) grouped += ',';
        grouped += fixed[i];
    }
    // The sign is dropped when the rounded text is zero, so -0.001 prints "0.00" rather than
    // "-0.00".
    const bool negative = value < 0 && fixed != "0.00";
    return (negative ? "-" : "") + grouped + fixed.substr(point);
}

std::string RestdayRateSum(const TCoRestday_List& list) {
    return SumText(list, &TCoRestday_Item::Rate);
}

std::string RestdayDaysSum(const TCoRestday_List& list) {
    return SumText(list, &TCoRestday_Item::Days);
}

const std::vector<std::string>& TRestdayEntryForm::KindChoices() {
    static const std::vector<std::string> choices = {"鉄道近接、航空制限などの立地に係る制約条件",
                                                     "車両の山積制限や搬出入時間の制限",
                                                     "道路の荷重制限",
                                                     "スクールゾーンにおける搬入出時間の制限",
                                                     "工程・工期の見直しが必要となる場合に要する日数",
                                                     "周辺に配慮した作業や搬出入時間の制限",
                                                     "荷揚げ設備による制約"};
    return choices;
}

TRestdayEntryForm::TRestdayEntryForm(const TCoRestday_Item& item)
    : Kind(item.Name), Rate(item.Rate), Days(item.Days), Enabled(item.Enabled) {}

void TRestdayEntryForm::LeaveField(TRestdayField field) {
    auto normalise = [](std::string& text) {
        text = StripSpaces(text);
        if (!text.empty()) text = Truncated2(text);
    };
    switch (field) {
    case TRestdayField::Kind:
        Kind = StripSpaces(Kind);
        break;
    case TRestdayField::Rate:
        normalise(Rate);
        break;
    case TRestdayField::Days:
        normalise(Days);
        break;
    }
}

bool TRestdayEntryForm::Fail(IPrompt& prompt, std::string_view message, TRestdayField focus) {
    prompt.Warn(message);
    focus_ = focus;
    return false;
}

bool TRestdayEntryForm::Check(IPrompt& prompt) {
    const auto enter = [](std::string_view name) { return fmt::format("{}を入力してください。", name); };
    // A field holding only spaces counts as empty.
    const bool hasRate = !StripSpaces(Rate).empty();
    const bool hasDays = !StripSpaces(Days).empty();
    if (KindShown && StripSpaces(Kind).empty())
        return Fail(prompt, enter("補正日数の種類"), TRestdayField::Kind);
    // Rate and days exclude each other: both filled or both empty fails, and either way the focus
    // goes to the rate field.
    if (hasRate && hasDays)
        return Fail(prompt, "補正率と補正日数は、いずれか一方に入力してください。", TRestdayField::Rate);
    if (!hasRate && !hasDays) return Fail(prompt, enter("補正率または補正日数"), TRestdayField::Rate);
    return true;
}

TCoRestday_Item& TRestdayEntryForm::ApplyTo(TCoRestday_List& list, TCoRestday_Item* item) const {
    // The list keeps plain number texts; the grouping is only how the field shows them.
    auto plain = [](const std::string& text) {
        const std::string trimmed = StripSpaces(text);
        // Stored as WriteFloat of the truncated value without grouping, so "1234.567" is kept as
        // the number 1234.56.
        return trimmed.empty() ? std::string() : WriteFloat(RoundDecimal(kRoundDown, 2, ReadNumber(trimmed)));
    };
    if (item == nullptr) return list.Add(Kind, plain(Rate), plain(Days), Enabled);
    list.Update(*item, Kind, plain(Rate), plain(Days), Enabled);
    // An update may change the values the list is ordered by, so the list is re-sorted; an added
    // item is returned as Add gives it.
    list.SortBy(TCoRestday_List::Order::Values);
    return *item;
}

const std::array<std::string_view, 4>& TRestdayListForm::Columns() {
    static const std::array<std::string_view, 4> columns = {"作業制限・制約の種類", "補正率", "補正日数",
                                                            "状態"};
    return columns;
}

std::array<std::string, 4> TRestdayListForm::RowTexts(int row) const {
    const TCoRestday_Item& item = *working_.Item(row);
    return {item.Name, item.Rate + " ", item.Days + " ", item.Enabled ? "有効" : ""};
}

std::string TRestdayListForm::RateSumText() const {
    return RestdayRateSum(working_);
}

std::string TRestdayListForm::DaysSumText() const {
    return RestdayDaysSum(working_);
}

} // namespace kivora

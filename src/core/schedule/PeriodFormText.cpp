/*
 * Converts between the day-number texts a period stores and the texts its dialogs show. With a
 * base date, day numbers become "YYYY/MM/DD" dates and are read back from them; without one, they
 * are shown as plain "%d日". The file also builds the "期間" range labels and hands field
 * normalisation to the cell rules. Nothing here keeps state, so the functions can be called in any
 * order.
 */
#include "core/schedule/PeriodFormText.h"

#include "core/calendar/CalendarText.h"
#include "core/calendar/DateReader.h"
#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"
#include "core/schedule/LineCalc.h"

#include <algorithm>
#include <fmt/format.h>

namespace kivora {
namespace {

// Read day numbers are clamped to ±3,000,000 before they are added to the base date, so a huge
// stored value cannot overflow the int offset.
constexpr std::int64_t kMaxShownDay = 3'000'000;

// 日 is appended only to a present value, so a missing start gives "期間2 [～12日]" rather than a stray
// "日".
std::string DayPart(std::string_view day) {
    return day.empty() ? std::string{} : std::string(day) + "日";
}

} // namespace

std::string NormalizePeriodField(TPeriodField field, std::string_view text) {
    switch (field) {
    case TPeriodField::Start:
    case TPeriodField::Added:
        // 開始 and 加算 share one explicit rule instead of a period column's rule.
        return NormalizeCellText(text, TCellRule{0, std::nullopt, std::nullopt});
    case TPeriodField::Days:
        return NormalizeCellText(text, RuleOf(PeriodColumn::Days));
    case TPeriodField::Crews:
        return NormalizeCellText(text, RuleOf(PeriodColumn::Crews));
    }
    // Reached only for a value outside the enumerators; such a field normalises to empty.
    return {};
}

std::string DayShownText(TDate base, std::string_view dayText) {
    if (dayText.empty()) return {};
    const std::int64_t day = std::clamp<std::int64_t>(ReadInteger(dayText), -kMaxShownDay, kMaxShownDay);
    // A base serial of 0 means the document has no base date, so day 5 shows as "5日".
    if (base.Serial() == 0) return fmt::format("{}日", day);
    // Day 1 is the base date itself: day 1 gives the base, and day 10 gives base + 9.
    const TDate date = base + static_cast<int>(day - 1);
    // Dates outside years 1 to 9999 cannot be written with a four-digit year, so they fall back to
    // the day form.
    if (date.Serial() < TDate::FromYmd(1, 1, 1).Serial() ||
        date.Serial() > TDate::FromYmd(9999, 12, 31).Serial())
        return fmt::format("{}日", day);
    return FormatDate(date, "YYYY/MM/DD");
}

std::optional<std::int64_t> DayOfShownText(TDate base, std::string_view text) {
    // The text is made half-width and trimmed first, so full-width digits and surrounding spaces
    // still read.
    const std::string trimmed(TrimCalendarText(ToHalfWidth(text)));
    if (trimmed.empty()) return std::nullopt;
    if (base.Serial() == 0) {
        // Without a base date, a text with no digit at all gives none instead of reading as 0.
        if (trimmed.find_first_of("0123456789") == std::string::npos) return std::nullopt;
        return std::clamp<std::int64_t>(ReadInteger(trimmed), -kMaxShownDay, kMaxShownDay);
    }
    const auto date = TryParseDate(trimmed, "YYYY/MM/DD");
    // This is the inverse of DayShownText: the base date reads as day 1. A failed parse or a zero
    // serial gives none.
    if (!date || date->Serial() == 0) return std::nullopt;
    return static_cast<std::int64_t>(*date - base) + 1;
}

std::string PeriodRangeText(int number, std::string_view start, std::string_view end) {
    return fmt::format("期間{} [{}～{}]", number, DayPart(start), DayPart(end));
}

std::string PeriodRangeText(int first, int last, std::string_view start, std::string_view end) {
    // When last is not above first, the one-period label is used, so first = last = 3 gives "期間3
    // [...]".
    if (last <= first) return PeriodRangeText(first, start, end);
    return fmt::format("期間{}～{} [{}～{}]", first, last, DayPart(start), DayPart(end));
}

} // namespace kivora

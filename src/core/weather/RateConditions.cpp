/*
 * Reads and writes the conditions under the cover element: the working days and, for each cause,
 * the shown rate, its unrounded computed value (an attribute on the rate element) and the days.
 * Fields are kept as texts. TransferInto fills them from a computation, and the Leave functions
 * normalise a field after editing. Each of them ends in RecomputeCauseDays, so the days follow
 * working days × rate. MakeFieldData and SameFieldData compare field sets, and RealWorkingDays
 * derives the working days from the schedule span.
 */
#include "core/weather/RateConditions.h"

#include "core/calendar/CoHolidayList.h"
#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/ScheduleSummary.h"

#include <cmath>
#include <fmt/format.h>

namespace kivora {

namespace {

constexpr std::string_view kWorkingDaysTag = "実工事日数";
// The order (other, rain, WBGT) matches Holiday, Rain and Wbgt in TZTR_Rates, which TransferInto
// and RateGroupOf index by the same position.
constexpr std::array<std::string_view, kCauseCount> kCauseTags{"不能日数その他", "不能日数降雨",
                                                               "不能日数WBGT"};
constexpr std::string_view kDaysTag = "日数";
constexpr std::string_view kRateTag = "率";
constexpr std::string_view kComputedAttr = "計算値";

XmlNode Conditions(const TXMLTag& doc) {
    return doc.FindTag(doc.RootTag(), {tag::Cover, tag::Conditions});
}

TComputedRate ComputedOf(std::string text) {
    const double value = ReadNumber(text);
    return {std::move(text), value};
}

// An empty text and kNoRate both mean that no rate is held.
bool HoldsRate(const std::string& text) {
    return !text.empty() && text != kNoRate;
}

} // namespace

TConditionFields ReadConditions(const TXMLTag& doc) {
    TConditionFields f;
    XmlNode conditions = Conditions(doc);
    // Without a conditions element every field keeps its default.
    if (!conditions) return f;
    f.WorkingDays = doc.ReadText(doc.FindTag(conditions, kWorkingDaysTag), kDaysTag);
    for (std::size_t i = 0; i < kCauseCount; ++i) {
        XmlNode cause = doc.FindTag(conditions, kCauseTags[i]);
        XmlNode rate = doc.FindTag(cause, kRateTag);
        f.Rates[i] = doc.ReadText(rate);
        f.Days[i] = doc.ReadText(cause, kDaysTag);
        // The computed value is read only when a rate element exists; otherwise it stays at its
        // default.
        if (rate) f.Computed[i] = ComputedOf(TXMLTag::ReadAttr(rate, kComputedAttr));
    }
    return f;
}

void WriteConditions(TXMLTag& doc, const TConditionFields& f) {
    XmlNode conditions = doc.FindOrAddTag(doc.RootTagCreate(), {tag::Cover, tag::Conditions});
    doc.WriteText(doc.FindOrAddTag(conditions, kWorkingDaysTag), f.WorkingDays, kDaysTag);
    for (std::size_t i = 0; i < kCauseCount; ++i) {
        XmlNode cause = doc.FindOrAddTag(conditions, kCauseTags[i]);
        XmlNode rate = doc.WriteText(cause, f.Rates[i], kRateTag);
        // The attribute is removed when there is no computed value, so an earlier value does not
        // remain in the document.
        if (f.Computed[i].Has())
            TXMLTag::WriteAttr(rate, WriteFloat(f.Computed[i].Value), kComputedAttr);
        else
            TXMLTag::RemoveAttr(rate, kComputedAttr);
        doc.WriteText(cause, f.Days[i], kDaysTag);
    }
}

TFieldData MakeFieldData(const TConditionFields& f) {
    const auto integer = [](const std::string& text) {
        return TEntInteger{text, static_cast<std::int32_t>(ReadInteger(text))};
    };
    TFieldData d;
    d.WorkingDays = integer(f.WorkingDays);
    for (std::size_t i = 0; i < kCauseCount; ++i) {
        d.Rates[i] = {f.Rates[i], f.Computed[i].Value};
        d.HasComputed[i] = f.Computed[i].Has();
        d.Days[i] = integer(f.Days[i]);
    }
    return d;
}

bool SameFieldData(const TFieldData& a, const TFieldData& b) {
    if (a.WorkingDays.Text != b.WorkingDays.Text) return false;
    for (std::size_t i = 0; i < kCauseCount; ++i) {
        if (a.Rates[i].Text != b.Rates[i].Text || a.HasComputed[i] != b.HasComputed[i] ||
            a.Days[i].Text != b.Days[i].Text)
            return false;
        // Values are compared only when present, so a leftover value behind a false flag is not a
        // difference.
        if (a.HasComputed[i] && a.Rates[i].Value != b.Rates[i].Value) return false;
    }
    return true;
}

std::string TwoDecimals(double value) {
    const double rounded = RoundDecimal(kRoundHalfUp, 2, value);
    // A small negative value such as −0.004 rounds to −0; comparing it to 0 catches that case so
    // the output is "0.00".
    return fmt::format("{:.2f}", rounded == 0 ? 0.0 : rounded); // no "-0.00"
}

TRateGroup RateGroupOf(const std::optional<TZTR_Rates>& rates) {
    TRateGroup g;
    if (!rates) return g;
    g.Rates = {TwoDecimals(rates->Holiday), TwoDecimals(rates->Rain), TwoDecimals(rates->Wbgt)};
    g.Total = TwoDecimals(rates->Total());
    return g;
}

TRateGroup RateGroupOf(const TConditionFields& previous) {
    TRateGroup g;
    double sum = 0;
    for (std::size_t i = 0; i < kCauseCount; ++i) {
        // Causes without a computed value stay empty and add nothing. The total is the unrounded
        // sum rounded once, so 0.114 + 0.114 shows 0.11 and 0.11 but a total of 0.23.
        if (!previous.Computed[i].Has()) continue;
        g.Rates[i] = TwoDecimals(previous.Computed[i].Value);
        sum += previous.Computed[i].Value;
    }
    g.Total = TwoDecimals(sum);
    return g;
}

namespace {

// The 施工日数 of the first level-4 line of a name in whole hundredths (10.9 days is 1090, not 10
// days); a missing line or value counts 0.
std::int64_t ChainWorkHundredths(const TXMLTag& doc, std::string_view name) {
    XmlNode line = FindLineByName(doc, name, 4);
    if (!line) return 0;
    const double days = RoundDecimal(kRoundHalfUp, 2, ReadNumber(doc.ReadText(line, tag::WorkDays)));
    // Non-finite or huge values count 0, which keeps llround in range.
    if (!std::isfinite(days) || std::abs(days) > 1e12) return 0;
    return std::llround(days * 100);
}

} // namespace

std::optional<std::int64_t> RealWorkingDays(const TXMLTag& doc, const TVariantSpan& span,
                                            TCoHoliday_List& suppressions) {
    // Without both ends of the span, or with a reversed span, there is nothing to compute.
    if (!span.earliestStart || !span.latestEnd || *span.latestEnd < *span.earliestStart) return std::nullopt;
    const TDate first = *span.earliestStart;
    const TDate last = *span.latestEnd;
    // Example: a 100-day span with 10 covered days, and lines of 5.5 and 2.25 days, gives 9000 −
    // 550 − 225 = 8225 hundredths, which is 82.25 days. With a rain rate of 0.1 the result is
    // 82.25 / 1.1 ≈ 74.77, which rounds to 75.
    const std::int64_t hundredths = (static_cast<std::int64_t>(last - first + 1) -
                                     static_cast<std::int64_t>(suppressions.CountCovered(first, last))) *
                                        100 -
                                    ChainWorkHundredths(doc, kPreparationLineName) -
                                    ChainWorkHundredths(doc, kClearingUpLineName);
    const double days = static_cast<double>(hundredths) / 100;
    const double rate = doc.ReadTextFloat(doc.FindTag(doc.RootTag(), tag::Cover), tag::RainRate);
    const double divisor = 1 + rate;
    // A rain rate of −1 would make the divisor zero.
    if (divisor == 0) return std::nullopt;
    const double working = RoundDecimal(kRoundHalfUp, 0, days / divisor);
    if (!std::isfinite(working) || std::abs(working) > 1e9) return std::nullopt;
    return static_cast<std::int64_t>(working);
}

void TransferInto(TConditionFields& f, const TTransferSource& source) {
    f.WorkingDays = source.WorkingDays ? std::to_string(*source.WorkingDays) : std::string{};
    // The holiday cause always takes the computed rate; rain and WBGT take it only when the source
    // has that series.
    const std::array<bool, kCauseCount> computed{true, source.HasPrecipitation, source.HasWbgt};
    for (std::size_t i = 0; i < kCauseCount; ++i) {
        const std::string& shown = source.Group.Rates[i];
        // An empty shown rate becomes kNoRate; any other is rounded to two decimals.
        f.Rates[i] = shown.empty() ? std::string(kNoRate) : TwoDecimals(ReadNumber(shown));
        f.Computed[i] = ComputedOf(shown);
        // The unrounded rate of this computation replaces the shown one; without an aggregation
        // the shown (previous) value stands rather than a rate of 0.
        if (source.Rates && computed[i]) {
            const std::array<double, kCauseCount> values{source.Rates->Holiday, source.Rates->Rain,
                                                         source.Rates->Wbgt};
            f.Computed[i].Value = values[i];
        }
        RecomputeCauseDays(f, i);
    }
}

void RecomputeCauseDays(TConditionFields& f, std::size_t cause) {
    // Without working days or a held rate, the cause's days are left as they are.
    if (f.WorkingDays.empty() || !HoldsRate(f.Rates[cause])) return;
    // Example: 245 working days × 0.12 = 29.4, which rounds to 29.
    const double days = RoundDecimal(kRoundHalfUp, 0, ReadNumber(f.WorkingDays) * ReadNumber(f.Rates[cause]));
    f.Days[cause] = WriteFloat(days);
}

void LeaveWorkingDays(TConditionFields& f) {
    // Working days are rounded to a whole number before every cause's days are recomputed.
    if (!f.WorkingDays.empty())
        f.WorkingDays = WriteFloat(RoundDecimal(kRoundHalfUp, 0, ReadNumber(f.WorkingDays)));
    for (std::size_t i = 0; i < kCauseCount; ++i)
        RecomputeCauseDays(f, i);
}

void LeaveRate(TConditionFields& f, std::size_t cause) {
    std::string& rate = f.Rates[cause];
    // "－" left again stays "－" rather than becoming a rate of 0.
    rate = HoldsRate(rate) ? TwoDecimals(ReadNumber(rate)) : std::string(kNoRate);
    RecomputeCauseDays(f, cause);
}

} // namespace kivora

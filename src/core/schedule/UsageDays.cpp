/*
 * Builds usage items from the periods of the given lines. For each period in range that has an
 * end, every non-empty usage number on the line finds or creates its item, kept sorted by number,
 * and may become that item's start or end period. After all lines are read, each item's working
 * days come from its day span and the rate. ReadUsageBlock and WriteUsageBlock move the item texts
 * from and to the document, matched by number.
 */
#include "core/schedule/UsageDays.h"

#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/document/ScheduleSchema.h"

#include <algorithm>
#include <cmath>

namespace kivora {

std::int64_t TUDnItem::Days() const {
    // An item without both periods counts 0 days. Example: placed start 5 and end 34 give 34 − 5 +
    // 1 = 30.
    if (!startPeriod || !endPeriod) return 0;
    return ReadInteger(endPeriod->end) - ReadInteger(startPeriod->placedStart) + 1;
}

double TUDnItem::Months() const {
    // Example: 30 days / 30.4167 = 0.9863, which rounds to 0.99 months.
    return RoundDecimal(kRoundHalfUp, 2, static_cast<double>(Days()) / (365.0 / 12.0));
}

TUDnItem* TUDnList::Find(std::int32_t number) {
    // The binary search relies on items_ being sorted by number, which FindOrAdd keeps by
    // inserting at the lower_bound position.
    const auto it = std::lower_bound(items_.begin(), items_.end(), number,
                                     [](const TUDnItem& item, std::int32_t n) { return item.number < n; });
    return it != items_.end() && it->number == number ? &*it : nullptr;
}

TUDnItem& TUDnList::FindOrAdd(std::int32_t number) {
    const auto it = std::lower_bound(items_.begin(), items_.end(), number,
                                     [](const TUDnItem& item, std::int32_t n) { return item.number < n; });
    if (it != items_.end() && it->number == number) return *it;
    TUDnItem item;
    item.number = number;
    // The insert shifts later items, so any pointer obtained earlier from Find or FindOrAdd may no
    // longer be valid.
    return *items_.insert(it, std::move(item));
}

namespace {

// Makes period the item's start or end where it extends the span; the first found wins ties.
void Extend(TUDnItem& item, const TSlObj& line, const TDtObj& period) {
    // The comparisons are strict, so on equal values the period found first stays. The start and
    // end can come from different lines.
    if (!item.startPeriod || ReadNumber(period.placedStart) < ReadNumber(item.startPeriod->placedStart)) {
        item.startLine = &line;
        item.startPeriod = &period;
    }
    if (!item.endPeriod || ReadNumber(period.end) > ReadNumber(item.endPeriod->end)) {
        item.endLine = &line;
        item.endPeriod = &period;
    }
}

// Days / (1 + rate) rounded up; 0 where the division gives no number.
std::int32_t WorkingDays(std::int64_t days, double rate) {
    // Example: 100 days at rate 0.25 give 80; at rate 0.3 they give 76.92, rounded up to 77. A
    // rate of −1 divides by zero and gives 0.
    const double value = RoundDecimal(kRoundUp, 0, static_cast<double>(days) / (1.0 + rate));
    return std::isfinite(value) ? static_cast<std::int32_t>(value) : 0;
}

} // namespace

TUDnList BuildUsageItems(std::span<const TSlObj* const> lines, Slot slot, std::int32_t periodCount,
                         double rate) {
    TUDnList items;
    for (const TSlObj* line : lines) {
        const TTlObj& v = line->Variant(slot);
        for (const auto& period : v.periods) {
            // Unlike SpanOf, period numbers below 1 are skipped as well, and only an end is
            // required, not a start.
            if (period->number < 1 || period->number > periodCount || period->end.empty()) continue;
            for (const std::string& usage : v.usage)
                if (!usage.empty())
                    Extend(items.FindOrAdd(static_cast<std::int32_t>(ReadInteger(usage))), *line, *period);
        }
    }
    for (TUDnItem& item : items.Items())
        item.workingDays = WorkingDays(item.Days(), rate);
    return items;
}

void ReadUsageBlock(const TXMLTag& doc, TUDnList& items) {
    const XmlNode block = doc.FindTag(doc.RootTag(), tag::UsageBlock);
    // Elements whose number matches no item are skipped; for a matched item all four texts are
    // overwritten from the element.
    for (XmlNode e = doc.FindTag(block, tag::UsageItem); e; e = TXMLTag::NextSameTag(e)) {
        TUDnItem* item = items.Find(static_cast<std::int32_t>(TXMLTag::ReadAttrInt(e, tag::AttrNumber, 0)));
        if (!item) continue;
        item->name = doc.ReadText(e, tag::UsageName);
        item->grade = doc.ReadText(e, tag::UsageGrade);
        item->rental = doc.ReadText(e, tag::UsageRent);
        item->remark = doc.ReadText(e, tag::UsageRemark);
    }
}

void WriteUsageBlock(TXMLTag& doc, const TUDnList& items) {
    const XmlNode block = doc.FindOrAddTag(doc.RootTagCreate(), tag::UsageBlock);
    // Every existing item element is deleted first, so the block afterwards holds exactly the
    // current items in number order.
    while (doc.FindTag(block, tag::UsageItem))
        doc.DeleteTag(block, tag::UsageItem);
    for (const TUDnItem& item : items.Items()) {
        const XmlNode e = doc.AddTag(block, tag::UsageItem);
        TXMLTag::WriteAttrInt(e, item.number, tag::AttrNumber);
        const std::pair<std::string_view, const std::string*> texts[] = {
            {tag::UsageName, &item.name},
            {tag::UsageGrade, &item.grade},
            {tag::UsageRent, &item.rental},
            {tag::UsageRemark, &item.remark}};
        for (const auto& [name, text] : texts)
            if (!text->empty()) doc.AddText(e, *text, name);
    }
}

} // namespace kivora

/*
 * Turns what a filled-in input sheet shows for one line into period edits and writes them into one
 * schedule variant of the document. EditsFromPairs compares the periods sheet's numbered start/end
 * pairs with the stored periods, and EditsFromRuns maps the coloured runs of the bar sheet onto
 * them, keeping, refitting, joining, removing or numbering periods. StoredPeriodSpans supplies the
 * stored side of both comparisons. TVariantPeriods indexes every period element by line number and
 * period number, then applies a TPeriodEdits to one line at a time, rewriting dates, day counts
 * and predecessor/successor links.
 */
#include "core/exchange/books/InputSheetPeriods.h"

#include "core/common/NumberText.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/DayNumber.h"
#include "core/schedule/History.h"
#include "core/schedule/PeriodCalc.h"
#include "core/schedule/ScheduleModel.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>
#include <span>

namespace kivora {
namespace {

// Both spans are closed and taken as first <= second; touching ends count, so {1,5} and {5,9}
// overlap.
bool Overlaps(const TDateSpan& a, const TDateSpan& b) {
    return a.first <= b.second && b.first <= a.second;
}

// Stored periods may hold their ends reversed; this lets them compare equal to the start-first
// spans read from the sheet.
TDateSpan Ordered(const TDateSpan& s) {
    return {std::min(s.first, s.second), std::max(s.first, s.second)};
}

// True when the spans (sorted by start) leave no day uncovered between the first start and the
// latest end.
bool EndToEnd(const std::vector<TDateSpan>& spans) {
    // Needs at least one span. A gap of exactly one day (next start = reach + 1) still counts as
    // end to end.
    TDate reach = spans.front().second;
    for (const TDateSpan& s : spans) {
        if (s.first - reach > 1) return false;
        reach = std::max(reach, s.second);
    }
    return true;
}

// A stored period fitted to the run over it. Days the sheet cannot show (before first or after
// last) stay as stored; an outer end follows the run, an inner one only shrinks into it.
TDateSpan Fitted(const TDateSpan& stored, const TDateSpan& run, TDate first, TDate last, bool outerStart,
                 bool outerEnd) {
    // Example with first=1, last=30 and stored {5,20}: run {8,15} gives {8,15} for an outer start
    // and end, and also {8,15} when both are inner. Run {3,25} gives {3,25} when outer, but {5,20}
    // when inner.
    TDateSpan out;
    if (run.first == first && stored.first < first)
        out.first = stored.first;
    else
        out.first = outerStart ? run.first : std::max(stored.first, run.first);
    // A run ending on the last shown day may go on past the sheet, so a stored end beyond it is
    // kept.
    if (run.second == last && stored.second > last)
        out.second = stored.second;
    else
        out.second = outerEnd ? run.second : std::min(stored.second, run.second);
    return out;
}

} // namespace

// Sorts, then merges spans that overlap or are adjacent. {4,6},{1,3},{8,9} becomes {1,6},{8,9},
// because 4-3=1 merges while 8-6=2 does not.
TSpanList JoinedSpans(TSpanList spans) {
    std::sort(spans.begin(), spans.end());
    TSpanList out;
    for (const TDateSpan& s : spans) {
        if (!out.empty() && s.first - out.back().second <= 1)
            out.back().second = std::max(out.back().second, s.second);
        else
            out.push_back(s);
    }
    return out;
}

// Only numbers 1..pairs are looked at, so stored periods beyond the sheet's pairs are left
// untouched.
TPeriodEdits EditsFromPairs(const TPeriodSpans& sheet, const TPeriodSpans& stored, int pairs) {
    TPeriodEdits e;
    for (int k = 1; k <= pairs; ++k) {
        const auto typed = sheet.find(k);
        const auto old = stored.find(k);
        // A pair left empty on the sheet deletes a stored period of that number.
        if (typed == sheet.end()) {
            if (old != stored.end()) e.removed.push_back(k);
            continue;
        }
        // An unchanged pair keeps the stored span, even one with reversed ends, as shown and
        // produces no write.
        const bool same = old != stored.end() && Ordered(old->second) == typed->second;
        e.shown[k] = same ? old->second : typed->second;
        if (!same) e.set[k] = typed->second;
    }
    return e;
}

TPeriodEdits EditsFromRuns(const TSpanList& runs, const TPeriodSpans& stored, TDate first, TDate last) {
    // The stored periods the sheet shows: those with a day between first and last.
    TPeriodSpans visible;
    // Periods stored with reversed ends are never shown on the bar sheet, so they are neither
    // matched nor removed.
    for (const auto& [k, span] : stored)
        if (span.first <= span.second && Overlaps(span, {first, last})) visible[k] = span;
    TPeriodEdits e;
    std::set<int> used;
    TSpanList newRuns;
    // Each visible period is claimed by the first run overlapping it, so it is never given to two
    // runs.
    for (const TDateSpan& run : runs) {
        std::vector<int> covered;
        for (const auto& [k, span] : visible)
            if (!used.contains(k) && Overlaps(span, run)) covered.push_back(k);
        if (covered.empty()) {
            newRuns.push_back(run);
            continue;
        }
        // Stable on map order, so periods with equal starts stay in number order and the lowest
        // number becomes the keeper.
        std::stable_sort(covered.begin(), covered.end(),
                         [&](int a, int b) { return visible[a].first < visible[b].first; });
        used.insert(covered.begin(), covered.end());
        std::vector<TDateSpan> spans;
        for (int k : covered)
            spans.push_back(visible[k]);
        const auto give = [&](int k, const TDateSpan& span) {
            e.shown[k] = span;
            if (span != visible[k]) e.set[k] = span;
        };
        // Contiguous periods keep their pieces. Only the earliest-starting one follows the run's
        // start and only the latest-ending one follows its end; inner boundaries can only shrink.
        if (EndToEnd(spans)) {
            const int lastEnd = *std::max_element(covered.begin(), covered.end(), [&](int a, int b) {
                return visible[a].second < visible[b].second;
            });
            for (int k : covered)
                give(k, Fitted(visible[k], run, first, last, k == covered.front(), k == lastEnd));
        } else {
            // With a gap between the covered periods, the run has filled it: the earliest one
            // takes the whole run and the rest are joined into it. Example: 2:{1,3} and 3:{10,12}
            // under run {1,12} keep 2 as {1,12} and join 3 into 2.
            give(covered.front(), Fitted(visible[covered.front()], run, first, last, true, true));
            for (std::size_t i = 1; i < covered.size(); ++i)
                e.joined.emplace_back(covered[i], covered.front());
        }
    }
    // Numbers still taken after the edits: every stored period, including ones outside the sheet's
    // days, less those removed or joined.
    std::set<int> occupied;
    for (const auto& [k, span] : stored)
        occupied.insert(k);
    for (const auto& [k, span] : visible)
        if (!used.contains(k)) {
            e.removed.push_back(k);
            occupied.erase(k);
        }
    for (const auto& [gone, into] : e.joined)
        occupied.erase(gone);
    // New runs take the lowest free numbers, which may be numbers freed just above; runs past
    // kMaxPeriodCount are dropped.
    int next = 1;
    for (const TDateSpan& run : newRuns) {
        while (occupied.contains(next))
            ++next;
        if (next > kMaxPeriodCount) break;
        occupied.insert(next);
        e.shown[next] = e.set[next] = run;
    }
    return e;
}

// A period with only one of start or end uses it for both. A missing variant or number below 1
// yields nothing for that period.
TPeriodSpans StoredPeriodSpans(const TXMLTag& doc, XmlNode line, Slot slot, TDate base) {
    TPeriodSpans out;
    XmlNode variant = doc.FindTag(line, VariantElementName(slot));
    for (XmlNode p = doc.FindTag(variant, tag::Period); p; p = TXMLTag::NextSameTag(p)) {
        const auto n = TXMLTag::ReadAttrInt(p, tag::AttrNumber, 0);
        const std::string start = doc.ReadText(p, tag::Start);
        const std::string end = doc.ReadText(p, tag::End);
        if (n < 1 || (start.empty() && end.empty())) continue;
        const auto s = static_cast<std::int32_t>(ReadInteger(start.empty() ? end : start));
        const auto e = static_cast<std::int32_t>(ReadInteger(end.empty() ? start : end));
        out[static_cast<int>(n)] = {DateOfDay(base, {s}), DateOfDay(base, {e})};
    }
    return out;
}

// --- the variant in the document ---

TVariantPeriods::TVariantPeriods(TXMLTag& doc, Slot slot, const TCoHoliday_List& suppressions, TDate base)
    : doc_(doc), slot_(slot), suppressions_(suppressions), base_(base) {
    // The index covers only period numbers 1..kMaxPeriodCount; periods outside that range are
    // neither found nor edited.
    for (XmlNode line : AllLineElements(doc_)) {
        const auto number = static_cast<std::int32_t>(doc_.ReadTextInt(line, tag::Number));
        XmlNode variant = doc_.FindTag(line, VariantElementName(slot_));
        for (XmlNode p = doc_.FindTag(variant, tag::Period); p; p = TXMLTag::NextSameTag(p))
            if (const auto k = TXMLTag::ReadAttrInt(p, tag::AttrNumber, 0); k >= 1 && k <= kMaxPeriodCount)
                periods_.emplace(Key{number, static_cast<int>(k)}, p);
    }
}

// False means nothing was touched. Joins go first, while both periods still exist for PassLinks.
// Removals go before sets, so a number reused for a new run gets a fresh element rather than the
// old one's links.
bool TVariantPeriods::Apply(XmlNode line, const TPeriodEdits& edits) {
    if (edits.Empty()) return false;
    const auto number = static_cast<std::int32_t>(doc_.ReadTextInt(line, tag::Number));
    for (const auto& [gone, into] : edits.joined) {
        PassLinks({number, gone}, {number, into});
        Remove({number, gone});
    }
    for (const int k : edits.removed)
        Remove({number, k});
    for (const auto& [k, span] : edits.set) {
        XmlNode period = FindOrAdd(line, {number, k});
        WriteDates(TXMLTag::ParentTag(period), period, span);
        highest_ = std::max(highest_, k);
    }
    return true;
}

XmlNode TVariantPeriods::Find(Key key) const {
    const auto it = periods_.find(key);
    return it == periods_.end() ? nullptr : it->second;
}

// A new period gets its number and a crew count of "1", and the variant element is created if the
// line lacked it.
XmlNode TVariantPeriods::FindOrAdd(XmlNode line, Key key) {
    if (XmlNode p = Find(key)) return p;
    const std::string_view name = VariantElementName(slot_);
    XmlNode variant = doc_.FindTag(line, name);
    if (!variant) variant = doc_.AddTag(line, name);
    XmlNode p = doc_.AddTag(variant, tag::Period);
    TXMLTag::WriteAttrInt(p, key.second, tag::AttrNumber);
    doc_.WriteText(p, "1", tag::Crews);
    periods_.emplace(key, p);
    return p;
}

// The joined period's predecessors become the keeper's, and the periods that followed it follow
// the keeper; a link of the keeper to itself is not made.
void TVariantPeriods::PassLinks(Key from, Key to) {
    XmlNode source = Find(from);
    XmlNode target = Find(to);
    if (!source || !target) return;
    for (const Key& before : Rows(source, tag::Predecessor)) {
        if (before == to || before == from) continue;
        AddRow(target, tag::Predecessor, before);
        if (XmlNode p = Find(before)) AddRow(p, tag::Successor, to);
    }
    // Rows are read from every indexed period, so successors of the joined period are found
    // through their predecessor rows, not through its own successor rows.
    for (const auto& [key, p] : periods_) {
        if (key == from || !HasRow(p, tag::Predecessor, from)) continue;
        RemoveRows(p, tag::Predecessor, from);
        if (key == to) continue;
        AddRow(p, tag::Predecessor, to);
        AddRow(target, tag::Successor, key);
    }
}

// Links to the period are scrubbed from every indexed period before its element is deleted and
// unindexed; a key that is not indexed only has its links cleared.
void TVariantPeriods::Remove(Key gone) {
    for (const auto& [key, p] : periods_) {
        RemoveRows(p, tag::Predecessor, gone);
        RemoveRows(p, tag::Successor, gone);
    }
    if (XmlNode p = Find(gone)) doc_.DeleteTag(p, std::span<const std::string_view>{});
    periods_.erase(gone);
}

// The start and end as day numbers, and the days that lay the period from one to the other: the
// calendar days less the days added (加算) and the suppressed days between them.
void TVariantPeriods::WriteDates(XmlNode variant, XmlNode period, const TDateSpan& span) {
    const std::int64_t start = DayOfDate(base_, span.first).value;
    const std::int64_t end = DayOfDate(base_, span.second).value;
    // A start typed on the sheet is placed: it is not moved after the preparation period.
    TXMLTag::RemoveAttr(doc_.WriteText(period, WriteInteger(start), tag::Start), tag::AttrUnplaced);
    doc_.WriteText(period, WriteInteger(end), tag::End);
    const std::int64_t suppressed = SuppressedDays(variant, period, span);
    doc_.WriteText(period, suppressed > 0 ? WriteInteger(suppressed) : std::string{}, tag::Other);
    // Example: days 10..19 with 2 added days and 3 suppressed days gives 10 - 2 - 3 = 5; zero or
    // less is written as empty.
    const std::int64_t days = end - start + 1 - doc_.ReadTextInt(period, tag::Added, 0) - suppressed;
    doc_.WriteText(period, days > 0 ? WriteInteger(days) : std::string{}, tag::Days);
}

// As the schedule lays a period: only when the line's 休日 is "1", over the document's
// suppression periods or, without 全設定, the period's own.
std::int64_t TVariantPeriods::SuppressedDays(XmlNode variant, XmlNode period, const TDateSpan& span) const {
    // A missing 休日 setting counts as "1", and a missing 全設定 counts as true.
    if (doc_.ReadText(variant, tag::SuppressionOn, "1") != "1") return 0;
    TCoHoliday_List own;
    const bool all = doc_.ReadTextBool(period, tag::AllSettings, true);
    if (!all)
        for (XmlNode row = doc_.FindTag(period, tag::Suppression); row; row = TXMLTag::NextSameTag(row))
            own.AddRow(doc_.ReadText(row));
    TSuppressedDays days(all ? suppressions_ : own);
    std::int64_t count = 0;
    // Counts day by day, both ends included; a span whose start is after its end counts nothing.
    for (TDate d = span.first; d <= span.second; d += 1)
        count += days.Covers(d) ? 1 : 0;
    return count;
}

// A link row "line,period"; none for a row without a comma.
std::optional<TVariantPeriods::Key> TVariantPeriods::RowKey(XmlNode row) const {
    const std::string text = doc_.ReadText(row);
    const auto comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    return Key{static_cast<std::int32_t>(ReadInteger(text.substr(0, comma))),
               static_cast<int>(ReadInteger(text.substr(comma + 1)))};
}

// Rows without a comma are skipped, so malformed rows never match a key.
std::vector<TVariantPeriods::Key> TVariantPeriods::Rows(XmlNode period, std::string_view name) const {
    std::vector<Key> out;
    for (XmlNode row = doc_.FindTag(period, name); row; row = TXMLTag::NextSameTag(row))
        if (const auto key = RowKey(row)) out.push_back(*key);
    return out;
}

bool TVariantPeriods::HasRow(XmlNode period, std::string_view name, Key key) const {
    const auto rows = Rows(period, name);
    return std::find(rows.begin(), rows.end(), key) != rows.end();
}

// Adding an existing row does nothing, so passing links twice makes no duplicates.
void TVariantPeriods::AddRow(XmlNode period, std::string_view name, Key key) {
    if (!HasRow(period, name, key)) doc_.AddText(period, fmt::format("{},{}", key.first, key.second), name);
}

void TVariantPeriods::RemoveRows(XmlNode period, std::string_view name, Key key) {
    // Matching rows are gathered first and deleted afterwards, so deleting does not break the
    // NextSameTag walk.
    std::vector<XmlNode> gone;
    for (XmlNode row = doc_.FindTag(period, name); row; row = TXMLTag::NextSameTag(row)) {
        if (RowKey(row) == key) gone.push_back(row);
    }
    for (XmlNode row : gone)
        doc_.DeleteTag(row, std::span<const std::string_view>{});
}

} // namespace kivora

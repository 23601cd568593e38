#pragma once
// How the periods read from a filled-in input sheet change a line's stored periods. The periods
// sheet shows period k in its k-th column pair; the bar-chart sheet shows runs of marked days,
// which are laid onto the stored periods they cover. Only what the sheet changed is stored: a
// period the sheet shows as it was keeps its record, its number and its links.
#include "core/calendar/CoHolidayList.h"
#include "core/calendar/Date.h"
#include "core/document/UnitXMLTag.h"
#include "core/schedule/ViewMode.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kivora {

using TDateSpan = std::pair<TDate, TDate>;
using TSpanList = std::vector<TDateSpan>;
// Spans by period number.
using TPeriodSpans = std::map<int, TDateSpan>;

// What a sheet row asks of a line's periods.
struct TPeriodEdits {
    TPeriodSpans set;                        // periods given these dates (created when missing)
    std::vector<int> removed;                // periods whose days the sheet no longer shows
    std::vector<std::pair<int, int>> joined; // (period, the period it was joined into)
    TPeriodSpans shown;                      // every period the sheet shows, with its dates after
    bool Empty() const { return set.empty() && removed.empty() && joined.empty(); }
};

// Sorted by start, with adjacent or overlapping spans joined.
TSpanList JoinedSpans(TSpanList spans);

// The periods sheet with its pairs column pairs: pair k holds period k.
TPeriodEdits EditsFromPairs(const TPeriodSpans& sheet, const TPeriodSpans& stored, int pairs);

// The bar-chart sheet showing the days first to last: its runs of marked days (joined, sorted)
// against the stored periods. A run takes over the stored periods it shares days with; where
// they lie end to end (or overlap) only the outer ends follow the run, where the run bridges a
// gap between them they are joined into the earliest. A run over no stored period is a new
// period with the lowest free number; a stored period the sheet shows but no run covers is gone.
TPeriodEdits EditsFromRuns(const TSpanList& runs, const TPeriodSpans& stored, TDate first, TDate last);

// A line's stored periods of a schedule variant as dates: a missing start or end takes the other.
TPeriodSpans StoredPeriodSpans(const TXMLTag& doc, XmlNode line, Slot slot, TDate base);

// The periods of one variant of the document (実施 or 実績) with the links between them, to
// which the edits read from a sheet are applied.
class TVariantPeriods {
public:
    TVariantPeriods(TXMLTag& doc, Slot slot, const TCoHoliday_List& suppressions, TDate base);
    // Applies the edits to the line's periods: joined periods pass their links to the period they
    // were joined into, and every link to a joined or removed period goes; a period given dates
    // gets the days that lay it from its start to its end. False when there is nothing to do.
    bool Apply(XmlNode line, const TPeriodEdits& edits);
    // The highest period number given dates so far.
    int HighestNumber() const { return highest_; }

private:
    using Key = std::pair<std::int32_t, int>; // line 番号, period number
    XmlNode Find(Key key) const;
    XmlNode FindOrAdd(XmlNode line, Key key);
    void PassLinks(Key from, Key to);
    void Remove(Key gone);
    void WriteDates(XmlNode variant, XmlNode period, const TDateSpan& span);
    std::int64_t SuppressedDays(XmlNode variant, XmlNode period, const TDateSpan& span) const;
    std::optional<Key> RowKey(XmlNode row) const;
    std::vector<Key> Rows(XmlNode period, std::string_view name) const;
    bool HasRow(XmlNode period, std::string_view name, Key key) const;
    void AddRow(XmlNode period, std::string_view name, Key key);
    void RemoveRows(XmlNode period, std::string_view name, Key key);

    TXMLTag& doc_;
    Slot slot_;
    const TCoHoliday_List& suppressions_;
    TDate base_;
    std::map<Key, XmlNode> periods_;
    int highest_ = 0;
};

} // namespace kivora

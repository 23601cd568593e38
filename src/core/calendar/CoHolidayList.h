#pragma once
// TCoHoliday_List: the suppression periods (作業不能日) of a schedule document, of a period with its
// own settings, or of the user's defaults. An entry is a stretch of the calendar given by month and
// day that recurs every year from its first to its last applicable year.
#include "core/calendar/CoListStore.h"
#include "core/calendar/Date.h"
#include "core/common/ListObject.h"
#include "core/document/UnitXMLTag.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

struct TCoHoliday_Item {
    std::string Reason; // trimmed of half-width and ideographic spaces
    int StartMonth = 0;
    int StartDay = 0;
    int EndMonth = 0;
    int EndDay = 0;
    int FirstYear = 0;
    int LastYear = 0; // 9999: every year from the first year on
    bool Enabled = true;
    int Hits = 0; // days found by CountAndMarkHits
    int Id = 0;
    int Occurrence = 0; // merge working value
    int Agree = 0;      // merge working value

    const std::string& Key() const { return Reason; }
    // Sets the values; an end month or day of 0 makes the end equal to the start.
    void SetValues(std::string_view reason, int startMonth, int startDay, int endMonth, int endDay,
                   int firstYear, int lastYear, bool enabled);
    void CopyValuesFrom(const TCoHoliday_Item& other);
    bool SameValues(const TCoHoliday_Item& other) const;
    // Whether this entry (enabled or not) covers the date.
    bool Covers(TDate date) const;
    bool Covers(int year, int month, int day) const;

    // The comma-separated row: reason, start month, start day, first year, last year, end month,
    // end day, enabled ("1"/"0"; empty or missing reads as enabled).
    std::string RowText() const;
};

class TCoHoliday_List : public TListObject<TCoHoliday_Item> {
public:
    enum class Order { None, Dates, KeyId, KeyOccurrence, Display = Dates };

    TCoHoliday_List() = default;

    TCoHoliday_Item& Add(std::string_view reason, int startMonth, int startDay, int endMonth, int endDay,
                         int firstYear, int lastYear, bool enabled);
    void Update(TCoHoliday_Item& item, std::string_view reason, int startMonth, int startDay, int endMonth,
                int endDay, int firstYear, int lastYear, bool enabled);
    // Appends an entry read from a stored row (numbers by the number rule, missing ones 0).
    TCoHoliday_Item& AddRow(std::string_view row);

    // Clears and adds copies of the other's entries, keeping their Id and working values.
    void CopyFrom(const TCoHoliday_List& other);
    // Merges a period's own list into this list (see CoListMerge.h).
    void MergeFrom(const TCoHoliday_List& source, bool compareMode = false);

    void SortBy(Order order);
    Order CurrentOrder() const { return order_; }
    // Index of the entry with that reason and occurrence; the list must be in KeyOccurrence order.
    int FindOccurrence(std::string_view reason, int occurrence) const;

    // The first enabled entry in date order that covers the date, or nullptr.
    TCoHoliday_Item* FindCovering(TDate date);
    // Days from first to last inclusive that an enabled entry covers.
    int CountCovered(TDate first, TDate last);
    // The same, adding each counted day to the Hits of the entry that covers it.
    int CountAndMarkHits(TDate first, TDate last);
    void ClearHits();

    // Document rows ("休日" children of node); a missing node loads the defaults instead.
    void LoadFromNode(const TXMLTag& doc, XmlNode node, const TCoListDefaults& defaults);
    void WriteToNode(TXMLTag& doc, XmlNode node) const;
    // One "抑制期間" element under parent per enabled entry, for the exchange file.
    void WriteExchange(TXMLTag& doc, XmlNode parent) const;

    // Defaults under "<root>\Options\HolidayList", values "CoHoliday0001" upward.
    void LoadDefaults(const TCoListDefaults& defaults);
    void SaveDefaults(const TCoListDefaults& defaults) const;

    // The rows in date order (the storage order).
    std::vector<std::string> Rows() const;

protected:
    void Changed() override { order_ = Order::None; }

private:
    TCoHoliday_Item& Append(std::unique_ptr<TCoHoliday_Item> item);
    void SetRows(const std::vector<std::string>& rows);
    std::vector<const TCoHoliday_Item*> InDateOrder() const;

    Order order_ = Order::None;
    int nextId_ = 1;
};

// Suppressed days of a line's period: days from first to last that the period's effective list
// covers, or 0 when the line's 休日 flag is off.
int CountSuppressedDays(TCoHoliday_List& effectiveList, TDate first, TDate last, bool suppressionOn);

} // namespace kivora

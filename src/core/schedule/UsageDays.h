#pragma once
// Usage items: the rented equipment a line names in 供用1-3, with the span from the earliest placed
// start to the latest end of the periods that use it, that span in days and months, and the working
// days it stands for. The item texts (項目, 規格, 賃料, 備考) live in the document's 供用ブロック.
#include "core/document/UnitXMLTag.h"
#include "core/schedule/ScheduleLines.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kivora {

struct TUDnItem {
    std::int32_t number = 0;
    const TSlObj* startLine = nullptr;
    const TDtObj* startPeriod = nullptr; // the earliest placed start among the item's periods
    const TSlObj* endLine = nullptr;
    const TDtObj* endPeriod = nullptr; // the latest 終了 among the item's periods
    std::int32_t workingDays = 0;
    std::string name;          // 項目
    std::string grade; // 規格
    std::string rental;        // 賃料: above 0 charges the item for the rental period
    std::string remark;        // 備考

    // The span in calendar days: end period's 終了 - start period's placed start + 1.
    std::int64_t Days() const;
    // Days / (365 / 12), rounded half away from zero to two decimals.
    double Months() const;
};

// The items of a schedule, sorted by number.
class TUDnList {
public:
    const std::vector<TUDnItem>& Items() const { return items_; }
    std::vector<TUDnItem>& Items() { return items_; }
    bool Empty() const { return items_.empty(); }
    TUDnItem* Find(std::int32_t number);
    TUDnItem& FindOrAdd(std::int32_t number);

private:
    std::vector<TUDnItem> items_;
};

// Builds the items from the lines' edited variant (slot), looking at periods 1 to periodCount that
// have an end; rate is the document's 雨休率 for the working days.
TUDnList BuildUsageItems(std::span<const TSlObj* const> lines, Slot slot, std::int32_t periodCount,
                         double rate);

// Reads 項目, 規格, 賃料 and 備考 of the items from the document's 供用ブロック; elements whose
// number no item has are ignored.
void ReadUsageBlock(const TXMLTag& doc, TUDnList& items);

// Replaces the 供用ブロック's elements with one per item in number order (empty texts not written).
void WriteUsageBlock(TXMLTag& doc, const TUDnList& items);

} // namespace kivora

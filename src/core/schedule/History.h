#pragma once
// The history list: entry 0 describes the current order schedule, entries 1 to 5 the saved
// snapshots. Stored as 鏡ブロック/工程履歴 elements, one per present entry.
#include "core/document/UnitXMLTag.h"

#include <array>
#include <cstdint>
#include <string>

namespace kivora {

struct TCoHisFld {
    bool present = false;
    std::int32_t number = 0;
    std::string startDate; // "YYYYMMDD"
    std::string endDate;
    std::string remark;
    std::int32_t periodCount = 1;
};

// The most period columns a schedule can have: the data sheet puts period k in columns
// 16 + 9(k − 1) … 16 + 9(k − 1) + 8 and the remarks after the last, and a worksheet of the
// schedule workbook ends at column 16384.
inline constexpr std::int32_t kMaxPeriodCount = (16384 - 16 - 1) / 9;

class TCoHisLst {
public:
    static constexpr int kEntries = 6;
    static constexpr std::size_t kMaxRemark = 90; // characters

    TCoHisLst() { Clear(); }
    void Clear();
    TCoHisFld& Entry(int k) { return entries_[static_cast<std::size_t>(k)]; }
    const TCoHisFld& Entry(int k) const { return entries_[static_cast<std::size_t>(k)]; }
    static bool InRange(int k) { return k >= 0 && k < kEntries; }
    // The period-column count of entry k, at least 1; 1 when k is out of range.
    std::int32_t PeriodCount(int k) const;

private:
    std::array<TCoHisFld, kEntries> entries_;
};

void ReadHistoryList(const TXMLTag& doc, TCoHisLst& list);
// Marks entry 0 present with the current period and column count (and gives entry k the same
// column count), then rewrites every 鏡ブロック/工程履歴 element.
void WriteHistoryList(TXMLTag& doc, TCoHisLst& list, int k, std::int32_t periodCount);

// The period of a history entry as the history window shows it: "YYYY年MM月DD日 ～ YYYY年MM月DD日
// (n日)" with the inclusive day count, "<不明>" when a date cannot be read, and
// "<履歴データはありません>" for an absent entry.
std::string HistoryPeriodText(const TCoHisFld& entry);

// The construction period start or end of the cover as "YYYYMMDD" (empty when unset).
std::string CoverDate(const TXMLTag& doc, std::string_view name);

} // namespace kivora

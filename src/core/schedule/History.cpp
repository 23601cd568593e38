/*
 * Loads and saves the history list kept as 工程履歴 elements under the cover. Reading resets all six
 * entries and fills the entry named by each element's number attribute, ignoring numbers out of
 * range. A later element with the same number overwrites an earlier one. Writing refreshes entry 0
 * from the cover's period dates, deletes every history element, and adds one per present entry in
 * number order.
 */
#include "core/schedule/History.h"

#include "core/common/NumberText.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/DayNumber.h"

#include <algorithm>
#include <fmt/format.h>

namespace kivora {

void TCoHisLst::Clear() {
    for (int k = 0; k < kEntries; ++k)
        entries_[static_cast<std::size_t>(k)] = TCoHisFld{.number = k};
}

std::int32_t TCoHisLst::PeriodCount(int k) const {
    if (!InRange(k)) return 1;
    // A stored count of 0 or less is read as 1.
    return std::max<std::int32_t>(Entry(k).periodCount, 1);
}

void ReadHistoryList(const TXMLTag& doc, TCoHisLst& list) {
    list.Clear();
    XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    for (XmlNode e = doc.FindTag(cover, tag::History); e; e = TXMLTag::NextSameTag(e)) {
        const auto k = TXMLTag::ReadAttrInt(e, tag::AttrNumber, 0);
        // Numbers outside 0 to 5 are skipped without a message.
        if (!TCoHisLst::InRange(static_cast<int>(k))) continue;
        TCoHisFld& entry = list.Entry(static_cast<int>(k));
        entry.present = true;
        entry.startDate = doc.ReadText(e, tag::HistoryStart);
        entry.endDate = doc.ReadText(e, tag::HistoryEnd);
        entry.remark = doc.ReadText(e, tag::HistoryRemark);
        // Documents beyond the bound are refused when opened (CheckScheduleDocument); anything
        // that still comes this way is cut, never allowed to size the period columns.
        entry.periodCount = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(doc.ReadTextInt(e, tag::PeriodCount, 1), 1, kMaxPeriodCount));
    }
}

std::string HistoryPeriodText(const TCoHisFld& entry) {
    if (!entry.present) return "<履歴データはありません>";
    const auto start = ReadDocumentDate(entry.startDate);
    const auto end = ReadDocumentDate(entry.endDate);
    if (!start || !end) return "<不明>";
    // The count includes both ends: 20240401 to 20240410 gives 10日.
    return fmt::format("{} ～ {} ({}日)", FormatJapaneseDate(*start), FormatJapaneseDate(*end),
                       (*end - *start) + 1);
}

std::string CoverDate(const TXMLTag& doc, std::string_view name) {
    const std::string text = doc.ReadText(doc.FindTag(doc.RootTag(), tag::Cover), name);
    const auto date = ReadDocumentDate(text);
    // An empty or unreadable cover date gives an empty text, never a malformed one.
    return date ? FormatDocumentDate(*date) : std::string{};
}

void WriteHistoryList(TXMLTag& doc, TCoHisLst& list, int k, std::int32_t periodCount) {
    // Entry 0 is refreshed from the cover before writing, so it always gets written as present.
    TCoHisFld& current = list.Entry(0);
    current.present = true;
    current.startDate = CoverDate(doc, tag::PeriodFrom);
    current.endDate = CoverDate(doc, tag::PeriodTo);
    current.remark.clear();
    current.periodCount = periodCount;
    if (TCoHisLst::InRange(k)) list.Entry(k).periodCount = periodCount;

    XmlNode cover = doc.FindOrAddTag(doc.RootTag(), tag::Cover);
    // Every old element is removed first; otherwise the rewrite would duplicate them.
    while (doc.FindTag(cover, tag::History))
        doc.DeleteTag(cover, tag::History);
    for (int i = 0; i < TCoHisLst::kEntries; ++i) {
        const TCoHisFld& entry = list.Entry(i);
        if (!entry.present) continue;
        XmlNode e = doc.AddTag(cover, tag::History);
        TXMLTag::WriteAttrInt(e, i, tag::AttrNumber);
        doc.WriteText(e, entry.startDate, tag::HistoryStart);
        doc.WriteText(e, entry.endDate, tag::HistoryEnd);
        // An empty remark still writes an empty 工程履歴 remark element.
        if (entry.remark.empty())
            doc.AddTag(e, tag::HistoryRemark);
        else
            doc.WriteText(e, entry.remark, tag::HistoryRemark);
        doc.WriteTextInt(e, entry.periodCount, tag::PeriodCount);
    }
}

} // namespace kivora

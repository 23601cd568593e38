/*
 * Implements the suppression-period list. Entries are set from values or stored rows and get ids
 * from a running counter. The list is sorted by one of three comparisons, and order_ records which
 * one currently holds, falling to None after a change. Date lookups sort by dates first and take
 * the first enabled covering entry. Document, default and exchange output all write entries in
 * date order.
 */
#include "core/calendar/CoHolidayList.h"

#include "core/calendar/CoListMerge.h"
#include "core/common/LibCSV.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/settings/Options.h"

#include <algorithm>
#include <fmt/format.h>

namespace kivora {

namespace {

constexpr std::string_view kRowTag = tag::Suppression;
constexpr std::string_view kValuePrefix = "CoHoliday";

// The text "%.2d%.2d" of a month and day.
std::string MonthDayText(int month, int day) {
    return fmt::format("{:02d}{:02d}", month, day);
}

bool TwoDigits(int value) {
    return value >= 0 && value <= 99;
}

// Compares the month-day text of an entry with a calendar date's "MMDD". For two-digit values the
// texts have the same length, so comparing the numbers gives the text order without formatting.
int CompareMonthDay(int month, int day, int dateMonth, int dateDay) {
    // Example: 3/15 against 4/1 gives 315 - 401 = -86, the same sign as comparing "0315" with
    // "0401". Values outside 0..99 fall back to comparing the formatted texts.
    if (TwoDigits(month) && TwoDigits(day)) return (month * 100 + day) - (dateMonth * 100 + dateDay);
    return MonthDayText(month, day).compare(MonthDayText(dateMonth, dateDay));
}

std::string DatesKey(const TCoHoliday_Item& item) {
    // The fixed widths make the text order follow start month, start day, end month, end day,
    // first year and last year in turn, for values that fit the widths.
    return fmt::format("{:02d}{:02d}{:02d}{:02d}{:04d}{:04d}", item.StartMonth, item.StartDay, item.EndMonth,
                       item.EndDay, item.FirstYear, item.LastYear);
}

int Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int CompareDates(const TCoHoliday_Item& a, const TCoHoliday_Item& b) {
    // Ties on dates are broken by reason and then by putting disabled entries before enabled ones.
    // Entries that still compare equal therefore give the same row text.
    if (int c = DatesKey(a).compare(DatesKey(b))) return c;
    if (int c = a.Reason.compare(b.Reason)) return c;
    return int(a.Enabled) - int(b.Enabled);
}

int CompareKeyId(const TCoHoliday_Item& a, const TCoHoliday_Item& b) {
    if (int c = a.Reason.compare(b.Reason)) return c;
    return Sign(a.Id - b.Id);
}

int CompareKeyOccurrence(const TCoHoliday_Item& a, const TCoHoliday_Item& b) {
    if (int c = a.Reason.compare(b.Reason)) return c;
    return Sign(a.Occurrence - b.Occurrence);
}

} // namespace

void TCoHoliday_Item::SetValues(std::string_view reason, int startMonth, int startDay, int endMonth,
                                int endDay, int firstYear, int lastYear, bool enabled) {
    Reason = StripSpaces(reason);
    StartMonth = startMonth;
    StartDay = startDay;
    EndMonth = endMonth;
    EndDay = endDay;
    // An end of 0 makes a one-day stretch: a start of 5/3 with an end of 0/0 becomes 5/3 to 5/3.
    if (EndMonth == 0 || EndDay == 0) {
        EndMonth = StartMonth;
        EndDay = StartDay;
    }
    FirstYear = firstYear;
    LastYear = lastYear;
    Enabled = enabled;
}

// Only the dates, years and enabled flag are copied; the reason, Id, Hits and merge values stay as
// they are.
void TCoHoliday_Item::CopyValuesFrom(const TCoHoliday_Item& other) {
    StartMonth = other.StartMonth;
    StartDay = other.StartDay;
    EndMonth = other.EndMonth;
    EndDay = other.EndDay;
    FirstYear = other.FirstYear;
    LastYear = other.LastYear;
    Enabled = other.Enabled;
}

// The reason is not compared, so entries that differ only in reason count as the same.
bool TCoHoliday_Item::SameValues(const TCoHoliday_Item& other) const {
    return StartMonth == other.StartMonth && StartDay == other.StartDay && EndMonth == other.EndMonth &&
           EndDay == other.EndDay && FirstYear == other.FirstYear && LastYear == other.LastYear &&
           Enabled == other.Enabled;
}

bool TCoHoliday_Item::Covers(TDate date) const {
    const TYmd ymd = date.Ymd();
    return Covers(ymd.Year, ymd.Month, ymd.Day);
}

bool TCoHoliday_Item::Covers(int year, int month, int day) const {
    const bool afterStart = CompareMonthDay(StartMonth, StartDay, month, day) <= 0; // s <= md
    const bool beforeEnd = CompareMonthDay(EndMonth, EndDay, month, day) >= 0;      // md <= e
    // When the start is not after the end, there is one stretch inside each year from FirstYear to
    // LastYear.
    if (CompareMonthDay(StartMonth, StartDay, EndMonth, EndDay) <= 0)
        return FirstYear <= year && year <= LastYear && afterStart && beforeEnd;
    // Over the year end: the occurrence starting in year Y ends in Y + 1.
    if (year == FirstYear) return afterStart;
    // Example for 12/25 to 01/05 with the years 2020 to 2021: 2020/12/28, 2021/01/03 and
    // 2022/01/02 are covered. The last of these falls in LastYear + 1. 2020/01/03 is not covered,
    // because it comes before the first start.
    if (FirstYear < year && year <= LastYear) return afterStart || beforeEnd;
    return year == LastYear + 1 && beforeEnd;
}

// The end columns come after the years, matching the indexes AddRow reads.
std::string TCoHoliday_Item::RowText() const {
    TCSVList row;
    row.WriteText(0, Reason);
    row.WriteInt(1, StartMonth);
    row.WriteInt(2, StartDay);
    row.WriteInt(3, FirstYear);
    row.WriteInt(4, LastYear);
    row.WriteInt(5, EndMonth);
    row.WriteInt(6, EndDay);
    row.WriteBool(7, Enabled);
    return row.Text();
}

TCoHoliday_Item& TCoHoliday_List::Append(std::unique_ptr<TCoHoliday_Item> item) {
    // An Id of 0 takes the next free number. A given Id, such as a copied one, is kept and lifts
    // the counter past it, so later new entries do not reuse it.
    if (item->Id == 0) item->Id = nextId_;
    nextId_ = std::max(nextId_, item->Id + 1);
    return TListObject::Add(std::move(item));
}

TCoHoliday_Item& TCoHoliday_List::Add(std::string_view reason, int startMonth, int startDay, int endMonth,
                                      int endDay, int firstYear, int lastYear, bool enabled) {
    auto item = std::make_unique<TCoHoliday_Item>();
    item->SetValues(reason, startMonth, startDay, endMonth, endDay, firstYear, lastYear, enabled);
    TCoHoliday_Item& added = Append(std::move(item));
    // Each Add re-sorts by dates. The returned reference still names the new entry, because the
    // list holds its entries through unique_ptr.
    SortBy(Order::Dates);
    return added;
}

void TCoHoliday_List::Update(TCoHoliday_Item& item, std::string_view reason, int startMonth, int startDay,
                             int endMonth, int endDay, int firstYear, int lastYear, bool enabled) {
    item.SetValues(reason, startMonth, startDay, endMonth, endDay, firstYear, lastYear, enabled);
    // New values can break any order, so order_ is reset and the next SortBy sorts again; nothing
    // is re-sorted here.
    order_ = Order::None;
}

TCoHoliday_Item& TCoHoliday_List::AddRow(std::string_view text) {
    const TCSVList row(text);
    // An empty enabled column counts as enabled.
    const bool enabled = row.ReadText(7).empty() || row.ReadBool(7);
    auto item = std::make_unique<TCoHoliday_Item>();
    auto number = [&row](int index) { return static_cast<int>(row.ReadInt(index, 0)); };
    // The stored row holds the years in columns 3 and 4 and the end in columns 5 and 6, hence the
    // reordered indexes.
    item->SetValues(row.ReadText(0), number(1), number(2), number(5), number(6), number(3), number(4),
                    enabled);
    return Append(std::move(item));
}

void TCoHoliday_List::CopyFrom(const TCoHoliday_List& other) {
    // Copying into itself returns early, since Clear would first empty the source.
    if (&other == this) return;
    Clear();
    // The counter restarts at 1 so that Append lifts it past the copied Ids. It then takes the
    // source's counter if that is higher.
    nextId_ = 1;
    for (const auto& item : other)
        Append(std::make_unique<TCoHoliday_Item>(*item));
    nextId_ = std::max(nextId_, other.nextId_);
    order_ = other.order_;
}

void TCoHoliday_List::MergeFrom(const TCoHoliday_List& source, bool compareMode) {
    MergeLists(*this, source, compareMode);
}

void TCoHoliday_List::SortBy(Order order) {
    // Asking for the order already held, or for None, does nothing. Any change that breaks the
    // order must therefore reset order_ first.
    if (order == order_ || order == Order::None) return;
    switch (order) {
    case Order::Dates:
        Sort(CompareDates);
        break;
    case Order::KeyId:
        Sort(CompareKeyId);
        break;
    case Order::KeyOccurrence:
        Sort(CompareKeyOccurrence);
        break;
    case Order::None:
        break;
    }
    order_ = order;
}

int TCoHoliday_List::FindOccurrence(std::string_view reason, int occurrence) const {
    // Search gets a three-way comparison by reason and then occurrence, which is why the list must
    // already be in KeyOccurrence order.
    return Search([&](const TCoHoliday_Item& item) {
        if (int c = item.Reason.compare(reason)) return c;
        return Sign(item.Occurrence - occurrence);
    });
}

TCoHoliday_Item* TCoHoliday_List::FindCovering(TDate date) {
    // Sorting by dates first decides which entry wins when several cover a day, and so whose Hits
    // the day adds to.
    SortBy(Order::Dates);
    const TYmd ymd = date.Ymd();
    for (const auto& item : *this)
        if (item->Enabled && item->Covers(ymd.Year, ymd.Month, ymd.Day)) return item.get();
    return nullptr;
}

int TCoHoliday_List::CountCovered(TDate first, TDate last) {
    int count = 0;
    // A first date after the last gives 0.
    for (TDate day = first; day <= last; day += 1)
        if (FindCovering(day) != nullptr) ++count;
    return count;
}

int TCoHoliday_List::CountAndMarkHits(TDate first, TDate last) {
    int count = 0;
    for (TDate day = first; day <= last; day += 1) {
        // Only the first covering entry gets the hit, so a day inside overlapping entries counts
        // once.
        if (TCoHoliday_Item* item = FindCovering(day)) {
            ++item->Hits;
            ++count;
        }
    }
    return count;
}

void TCoHoliday_List::ClearHits() {
    for (const auto& item : *this)
        item->Hits = 0;
}

void TCoHoliday_List::SetRows(const std::vector<std::string>& rows) {
    Clear();
    nextId_ = 1;
    for (const std::string& row : rows)
        AddRow(row);
    SortBy(Order::Dates);
}

void TCoHoliday_List::LoadFromNode(const TXMLTag& doc, XmlNode node, const TCoListDefaults& defaults) {
    // A missing node means the document holds no list, so the user's defaults are loaded instead.
    if (node == nullptr)
        LoadDefaults(defaults);
    else
        SetRows(ReadNodeRows(doc, node, kRowTag));
}

void TCoHoliday_List::WriteToNode(TXMLTag& doc, XmlNode node) const {
    WriteNodeRows(doc, node, kRowTag, Rows());
}

void TCoHoliday_List::WriteExchange(TXMLTag& doc, XmlNode parent) const {
    // Disabled entries are left out of the exchange file, while Rows keeps them for the document.
    for (const TCoHoliday_Item* item : InDateOrder()) {
        if (!item->Enabled) continue;
        XmlNode element = doc.AddTag(parent, "抑制期間");
        doc.WriteTextInt(element, item->StartMonth, "開始月");
        doc.WriteTextInt(element, item->StartDay, "開始日");
        doc.WriteTextInt(element, item->EndMonth, "終了月");
        doc.WriteTextInt(element, item->EndDay, "終了日");
        doc.WriteTextInt(element, item->FirstYear, "適用開始年");
        doc.WriteTextInt(element, item->LastYear, "適用終了年");
        doc.WriteText(element, item->Reason, "抑制理由");
    }
}

void TCoHoliday_List::LoadDefaults(const TCoListDefaults& defaults) {
    SetRows(ReadDefaultRows(defaults, HolidayListKey(defaults.rootKey), kValuePrefix));
}

void TCoHoliday_List::SaveDefaults(const TCoListDefaults& defaults) const {
    WriteDefaultRows(defaults, HolidayListKey(defaults.rootKey), kValuePrefix, Rows());
}

std::vector<const TCoHoliday_Item*> TCoHoliday_List::InDateOrder() const {
    std::vector<const TCoHoliday_Item*> items;
    for (const auto& item : *this)
        items.push_back(item.get());
    // Entries that compare equal here have equal rows, so a stable sort writes what the list's own
    // date order would.
    if (order_ != Order::Dates)
        std::stable_sort(items.begin(), items.end(), [](const TCoHoliday_Item* a, const TCoHoliday_Item* b) {
            return CompareDates(*a, *b) < 0;
        });
    return items;
}

std::vector<std::string> TCoHoliday_List::Rows() const {
    std::vector<std::string> rows;
    for (const TCoHoliday_Item* item : InDateOrder())
        rows.push_back(item->RowText());
    return rows;
}

// The list is taken non-const because counting sorts it by dates.
int CountSuppressedDays(TCoHoliday_List& effectiveList, TDate first, TDate last, bool suppressionOn) {
    return suppressionOn ? effectiveList.CountCovered(first, last) : 0;
}

} // namespace kivora

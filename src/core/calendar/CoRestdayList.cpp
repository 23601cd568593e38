/*
 * Holds the work-restriction entries, each with an Id taken from nextId_, and records in order_
 * the sort they are currently in, so SortBy can skip work until Update or Changed resets it. Rows
 * pass to and from document nodes and the defaults store through the CoListStore helpers, and are
 * written in display order. MergeFrom relies on the KeyId and KeyOccurrence sorts and on
 * FindOccurrence. DayCorrection sums the enabled entries into a period's extra days.
 */
#include "core/calendar/CoRestdayList.h"

#include "core/calendar/CoListMerge.h"
#include "core/common/LibCSV.h"
#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/settings/Options.h"

#include <algorithm>

namespace kivora {

namespace {

constexpr std::string_view kRowTag = tag::Restriction;
constexpr std::string_view kValuePrefix = "CoRestday";

int Sign(double value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Number texts compare by value, so "1" and "1.0" sort together; disabled sorts before enabled.
int CompareValues(const TCoRestday_Item& a, const TCoRestday_Item& b) {
    if (int c = a.Name.compare(b.Name)) return c;
    if (int c = Sign(ReadNumber(a.Rate) - ReadNumber(b.Rate))) return c;
    if (int c = Sign(ReadNumber(a.Days) - ReadNumber(b.Days))) return c;
    return int(a.Enabled) - int(b.Enabled);
}

// Within a name, entries come in creation order, which NumberOccurrences needs to number
// same-named entries 0, 1, ....
int CompareKeyId(const TCoRestday_Item& a, const TCoRestday_Item& b) {
    if (int c = a.Name.compare(b.Name)) return c;
    return Sign(a.Id - b.Id);
}

int CompareKeyOccurrence(const TCoRestday_Item& a, const TCoRestday_Item& b) {
    if (int c = a.Name.compare(b.Name)) return c;
    return Sign(a.Occurrence - b.Occurrence);
}

} // namespace

void TCoRestday_Item::SetValues(std::string_view name, std::string_view rate, std::string_view days,
                                bool enabled) {
    Name = StripSpaces(name);
    Rate = rate;
    Days = days;
    Enabled = enabled;
}

void TCoRestday_Item::CopyValuesFrom(const TCoRestday_Item& other) {
    Rate = other.Rate;
    Days = other.Days;
    Enabled = other.Enabled;
}

// Compares the texts as written, so "0.5" and "0.50" differ here even though CompareValues ties
// them.
bool TCoRestday_Item::SameValues(const TCoRestday_Item& other) const {
    return Rate == other.Rate && Days == other.Days && Enabled == other.Enabled;
}

std::string TCoRestday_Item::RowText() const {
    TCSVList row;
    row.WriteText(0, Name);
    row.WriteText(1, Rate);
    row.WriteText(2, Days);
    row.WriteBool(7, Enabled);
    return row.Text();
}

// Id 0 takes nextId_, and nextId_ stays above every Id seen; for example, with nextId_ 3, an item
// with Id 7 keeps 7 and makes nextId_ 8.
TCoRestday_Item& TCoRestday_List::Append(std::unique_ptr<TCoRestday_Item> item) {
    if (item->Id == 0) item->Id = nextId_;
    nextId_ = std::max(nextId_, item->Id + 1);
    return TListObject::Add(std::move(item));
}

TCoRestday_Item& TCoRestday_List::Add(std::string_view name, std::string_view rate, std::string_view days,
                                      bool enabled) {
    auto item = std::make_unique<TCoRestday_Item>();
    item->SetValues(name, rate, days, enabled);
    TCoRestday_Item& added = Append(std::move(item));
    SortBy(Order::Values);
    return added;
}

// Values change in place, so the recorded order is dropped and the next SortBy sorts again.
void TCoRestday_List::Update(TCoRestday_Item& item, std::string_view name, std::string_view rate,
                             std::string_view days, bool enabled) {
    item.SetValues(name, rate, days, enabled);
    order_ = Order::None;
}

// An empty or missing column 7 reads as enabled. No sort happens here; SetRows sorts once after
// all rows are read.
TCoRestday_Item& TCoRestday_List::AddRow(std::string_view text) {
    const TCSVList row(text);
    const bool enabled = row.ReadText(7).empty() || row.ReadBool(7);
    auto item = std::make_unique<TCoRestday_Item>();
    item->SetValues(row.ReadText(0), row.ReadText(1), row.ReadText(2), enabled);
    return Append(std::move(item));
}

// nextId_ restarts at 1 so the copied Ids stay as they are, then rises to other's nextId_ so later
// Ids do not reuse one that other handed out. The copies keep other's order, so its order_ is
// taken over.
void TCoRestday_List::CopyFrom(const TCoRestday_List& other) {
    if (&other == this) return;
    Clear();
    nextId_ = 1;
    for (const auto& item : other)
        Append(std::make_unique<TCoRestday_Item>(*item));
    nextId_ = std::max(nextId_, other.nextId_);
    order_ = other.order_;
}

void TCoRestday_List::MergeFrom(const TCoRestday_List& source, bool compareMode) {
    MergeLists(*this, source, compareMode);
}

// Whatever moves or changes entries must reset order_, or a needed sort is skipped here.
void TCoRestday_List::SortBy(Order order) {
    if (order == order_ || order == Order::None) return;
    switch (order) {
    case Order::Values:
        Sort(CompareValues);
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

// Uses the CompareKeyOccurrence ordering, so the list must already be in that order, as MergeLists
// arranges; MergeLists treats a negative result as no match.
int TCoRestday_List::FindOccurrence(std::string_view name, int occurrence) const {
    return Search([&](const TCoRestday_Item& item) {
        if (int c = item.Name.compare(name)) return c;
        return Sign(item.Occurrence - occurrence);
    });
}

// Rows get Ids 1, 2, ... in stored order, which is the creation order that occurrence matching
// follows.
void TCoRestday_List::SetRows(const std::vector<std::string>& rows) {
    Clear();
    nextId_ = 1;
    for (const std::string& row : rows)
        AddRow(row);
    SortBy(Order::Values);
}

void TCoRestday_List::LoadFromNode(const TXMLTag& doc, XmlNode node, const TCoListDefaults& defaults) {
    if (node == nullptr)
        LoadDefaults(defaults);
    else
        SetRows(ReadNodeRows(doc, node, kRowTag));
}

void TCoRestday_List::WriteToNode(TXMLTag& doc, XmlNode node) const {
    WriteNodeRows(doc, node, kRowTag, Rows());
}

void TCoRestday_List::LoadDefaults(const TCoListDefaults& defaults) {
    SetRows(ReadDefaultRows(defaults, RestdayListKey(defaults.rootKey), kValuePrefix));
}

void TCoRestday_List::SaveDefaults(const TCoListDefaults& defaults) const {
    WriteDefaultRows(defaults, RestdayListKey(defaults.rootKey), kValuePrefix, Rows());
}

// Leaves the const list as it is: uses its own order when it is already sorted by values,
// otherwise a stable sort of pointers that keeps equal entries in list order.
std::vector<const TCoRestday_Item*> TCoRestday_List::InDisplayOrder() const {
    std::vector<const TCoRestday_Item*> items;
    for (const auto& item : *this)
        items.push_back(item.get());
    // Entries that compare equal here differ at most in how their numbers are written.
    if (order_ != Order::Values)
        std::stable_sort(items.begin(), items.end(), [](const TCoRestday_Item* a, const TCoRestday_Item* b) {
            return CompareValues(*a, *b) < 0;
        });
    return items;
}

std::vector<std::string> TCoRestday_List::Rows() const {
    std::vector<std::string> rows;
    for (const TCoRestday_Item* item : InDisplayOrder())
        rows.push_back(item->RowText());
    return rows;
}

// Example with 20 working days: an enabled entry with rate 0.05 adds 1, an enabled entry with days
// 3 and no rate adds 3, and a disabled entry adds nothing, giving 4. A rate of 0.0333 alone gives
// 0.666, which rounds to 0.67.
double DayCorrection(const TCoRestday_List& effectiveList, double workingDays) {
    double sum = 0;
    for (const auto& item : effectiveList) {
        if (!item->Enabled) continue;
        sum += item->Rate.empty() ? ReadNumber(item->Days) : workingDays * ReadNumber(item->Rate);
    }
    return RoundDecimal(kRoundHalfUp, 2, sum);
}

// For example, 0.67 shows as 1.
double DayCorrectionShown(double correction) {
    return RoundDecimal(kRoundUp, 0, correction);
}

} // namespace kivora

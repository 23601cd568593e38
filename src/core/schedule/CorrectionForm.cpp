/*
 * Builds the working state of the per-period correction dialog and writes it back to the periods.
 * The constructor keeps display-sorted copies of the document's restriction and suppression lists,
 * plus a working pair that starts from the document lists with agreement counts zeroed and then
 * merges each selected period's own stored rows in turn. The "全設定" state comes from how many
 * periods have allSettings set. Row edits go through the entry forms and re-sort the working list,
 * and Apply gives every period either the document lists or copies of the working lists.
 */
#include "core/schedule/CorrectionForm.h"

#include "core/common/NumberText.h"

#include <algorithm>
#include <fmt/format.h>

namespace kivora {
namespace {

// Zeroes each item's Agree, so that the counts which RestrictionDiffers and SuppressionDiffers
// compare with the period count are built by the merges that follow.
template <class List> void ClearAgreement(List& list) {
    for (const auto& item : list)
        item->Agree = 0;
}

// A list read from a period's own stored rows.
template <class List> void ReadRows(List& list, const std::vector<std::string>& rows) {
    // The list is reused for each period, so it is emptied first; otherwise the previous period's
    // rows would be merged again.
    list.Clear();
    for (const auto& row : rows)
        list.AddRow(row);
}

} // namespace

TCorrectionForm::TCorrectionForm(const TCoRestday_List& restrictions, const TCoHoliday_List& suppressions,
                                 std::vector<TDtObj*> periods)
    : periods_(std::move(periods)) {
    // These sorted copies are what Restrictions() and Suppressions() show while "全設定" is checked
    // or grayed; the working lists are never shown in that state.
    documentRestrictions_.CopyFrom(restrictions);
    documentSuppressions_.CopyFrom(suppressions);
    documentRestrictions_.SortBy(TCoRestday_List::Order::Display);
    documentSuppressions_.SortBy(TCoHoliday_List::Order::Display);
    restrictions_.CopyFrom(restrictions);
    suppressions_.CopyFrom(suppressions);
    ClearAgreement(restrictions_);
    ClearAgreement(suppressions_);
    // Only the first period's merge passes false as MergeFrom's second argument; every later
    // period passes true.
    bool first = true;
    TCoRestday_List ownRestrictions;
    TCoHoliday_List ownSuppressions;
    for (const TDtObj* p : periods_) {
        ReadRows(ownRestrictions, p->restrictions);
        ReadRows(ownSuppressions, p->suppressions);
        restrictions_.MergeFrom(ownRestrictions, !first);
        suppressions_.MergeFrom(ownSuppressions, !first);
        first = false;
    }
    restrictions_.SortBy(TCoRestday_List::Order::Display);
    suppressions_.SortBy(TCoHoliday_List::Order::Display);
    // Counts the periods with allSettings set. With 3 periods, 3 gives Checked, 0 gives Unchecked,
    // and 1 or 2 gives Partial.
    const auto onDocument =
        std::count_if(periods_.begin(), periods_.end(), [](const TDtObj* p) { return p->allSettings != 0; });
    if (onDocument == static_cast<long>(periods_.size()))
        all_ = TAllSettings::Checked;
    else if (onDocument == 0)
        all_ = TAllSettings::Unchecked;
    else
        all_ = TAllSettings::Partial;
    // The grayed state can be chosen again only if the periods started out mixed.
    partialAllowed_ = all_ == TAllSettings::Partial;
}

// Null entries are skipped, and so is any period whose 日数 reads as 0 or less.
std::vector<TDtObj*> TCorrectionForm::PeriodsWithDays(const std::vector<TDtObj*>& candidates) {
    std::vector<TDtObj*> out;
    for (TDtObj* p : candidates)
        if (p && ReadNumber(p->days) > 0) out.push_back(p);
    return out;
}

// A request for Partial that is not allowed becomes Checked. Choosing Unchecked withdraws that
// permission for good, so after Partial → Unchecked → Partial the result is Checked.
void TCorrectionForm::SetAllSettings(TAllSettings state) {
    if (state == TAllSettings::Partial && !partialAllowed_) state = TAllSettings::Checked;
    if (state == TAllSettings::Unchecked) partialAllowed_ = false;
    all_ = state;
}

std::array<std::string, 4> TCorrectionForm::RestrictionRow(int row) const {
    const TCoRestday_Item& item = *Restrictions().Item(row);
    // Rate and days get a trailing space, and the last column reads "有効" only for an enabled row.
    return {item.Name, item.Rate + " ", item.Days + " ", item.Enabled ? "有効" : ""};
}

std::array<std::string, 5> TCorrectionForm::SuppressionRow(int row) const {
    const TCoHoliday_Item& item = *Suppressions().Item(row);
    // Years are zero-padded to four digits, so 987 is shown as "0987".
    return {HolidayPeriodText(item), item.Reason, fmt::format("{:04d}", item.FirstYear),
            fmt::format("{:04d}", item.LastYear), item.Enabled ? "有効" : ""};
}

// Reads the working list, which is the one shown while the lists are enabled. With 3 periods,
// Agree 2 marks the row as differing; Agree 3 (all agree) and Agree 0 do not.
bool TCorrectionForm::RestrictionDiffers(int row) const {
    if (!ListsEnabled()) return false;
    const int agree = restrictions_.Item(row)->Agree;
    return agree > 0 && agree != Count();
}

bool TCorrectionForm::SuppressionDiffers(int row) const {
    if (!ListsEnabled()) return false;
    const int agree = suppressions_.Item(row)->Agree;
    return agree > 0 && agree != Count();
}

TRestdayEntryForm TCorrectionForm::EditRestriction(int row) const {
    TRestdayEntryForm form(*restrictions_.Item(row));
    form.KindShown = false;
    return form;
}

bool TCorrectionForm::ChangeRestriction(int row, TRestdayEntryForm& form, IPrompt& prompt) {
    // Refuses the change while the lists are locked, for a row out of range, or when the form's
    // own checks fail. In each of these cases nothing changes.
    if (!ListsEnabled() || row < 0 || row >= restrictions_.Count() || !form.Check(prompt)) return false;
    TCoRestday_Item& item = *restrictions_.Item(row);
    // The kind is forced back to the row's name, so the edit can change only the row's values and
    // not which row it is.
    form.Kind = item.Name;
    TCoRestday_Item& changed = form.ApplyTo(restrictions_, &item);
    changed.Agree = Count();
    // The change may move the row, so row indices read before the call can point elsewhere
    // afterwards.
    restrictions_.SortBy(TCoRestday_List::Order::Display);
    return true;
}

THolidayEntryForm TCorrectionForm::EditSuppression(int row) const {
    THolidayEntryForm form(*suppressions_.Item(row));
    form.KindReadOnly = true;
    return form;
}

bool TCorrectionForm::ChangeSuppression(int row, THolidayEntryForm& form, IPrompt& prompt) {
    if (!ListsEnabled() || row < 0 || row >= suppressions_.Count() || !form.Check(prompt)) return false;
    TCoHoliday_Item& item = *suppressions_.Item(row);
    // As for restrictions, the reason is pinned to the existing row's reason before the form is
    // applied.
    form.Kind = item.Reason;
    TCoHoliday_Item& changed = form.ApplyTo(suppressions_, &item);
    changed.Agree = Count();
    suppressions_.SortBy(TCoHoliday_List::Order::Display);
    return true;
}

void TCorrectionForm::Apply() const {
    for (TDtObj* p : periods_) {
        // Checked and Partial are written the same way: each period uses the document lists and
        // its own lists are emptied. The Partial state is not kept per period.
        if (all_ != TAllSettings::Unchecked) {
            p->allSettings = 1;
            p->restrictions.clear();
            p->suppressions.clear();
        } else {
            p->allSettings = 0;
            p->restrictions = restrictions_.Rows();
            p->suppressions = suppressions_.Rows();
        }
    }
}

} // namespace kivora

#pragma once
// The merge by occurrence that the suppression and restriction lists share. Entries are matched by
// their key (reason or name) and occurrence number: the n-th entry with the same key, counted in
// order of creation (Id). A list type provides SortBy(Order), FindOccurrence(key, occurrence),
// CopyFrom(other) and its Order values KeyId, KeyOccurrence and Display; its items provide Key(),
// CopyValuesFrom(item) and SameValues(item).

namespace kivora {

// Numbers the entries 0, 1, ... within each key, taking them in order of key then Id.
template <class List> void NumberOccurrences(List& list) {
    list.SortBy(List::Order::KeyId);
    int occurrence = 0;
    for (int i = 0; i < list.Count(); ++i) {
        auto& item = *list.Item(i);
        occurrence = (i > 0 && list.Item(i - 1)->Key() == item.Key()) ? occurrence + 1 : 0;
        item.Occurrence = occurrence;
    }
}

// Merges source into target. Copy mode copies the matched source values into the target entry
// and counts the agreement; compare mode counts it only when the values are already equal.
// Entries without a match on either side are left alone. The target ends in display order.
template <class List> void MergeLists(List& target, const List& source, bool compareMode) {
    NumberOccurrences(target);
    List copy;
    copy.CopyFrom(source);
    NumberOccurrences(copy);
    target.SortBy(List::Order::KeyOccurrence);
    for (int i = 0; i < copy.Count(); ++i) {
        const auto& from = *copy.Item(i);
        const int at = target.FindOccurrence(from.Key(), from.Occurrence);
        if (at < 0) continue;
        auto& to = *target.Item(at);
        if (!compareMode) {
            to.CopyValuesFrom(from);
            ++to.Agree;
        } else if (to.SameValues(from)) {
            ++to.Agree;
        }
    }
    target.SortBy(List::Order::Display);
}

} // namespace kivora

#pragma once
// The part of the list dialogs that the suppression list ("作業不能日の登録") and the restriction
// list ("作業制限・制約の登録") share: a working copy of the document list in display order, the
// selected row, adding, changing and deleting entries through the entry form, and registering the
// working list back into the document. List is TCoHoliday_List or TCoRestday_List; Entry is its
// entry form, built empty or from an item, with Check(prompt) and ApplyTo(list, item).
#include "core/calendar/CoListStore.h"
#include "core/common/Prompt.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace kivora {

template <class List, class Entry> class TCoListForm {
public:
    using Item = std::remove_pointer_t<decltype(std::declval<const List&>().Item(0))>;

    // Works on a copy of the document list.
    explicit TCoListForm(const List& documentList) {
        working_.CopyFrom(documentList);
        working_.SortBy(List::Order::Display);
        if (RowCount() > 0) selected_ = 0;
    }

    const List& Working() const { return working_; }
    int RowCount() const { return working_.Count(); }

    int Selected() const { return selected_; }
    void Select(int row) { selected_ = row; }
    bool CanChange() const { return selected_ >= 0 && selected_ < RowCount(); }
    bool CanDelete() const { return CanChange(); }

    // "…の追加(&N)...": the entry form for a new entry; AddEntry adds it when its checks pass.
    Entry NewEntry() const { return {}; }
    bool AddEntry(Entry& form, IPrompt& prompt) {
        if (!form.Check(prompt)) return false;
        SelectItem(form.ApplyTo(working_));
        return true;
    }
    // "…の変更(&E)...": the entry form of the selected row; ChangeEntry writes it back.
    Entry EditEntry() const { return CanChange() ? Entry(*working_.Item(selected_)) : Entry(); }
    bool ChangeEntry(Entry& form, IPrompt& prompt) {
        if (!CanChange() || !form.Check(prompt)) return false;
        SelectItem(form.ApplyTo(working_, working_.Item(selected_)));
        return true;
    }
    // "…の削除(&D)...": the remaining rows stay in display order; the row at the same position
    // (or the last row) is selected after it.
    void DeleteSelected() {
        if (!CanDelete()) return;
        working_.Delete(selected_);
        working_.SortBy(List::Order::Display);
        selected_ = std::min(selected_, RowCount() - 1);
    }

    bool UseAsDefault = false; // "デフォルトとして使用する"
    // "登　録": the working list replaces the document list; saved as the default when asked.
    void Register(List& documentList, const TCoListDefaults& defaults) const {
        documentList.CopyFrom(working_);
        if (UseAsDefault) documentList.SaveDefaults(defaults);
    }

protected:
    List working_;

private:
    void SelectItem(const Item& item) {
        for (int i = 0; i < RowCount(); ++i)
            if (working_.Item(i) == &item) selected_ = i;
    }

    int selected_ = -1;
};

// Gives a period with its own settings the new document list with its old own values merged in.
template <class List> void ResyncOwnList(const List& documentList, List& ownList) {
    List fresh;
    fresh.CopyFrom(documentList);
    fresh.MergeFrom(ownList);
    ownList.CopyFrom(fresh);
}

} // namespace kivora

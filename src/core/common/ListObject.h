#pragma once
// TListObject: the owning list that every list of the model derives from. It owns its items,
// keeps the position a failed binary search leaves so that a sorted list stays sorted when the
// missing item is inserted there, and sorts with a Shell sort whose (unstable) order callers may
// observe.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kivora {

template <class T> class TListObject {
public:
    // Compares an item with the key searched for: negative when the item is smaller.
    using KeyCompare = std::function<int(const T&)>;
    // Compares two items: positive when the first belongs after the second.
    using ItemCompare = std::function<int(const T&, const T&)>;

    TListObject() = default;
    TListObject(const TListObject&) = delete;
    TListObject& operator=(const TListObject&) = delete;
    virtual ~TListObject() { Clear(); }

    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    T* Item(int index) const { return items_[static_cast<std::size_t>(index)].get(); }
    T* operator[](int index) const { return Item(index); }

    // Takes the item: appends it, or, when append is false, inserts it where the last binary
    // search left off (one past the compared item when that item was smaller).
    T& Add(std::unique_ptr<T> item, bool append = true) {
        std::size_t at = items_.size();
        if (!append) at = std::min<std::size_t>(InsertPosition(), items_.size());
        auto it = items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
        Changed();
        return **it;
    }

    void Delete(int index) {
        auto it = items_.begin() + index;
        std::unique_ptr<T> item = std::move(*it);
        items_.erase(it);
        FreeItem(std::move(item));
        Changed();
    }

    void Clear() {
        auto items = std::move(items_);
        items_.clear();
        for (auto& item : items)
            FreeItem(std::move(item));
        lastIndex_ = -1;
        lastSign_ = 0;
        Changed();
    }

    // Hands every item over, none freed, and leaves the list empty.
    std::vector<std::unique_ptr<T>> Release() {
        auto items = std::move(items_);
        items_.clear();
        lastIndex_ = -1;
        lastSign_ = 0;
        Changed();
        return items;
    }

    // Index of an item comparing equal, or -1. Remembers the last compared index and sign.
    int Search(const KeyCompare& compare) const {
        int low = 0;
        int high = Count() - 1;
        lastIndex_ = -1;
        lastSign_ = 0;
        while (low <= high) {
            const int mid = low + (high - low) / 2;
            const int sign = compare(*Item(mid));
            lastIndex_ = mid;
            lastSign_ = sign < 0 ? -1 : (sign > 0 ? 1 : 0);
            if (sign == 0) return mid;
            if (sign < 0)
                low = mid + 1;
            else
                high = mid - 1;
        }
        return -1;
    }

    // Where an item missing from the last search belongs.
    std::size_t InsertPosition() const {
        if (lastIndex_ < 0) return 0;
        return static_cast<std::size_t>(lastSign_ < 0 ? lastIndex_ + 1 : lastIndex_);
    }

    // Shell sort with gaps n/2, n/4, ... 1; items are exchanged while compare says "after".
    void Sort(const ItemCompare& compare) {
        const int n = Count();
        for (int gap = n / 2; gap > 0; gap /= 2)
            for (int i = gap; i < n; ++i)
                for (int j = i - gap; j >= 0 && compare(*Item(j), *Item(j + gap)) > 0; j -= gap)
                    std::swap(items_[static_cast<std::size_t>(j)], items_[static_cast<std::size_t>(j + gap)]);
        Changed();
    }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    // Frees one item; lists whose items hold resources beyond their destructor override it.
    virtual void FreeItem(std::unique_ptr<T> item) { item.reset(); }
    // Called after every change of membership or order (derived lists drop their sorted mark).
    virtual void Changed() {}

private:
    std::vector<std::unique_ptr<T>> items_;
    mutable int lastIndex_ = -1;
    mutable int lastSign_ = 0;
};

} // namespace kivora

/*
 * Tests TListObject through Counted, which counts the items handed to FreeItem. The first test
 * relies on an order of calls: each failed Search leaves an insertion point, and the next
 * Add(item, false) uses it, so the list stays sorted. The second test sorts with a three-way
 * comparator, shows that equal keys can change order, and checks that Delete and Clear both free
 * through FreeItem.
 */
#include "core/common/ListObject.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

struct Entry {
    int key;
    int tag;
};

class Counted : public TListObject<Entry> {
public:
    int freed = 0;
    // Clear runs here so that the items still reach this class's FreeItem; a base destructor could
    // not dispatch to the override.
    ~Counted() override { Clear(); }

protected:
    void FreeItem(std::unique_ptr<Entry> item) override {
        ++freed;
        item.reset();
    }
};

int ByKey(const Entry& a, const Entry& b) {
    return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
}

TEST(ListObject, InsertsWhereTheFailedSearchLeftOff) {
    Counted list;
    for (int key : {40, 10, 30, 20, 50, 5, 35}) {
        ASSERT_EQ(list.Search([key](const Entry& i) { return i.key < key ? -1 : (i.key > key ? 1 : 0); }),
                  -1);
        list.Add(std::make_unique<Entry>(Entry{key, 0}), false);
    }
    std::vector<int> keys;
    for (const auto& i : list)
        keys.push_back(i->key);
    EXPECT_EQ(keys, (std::vector<int>{5, 10, 20, 30, 35, 40, 50}));
    EXPECT_EQ(list.Search([](const Entry& i) { return i.key < 30 ? -1 : (i.key > 30 ? 1 : 0); }), 3);
}

TEST(ListObject, ShellSortOrdersAndFreesThroughTheList) {
    Counted list;
    const int keys[] = {7, 3, 9, 3, 1, 8, 2, 3};
    for (int n = 0; n < 8; ++n)
        list.Add(std::make_unique<Entry>(Entry{keys[n], n}));
    list.Sort(ByKey);
    for (int n = 1; n < list.Count(); ++n)
        EXPECT_LE(list[n - 1]->key, list[n]->key);
    // The halving-gap Shell sort is not stable: gap 2 moves the first 3 behind the second.
    Counted small;
    const int smallKeys[] = {3, 3, 1, 3};
    for (int n = 0; n < 4; ++n)
        small.Add(std::make_unique<Entry>(Entry{smallKeys[n], n}));
    small.Sort(ByKey);
    std::vector<int> tags;
    for (const auto& i : small)
        tags.push_back(i->tag);
    // With tags 0 to 3, gap 2 swaps positions 0 and 2, giving tags 2,1,0,3. Gap 1 then finds the
    // keys 1,3,3,3 already in order.
    EXPECT_EQ(tags, (std::vector<int>{2, 1, 0, 3}));
    list.Delete(0);
    EXPECT_EQ(list.freed, 1);
    list.Clear();
    EXPECT_EQ(list.freed, 8);
}

} // namespace
} // namespace kivora

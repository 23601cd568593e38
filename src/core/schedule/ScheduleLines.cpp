/*
 * Implements the display tree and the lookups of the line, link and period lists. Tree nodes are
 * owned by nodes_ in creation order and are linked through raw parent and child pointers, so
 * clearing the tree leaves every held TTrObj pointer dangling. The link list and the line list
 * sort themselves lazily: Changed marks them unsorted, and the next lookup sorts before its binary
 * Search.
 */
#include "core/schedule/ScheduleLines.h"

namespace kivora {

// The walk starts at the node itself and climbs parents; the first node with exactly that level
// wins.
std::string NameAtLevel(const TTrObj* node, int level) {
    for (; node; node = node->parent)
        if (node->level == level) return node->name;
    return {};
}

std::string TTrObj::Text() const {
    if (grade.empty()) return name;
    // Level-5 text joins as "name／grade"; other levels as "name（grade）".
    if (level == 5) return name + "／" + grade;
    return name + "（" + grade + "）";
}

TTrObj& TTrTree::Add(TTrObj* parent) {
    nodes_.push_back(std::make_unique<TTrObj>());
    TTrObj& node = *nodes_.back();
    node.parent = parent;
    // A node with no parent becomes a top node; the first one added is the root.
    if (parent)
        parent->children.push_back(&node);
    else
        top_.push_back(&node);
    return node;
}

void TTrTree::Clear() {
    top_.clear();
    nodes_.clear();
}

std::vector<TTrObj*> TTrTree::InOrder() const {
    std::vector<TTrObj*> out;
    out.reserve(nodes_.size());
    // Top nodes are pushed in reverse so the first is popped first. Each popped node's children
    // are also pushed in reverse, which gives preorder: root, A, A's children, then B.
    std::vector<TTrObj*> stack(top_.rbegin(), top_.rend());
    while (!stack.empty()) {
        TTrObj* node = stack.back();
        stack.pop_back();
        out.push_back(node);
        stack.insert(stack.end(), node->children.rbegin(), node->children.rend());
    }
    return out;
}

TPaObj& TPaList::AddEnd(std::int32_t line, std::int32_t period, std::uint8_t set) {
    auto end = std::make_unique<TPaObj>();
    end->set = set;
    end->line = line;
    end->period = period;
    // Kept in (line, period) order, the order the rows are written in: the failed search leaves
    // the place where the new end belongs.
    Find(line, period);
    TPaObj& added = Add(std::move(end), false);
    // The end went in at its ordered place, so the flag is set again in case the addition marked
    // the list unsorted; the next Find then needs no sort.
    sorted_ = true;
    return added;
}

int TPaList::Find(std::int32_t line, std::int32_t period) {
    if (!sorted_) {
        // Ordered by line, then by period: (3,2) comes before (4,1), and (4,1) before (4,2).
        Sort([](const TPaObj& a, const TPaObj& b) {
            if (a.line != b.line) return a.line < b.line ? -1 : 1;
            return a.period < b.period ? -1 : (a.period > b.period ? 1 : 0);
        });
        sorted_ = true;
    }
    return Search([&](const TPaObj& e) {
        if (e.line != line) return e.line < line ? -1 : 1;
        return e.period < period ? -1 : (e.period > period ? 1 : 0);
    });
}

// The binary search relies on the periods being in number order. A created period takes the list's
// line as its owner.
TDtObj* TDtListBase::FindPeriod(std::int32_t number, bool create) {
    const int index =
        Search([number](const TDtObj& p) { return p.number < number ? -1 : (p.number > number ? 1 : 0); });
    if (index >= 0) return Item(index);
    if (!create) return nullptr;
    auto period = std::make_unique<TDtObj>();
    period->number = number;
    period->line = line_;
    return &Add(std::move(period), false);
}

// The two working lists take this line as their owner when it is constructed.
TSlObj::TSlObj() : workA(this), workB(this) {
    ClearVariants();
}

// Each variant is replaced by a fresh one whose period list points back to this line, so periods
// created later through FindPeriod carry the line.
void TSlObj::ClearVariants() {
    for (auto& variant : variants_) {
        variant = std::make_unique<TTlObj>();
        variant->periods.SetLine(this);
    }
}

// Same lazy sort as the link list: sort by number on the first lookup after a change, then search.
TSlObj* TSlList::FindLine(std::int32_t number) {
    if (!sorted_) {
        Sort([](const TSlObj& a, const TSlObj& b) {
            return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        });
        sorted_ = true;
    }
    const int index =
        Search([number](const TSlObj& l) { return l.number < number ? -1 : (l.number > number ? 1 : 0); });
    return index >= 0 ? Item(index) : nullptr;
}

} // namespace kivora

/*
 * Computes and replays the differences between two element trees. Between hands both roots to
 * Diff, which recurses. Identical children are trimmed from both ends of each child list. A middle
 * run whose length changed becomes one edit, and runs of equal length are compared pair by pair,
 * descending into elements of the same name. Every stored node is a copy made by Keep that belongs
 * to no document, is owned by the delta until Free and is counted into bytes_. Apply follows each
 * edit's path in a target tree and links in fresh copies, so one delta can be applied again in
 * either direction.
 */
#include "core/document/XmlDelta.h"

#include "core/document/XmlNodeLink.h"

#include <algorithm>
#include <cstring>
#include <libxml/tree.h>
#include <utility>

namespace kivora {

namespace {

std::vector<XmlNode> Children(XmlNode parent) {
    std::vector<XmlNode> children;
    for (XmlNode c = parent->children; c; c = c->next)
        children.push_back(c);
    return children;
}

// Returns null when index is at or past the number of children, which Walk and Apply treat as a
// path that does not fit; a negative index yields the first child.
XmlNode ChildAt(XmlNode parent, int index) {
    XmlNode c = parent->children;
    for (; c && index > 0; --index)
        c = c->next;
    return c;
}

// A null string and an empty one count as equal, so a node without content matches one whose
// content is empty.
bool SameString(const xmlChar* a, const xmlChar* b) {
    return xmlStrEqual(a, b) != 0 || ((!a || !*a) && (!b || !*b));
}

// Attribute values are held as text children of the attribute.
bool SameValueNodes(XmlNode a, XmlNode b) {
    for (; a && b; a = a->next, b = b->next)
        if (a->type != b->type || !SameString(a->content, b->content)) return false;
    return !a && !b;
}

// Attributes are compared in list order, so the same attributes in another order count as a change
// and produce an attribute edit.
bool SameAttributes(XmlNode a, XmlNode b) {
    xmlAttr* x = a->properties;
    xmlAttr* y = b->properties;
    for (; x && y; x = x->next, y = y->next)
        if (!xmlStrEqual(x->name, y->name) || !SameValueNodes(x->children, y->children)) return false;
    return !x && !y;
}

bool SameNode(XmlNode a, XmlNode b) {
    if (a->type != b->type || !xmlStrEqual(a->name, b->name)) return false;
    if (a->type == XML_ELEMENT_NODE) return SameAttributes(a, b);
    return SameString(a->content, b->content);
}

// Recursion follows the element depth, which the parser bounds.
bool SameTree(XmlNode a, XmlNode b) {
    if (!SameNode(a, b)) return false;
    XmlNode x = a->children;
    XmlNode y = b->children;
    for (; x && y; x = x->next, y = y->next)
        if (!SameTree(x, y)) return false;
    return !x && !y;
}

bool IsElementNamed(XmlNode node, std::string_view name) {
    return node->type == XML_ELEMENT_NODE && node->name &&
           std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

bool HoldsElement(XmlNode node, std::string_view name) {
    if (IsElementNamed(node, name)) return true;
    for (XmlNode c = node->children; c; c = c->next)
        if (HoldsElement(c, name)) return true;
    return false;
}

// Sums the struct sizes and content strings of the node, its attribute value nodes and all
// descendants; names are not counted, so the figure is an estimate.
std::size_t NodeBytes(XmlNode node) {
    std::size_t bytes = sizeof(xmlNode);
    if (node->content) bytes += std::strlen(reinterpret_cast<const char*>(node->content)) + 1;
    for (xmlAttr* a = node->type == XML_ELEMENT_NODE ? node->properties : nullptr; a; a = a->next) {
        bytes += sizeof(xmlAttr);
        for (XmlNode v = a->children; v; v = v->next)
            bytes += NodeBytes(v);
    }
    for (XmlNode c = node->children; c; c = c->next)
        bytes += NodeBytes(c);
    return bytes;
}

XmlNode Walk(XmlNode root, const std::vector<int>& path) {
    XmlNode node = root;
    for (auto it = path.begin(); node && it != path.end(); ++it)
        node = ChildAt(node, *it);
    return node;
}

} // namespace

// Exchanging in empty values leaves the source holding no nodes, so its destructor frees nothing
// the new owner holds.
TXmlDelta::TXmlDelta(TXmlDelta&& other) noexcept
    : edits_(std::exchange(other.edits_, {})), bytes_(std::exchange(other.bytes_, 0)) {}

TXmlDelta& TXmlDelta::operator=(TXmlDelta&& other) noexcept {
    if (this != &other) {
        Free();
        edits_ = std::exchange(other.edits_, {});
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

TXmlDelta::~TXmlDelta() {
    Free();
}

void TXmlDelta::Free() {
    for (Edit& edit : edits_) {
        for (XmlNode n : edit.before)
            xmlFreeNode(n);
        for (XmlNode n : edit.after)
            xmlFreeNode(n);
    }
    edits_.clear();
    bytes_ = 0;
}

XmlNode TXmlDelta::Keep(XmlNode node, bool withChildren) {
    // xmlDocCopyNode with 1 copies the whole subtree; with 2 it copies the node and its attributes
    // but no children, which is all an attribute edit needs.
    XmlNode copy = xmlDocCopyNode(node, nullptr, withChildren ? 1 : 2);
    bytes_ += NodeBytes(copy);
    return copy;
}

TXmlDelta TXmlDelta::Between(XmlNode before, XmlNode after) {
    TXmlDelta delta;
    if (!before || !after) return delta;
    std::vector<int> path;
    delta.Diff(before, after, path);
    return delta;
}

void TXmlDelta::Diff(XmlNode before, XmlNode after, std::vector<int>& path) {
    // The attribute edit changes no child positions, so child edits pushed after it still find
    // their indexes.
    if (!SameAttributes(before, after))
        edits_.push_back({path, -1, {Keep(before, false)}, {Keep(after, false)}});
    const std::vector<XmlNode> b = Children(before);
    const std::vector<XmlNode> a = Children(after);
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t head = 0;
    while (head < common && SameTree(b[head], a[head]))
        ++head;
    std::size_t tail = 0;
    // tail is bounded by common - head so the suffix never overlaps the prefix. For before [A,B,C]
    // and after [A,X,Y,C], common is 3, head stops at 1 and tail at 1, so bEnd is 2 and aEnd is 3.
    while (tail < common - head && SameTree(b[b.size() - 1 - tail], a[a.size() - 1 - tail]))
        ++tail;
    const std::size_t bEnd = b.size() - tail;
    const std::size_t aEnd = a.size() - tail;
    if (head == bEnd && head == aEnd) return;
    const auto index = [](std::size_t i) { return static_cast<int>(i); };
    // Run lengths differ, so the whole middle run becomes one edit at head, here [B] before and
    // [X,Y] after at index 1; returning keeps it the only edit at this parent.
    if (bEnd - head != aEnd - head) {
        Edit edit{path, index(head), {}, {}};
        for (std::size_t i = head; i < bEnd; ++i)
            edit.before.push_back(Keep(b[i], true));
        for (std::size_t i = head; i < aEnd; ++i)
            edit.after.push_back(Keep(a[i], true));
        edits_.push_back(std::move(edit));
        return;
    }
    // As many children before as after: elements of the same name are compared inside, others
    // are replaced one by one.
    for (std::size_t i = head; i < bEnd; ++i) {
        // Each pair replaces one node with one, so later sibling indexes stay valid for the other
        // edits here; path names the child only while Diff descends into it.
        if (b[i]->type == XML_ELEMENT_NODE && a[i]->type == XML_ELEMENT_NODE &&
            xmlStrEqual(b[i]->name, a[i]->name)) {
            path.push_back(index(i));
            Diff(b[i], a[i], path);
            path.pop_back();
        } else if (!SameTree(b[i], a[i])) {
            edits_.push_back({path, index(i), {Keep(b[i], true)}, {Keep(a[i], true)}});
        }
    }
}

void TXmlDelta::Apply(XmlNode root, bool forward) const {
    if (!root) return;
    const auto apply = [&](const Edit& edit) {
        XmlNode parent = Walk(root, edit.path);
        if (!parent) return; // not a tree in the delta's state
        const std::vector<XmlNode>& from = forward ? edit.before : edit.after;
        const std::vector<XmlNode>& to = forward ? edit.after : edit.before;
        if (edit.first < 0) {
            xmlFreePropList(parent->properties);
            parent->properties = xmlCopyPropList(parent, to.front()->properties);
            return;
        }
        XmlNode at = ChildAt(parent, edit.first);
        // Removes from.size() nodes starting at first, stopping early if the tree has fewer; at is
        // then the node the new run goes before, or null at the end. Forward on [A,B,C] with first
        // 1, before [B] and after [X,Y]: B is freed, at is C, and X and Y are linked before it,
        // giving [A,X,Y,C].
        for (std::size_t i = 0; i < from.size() && at; ++i) {
            XmlNode next = at->next;
            xmlUnlinkNode(at);
            xmlFreeNode(at);
            at = next;
        }
        for (XmlNode node : to) {
            // The stored nodes stay with the delta and a copy is linked instead; LinkBefore and
            // LinkLast keep neighbouring text nodes separate, so child indexes hold.
            XmlNode copy = xmlDocCopyNode(node, parent->doc, 1);
            if (at)
                LinkBefore(at, copy);
            else
                LinkLast(parent, copy);
        }
    };
    // The edits touch separate parts of the tree, so any order would do; backward undoes them in
    // the reverse order all the same.
    if (forward)
        std::for_each(edits_.begin(), edits_.end(), apply);
    else
        std::for_each(edits_.rbegin(), edits_.rend(), apply);
}

std::vector<XmlNode> TXmlDelta::Places(XmlNode root) const {
    std::vector<XmlNode> places;
    for (const Edit& edit : edits_)
        places.push_back(Walk(root, edit.path));
    return places;
}

bool TXmlDelta::MovesElement(std::string_view name) const {
    for (const Edit& edit : edits_) {
        // An attribute edit holds a childless copy of an element that stays in place, so it is
        // skipped; only replaced runs add or remove nodes.
        if (edit.first < 0) continue;
        for (const auto* nodes : {&edit.before, &edit.after})
            for (XmlNode n : *nodes)
                if (HoldsElement(n, name)) return true;
    }
    return false;
}

} // namespace kivora

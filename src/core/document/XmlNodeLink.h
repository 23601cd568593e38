#pragma once
// Linking a node into a tree without libxml2's xmlAddChild and xmlAddPrevSibling, which merge a new
// text node into a neighbouring text node: indentation and value texts must stay nodes of their
// own, and child indexes must hold.
#include "core/document/UnitXMLTag.h"

#include <libxml/tree.h>

namespace kivora {

// Links node as the last child of parent.
inline void LinkLast(XmlNode parent, XmlNode node) {
    node->parent = parent;
    node->prev = parent->last;
    node->next = nullptr;
    if (parent->last)
        parent->last->next = node;
    else
        parent->children = node;
    parent->last = node;
}

// Links node just before ref.
inline void LinkBefore(XmlNode ref, XmlNode node) {
    XmlNode parent = ref->parent;
    node->parent = parent;
    node->next = ref;
    node->prev = ref->prev;
    if (ref->prev)
        ref->prev->next = node;
    else if (parent)
        parent->children = node;
    ref->prev = node;
}

} // namespace kivora

#pragma once
// TXmlDelta: what changed between two states of one element tree, kept as the parts that differ
// (a run of children replaced under one parent, or the attributes of one element), each with its
// content before and after. Applied forward it takes a tree in the earlier state to the later one;
// applied backward, the other way. Positions are child indexes from the root element, so a delta
// taken between two copies applies to either; the nodes held belong to no document.
#include "core/document/UnitXMLTag.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace kivora {

class TXmlDelta {
public:
    TXmlDelta() = default;
    TXmlDelta(TXmlDelta&& other) noexcept;
    TXmlDelta& operator=(TXmlDelta&& other) noexcept;
    TXmlDelta(const TXmlDelta&) = delete;
    TXmlDelta& operator=(const TXmlDelta&) = delete;
    ~TXmlDelta();

    // The changes that take the tree under `before` to the tree under `after` (root elements).
    static TXmlDelta Between(XmlNode before, XmlNode after);

    bool Empty() const { return edits_.empty(); }
    // Applies the changes to the tree under root; forward: from the earlier to the later state.
    void Apply(XmlNode root, bool forward) const;
    // The nodes under root (in the state after applying) below which something changed: the parent
    // of each replaced run, or the element whose attributes changed.
    std::vector<XmlNode> Places(XmlNode root) const;
    // Whether a node added or removed by the changes is an element of that name or holds one.
    bool MovesElement(std::string_view name) const;
    // A rough count of the memory the delta holds.
    std::size_t Bytes() const { return bytes_; }

private:
    struct Edit {
        std::vector<int> path;       // child indexes from the root to the parent (or element)
        int first = 0;               // the first child replaced; -1 for an attribute change
        std::vector<XmlNode> before; // for an attribute change: one childless element copy
        std::vector<XmlNode> after;
    };
    void Diff(XmlNode before, XmlNode after, std::vector<int>& path);
    XmlNode Keep(XmlNode node, bool withChildren);
    void Free();

    std::vector<Edit> edits_;
    std::size_t bytes_ = 0;
};

} // namespace kivora

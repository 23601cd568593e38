#include "core/app/DocumentUndo.h"

#include "core/app/ViewModeTexts.h"
#include "core/document/ScheduleSchema.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kivora {

namespace {

void WriteLists(TCoEditWorkspace& ws) {
    TXMLTag& doc = ws.Document();
    ws.Model().WriteLines(0);
    XmlNode root = doc.RootTagCreate();
    ws.Restrictions().WriteToNode(doc, doc.FindOrAddTag(root, tag::RestrictionBlock));
    ws.Suppressions().WriteToNode(doc, doc.FindOrAddTag(root, tag::SuppressionBlock));
}

// The lists, the change count, the tree and the lines read again from the document.
void ReloadAll(TCoEditWorkspace& ws) {
    TXMLTag& doc = ws.Document();
    TScheduleModel& model = ws.Model();
    XmlNode root = doc.RootTag();
    const TCoListDefaults defaults{&ws.Store(), ws.Parameters().SettingsRootKey()};
    ws.Restrictions().LoadFromNode(doc, doc.FindTag(root, tag::RestrictionBlock), defaults);
    ws.Suppressions().LoadFromNode(doc, doc.FindTag(root, tag::SuppressionBlock), defaults);
    const auto changeCount =
        static_cast<std::int32_t>(doc.ReadTextInt(doc.FindTag(root, tag::Cover), tag::ChangeCount));
    // The view mode stays; a change count that the state no longer reaches takes the view back
    // to the current order schedule.
    if (changeCount != model.View().changeCount) {
        model.SetChangeCount(changeCount);
        if (!IsModeOffered(model.View().mode, changeCount)) model.SelectMode(0);
    }
    model.Rebuild(0);
}

bool IsLineElement(XmlNode node) {
    return TXMLTag::TagName(node) == tag::Line;
}

// Whether the node is the breakdown block or lies in it.
bool InBreakdown(XmlNode node) {
    for (; node; node = TXMLTag::ParentTag(node))
        if (TXMLTag::TagName(node) == tag::Breakdown) return true;
    return false;
}

// The line elements at or below the node.
void CollectLines(XmlNode node, std::unordered_set<XmlNode>& lines) {
    if (IsLineElement(node)) lines.insert(node);
    for (XmlNode child = TXMLTag::FirstChildTag(node); child; child = TXMLTag::NextSiblingTag(child))
        CollectLines(child, lines);
}

// The level-4 line whose element holds the node (or is it); none when the node lies outside the
// lines or in a 工種 or 種別 element itself.
XmlNode DetailLineOf(const TXMLTag& doc, XmlNode node) {
    for (; node; node = TXMLTag::ParentTag(node)) {
        if (!IsLineElement(node)) continue;
        const std::int64_t level = doc.ReadTextInt(node, tag::Level);
        if (level == 4) return node;
        if (level < 4) return nullptr;
    }
    return nullptr;
}

} // namespace

std::string DocumentSnapshot(TCoEditWorkspace& ws) {
    ws.Touch();
    WriteLists(ws);
    // Indented as a save indents it: a write-back leaves the blanks between elements as they
    // happen to fall, and the same document must give the same bytes.
    ws.Document().SetIndent(true);
    return ws.Document().SaveToBytes();
}

void TDocumentUndo::WriteBack() {
    WriteLists(ws_);
    ws_.Document().SetIndent(true);
    ws_.Document().Reindent();
}

TXmlDelta TDocumentUndo::TakeChanges() {
    WriteBack();
    TXmlDelta changes = TXmlDelta::Between(copy_.RootTag(), ws_.Document().RootTag());
    changes.Apply(copy_.RootTag(), true);
    Synced();
    return changes;
}

void TDocumentUndo::Reset(bool clean) {
    history_.Reset(clean);
    if (!ws_.HasDocument()) {
        copy_.Clear();
        return;
    }
    WriteBack();
    copy_.Assign(ws_.Document());
    Synced();
}

bool TDocumentUndo::Record(std::string_view caption) {
    if (!ws_.HasDocument()) return false;
    TXmlDelta changes = TakeChanges();
    // A command that saved the file (a history command asks to save first) leaves the document
    // as it is on disk.
    if (!ws_.Modified()) {
        history_.MarkSaved(std::move(changes));
        return false;
    }
    if (!history_.Record(caption, std::move(changes))) return false;
    ws_.SetModified(!history_.IsClean());
    return true;
}

void TDocumentUndo::MarkSaved() {
    if (!ws_.HasDocument()) return;
    if (ws_.Modified())
        Absorb(); // not written, or written as a copy
    else
        history_.MarkSaved(TakeChanges());
}

void TDocumentUndo::Absorb() {
    if (ws_.HasDocument()) history_.Absorb(TakeChanges());
}

bool TDocumentUndo::Move(bool forward) {
    const TUndoStep* step = forward ? history_.Redo() : history_.Undo();
    if (!step) return false;
    TXMLTag& doc = ws_.Document();
    // After a step, a recording or a reset nothing has touched the document or the model, so the
    // document is the kept copy. Otherwise a change without a step (Absorb) may have been missed
    // and writing back rewrites parts of the document (the history list, the lists) even when
    // nothing changed: whatever differs from the kept copy is dropped first, as a return to the
    // kept state drops it. The step then comes into the copy as well; the document is read back
    // from what the step reached.
    bool whole = false;
    if (!InSync()) {
        WriteBack();
        const TXmlDelta stray = TXmlDelta::Between(copy_.RootTag(), doc.RootTag());
        whole = !stray.Empty();
        stray.Apply(doc.RootTag(), false);
    }
    step->Apply(copy_.RootTag(), forward, [](const TXmlDelta&, const std::vector<XmlNode>&) {});
    // What the step reached: the detail lines whose elements changed in place, or, for a change
    // to the breakdown's shape or names, the lines under it (the others are kept as they are).
    std::vector<XmlNode> lines;
    std::unordered_set<XmlNode> reread;
    bool shape = false;
    step->Apply(doc.RootTag(), forward, [&](const TXmlDelta& delta, const std::vector<XmlNode>& places) {
        shape = shape || delta.MovesElement(tag::Line);
        for (XmlNode place : places) {
            if (!place || !InBreakdown(place)) {
                whole = true;
                continue;
            }
            CollectLines(place, reread);
            XmlNode line = DetailLineOf(doc, place);
            if (!line) shape = true;
            if (line && std::find(lines.begin(), lines.end(), line) == lines.end()) {
                lines.push_back(line);
                reread.insert(line);
            }
        }
    });
    TScheduleModel& model = ws_.Model();
    if (!whole && !shape) {
        std::unordered_map<XmlNode, TSlObj*> byElement;
        for (TSlObj* line : model.Rows())
            byElement.emplace(line->Element(), line);
        for (XmlNode element : lines) {
            const auto found = byElement.find(element);
            if (found == byElement.end() || !model.ReloadLine(*found->second)) {
                shape = true;
                break;
            }
        }
    }
    if (whole)
        ReloadAll(ws_);
    else if (shape)
        model.RebuildKeeping(0, [&](XmlNode element) { return reread.count(element) > 0; });
    whole = whole || shape;
    ws_.Recompute();
    linesKept_ = !whole;
    Synced();
    ws_.SetModified(!history_.IsClean());
    return true;
}

} // namespace kivora

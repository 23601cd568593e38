#pragma once
// Undo and redo of the open document. The document as a save would write it (the sheet values and
// the document's lists written back, indented) is kept as a copy; after each command the
// differences from that copy are the command's step. Undo and redo apply a step to the document
// and read again only what it reached: the lines whose elements changed in place, or, when the
// breakdown or anything outside the lines changed, the lists, tree and lines as after an open.
#include "core/app/CoEditWorkspace.h"
#include "core/app/UndoHistory.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kivora {

// The serialized document as a save would write it (the sheet values and lists written back).
std::string DocumentSnapshot(TCoEditWorkspace& ws);

class TDocumentUndo {
public:
    explicit TDocumentUndo(TCoEditWorkspace& ws) : ws_(ws) {}

    const TUndoHistory& History() const { return history_; }
    // Starts the steps afresh from the document as it stands (open, adopt).
    void Reset(bool clean);
    // After a command: a step named caption when the document changed. True when one was recorded.
    bool Record(std::string_view caption);
    // After a save: the document as written is the clean state. After a save that did not write
    // the document's own file: as Absorb.
    void MarkSaved();
    // After a change that is no step of its own (a view mode writing back another variant, a
    // save's values): it becomes part of the current state, kept by undo and redo over it.
    void Absorb();
    // Applies the last step backward (Undo) or the next forward (Redo) and recomputes the schedule;
    // false when there is nothing to do.
    bool Undo() { return Move(false); }
    bool Redo() { return Move(true); }
    // Whether the last undo or redo kept the lines and the period columns (only values changed),
    // so the sheets need refilling, not laying out again.
    bool LinesKept() const { return linesKept_; }

private:
    // Writes the model and the lists into the document and indents it as a save does.
    void WriteBack();
    // The changes since the kept copy, which then takes them.
    TXmlDelta TakeChanges();
    bool Move(bool forward);
    // The document now matches the kept copy and the model.
    void Synced() { synced_ = ws_.Revision(); }
    bool InSync() const { return synced_ == ws_.Revision(); }

    TCoEditWorkspace& ws_;
    TXMLTag copy_;
    // The workspace's revision when the document last matched the copy and the model.
    std::optional<std::uint64_t> synced_;
    TUndoHistory history_;
    bool linesKept_ = false;
};

} // namespace kivora

/*
 * Keeps undo steps as tree deltas, each tagged with the direction that redoing its step applies it
 * in. The history holds the steps, the current state's index, the bytes held and the saved state's
 * index; Record and Absorb add deltas, then Trim drops the oldest steps. Undo and Redo only move
 * the index and return the step for the caller to apply.
 */
#include "core/app/UndoHistory.h"

namespace kivora {

TUndoStep::TUndoStep(TXmlDelta delta) {
    parts_.emplace_back(std::make_shared<const TXmlDelta>(std::move(delta)), true);
}

void TUndoStep::Append(std::shared_ptr<const TXmlDelta> delta) {
    parts_.emplace_back(std::move(delta), true);
}

void TUndoStep::Prepend(std::shared_ptr<const TXmlDelta> delta) {
    // Tagged false, so a redo first takes the absorbed change away and an undo ends by putting it
    // back.
    parts_.insert(parts_.begin(), Part(std::move(delta), false));
}

std::size_t TUndoStep::Bytes() const {
    std::size_t bytes = 0;
    for (const Part& part : parts_)
        bytes += part.first->Bytes();
    return bytes;
}

void TUndoHistory::Reset(bool clean) {
    steps_.clear();
    bytes_ = 0;
    position_ = 0;
    clean_ = clean ? std::optional<std::size_t>(0) : std::nullopt;
}

// An empty change records nothing and keeps the redo steps.
bool TUndoHistory::Record(std::string_view caption, TXmlDelta changes) {
    if (changes.Empty()) return false;
    while (steps_.size() > position_) {
        bytes_ -= steps_.back().step.Bytes();
        steps_.pop_back();
    }
    // A saved state among the dropped redo steps can no longer be reached.
    if (clean_ && *clean_ > position_) clean_.reset();
    steps_.push_back({std::string(caption), TUndoStep(std::move(changes))});
    bytes_ += steps_.back().step.Bytes();
    ++position_;
    Trim();
    return true;
}

void TUndoHistory::Trim() {
    // The byte limit stops when one step is left before the current state, so the latest command
    // stays undoable however large it is; the step limit has no such floor.
    while (!steps_.empty() && (steps_.size() > maxSteps_ || (bytes_ > maxBytes_ && position_ > 1))) {
        bytes_ -= steps_.front().step.Bytes();
        steps_.pop_front();
        --position_;
        // Clean indexes shift down with the dropped step, and a clean state 0 is lost with it.
        if (clean_) clean_ = *clean_ == 0 ? std::nullopt : std::optional<std::size_t>(*clean_ - 1);
    }
}

void TUndoHistory::MarkSaved(TXmlDelta changes) {
    clean_ = position_;
    // The saved state is the current one with the save's own values.
    Absorb(std::move(changes));
}

void TUndoHistory::Absorb(TXmlDelta changes) {
    if (changes.Empty()) return;
    const auto shared = std::make_shared<const TXmlDelta>(std::move(changes));
    // A delta shared by both neighbours is counted in bytes_ once per step holding it, matching
    // what Bytes() sums when the steps are dropped.
    if (position_ > 0) {
        steps_[position_ - 1].step.Append(shared);
        bytes_ += shared->Bytes();
    }
    if (position_ < steps_.size()) {
        steps_[position_].step.Prepend(shared);
        bytes_ += shared->Bytes();
    }
    Trim();
}

std::string TUndoHistory::UndoText() const {
    return CanUndo() ? std::string(kUndoCaption) + " " + steps_[position_ - 1].caption
                     : std::string(kUndoCaption);
}

std::string TUndoHistory::RedoText() const {
    return CanRedo() ? std::string(kRedoCaption) + " " + steps_[position_].caption
                     : std::string(kRedoCaption);
}

const TUndoStep* TUndoHistory::Undo() {
    if (!CanUndo()) return nullptr;
    return &steps_[--position_].step;
}

const TUndoStep* TUndoHistory::Redo() {
    if (!CanRedo()) return nullptr;
    return &steps_[position_++].step;
}

} // namespace kivora

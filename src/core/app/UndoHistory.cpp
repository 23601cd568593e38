#include "core/app/UndoHistory.h"

namespace kivora {

void TUndoHistory::Reset(std::string state, bool clean) {
    captions_.clear();
    states_.clear();
    bytes_ = state.size();
    states_.push_back(std::move(state));
    position_ = 0;
    clean_ = clean ? std::optional<std::size_t>(0) : std::nullopt;
}

bool TUndoHistory::Record(std::string_view caption, std::string state) {
    if (state == states_[position_]) return false;
    while (captions_.size() > position_) {
        bytes_ -= states_.back().size();
        states_.pop_back();
        captions_.pop_back();
    }
    // A saved state among the dropped redo steps can no longer be reached.
    if (clean_ && *clean_ > position_) clean_.reset();
    bytes_ += state.size();
    states_.push_back(std::move(state));
    captions_.emplace_back(caption);
    ++position_;
    Trim();
    return true;
}

void TUndoHistory::Trim() {
    while (!captions_.empty() && (captions_.size() > maxSteps_ || (bytes_ > maxBytes_ && position_ > 1))) {
        bytes_ -= states_.front().size();
        states_.pop_front();
        captions_.pop_front();
        --position_;
        if (clean_) clean_ = *clean_ == 0 ? std::nullopt : std::optional<std::size_t>(*clean_ - 1);
    }
}

void TUndoHistory::MarkSaved(std::string state) {
    // The save may have written values of its own (the file name); the current state takes them.
    bytes_ = bytes_ - states_[position_].size() + state.size();
    states_[position_] = std::move(state);
    clean_ = position_;
}

std::string TUndoHistory::UndoText() const {
    return CanUndo() ? std::string(kUndoCaption) + " " + captions_[position_ - 1] : std::string(kUndoCaption);
}

std::string TUndoHistory::RedoText() const {
    return CanRedo() ? std::string(kRedoCaption) + " " + captions_[position_] : std::string(kRedoCaption);
}

std::optional<std::string> TUndoHistory::Undo() {
    if (!CanUndo()) return std::nullopt;
    return states_[--position_];
}

std::optional<std::string> TUndoHistory::Redo() {
    if (!CanRedo()) return std::nullopt;
    return states_[++position_];
}

} // namespace kivora

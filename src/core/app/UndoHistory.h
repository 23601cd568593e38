#pragma once
// The undo and redo steps of the open document. A step keeps what the command changed in the
// document tree (the parts before and after), so an undo puts back exactly the tree the command
// started from without copying the whole document. The steps are bounded by a number and by the
// memory they hold; the oldest go first.
#include "core/document/XmlDelta.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivora {

inline constexpr std::string_view kUndoCaption = "元に戻す";
inline constexpr std::string_view kRedoCaption = "やり直し";

// One step: the changes of a command, and of a save made while the step was the last one done
// (a save may write values of its own, such as the file name), in the order they were made.
class TUndoStep {
public:
    explicit TUndoStep(TXmlDelta delta);
    // Applies the step to the tree under root: forward redoes it, backward undoes it. visit is
    // called after each change with the places it reached (TXmlDelta::Places).
    template <typename Visit> void Apply(XmlNode root, bool forward, Visit&& visit) const {
        const auto one = [&](const Part& part) {
            const bool dir = part.second == forward;
            part.first->Apply(root, dir);
            visit(*part.first, part.first->Places(root));
        };
        if (forward)
            for (const Part& part : parts_)
                one(part);
        else
            for (auto it = parts_.rbegin(); it != parts_.rend(); ++it)
                one(*it);
    }
    // A change made after the step (forward) or, taken backward, before it.
    void Append(std::shared_ptr<const TXmlDelta> delta);
    void Prepend(std::shared_ptr<const TXmlDelta> delta);
    std::size_t Bytes() const;

private:
    // A delta and whether the step's forward direction applies it forward.
    using Part = std::pair<std::shared_ptr<const TXmlDelta>, bool>;
    std::vector<Part> parts_;
};

class TUndoHistory {
public:
    static constexpr std::size_t kDefaultSteps = 500;
    static constexpr std::size_t kDefaultBytes = std::size_t{256} << 20;

    explicit TUndoHistory(std::size_t maxSteps = kDefaultSteps, std::size_t maxBytes = kDefaultBytes)
        : maxSteps_(maxSteps), maxBytes_(maxBytes) {}

    // A document opened or adopted: no steps. clean: whether the state is the one on disk (an
    // adopted document is not).
    void Reset(bool clean = true);
    // After a command: a step when the document changed (the redo steps go). True when a step was
    // recorded.
    bool Record(std::string_view caption, TXmlDelta changes);
    // After a save: the current state is now the one on disk; changes: what the save wrote into
    // the document since the last step.
    void MarkSaved(TXmlDelta changes);
    // Changes that become part of the current state: the step into it ends with them, and the
    // step out of it takes them away first.
    void Absorb(TXmlDelta changes);

    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ < steps_.size(); }
    // "元に戻す 工種体系の追加" / "やり直し ..."; the bare word when there is nothing to do.
    std::string UndoText() const;
    std::string RedoText() const;
    // The step to apply backward (Undo) or forward (Redo), and the current state moves; none when
    // there is nothing to do.
    const TUndoStep* Undo();
    const TUndoStep* Redo();

    // True while the current state is the one saved (or opened).
    bool IsClean() const { return clean_ && *clean_ == position_; }
    std::size_t StepCount() const { return steps_.size(); }
    std::size_t HeldBytes() const { return bytes_; }

private:
    void Trim();

    struct Entry {
        std::string caption;
        TUndoStep step;
    };
    // steps_[i] leads from state i to state i + 1.
    std::deque<Entry> steps_;
    std::size_t position_ = 0; // the current state's index
    std::optional<std::size_t> clean_ = 0;
    std::size_t bytes_ = 0;
    std::size_t maxSteps_;
    std::size_t maxBytes_;
};

} // namespace kivora

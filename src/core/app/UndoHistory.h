#pragma once
// The undo and redo steps of the open document. The serialized document is kept as it stood
// before and after each command, so an undo puts back exactly the bytes the command started
// from. The steps are bounded by a number and by the bytes they hold; the oldest go first.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace kivora {

inline constexpr std::string_view kUndoCaption = "元に戻す";
inline constexpr std::string_view kRedoCaption = "やり直し";

class TUndoHistory {
public:
    static constexpr std::size_t kDefaultSteps = 500;
    static constexpr std::size_t kDefaultBytes = std::size_t{256} << 20;

    explicit TUndoHistory(std::size_t maxSteps = kDefaultSteps, std::size_t maxBytes = kDefaultBytes)
        : maxSteps_(maxSteps), maxBytes_(maxBytes) {}

    // A document opened or adopted: no steps, and this state is the current one. clean: whether the
    // state is the one on disk (an adopted document is not).
    void Reset(std::string state, bool clean = true);
    // After a command: a step when the state differs from the current one (the redo steps go).
    // True when a step was recorded.
    bool Record(std::string_view caption, std::string state);
    // The state after a save: the current state is now the one on disk.
    void MarkSaved(std::string state);

    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ < captions_.size(); }
    // "元に戻す 工種体系の追加" / "やり直し ..."; the bare word when there is nothing to do.
    std::string UndoText() const;
    std::string RedoText() const;
    // The state to put back, and the current state moves there; none when there is nothing to do.
    std::optional<std::string> Undo();
    std::optional<std::string> Redo();

    // True while the current state is the one saved (or opened).
    bool IsClean() const { return clean_ && *clean_ == position_; }
    const std::string& Current() const { return states_[position_]; }
    std::size_t StepCount() const { return captions_.size(); }
    std::size_t HeldBytes() const { return bytes_; }

private:
    void Trim();

    // states_[i] is the document after the first i steps; captions_[i] names step i + 1.
    std::deque<std::string> states_{std::string()};
    std::deque<std::string> captions_;
    std::size_t position_ = 0; // the current state's index
    std::optional<std::size_t> clean_ = 0;
    std::size_t bytes_ = 0;
    std::size_t maxSteps_;
    std::size_t maxBytes_;
};

} // namespace kivora

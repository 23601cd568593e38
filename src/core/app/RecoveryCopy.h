#pragma once
// Recovery copies of the open document. While the document is modified, a copy of it as a save
// would write it is kept beside the per-user settings (one per running editor, named after its
// process), written atomically every few minutes. A clean close or a save removes it; after a
// crash the next start finds the copies of editors that are no longer running and offers them.
#include "core/app/CoEditWorkspace.h"
#include "core/settings/ConfigForm.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kivora {

// "<root>\Options" value of the interval in minutes; 0 turns the copies off.
inline constexpr std::string_view kAutosaveMinutesValue = "AutoSaveMinutes";
inline constexpr int kDefaultAutosaveMinutes = 5;
inline constexpr int kMaxAutosaveMinutes = TConfigForm::kMaxAutosaveMinutes;

int ReadAutosaveMinutes(const TRegistryStore& store, std::string_view rootKey);
void WriteAutosaveMinutes(const TRegistryStore& store, std::string_view rootKey, int minutes);

// A copy left by an editor that has ended.
struct TRecoveryCopy {
    std::filesystem::path copy;     // the document bytes
    std::filesystem::path document; // the file the document was opened from; empty for a new one
    std::time_t written = 0;
};

class TRecoveryStore {
public:
    // folder: where the copies live; pid: the process whose copy Write and Remove handle.
    TRecoveryStore(std::filesystem::path folder, long pid);
    // The folder beside the per-user settings of the workspace.
    static std::filesystem::path FolderOf(const TCoEditWorkspace& ws);

    // Writes this process's copy (document bytes, then the note naming the document); false with
    // the reason when it could not be written.
    bool Write(std::string_view bytes, const std::filesystem::path& document, std::string& error) const;
    void Remove() const;
    // The copies of processes that are no longer running, newest first. A copy whose document was
    // saved after the copy was written is stale: it is removed and not offered.
    std::vector<TRecoveryCopy> Left() const;
    static void Discard(const TRecoveryCopy& copy);
    // "yyyy/mm/dd hh:mm" of the copy's writing, local time.
    static std::string WrittenText(const TRecoveryCopy& copy);

private:
    std::filesystem::path CopyPath(long pid) const;
    std::filesystem::path folder_;
    long pid_;
};

// The timer's work: a copy when the document has been modified for an interval since the last
// copy; the copy goes when the document is clean again.
class TAutosave {
public:
    using Clock = std::chrono::steady_clock;
    TAutosave(TCoEditWorkspace& ws, TRecoveryStore store) : ws_(ws), store_(std::move(store)) {}

    void SetInterval(std::chrono::minutes interval) { interval_ = interval; }
    std::chrono::minutes Interval() const { return interval_; }
    // True when a copy was written now.
    bool Tick(Clock::time_point now);
    // The document was saved, closed clean or replaced: its copy goes.
    void Clean();
    const TRecoveryStore& Store() const { return store_; }

private:
    TCoEditWorkspace& ws_;
    TRecoveryStore store_;
    std::chrono::minutes interval_{kDefaultAutosaveMinutes};
    std::optional<Clock::time_point> since_; // when the document was first seen modified, or copied
};

inline constexpr std::string_view kAskRecover =
    "前回の終了時に保存されなかった変更の回復用コピーがあります（{} 保存）。\r\n{}\r\n回復しますか？";

} // namespace kivora

/*
 * Keeps and finds recovery copies. Each editor writes <pid>.xml with the document bytes and
 * <pid>.txt naming the document's file into the recovery folder. TAutosave decides from the
 * workspace's modified state when to write these files and when to remove them. At start, Left
 * scans the folder for copies left by processes that no longer run. The interval setting is
 * clamped to 0..kMaxAutosaveMinutes both when it is read and when it is written.
 */
#include "core/app/RecoveryCopy.h"

#include "core/app/DocumentUndo.h"
#include "core/app/FileLock.h"
#include "core/settings/Options.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCopyExtension = ".xml";
constexpr std::string_view kNoteExtension = ".txt";

bool Running(long pid) {
    // Signal 0 only tests that the process exists. EPERM means it exists under another user, so it
    // still counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<std::time_t> ModifiedTime(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_mtime;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int ReadAutosaveMinutes(const TRegistryStore& store, std::string_view rootKey) {
    const int minutes =
        store.ReadInteger(OptionsKey(rootKey), kAutosaveMinutesValue, kDefaultAutosaveMinutes);
    return std::clamp(minutes, 0, kMaxAutosaveMinutes);
}

void WriteAutosaveMinutes(const TRegistryStore& store, std::string_view rootKey, int minutes) {
    store.WriteInteger(OptionsKey(rootKey), kAutosaveMinutesValue,
                       std::clamp(minutes, 0, kMaxAutosaveMinutes));
}

TRecoveryStore::TRecoveryStore(fs::path folder, long pid) : folder_(std::move(folder)), pid_(pid) {}

fs::path TRecoveryStore::FolderOf(const TCoEditWorkspace& ws) {
    return ws.Store().KeyFolder(ws.Parameters().SettingsRootKey() + "\\Recovery");
}

fs::path TRecoveryStore::CopyPath(long pid) const {
    return folder_ / (std::to_string(pid) + std::string(kCopyExtension));
}

bool TRecoveryStore::Write(std::string_view bytes, const fs::path& document, std::string& error) const {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    fs::path note = CopyPath(pid_);
    note.replace_extension(kNoteExtension);
    // The copy is written before the note; if the copy fails, the note is not written and error
    // holds the reason.
    return WriteFileAtomically(CopyPath(pid_), bytes, error) &&
           WriteFileAtomically(note, document.string(), error);
}

void TRecoveryStore::Remove() const {
    // Discard needs only the copy path, since it derives the note path from it.
    Discard({CopyPath(pid_), {}, 0});
}

void TRecoveryStore::Discard(const TRecoveryCopy& copy) {
    std::error_code ec;
    fs::path note = copy.copy;
    note.replace_extension(kNoteExtension);
    fs::remove(copy.copy, ec);
    fs::remove(note, ec);
}

std::vector<TRecoveryCopy> TRecoveryStore::Left() const {
    std::vector<TRecoveryCopy> copies;
    std::error_code ec;
    // A missing folder ends the iteration through ec, giving no copies.
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        const fs::path& path = entry.path();
        if (path.extension() != kCopyExtension) continue;
        char* end = nullptr;
        const std::string stem = path.stem().string();
        const long pid = std::strtol(stem.c_str(), &end, 10);
        // Skips stems that are not a whole number (for example "12a"), this process's own pid, and
        // processes still running.
        if (end == stem.c_str() || *end != '\0' || pid == pid_ || Running(pid)) continue;
        fs::path note = path;
        note.replace_extension(kNoteExtension);
        // A missing note reads as empty text, so the copy is treated as belonging to a new
        // document and is never found stale. A missing modification time gives 0.
        TRecoveryCopy copy{path, ReadAll(note), ModifiedTime(path).value_or(0)};
        const auto saved = copy.document.empty() ? std::nullopt : ModifiedTime(copy.document);
        // Example: a copy written at 10:00 whose document was saved at 10:05 is discarded.
        if (saved && *saved > copy.written) {
            Discard(copy);
            continue;
        }
        copies.push_back(std::move(copy));
    }
    std::sort(copies.begin(), copies.end(),
              [](const TRecoveryCopy& a, const TRecoveryCopy& b) { return a.written > b.written; });
    return copies;
}

std::string TRecoveryStore::WrittenText(const TRecoveryCopy& copy) {
    std::tm local{};
    ::localtime_r(&copy.written, &local);
    return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min);
}

// Example with 5 minutes: the document is first seen modified at 0, a copy is written on the first
// tick at 5 or later, and the next copy comes 5 minutes after that. since_ is left unchanged when
// writing fails, so each later tick tries again.
bool TAutosave::Tick(Clock::time_point now) {
    if (!ws_.HasDocument() || !ws_.Modified()) {
        // Clean again (saved, or undone to the saved state): the copy has nothing to recover.
        if (since_) Clean();
        return false;
    }
    // An interval of 0 or less stops new copies, but a copy already written stays until the
    // document is clean.
    if (interval_.count() <= 0) return false;
    if (!since_) since_ = now;
    if (now - *since_ < interval_) return false;
    std::string error;
    // A document not held by the lock is noted with an empty path, as if it were new.
    const fs::path document = ws_.Lock().Held() ? ws_.Lock().Path() : fs::path();
    if (!store_.Write(DocumentSnapshot(ws_), document, error)) return false;
    since_ = now;
    return true;
}

// Remove runs once per modified spell, because Tick calls Clean only while since_ is set.
void TAutosave::Clean() {
    since_.reset();
    store_.Remove();
}

} // namespace kivora

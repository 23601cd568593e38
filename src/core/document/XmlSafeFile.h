#pragma once
// Whole-file reads with a size ceiling, and the one writer that replaces a file's content.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kivora {

// The file's bytes; EXMLFileError naming the file when it cannot be opened or read, is no regular
// file, or is larger than the ceiling. The file is checked before anything is read, and a FIFO or
// device never blocks the open.
std::string ReadWholeFile(const std::filesystem::path& path, std::uint64_t ceiling);

// How WriteReplacing writes.
struct TReplaceOptions {
    // A descriptor open for writing on the target (the held file of a document), written through
    // when the file cannot be replaced; -1 opens the target itself then.
    int heldFd = -1;
    // Keep the new file open (and locked) and hand its descriptor back.
    bool keepOpen = false;
};

// What WriteReplacing did.
struct TReplaceResult {
    bool written = false;
    std::string error; // the reason, with the system's text, when not written
    // The new file's descriptor (locked for writing) when keepOpen and the file was replaced;
    // -1 when the content was written through an existing descriptor or nothing was kept.
    int newFd = -1;
};

// Where writing to path goes, the one rule of every file Kivora writes: a symbolic link stays a
// link and the file it points to gets the content (a dangling link's target is created). A link
// in a sticky folder that everybody may write (such as /tmp) is followed only when the user or
// the folder's owner owns it, as the system's protected-symlinks rule has it; nothing then, with
// the reason.
std::optional<std::filesystem::path> WriteDestination(const std::filesystem::path& path, std::string& error);

// Gives path the bytes as its new content. One rule for every file Kivora writes:
// - The file written is WriteDestination's; a refused link is not written through.
// - Normally a new file is written beside the target under a name that says what it is
//   (".<name>.kivora-unfinished-save-XXXXXX"), flushed, given the target's mode and (where the
//   user may set it) owner, and renamed over the target: the old content stays whole until then.
//   Such files left behind by an interrupted save of the same target (the user's, and locked by
//   no save still at work) are removed first.
// - When the target's folder takes no new file but the target itself is writable, or the target
//   has several hard links (which must all see the new content), a complete copy is first written
//   to the user's private folder, then the target is rewritten in place; mode and owner are kept.
//   When that in-place write fails, the copy is left and the reason names it.
TReplaceResult WriteReplacing(const std::filesystem::path& path, std::string_view bytes,
                              const TReplaceOptions& options = {});

// WriteReplacing that raises EXMLFileError naming the target with the reason on failure.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Takes the advisory write lock on the whole of an open file (open-file-description locks where
// the system has them); false when another holder has it. A document's lock and a save in progress
// both hold it, so a file being written is never taken for a leftover.
bool LockForWriting(int fd);

// The leftover-file prefix of a target: ".<name>.kivora-unfinished-save-".
std::string UnfinishedSavePrefix(const std::filesystem::path& target);

// Removes what an older writer, which held no lock, left beside path when it was cut short:
// "<name><tag>" and "<name><tag>.XXXXXX", where they are the user's own regular files untouched
// for ten minutes.
void RemoveOldLeftovers(const std::filesystem::path& path, std::string_view tag);

} // namespace kivora

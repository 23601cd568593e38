/*
 * Keeps a descriptor on an opened file, locked for writing when that succeeds, and writes files by
 * replacement. Acquire opens read-write and locks; failing either, it falls back to a read-only
 * descriptor and marks readOnly_. Replace writes through the held descriptor when it holds the
 * write lock on that file, refuses when another holder has the file locked, and afterwards holds
 * the descriptor on the new file or acquires the path again.
 */
#include "core/app/FileLock.h"

#include "core/document/XmlSafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivora {
namespace {

// The open file and the path name the same file (however the path is spelt).
bool SameFile(int fd, const std::filesystem::path& path) {
    // Device and inode are compared, so two spellings of one file match; a failed stat on either
    // side counts as different.
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

} // namespace

bool TFileLock::Holds(const std::filesystem::path& path) const {
    return Held() && SameFile(fd_, path);
}

bool TFileLock::Acquire(const std::filesystem::path& path) {
    // Releasing first means a failed open leaves nothing held, not the previous file.
    Release();
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && !LockForWriting(fd)) {
        ::close(fd);
        fd = -1;
    }
    // readOnly_ is set when the read-write open or its lock failed; only when the read-only open
    // also fails is false returned.
    readOnly_ = fd < 0;
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    fd_ = fd;
    path_ = path;
    return true;
}

void TFileLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    readOnly_ = false;
    path_.clear();
}

bool IsLockedByOther(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // A file that cannot be opened read-write, missing or not permitted, counts as not locked.
    if (fd < 0) return false;
    const bool free = LockForWriting(fd);
    ::close(fd);
    return !free;
}

bool TFileLock::Replace(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
    // Only a held read-write lock on the same file lets the write go through our descriptor.
    const bool ours = Held() && !readOnly_ && SameFile(fd_, path);
    if (!ours && IsLockedByOther(path)) {
        error = path.string() + " is open in another instance";
        return false;
    }
    TReplaceResult result = WriteReplacing(path, bytes, {.heldFd = ours ? fd_ : -1, .keepOpen = true});
    if (!result.written) {
        error = result.error;
        return false;
    }
    // A new descriptor means the file was replaced, so the old descriptor no longer names it.
    if (result.newFd >= 0) {
        // The lock moves to the new file.
        Release();
        fd_ = result.newFd;
        path_ = path;
    } else if (!ours) {
        // Written in place through a descriptor of its own: the file is locked as when opened.
        Acquire(path);
    }
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
    // Unlike Replace, no lock is checked or taken.
    TReplaceResult result = WriteReplacing(path, bytes);
    if (!result.written) error = result.error;
    return result.written;
}

} // namespace kivora

#pragma once
// The lock on the open schedule file: the file is held open for the whole time the document is
// open, with a POSIX advisory write lock that keeps other instances from writing it. Open file
// description locks are used where the system has them, so that the lock belongs to this handle
// and is not dropped when some other handle of the same file in this process is closed.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace kivora {

class TFileLock {
public:
    TFileLock() = default;
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    ~TFileLock() { Release(); }

    // Opens the file for reading and writing under a write lock; when another holder has the lock
    // (or writing is not allowed), opens it for reading only. Returns false when it cannot be
    // opened at all.
    bool Acquire(const std::filesystem::path& path);
    void Release();

    void Swap(TFileLock& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(readOnly_, other.readOnly_);
        std::swap(path_, other.path_);
    }
    // The held file is the file the path names (however the path is spelt).
    bool Holds(const std::filesystem::path& path) const;

    bool Held() const { return fd_ >= 0; }
    bool ReadOnly() const { return readOnly_; }
    const std::filesystem::path& Path() const { return path_; }

    // Gives path the bytes through the one writer (WriteReplacing, XmlSafeFile.h): normally a new
    // file renamed over it, to which the lock then moves; where that cannot be, written in place
    // through the held file. On failure the reason is returned and the lock stays as it was.
    bool Replace(const std::filesystem::path& path, std::string_view bytes, std::string& error);

private:
    int fd_ = -1;
    bool readOnly_ = false;
    std::filesystem::path path_;
};

// True when another holder has the write lock on the file.
bool IsLockedByOther(const std::filesystem::path& path);

// The same write without any lock (copies of the document).
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string& error);

} // namespace kivora

#include "core/app/FileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kivora {
namespace {

#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
#else
constexpr int kSetLock = F_SETLK;
#endif

bool LockForWriting(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, kSetLock, &lock) == 0;
}

std::string Reason(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A new, flushed file beside path holding the bytes; its descriptor, or -1 with the reason.
int WriteTemporary(const std::filesystem::path& path, std::string_view bytes, std::string& tempName,
                   std::string& error) {
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    std::string pattern = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = Reason("cannot create a file in " + dir.string());
        return -1;
    }
    tempName = name.data();
    struct stat old {};
    mode_t mode = 0666;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        error = Reason("cannot write " + tempName);
        ::close(fd);
        ::unlink(tempName.c_str());
        return -1;
    }
    return fd;
}

void SyncFolder(const std::filesystem::path& path) {
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The open file and the path name the same file (however the path is spelt).
bool SameFile(int fd, const std::filesystem::path& path) {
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
    Release();
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && !LockForWriting(fd)) {
        ::close(fd);
        fd = -1;
    }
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
    if (fd < 0) return false;
    const bool free = LockForWriting(fd);
    ::close(fd);
    return !free;
}

bool TFileLock::Replace(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
    const bool ours = Held() && !readOnly_ && SameFile(fd_, path);
    if (!ours && IsLockedByOther(path)) {
        error = path.string() + " is open in another instance";
        return false;
    }
    std::string tempName;
    const int fd = WriteTemporary(path, bytes, tempName, error);
    if (fd < 0) return false;
    if (!LockForWriting(fd) || ::rename(tempName.c_str(), path.c_str()) != 0) {
        error = Reason("cannot replace " + path.string());
        ::close(fd);
        ::unlink(tempName.c_str());
        return false;
    }
    SyncFolder(path);
    Release();
    fd_ = fd;
    path_ = path;
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
    std::string tempName;
    const int fd = WriteTemporary(path, bytes, tempName, error);
    if (fd < 0) return false;
    ::close(fd);
    if (::rename(tempName.c_str(), path.c_str()) != 0) {
        error = Reason("cannot replace " + path.string());
        ::unlink(tempName.c_str());
        return false;
    }
    SyncFolder(path);
    return true;
}

} // namespace kivora

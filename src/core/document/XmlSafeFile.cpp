#include "core/document/XmlSafeFile.h"

#include "core/common/PrivateFolder.h"
#include "core/document/UnitXMLTag.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kivora {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int err) {
    throw EXMLFileError(what + "「" + path.string() + "」" +
                        (err ? std::string(": ") + std::strerror(err) : ""));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::string Reason(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

bool WriteAll(int fd, std::string_view bytes, off_t offset = -1) {
    while (!bytes.empty()) {
        const ssize_t n = offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                                     : ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (offset >= 0) offset += n;
    }
    return true;
}

void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd); // best effort: the rename itself has already happened
    ::close(fd);
}

fs::path FolderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// The system's protected-symlinks rule: in a sticky folder that everybody may write (such as
// /tmp), a link is followed only when the user or the folder's owner owns it. Anybody may plant a
// link there, and following it would write wherever its maker chose.
bool MayFollow(const fs::path& link, const struct stat& linkInfo) {
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folder.st_uid;
}

// How long a leftover of a writer that held no lock stays untouched before it counts as abandoned.
constexpr std::time_t kOldLeftoverAge = 10 * 60;

bool OwnStaleFile(const struct stat& st, std::time_t now, std::time_t untouchedFor) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && now - st.st_mtime >= untouchedFor;
}

// True when some open file holds a write lock on the file (a save still at work on it).
bool HeldBySomeone(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
#ifdef F_OFD_GETLK
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return true;
#else
    if (::fcntl(fd, F_GETLK, &lock) != 0) return true;
#endif
    return lock.l_type != F_UNLCK;
}

// Leftovers of earlier saves of the same target that were cut short: removed unless some saver
// still holds them (a leftover may be read-only, so the lock is only asked about).
void RemoveUnfinishedSaves(const fs::path& target) {
    const std::string prefix = UnfinishedSavePrefix(target);
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(FolderOf(target), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(prefix)) leftovers.push_back(it->path());
    for (const auto& leftover : leftovers) {
        FileDescriptor fd(
            ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (!HeldBySomeone(fd.get())) ::unlink(leftover.c_str());
    }
}

// Mode, and owner where the user may set it, of the old file onto the new one.
void CopyModeAndOwner(int fd, const struct stat& old) {
    ::fchmod(fd, old.st_mode & 07777);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        // A changed owner may have dropped set-id bits; set the mode once more.
        ::fchmod(fd, old.st_mode & 07777);
    }
}

// A new file beside the target under the leftover prefix, locked for writing; -1 with errno when
// it cannot be created. Another save's clean-up may take the file for a leftover in the moment
// before it is locked; then another one is made.
int CreateLockedBeside(const fs::path& target, std::string& name) {
    for (;;) {
        name = (FolderOf(target) / (UnfinishedSavePrefix(target) + "XXXXXX")).string();
        FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
        if (fd.get() < 0) return -1;
        LockForWriting(fd.get());
        struct stat st {};
        if (::fstat(fd.get(), &st) == 0 && st.st_nlink > 0) return fd.release();
    }
}

// Writes the new file beside the target and renames it over. errno-like failure code in
// createErr when the new file could not even be created (the caller may then write in place).
TReplaceResult ReplaceBeside(const fs::path& target, std::string_view bytes, const struct stat* old,
                             bool keepOpen, int& createErr) {
    TReplaceResult result;
    std::string name;
    FileDescriptor fd(CreateLockedBeside(target, name));
    if (fd.get() < 0) {
        createErr = errno;
        result.error = Reason("cannot create a file in " + FolderOf(target).string(), createErr);
        return result;
    }
    if (old) {
        CopyModeAndOwner(fd.get(), *old);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd.get(), 0666 & ~mask);
    }
    int err = 0;
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) err = errno ? errno : EIO;
    if (err == 0 && ::rename(name.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(name.c_str());
        result.error = Reason("cannot write " + target.string(), err);
        return result;
    }
    SyncFolder(FolderOf(target));
    result.written = true;
    if (keepOpen) result.newFd = fd.release();
    return result;
}

// A complete copy of the bytes in the user's private folder; its path, or empty with the reason.
fs::path WriteSpareCopy(const fs::path& target, std::string_view bytes, std::string& error) {
    const auto folder = UserPrivateFolder(error);
    if (!folder) return {};
    std::string name = (*folder / (target.filename().string() + ".kivora-copy-XXXXXX")).string();
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        error = Reason("cannot create a file in " + folder->string(), errno);
        return {};
    }
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
        error = Reason("cannot write " + name, errno ? errno : EIO);
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

// Rewrites the target through a descriptor open for writing on it, after a complete copy has been
// put aside.
TReplaceResult WriteInPlace(const fs::path& target, std::string_view bytes, int heldFd) {
    TReplaceResult result;
    FileDescriptor own(heldFd < 0 ? ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
                                  : -1);
    int fd = heldFd;
    if (fd < 0) {
        fd = own.get();
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            result.error = Reason("cannot write " + target.string(), fd < 0 ? errno : EINVAL);
            return result;
        }
    }
    const fs::path spare = WriteSpareCopy(target, bytes, result.error);
    if (spare.empty()) return result;
    if (!WriteAll(fd, bytes, 0) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 ||
        ::fsync(fd) != 0) {
        result.error = Reason("cannot write " + target.string(), errno ? errno : EIO) +
                       " (a complete copy is kept in " + spare.string() + ")";
        return result;
    }
    ::unlink(spare.c_str());
    result.written = true;
    return result;
}

} // namespace

#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
#else
constexpr int kSetLock = F_SETLK;
#endif

bool LockForWriting(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, kSetLock, &lock) == 0;
}

std::string UnfinishedSavePrefix(const fs::path& target) {
    return "." + target.filename().string() + ".kivora-unfinished-save-";
}

std::string ReadWholeFile(const fs::path& path, std::uint64_t ceiling) {
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever; it is cleared
    // again once the file is known to be a regular file.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) Fail("ファイルを開けません", path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) Fail("ファイルを読めません", path, errno);
    if (!S_ISREG(st.st_mode)) Fail("ファイルではありません", path, 0);
    if (static_cast<std::uint64_t>(st.st_size) > ceiling) Fail("ファイルが大きすぎます", path, 0);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("ファイルを読めません", path, errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    // The file may have grown since fstat; what was added is read too, up to the ceiling.
    char more[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), more, sizeof more);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("ファイルを読めません", path, errno);
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > ceiling) Fail("ファイルが大きすぎます", path, 0);
        bytes.append(more, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::optional<fs::path> WriteDestination(const fs::path& path, std::string& error) {
    fs::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        if (!MayFollow(current, info)) {
            error = Reason("cannot write " + current.string(), EACCES) +
                    " (a link of another user in a shared folder is not followed)";
            return std::nullopt;
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

void RemoveOldLeftovers(const fs::path& path, std::string_view tag) {
    const std::string name = path.filename().string() + std::string(tag);
    const std::time_t now = std::time(nullptr);
    std::error_code ec;
    for (fs::directory_iterator it(FolderOf(path), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // "<name><tag>", or "<name><tag>.XXXXXX" as the zip library drew it.
        if (entry != name && !(entry.size() == name.size() + 7 && entry.starts_with(name + "."))) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && OwnStaleFile(st, now, kOldLeftoverAge))
            ::unlink(it->path().c_str());
    }
}

TReplaceResult WriteReplacing(const fs::path& path, std::string_view bytes, const TReplaceOptions& options) {
    std::string refusal;
    const std::optional<fs::path> destination = WriteDestination(path, refusal);
    if (!destination) return {.error = refusal};
    const fs::path& target = *destination;
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        TReplaceResult result;
        result.error = target.string() + ": not a regular file";
        return result;
    }
    RemoveUnfinishedSaves(target);
    // Every link of a file with several must see the new content: it is written in place.
    if (exists && old.st_nlink > 1) return WriteInPlace(target, bytes, options.heldFd);
    int createErr = 0;
    TReplaceResult result =
        ReplaceBeside(target, bytes, exists ? &old : nullptr, options.keepOpen, createErr);
    // A folder that takes no new file may still hold a writable file.
    if (!result.written && exists && (createErr == EACCES || createErr == EPERM))
        return WriteInPlace(target, bytes, options.heldFd);
    return result;
}

void WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    const TReplaceResult result = WriteReplacing(path, bytes);
    if (!result.written)
        throw EXMLFileError("ファイルに書き込めません「" + path.string() + "」: " + result.error);
}

} // namespace kivora

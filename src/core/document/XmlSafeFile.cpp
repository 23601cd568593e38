#include "core/document/XmlSafeFile.h"

#include "core/document/UnitXMLTag.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kivora {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int err) {
    throw EXMLFileError(what + "「" + path.string() + "」" +
                        (err ? std::string(": ") + std::strerror(err) : ""));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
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

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A new, exclusive file beside the target; the mode 0666 lets the umask decide as for any new file.
int CreateSibling(const std::filesystem::path& target, std::filesystem::path& created) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = target;
        created += ".tmp" + std::to_string(rd() % 1000000u);
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd); // best effort: the rename itself has already happened
    ::close(fd);
}

} // namespace

std::string ReadWholeFile(const std::filesystem::path& path, std::uint64_t ceiling) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) Fail("ファイルを開けません", path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) Fail("ファイルを読めません", path, errno);
    if (!S_ISREG(st.st_mode)) Fail("ファイルではありません", path, 0);
    if (static_cast<std::uint64_t>(st.st_size) > ceiling) Fail("ファイルが大きすぎます", path, 0);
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

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    // A symbolic link stays a link: the file it points to is the one replaced.
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) target = std::filesystem::canonical(path, ec);
    if (ec) target = path;

    std::filesystem::path temp;
    FileDescriptor fd(CreateSibling(target, temp));
    if (fd.get() < 0) Fail("ファイルを作成できません", path, errno);
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd.get(), old.st_mode & 07777);

    int err = 0;
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) err = errno ? errno : EIO;
    if (::close(fd.release()) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        Fail("ファイルに書き込めません", path, err);
    }
    SyncFolder(target.parent_path());
}

} // namespace kivora

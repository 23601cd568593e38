#include "core/app/WorkFolder.h"

#include "core/common/PrivateFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kivora {
namespace fs = std::filesystem;

namespace {

// The leading dot hides the folder; "QK$" is the product family's prefix of work names. The
// process id after it tells which run the folder belongs to.
constexpr std::string_view kNamePrefix = ".QK$";

// The folder's own lock, held for the whole run (-1 when it cannot be taken).
int LockFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The process id in a work folder's name ".QK$<pid>.XXXXXX"; nothing for other names.
std::optional<long> OwnerPid(const std::string& name) {
    if (!name.starts_with(kNamePrefix)) return std::nullopt;
    const char* digits = name.c_str() + kNamePrefix.size();
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '.' || pid <= 0) return std::nullopt;
    return pid;
}

bool Running(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A work folder is left over when it is the user's, its process is gone and no run holds its lock
// (which also keeps the folder of a run that another process-id namespace sees).
bool LeftOver(const fs::path& folder, long pid) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || Running(pid))
        return false;
    const int lock = LockFolder(folder);
    if (lock < 0) return false;
    ::close(lock);
    return true;
}

} // namespace

void TWorkFolder::RemoveLeftOvers(const fs::path& shared) {
    std::vector<fs::path> left;
    std::error_code ec;
    for (fs::directory_iterator it(shared, ec), end; !ec && it != end; it.increment(ec)) {
        const auto pid = OwnerPid(it->path().filename().string());
        if (pid && LeftOver(it->path(), *pid)) left.push_back(it->path());
    }
    for (const fs::path& folder : left)
        fs::remove_all(folder, ec);
}

bool TWorkFolder::Start(std::string& error, std::string_view sharedName) {
    Remove();
    const auto own = UserPrivateFolder(error);
    if (!own) return false;
    const auto shared = EnsurePrivateFolder(*own / sharedName, error);
    if (!shared) return false;
    RemoveLeftOvers(*shared);
    // mkdtemp draws the unique name and creates the folder (mode 0700) in one step, so no other
    // process can take the name between the two.
    std::string pattern =
        (*shared / (std::string(kNamePrefix) + std::to_string(::getpid()) + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = (*shared).string() + ": " + std::strerror(errno);
        return false;
    }
    path_ = pattern;
    lock_ = LockFolder(path_);
    return true;
}

void TWorkFolder::Remove() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    path_.clear();
    if (lock_ >= 0) ::close(std::exchange(lock_, -1));
}

} // namespace kivora

#include "core/common/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivora {
namespace fs = std::filesystem;

namespace {

// A runtime folder is taken only when it is an absolute path to an existing folder of this user.
bool UsableRuntimeFolder(const std::string& dir) {
    if (dir.empty() || dir.front() != '/') return false;
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

} // namespace

fs::path PrivateFolderLocation(const std::optional<std::string>& runtimeDir, const fs::path& tempDir) {
    if (runtimeDir && UsableRuntimeFolder(*runtimeDir)) return fs::path(*runtimeDir) / "kivora";
    return tempDir / ("kivora-" + std::to_string(::getuid()));
}

std::optional<fs::path> EnsurePrivateFolder(const fs::path& folder, std::string& error) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // lstat: a link of that name, planted by someone else, is refused rather than followed.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        error = folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        error = folder.string() + ": not a folder of this user";
        return std::nullopt;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        error = folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return folder;
}

std::optional<fs::path> UserPrivateFolder(std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    return EnsurePrivateFolder(
        PrivateFolderLocation(runtime ? std::optional<std::string>(runtime) : std::nullopt, temp), error);
}

} // namespace kivora

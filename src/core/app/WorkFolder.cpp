#include "core/app/WorkFolder.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace kivora {
namespace fs = std::filesystem;

namespace {

constexpr const char* kShared = "_QKTEMP_";
// The leading dot hides the folder; "QK$" is the product family's prefix of work names.
constexpr const char* kNamePattern = ".QK$XXXXXX";

// The shared "_QKTEMP_" folder, created when missing; a link or a file of that name is not used,
// so that nobody can redirect the work folder elsewhere.
bool SharedFolderReady(const fs::path& shared) {
    std::error_code ec;
    fs::create_directory(shared, ec);
    const auto status = fs::symlink_status(shared, ec);
    return !ec && fs::is_directory(status);
}

} // namespace

fs::path TWorkFolder::BaseFolder(const fs::path& programFolder) {
    std::error_code ec;
    const fs::path beside = programFolder / "Temp";
    if (!programFolder.empty() && fs::is_directory(beside, ec)) return beside;
    return fs::temp_directory_path(ec);
}

bool TWorkFolder::Start(const fs::path& programFolder) {
    Remove();
    const fs::path shared = BaseFolder(programFolder) / kShared;
    if (!SharedFolderReady(shared)) return false;
    // mkdtemp draws the unique name and creates the folder (mode 0700) in one step, so no other
    // process can take the name between the two.
    std::string pattern = (shared / kNamePattern).string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    path_ = pattern;
    return true;
}

void TWorkFolder::Remove() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    path_.clear();
}

} // namespace kivora

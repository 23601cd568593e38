#include "core/app/WorkFolder.h"

#include "core/common/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace kivora {
namespace fs = std::filesystem;

namespace {

// The leading dot hides the folder; "QK$" is the product family's prefix of work names.
constexpr const char* kNamePattern = ".QK$XXXXXX";

} // namespace

bool TWorkFolder::Start(std::string& error, std::string_view sharedName) {
    Remove();
    const auto own = UserPrivateFolder(error);
    if (!own) return false;
    const auto shared = EnsurePrivateFolder(*own / sharedName, error);
    if (!shared) return false;
    // mkdtemp draws the unique name and creates the folder (mode 0700) in one step, so no other
    // process can take the name between the two.
    std::string pattern = (*shared / kNamePattern).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = (*shared).string() + ": " + std::strerror(errno);
        return false;
    }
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

#include "core/settings/SettingsFileIO.h"

#include "core/document/XmlSafeFile.h"
#include "core/settings/SettingsPaths.h"

#include <unistd.h>

namespace kivora {
namespace fs = std::filesystem;

namespace {

// A settings file the user may not change (installed for the whole system) keeps its changes in
// the user's own copy, which is read in its place from then on.
fs::path WritableSettingsFile(const fs::path& target, const fs::path& configHome) {
    std::error_code ec;
    if (!fs::exists(target, ec) || ::access(target.c_str(), W_OK) == 0) return target;
    const fs::path copy = UserSettingsCopyIn(configHome.empty() ? UserConfigHome() : configHome, target);
    return copy == target ? target : copy;
}

} // namespace

void WriteSettingsFile(const fs::path& file, std::string_view bytes, const fs::path& configHome) {
    const fs::path target = WritableSettingsFile(file, configHome);
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (ec)
        throw ESettingsFileError("フォルダを作成できません: " + target.parent_path().string() + ": " +
                                 ec.message());
    try {
        WriteFileAtomically(target, bytes);
    } catch (const std::runtime_error& error) {
        throw ESettingsFileError(error.what());
    }
}

std::optional<std::string> ReadSettingsFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    try {
        return ReadWholeFile(path, kSettingsFileCeiling);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

} // namespace kivora

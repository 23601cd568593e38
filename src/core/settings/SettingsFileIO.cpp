#include "core/settings/SettingsFileIO.h"

#include "core/document/XmlSafeFile.h"

namespace kivora {
namespace fs = std::filesystem;

void WriteSettingsFile(const fs::path& target, std::string_view bytes) {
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

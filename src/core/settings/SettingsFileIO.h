#pragma once
// Reading and writing the settings files as whole files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kivora {

// A settings file that could not be written; the message names the file.
class ESettingsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the file atomically (a new file beside it, flushed and renamed over it, permissions
// kept), creating its folder when missing. A failed write leaves the old file as it was and
// raises ESettingsFileError. A file the user may not write is left alone and the bytes go to the
// user's own copy of it (UserSettingsCopy) under configHome (UserConfigHome() when empty), which
// FindSettingsFile finds first.
void WriteSettingsFile(const std::filesystem::path& target, std::string_view bytes,
                       const std::filesystem::path& configHome = {});

// The file's bytes; nothing when it is missing or cannot be read. Settings files are small, so
// anything larger than the ceiling counts as unreadable.
inline constexpr std::uint64_t kSettingsFileCeiling = 16u << 20;
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path);

} // namespace kivora

/*
 * Works out where the program's files live. Settings and parameter files are picked from fixed
 * candidate lists beside the executable, and a user's copy of a settings file takes precedence
 * once it exists. Home, config, data and documents folders come from environment variables with
 * fallbacks. Environment reads go through an EnvLookup, so callers can pass their own lookup.
 * CleanPathComponent turns key names into single path components.
 */
#include "core/settings/SettingsPaths.h"

#include "core/common/TextReplace.h"
#include "core/settings/SettingsFileIO.h"
#include "core/settings/SettingsText.h"

#include <cstdlib>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace kivora {
namespace fs = std::filesystem;

namespace {

// ChangeFileExt: the extension (from the last "." of the file name) replaced by the given text.
fs::path ChangeExtension(const fs::path& path, std::string_view extension) {
    // Example: "/opt/qk/QK.exe" with "(INI).ini" gives "/opt/qk/QK(INI).ini"; a name without an
    // extension just gets the text appended.
    fs::path result = path;
    result.replace_extension();
    result += std::string(extension);
    return result;
}

fs::path FirstExisting(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    // When nothing exists the last candidate is returned, so callers always get a path; the list
    // must not be empty.
    return candidates.back();
}

bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// The XDG_DOCUMENTS_DIR line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<fs::path> UserDirsDocuments(const fs::path& configHome, const fs::path& home) {
    // Read as every settings file is: a regular file within the ceiling, or nothing.
    std::istringstream in(ReadSettingsFile(configHome / "user-dirs.dirs").value_or(std::string{}));
    std::string line;
    while (std::getline(in, line)) {
        // Only the first XDG_DOCUMENTS_DIR line decides; a relative value other than $HOME gives
        // nothing.
        std::string_view text = TrimBlanks(line);
        if (!text.starts_with("XDG_DOCUMENTS_DIR=")) continue;
        text.remove_prefix(std::string_view("XDG_DOCUMENTS_DIR=").size());
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        // "$HOME/Documents" gives home / "Documents".
        if (text.starts_with("$HOME/")) return home / fs::path(text.substr(6));
        if (text == "$HOME") return home;
        if (text.starts_with('/')) return fs::path(text);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

fs::path ProgramPath() {
    std::error_code ec;
    // Resolved through /proc; an empty path means the link could not be read.
    fs::path path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : path;
}

std::string CleanPathComponent(std::string_view name) {
    std::string result(TrimSpaces(name));
    for (char& c : result) {
        // Example: " a/../b " is trimmed, its slashes become "_" giving "a_.._b", and ".."
        // replacement then gives "a___b".
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    }
    ReplaceAll(result, "..", "_");
    if (result == ".") result = "_";
    return result;
}

std::string SettingsRootName(std::string_view systemRKey) {
    std::string cleaned = CleanPathComponent(systemRKey);
    // A blank key, or one that cleans to nothing, falls back to kSystemCode.
    return cleaned.empty() ? std::string(kSystemCode) : cleaned;
}

std::string SettingsRootKey(std::string_view systemRKey) {
    return "Software\\OrvexSystem\\" + SettingsRootName(systemRKey);
}

std::vector<fs::path> SettingsFileCandidates(const fs::path& program) {
    const fs::path folder = program.parent_path();
    const std::string code(kSystemCode);
    // The program's own name is tried before the system-code names in the same folder.
    return {ChangeExtension(program, ".ini"), ChangeExtension(program, "(INI).ini"), folder / (code + ".ini"),
            folder / (code + "(INI).ini")};
}

fs::path FindSettingsFile(const fs::path& program) {
    return FindSettingsFile(program, UserConfigHome());
}

fs::path FindSettingsFile(const fs::path& program, const fs::path& configHome) {
    const fs::path found = FirstExisting(SettingsFileCandidates(program));
    const fs::path copy = UserSettingsCopyIn(configHome, found);
    std::error_code ec;
    // The user's copy wins once it exists, even when no candidate does.
    return fs::is_regular_file(copy, ec) ? copy : found;
}

fs::path UserSettingsCopy(const fs::path& settingsFile, const EnvLookup& env) {
    return UserSettingsCopyIn(UserConfigHome(env), settingsFile);
}

fs::path UserSettingsCopyIn(const fs::path& configHome, const fs::path& settingsFile) {
    // Keyed by file name only, so settings files with the same name in different folders share one
    // copy.
    return configHome / "OrvexSystem" / settingsFile.filename();
}

std::vector<fs::path> ParameterFileCandidates(const fs::path& program) {
    const fs::path folder = program.parent_path();
    const std::string code(kSystemCode);
    const fs::path second = ChangeExtension(program, "(RES).res");
    std::string third = second.string();
    // Every "_QKD." in the whole path becomes "."; without one, this candidate equals the second.
    ReplaceAll(third, "_QKD.", ".");
    return {ChangeExtension(program, ".res"), second, fs::path(third), folder / (code + ".res"),
            folder / (code + "(RES).res")};
}

fs::path FindParameterFile(const fs::path& program) {
    return FirstExisting(ParameterFileCandidates(program));
}

EnvLookup SystemEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // An unset variable gives nothing, which differs from an empty value.
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

fs::path HomeFolder(const EnvLookup& env) {
    // An empty HOME counts as unset; the password entry comes next, then "/".
    if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return fs::path(entry->pw_dir);
    return fs::path("/");
}

bool IsInstalledTree(const fs::path& programFolder) {
    std::error_code ec;
    return fs::is_regular_file(programFolder / std::string(kInstalledTreeMarker), ec);
}

fs::path UserDataHome(const EnvLookup& env) {
    // A relative XDG_DATA_HOME is ignored.
    if (auto data = env("XDG_DATA_HOME"); data && fs::path(*data).is_absolute()) return fs::path(*data);
    return HomeFolder(env) / ".local" / "share";
}

fs::path UserDataFolder(const EnvLookup& env) {
    return UserDataHome(env) / "kivora";
}

fs::path UserConfigHome(const EnvLookup& env) {
    if (auto config = env("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute())
        return fs::path(*config);
    return HomeFolder(env) / ".config";
}

fs::path DocumentsFolder(const EnvLookup& env) {
    const fs::path home = HomeFolder(env);
    // The variable is used only when it names an existing folder, then user-dirs.dirs, then
    // ~/Documents.
    if (auto documents = env("XDG_DOCUMENTS_DIR"); documents && IsFolder(*documents))
        return fs::path(*documents);
    if (auto documents = UserDirsDocuments(UserConfigHome(env), home); documents && IsFolder(*documents))
        return *documents;
    if (IsFolder(home / "Documents")) return home / "Documents";
    // Home is the last resort when no documents folder exists.
    return home;
}

} // namespace kivora

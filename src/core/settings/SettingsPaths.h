#pragma once
// Where Kivora's settings live: the program's own path, the settings file and the
// system-parameter file beside it, the per-user configuration folder and the documents folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// The program's short code: the default settings root and the base name of the files beside it.
inline constexpr std::string_view kSystemCode = "QKZTR";

// Environment lookup, so that tests can supply their own variables.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup SystemEnvironment();

// The running program's file (from /proc/self/exe). Code that locates files beside the program
// takes the program's path as an argument, so that tests can give a folder of their own.
std::filesystem::path ProgramPath();

// A name from a file made safe as one path component: separators and control characters become
// "_", every ".." becomes "_", a lone "." too; surrounding blanks are trimmed.
std::string CleanPathComponent(std::string_view name);

// The last step of the settings root: the parameter file's SystemRKey when it is not blank,
// cleaned as a path component, else the system code.
std::string SettingsRootName(std::string_view systemRKey);
// "Software\OrvexSystem\<root>".
std::string SettingsRootKey(std::string_view systemRKey);

// The candidates in search order. The first candidate that exists (the last candidate when none does, so the
// result may name a missing file); when the user's own copy of that file exists (see UserSettingsCopy), the
// copy.
std::vector<std::filesystem::path> SettingsFileCandidates(const std::filesystem::path& program);
std::filesystem::path FindSettingsFile(const std::filesystem::path& program = ProgramPath());
// The same with the user's copy looked for under the configuration folder given.
std::filesystem::path FindSettingsFile(const std::filesystem::path& program, const std::filesystem::path& configHome);
// Where changes to a settings file the user cannot write (one installed for the whole system) are
// kept: a file of the same name in <config home>/OrvexSystem/.
std::filesystem::path UserSettingsCopy(const std::filesystem::path& settingsFile,
                                       const EnvLookup& env = SystemEnvironment());
std::filesystem::path UserSettingsCopyIn(const std::filesystem::path& configHome,
                                         const std::filesystem::path& settingsFile);
std::vector<std::filesystem::path> ParameterFileCandidates(const std::filesystem::path& program);
std::filesystem::path FindParameterFile(const std::filesystem::path& program = ProgramPath());

std::filesystem::path HomeFolder(const EnvLookup& env = SystemEnvironment());
// $XDG_CONFIG_HOME when it is set to an absolute path, else ~/.config.
std::filesystem::path UserConfigHome(const EnvLookup& env = SystemEnvironment());
// The user's documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR line of
// user-dirs.dirs in the configuration folder, else ~/Documents; each only when it is an existing
// folder. The home folder when none is.
std::filesystem::path DocumentsFolder(const EnvLookup& env = SystemEnvironment());

// An installed tree is shared and read-only, so the databases the programs write live in the
// user's own data folder. The file `cmake --install` writes beside the installed programs marks
// a program folder as an installed tree.
inline constexpr std::string_view kInstalledTreeMarker = "kivora-installed";
bool IsInstalledTree(const std::filesystem::path& programFolder);
// $XDG_DATA_HOME when it is set to an absolute path, else ~/.local/share.
std::filesystem::path UserDataHome(const EnvLookup& env = SystemEnvironment());
// The user's own folder of the databases an installed program writes: <data home>/kivora.
std::filesystem::path UserDataFolder(const EnvLookup& env = SystemEnvironment());

} // namespace kivora

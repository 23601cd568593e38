#pragma once
// Where an installed Kivora keeps what it writes: the installed tree is shared and read-only, so the
// databases the programs write live in the user's own data folder.
#include "core/settings/SettingsPaths.h"

#include <filesystem>
#include <string_view>

namespace kivora {

// The file `cmake --install` writes beside the installed programs. A program folder that holds it
// is an installed tree.
inline constexpr std::string_view kInstalledTreeMarker = "kivora-installed";
bool IsInstalledTree(const std::filesystem::path& programFolder);

// $XDG_DATA_HOME when it is set to an absolute path, else ~/.local/share.
std::filesystem::path UserDataHome(const EnvLookup& env = SystemEnvironment());
// The user's own folder of the databases an installed program writes: <data home>/kivora.
std::filesystem::path UserDataFolder(const EnvLookup& env = SystemEnvironment());

} // namespace kivora

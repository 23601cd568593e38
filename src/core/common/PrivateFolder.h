#pragma once
// The user's own private folder for the program's work files: "kivora" in $XDG_RUNTIME_DIR when
// that is set, else "kivora-<uid>" in the system's temporary folder. It is created with mode 0700
// and used only when it is a real folder owned by the user and closed to everybody else, so that
// nobody else can read, plant or redirect what is put there.
#include <filesystem>
#include <optional>
#include <string>

namespace kivora {

// Where the private folder goes: the runtime folder when one is given and usable, else base.
std::filesystem::path PrivateFolderLocation(const std::optional<std::string>& runtimeDir,
                                            const std::filesystem::path& tempDir);

// Creates the folder when missing (mode 0700) and checks it; its path, or nothing with the reason.
std::optional<std::filesystem::path> EnsurePrivateFolder(const std::filesystem::path& folder,
                                                         std::string& error);

// The private folder of this user (from the environment); nothing with the reason when it cannot
// be made safe.
std::optional<std::filesystem::path> UserPrivateFolder(std::string& error);

} // namespace kivora

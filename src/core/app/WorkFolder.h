#pragma once
// The program's work folder for the run: a uniquely named hidden folder inside "_QKTEMP_", which
// lies in the user's own private folder (the runtime folder, else a folder of the user's in the
// system's temporary folder; see PrivateFolder.h). Every folder on the way is the user's and closed
// to others (0700), so that several users of one machine each get their own. The folder is removed
// with all its content when the object goes.
#include <filesystem>
#include <string>
#include <string_view>

namespace kivora {

class TWorkFolder {
public:
    // The shared folder of the program's work folder, and that of the mail's.
    static constexpr std::string_view kProgramShared = "_QKTEMP_";
    static constexpr std::string_view kMailShared = "_QKZTR_";

    TWorkFolder() = default;
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    ~TWorkFolder() { Remove(); }

    // Creates the folder inside the shared folder of that name; false with the reason when it
    // cannot be created (nothing is left behind then).
    bool Start(std::string& error, std::string_view shared = kProgramShared);
    // Deletes the folder with its content; nothing when none was started.
    void Remove();

    const std::filesystem::path& Path() const { return path_; }
    bool Started() const { return !path_.empty(); }

private:
    std::filesystem::path path_;
};

} // namespace kivora

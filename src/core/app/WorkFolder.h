#pragma once
// The program's work folder for the run: a uniquely named hidden folder inside "_QKTEMP_", under
// the folder "Temp" beside the program when that exists, else under the system's temporary folder.
// It is removed with all its content when the object goes.
#include <filesystem>

namespace kivora {

class TWorkFolder {
public:
    TWorkFolder() = default;
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    ~TWorkFolder() { Remove(); }

    // Creates the folder; false when it cannot be created (nothing is left behind then).
    bool Start(const std::filesystem::path& programFolder);
    // Deletes the folder with its content; nothing when none was started.
    void Remove();

    const std::filesystem::path& Path() const { return path_; }
    bool Started() const { return !path_.empty(); }

    // "Temp" beside the program when it is a folder, else the system's temporary folder.
    static std::filesystem::path BaseFolder(const std::filesystem::path& programFolder);

private:
    std::filesystem::path path_;
};

} // namespace kivora

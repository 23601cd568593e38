#pragma once
// The program's work folder for the run: a uniquely named hidden folder inside "_QKTEMP_", which
// lies in the user's own private folder (the runtime folder, else a folder of the user's in the
// system's temporary folder; see PrivateFolder.h). Every folder on the way is the user's and closed
// to others (0700), so that several users of one machine each get their own. The folder is removed
// with all its content when the object goes. It is named after the process and locked for the
// run, so that the folders of runs that ended without removing theirs (killed, or the machine
// stopped) are recognised and removed when the next run starts.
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

    // Creates the folder inside the shared folder of that name, after removing the work folders
    // left there by runs of the user that are gone; false with the reason when it cannot be
    // created (nothing is left behind then).
    bool Start(std::string& error, std::string_view shared = kProgramShared);
    // Deletes the folder with its content; nothing when none was started.
    void Remove();

    const std::filesystem::path& Path() const { return path_; }
    bool Started() const { return !path_.empty(); }

private:
    // Removes the work folders of the shared folder ".QK$<pid>.XXXXXX" whose process is gone and
    // whose lock nobody holds.
    static void RemoveLeftOvers(const std::filesystem::path& shared);

    std::filesystem::path path_;
    int lock_ = -1;
};

} // namespace kivora

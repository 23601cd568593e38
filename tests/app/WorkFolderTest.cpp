// The work folder's name and lock tell which run it belongs to: at start, the folders of runs
// that are gone are removed, those of running ones kept.
#include "core/app/WorkFolder.h"

#include "support/TempFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended.
pid_t EndedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

class WorkFolderStart : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        fs::create_directories(shared);
        fs::permissions(dir / "run" / "kivora", fs::perms::owner_all);
        fs::permissions(shared, fs::perms::owner_all);
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    fs::path Left(long pid, const std::string& suffix) const {
        const fs::path folder = shared / (".QK$" + std::to_string(pid) + "." + suffix);
        fs::create_directories(folder / "_QKCRFrm_");
        std::ofstream(folder / "_QKCRFrm_" / "A4P.CRF") << "x";
        return folder;
    }

    test::TempFolder dir;
    fs::path shared = dir / "run" / "kivora" / "_QKTEMP_";
};

TEST_F(WorkFolderStart, FoldersOfEndedRunsAreRemovedThoseOfRunningOnesKept) {
    const fs::path ended = Left(EndedProcess(), "a1B2c3");
    const fs::path running = Left(::getppid(), "d4E5f6");
    // A run that this process cannot see (another process-id namespace) still holds its lock.
    const fs::path locked = Left(EndedProcess(), "g7H8i9");
    const int lock = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    // Names without a process id are not the program's to judge.
    fs::create_directory(shared / ".QK$x1Y2z3");
    fs::create_directory(shared / "other");

    TWorkFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Start(error)) << error;
    ::close(lock);
    EXPECT_FALSE(fs::exists(ended));
    for (const fs::path& kept : {running, locked, shared / ".QK$x1Y2z3", shared / "other"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    const std::string name = folder.Path().filename().string();
    EXPECT_EQ(name.substr(0, name.size() - 6), ".QK$" + std::to_string(::getpid()) + ".");

    // While the run lasts its folder is locked; another start keeps it.
    const int probe = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
    TWorkFolder second;
    ASSERT_TRUE(second.Start(error)) << error;
    EXPECT_TRUE(fs::exists(folder.Path()));
    const fs::path first = folder.Path();
    folder.Remove();
    EXPECT_FALSE(fs::exists(first));
}

} // namespace
} // namespace kivora

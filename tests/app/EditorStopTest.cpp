// The built editor, started offscreen with a document and stopped by SIGTERM or SIGINT, cleans up
// as on closing: no work folder is left, and the signal is still what ended it.
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The POSIX environment list, used to build the editor's environment from the suite's.
extern char** environ;

namespace kivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts the editor beside the suite on the document, with its own runtime and settings folders.
pid_t StartEditor(const fs::path& document, const fs::path& home) {
    // The editor binary is taken from the folder of the running test binary, found through
    // /proc/self/exe.
    const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "kivora").string();
    std::vector<std::string> env;
    // The suite's environment is copied without XDG_*, HOME and QT_QPA_PLATFORM, which are
    // replaced below, so the editor uses only the test's folders and the offscreen platform.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("XDG_") && !entry.starts_with("HOME=") &&
            !entry.starts_with("QT_QPA_PLATFORM="))
            env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
    // envp points into the strings in env, so env must outlive the spawn. The list ends with the
    // null pointer that posix_spawn needs.
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string doc = document.string();
    char* argv[] = {const_cast<char*>(program.c_str()), doc.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin and stdout go to /dev/null; stderr is left to the suite.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // A failed spawn reports -1, which the caller's ASSERT_GT catches.
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// True when some process holds the document's lock: the editor has opened it.
bool Held(const fs::path& document) {
    // Asks with F_OFD_GETLK whether a write lock would conflict; l_type changes from F_UNLCK only
    // when another open file description holds a lock. A file that cannot be opened counts as not
    // held.
    const int fd = ::open(document.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    if (fd >= 0) ::close(fd);
    return held;
}

std::vector<fs::path> WorkFolders(const fs::path& shared) {
    std::vector<fs::path> folders;
    std::error_code ec;
    // A missing folder sets the error and ends the loop, which gives an empty list.
    for (fs::directory_iterator it(shared, ec), end; !ec && it != end; it.increment(ec))
        folders.push_back(it->path());
    return folders;
}

// The editor's wait status, or nothing when it has not ended in time.
std::optional<int> Ended(pid_t pid, std::chrono::seconds limit) {
    // Polls with WNOHANG every 50 ms until the limit and returns the raw wait status once the
    // child is reaped.
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

TEST(EditorStop, ASignalStopsTheEditorWithoutLeavingItsWorkFolder) {
#ifndef KIVORA_HAS_EDITOR
    GTEST_SKIP() << "built without the editor";
#else
    // Each signal gets its own home folder, runtime folder and copy of the document.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        test::TempFolder home;
        fs::create_directory(home / "run");
        // The runtime folder is given owner-only permissions, as XDG runtime folders have.
        fs::permissions(home / "run", fs::perms::owner_all);
        const fs::path document = home / "工程.xml";
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", document);
        const fs::path shared = home / "run" / "kivora" / "_QKTEMP_";

        const pid_t editor = StartEditor(document, home.path());
        ASSERT_GT(editor, 0);
        // Waits up to 60 s for both the lock and exactly one work folder, so the signal is not
        // sent before the editor has finished opening.
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!(Held(document) && WorkFolders(shared).size() == 1) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(50ms);
        const bool opened = Held(document);
        EXPECT_TRUE(opened) << "the editor did not open the document";
        EXPECT_EQ(WorkFolders(shared).size(), 1u);

        ::kill(editor, signal);
        std::optional<int> status = Ended(editor, 30s);
        // An editor that does not end is killed and reaped, so no process outlives the test.
        if (!status) {
            ::kill(editor, SIGKILL);
            ::waitpid(editor, nullptr, 0);
            FAIL() << "the editor did not end";
        }
        // The status must show the same signal, not a normal exit, so the cleanup did not swallow
        // the signal.
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << *status;
        // No entry may remain in the shared folder after the editor has ended.
        EXPECT_TRUE(WorkFolders(shared).empty());
    }
#endif
}

} // namespace
} // namespace kivora

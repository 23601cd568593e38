#pragma once
// Helpers for tests of file handling: a path made unwritable for the test's duration (the
// immutable flag when the tests run as root, whom modes do not stop), and a run of code in a
// child process that must end rather than block.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kivora::testing {

class Unwritable {
public:
    explicit Unwritable(std::filesystem::path path) : path_(std::move(path)) {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) return;
        mode_ = st.st_mode & 07777;
        if (::geteuid() != 0) {
            ok_ = ::chmod(path_.c_str(), mode_ & ~0222) == 0;
        } else {
            ok_ = SetImmutable(true);
        }
    }
    ~Unwritable() {
        if (!ok_) return;
        if (::geteuid() != 0)
            ::chmod(path_.c_str(), mode_);
        else
            SetImmutable(false);
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;
    // False when the file system gives no way to make it so (the test then skips).
    bool ok() const { return ok_; }

private:
    bool SetImmutable(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path path_;
    mode_t mode_ = 0;
    bool ok_ = false;
};

// Runs the code in a child process; true when it ended (with exit code 0) within the seconds,
// false when it failed or was still running (it is then killed).
inline bool EndsWithin(const std::function<bool()>& code, int seconds) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(code() ? 0 : 1);
    if (child < 0) return false;
    int status = 0;
    for (int waited = 0; waited < seconds * 10; ++waited) {
        if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::usleep(100'000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

} // namespace kivora::testing

#pragma once
// A loopback SMTP server (smtp_server.py beside this file, on aiosmtpd) run by a test: it listens
// on a free port and writes each message it receives, decoded by Python's mail parser, as JSON.
// A test certificate for STARTTLS is made with the openssl command.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kivora::testing {

inline constexpr const char* kSystemPython = "/usr/bin/python3";

// Why the server cannot run here, or nothing when it can.
inline std::optional<std::string> SmtpServerMissing() {
    if (::access(kSystemPython, X_OK) != 0) return std::string("no ") + kSystemPython;
    if (std::system((std::string(kSystemPython) + " -c 'import aiosmtpd' 2>/dev/null").c_str()) != 0)
        return std::string("python3-aiosmtpd is not installed");
    return std::nullopt;
}

// A self-signed certificate for 127.0.0.1 and localhost in folder: {cert, key}; none without openssl.
inline std::optional<std::pair<std::filesystem::path, std::filesystem::path>>
MakeTestCertificate(const std::filesystem::path& folder) {
    const auto cert = folder / "cert.pem";
    const auto key = folder / "key.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
                                " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                                key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return std::make_pair(cert, key);
}

class SmtpTestServer {
public:
    // out: the folder the messages are written to; args: the script's options.
    SmtpTestServer(const std::filesystem::path& out, const std::vector<std::string>& args) : out_(out) {
        std::filesystem::create_directories(out);
        const std::string script = (std::filesystem::path(KIVORA_TEST_SUPPORT) / "smtp_server.py").string();
        std::vector<std::string> argv{kSystemPython, script, out.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargs;
        for (auto& a : argv)
            cargs.push_back(a.data());
        cargs.push_back(nullptr);
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid_, kSystemPython, &actions, nullptr, cargs.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        ReadPort(fds[0]);
        ::close(fds[0]);
    }
    ~SmtpTestServer() { Stop(); }
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // 0 when the server did not come up.
    int Port() const { return port_; }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // The n-th message received (1-based), waiting for it a while; null when none came.
    nlohmann::json Message(int n, std::chrono::seconds wait = std::chrono::seconds(20)) const {
        const auto file = out_ / (std::to_string(n) + ".json");
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(file);
        if (!in) return nullptr;
        return nlohmann::json::parse(in);
    }
    // The number of messages received so far.
    int Count() const {
        int n = 0;
        while (std::filesystem::exists(out_ / (std::to_string(n + 1) + ".json")))
            ++n;
        return n;
    }

private:
    void ReadPort(int fd) {
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char c = 0;
            if (::read(fd, &c, 1) != 1) return;
            if (c == '\n') break;
            line += c;
        }
        if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    }

    std::filesystem::path out_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace kivora::testing

/*
 * Runs the kivora-cli binary found in the folder of the running test executable and gathers what
 * it did. The command line is built for the shell, with every part single-quoted, an optional cd
 * in front, and stderr redirected to a temporary file named by the process id. Standard output is
 * read through popen until EOF. pclose then gives the exit status, and the error file is read and
 * removed.
 */
#pragma once
// Runs the built kivora-cli that stands beside the test binary, with its exit code, its output and
// its error output.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kivora::testing {

// status stays -1 when popen fails or the child did not exit normally.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
inline std::string ShellQuote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// cwd, when given, is the working folder of the run.
inline CliResult RunKivoraCli(const std::vector<std::string>& args, const std::filesystem::path& cwd = {}) {
    namespace fs = std::filesystem;
    const fs::path errFile =
        fs::temp_directory_path() / ("kivora_cli_err_" + std::to_string(::getpid()) + ".txt");
    std::string command = cwd.empty() ? std::string() : "cd " + ShellQuote(cwd.string()) + " && ";
    // /proc/self/exe resolves to the test binary itself, so the CLI is looked up beside it
    // whatever the current folder is.
    command += ShellQuote((fs::read_symlink("/proc/self/exe").parent_path() / "kivora-cli").string());
    for (const auto& arg : args)
        command += " " + ShellQuote(arg);
    command += " 2>" + ShellQuote(errFile.string());
    CliResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = FileBytes(errFile);
    fs::remove(errFile);
    return result;
}

} // namespace kivora::testing

#pragma once
// Runs a shell command line for the tests that call outside programs (readers of the files Kivora
// writes), with its exit status and its output and error output together.
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace kivora::test {

struct ToolRun {
    int status = -1;
    std::string out;
};

inline ToolRun Shell(const std::string& command) {
    ToolRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace kivora::test

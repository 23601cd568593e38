#pragma once
// The baseline for XML loading figures: `xmllint --noout FILE` (libxml2-utils) run as a child
// process, so that our load is compared with plain libxml2 on the same file in the same run.
#include <benchmark/benchmark.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace kivora::bench {

// Runs xmllint once per iteration; wall time is the figure to compare.
inline void RunXmllintNoout(benchmark::State& state, const std::filesystem::path& file) {
    std::string pathText = file.string();
    char arg0[] = "xmllint";
    char arg1[] = "--noout";
    char* argv[] = {arg0, arg1, pathText.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("xmllint cannot be started (package libxml2-utils)");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("xmllint reported an error");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

} // namespace kivora::bench

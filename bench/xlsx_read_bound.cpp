// Reading books far larger than any schedule: a 14 MB book of 4,200,000 numeric cells (4,200 rows ×
// 1,000 columns, past the cell ceiling of 2,000,000: refused) and a sheet of 1,048,576 rows with a
// cell in each (read). Each read runs in a child process, so that its peak resident memory is its
// own: the reader alone, the reader kept to a window of cells as the input sheet reads its cover,
// `kivora-cli xlsx-dump` (text and JSON) writing to /dev/null, and `kivora-cli input-sheet import`
// of the sample document beside the program (neither book is its input sheet: the command stops
// after reading, refused or not finding its cover). Goal: every run < 500 MB.
#include "GeneratedXlsx.h"
#include "core/workbook/XlsxFile.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

struct Books {
    Books() {
        folder = fs::temp_directory_path() / ("kivora-bench-xlsx-bound-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        test::GeneratedSheet block;
        block.Block(1000, 4200);
        test::WriteGeneratedBook(Big(), {{"Sheet1", block}});
        test::GeneratedSheet rows;
        for (int row = 1; row <= 1048576; ++row)
            rows.Cell(1, row, row);
        test::WriteGeneratedBook(Rows(), {{"Sheet1", rows}});
    }
    ~Books() { fs::remove_all(folder); }
    std::string Big() const { return (folder / "cells-4200000.xlsx").string(); }
    std::string Rows() const { return (folder / "rows-1048576.xlsx").string(); }
    fs::path folder;
};

const Books& Files() {
    static const Books books;
    return books;
}

// Runs work in a child; its exit code and peak resident memory in MB.
std::pair<int, double> InChild(const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work());
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// 0 read, 3 refused at a ceiling, 1 another failure.
int Read(const std::string& path, const XlsxScope& scope) {
    try {
        const XlsWorkbook book = ReadXlsx(path, scope);
        return book.sheets.empty() ? 1 : 0;
    } catch (const EXlsxLimitError&) {
        return 3;
    } catch (...) {
        return 1;
    }
}

int Cli(const std::vector<std::string>& args) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const std::string cli = (fs::read_symlink("/proc/self/exe").parent_path() / "kivora-cli").string();
    std::vector<char*> argv{const_cast<char*>(cli.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(cli.c_str(), argv.data());
    return 127;
}

void Report(benchmark::State& state, const std::function<int()>& work, int expected) {
    std::pair<int, double> last{};
    for (auto _ : state) {
        last = InChild(work);
        if (last.first != expected) state.SkipWithError("unexpected exit code");
    }
    state.counters["peak_MB"] = last.second;
    state.counters["exit"] = last.first;
}

const std::string& Book(int which) {
    static const std::string big = Files().Big(), rows = Files().Rows();
    return which == 0 ? big : rows;
}

void BM_Read(benchmark::State& state) {
    const std::string& path = Book(static_cast<int>(state.range(0)));
    Report(
        state, [&] { return Read(path, {}); }, state.range(0) == 0 ? 3 : 0);
}

void BM_ReadCoverWindow(benchmark::State& state) {
    const std::string& path = Book(static_cast<int>(state.range(0)));
    XlsxScope scope;
    scope.window = XlsRect{1, 1, 27, 11};
    Report(
        state, [&] { return Read(path, scope); }, state.range(0) == 0 ? 3 : 0);
}

void BM_CliDump(benchmark::State& state) {
    const std::string& path = Book(static_cast<int>(state.range(0)));
    std::vector<std::string> args{"xlsx-dump", path};
    if (state.range(1)) args.emplace_back("--json");
    Report(
        state, [&] { return Cli(args); }, state.range(0) == 0 ? 1 : 0);
}

void BM_CliInputSheetImport(benchmark::State& state) {
    const std::string& path = Book(static_cast<int>(state.range(0)));
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const std::vector<std::string> args{
        "input-sheet", "import", (bin / "sample" / "鳴瀬川下流河川改修工事.xml").string(),
        path,          "-o",     (Files().folder / "out.xml").string()};
    Report(
        state, [&] { return Cli(args); }, 1);
}

// Argument 0: the 4,200,000-cell book; 1: the 1,048,576-row sheet.
BENCHMARK(BM_Read)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCoverWindow)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliDump)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliInputSheetImport)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora

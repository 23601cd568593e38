// Writing and reading an .xlsx workbook: one sheet of 10,000 rows × 30 columns with number formats,
// fills, borders and fonts, and 5,000 shapes (bars, arrows, text boxes). The book is filled through
// the cell objects as the schedule output fills it; the write, the read and the fill are measured
// apart. Peak memory is the process's resident high-water mark after the run (goal: write < 1 s,
// read < 0.5 s, < 200 MB).
#include "core/workbook/XlsBook.h"
#include "core/workbook/XlsDrawing.h"
#include "core/workbook/XlsxFile.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 10000;
constexpr int kCols = 30;
constexpr int kShapes = 5000;

double PeakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Fills the book's one sheet as a schedule sheet: a text column, amounts, dates and day counts,
// banded fills, borders on every cell, and bars with arrows and notes over the rows.
void FillBook(TXlsBook& book, const std::string& name) {
    book.NewBook(name, 2007);
    book.SelectBook(name);
    TXlsSheet& sheets = book.SheetList();
    sheets.SelectSheet("Sheet1");
    TXlsCell& cells = sheets.CellObject();
    cells.RangeOf(1, 1, kCols, kRows).SetBorderBottom(1);
    cells.RangeOf(2, 1, 2, kRows).SetNumFormat("#,##0\"円\"");
    cells.RangeOf(3, 1, 3, kRows).SetNumFormat("yyyy/m/d");
    cells.RangeOf(4, 1, kCols, kRows).SetNumFormat("0.00");
    for (int row = 1; row <= kRows; ++row) {
        if (row % 2 == 0) cells.RangeOf(1, row, kCols, row).SetFillColorIndex(34);
        if (row % 10 == 1) cells.RangeAt(1, row).SetFontStyle(1);
        cells.RangeAt(1, row).SetValue(std::string("築堤工 第") + std::to_string(row) + "工区");
        cells.RangeAt(2, row).SetValue(1000.0 * row);
        cells.RangeAt(3, row).SetValue(45383.0 + row % 365);
        for (int col = 4; col <= kCols; ++col)
            cells.RangeAt(col, row).SetValue(row * 0.25 + col);
    }
    for (int i = 0; i < kShapes; ++i) {
        const int row = 1 + (i * 2) % kRows;
        const int col = 4 + i % (kCols - 6);
        XlsShape shape;
        shape.kind = i % 5 == 4 ? XlsShape::kTextBox : i % 2 ? XlsShape::kLine : XlsShape::kRect;
        shape.name = "工程" + std::to_string(i);
        shape.line = 0x003366;
        if (shape.kind == XlsShape::kRect) shape.fill = 0x99CCFF;
        if (shape.kind == XlsShape::kLine) shape.tailEnd = "triangle";
        if (shape.kind == XlsShape::kTextBox) shape.text = "雨休率 0.30";
        XlsAddShape(cells.RangeOf(col, row, col + 3, row).RangeObject(), std::move(shape));
    }
}

struct Files {
    Files() {
        folder = fs::temp_directory_path() / ("kivora-bench-xlsx-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    ~Files() { fs::remove_all(folder); }
    fs::path folder;
};

const Files& Folder() {
    static const Files files;
    return files;
}

void BM_FillThroughCells(benchmark::State& state) {
    for (auto _ : state) {
        TXlsBook book;
        FillBook(book, (Folder().folder / "fill.xlsx").string());
        benchmark::DoNotOptimize(book.BookCount());
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_FillThroughCells)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Write(benchmark::State& state) {
    const std::string path = (Folder().folder / "book.xlsx").string();
    TXlsBook book;
    FillBook(book, path);
    const XlsWorkbook& workbook = *book.BookInfo(0).workbook;
    for (auto _ : state)
        WriteXlsx(workbook, path);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Read(benchmark::State& state) {
    const std::string path = (Folder().folder / "read.xlsx").string();
    {
        TXlsBook book;
        FillBook(book, path);
        book.CloseBook(path, true);
    }
    for (auto _ : state) {
        XlsWorkbook workbook = ReadXlsx(path);
        benchmark::DoNotOptimize(workbook.sheets.front().cells.size());
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace kivora

// Load and save of a ~20 MB schedule-shaped Shift_JIS document through TXMLTag, with
// `xmllint --noout` on the same file as the baseline measured in the same run. The text keeps to
// characters that plain Shift_JIS holds, since xmllint decodes through iconv.
#include "XmllintBaseline.h"
#include "core/common/Cp932.h"
#include "core/document/UnitXMLTag.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>


namespace kivora {
namespace {

namespace fs = std::filesystem;

// Target size of the CP932 file on disk: 20 MiB.
constexpr std::size_t kTargetBytes = 20u << 20;

// Nested blocks of many small text elements, indented two spaces, as a schedule document is.
std::string MakeScheduleText() {
    std::string s = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<ROOT>\n  <工程計画情報>\n";
    // The condition tests the UTF-8 text against 24 MiB (20 MiB / 5 × 6), expecting the CP932
    // output near 20 MiB. Dividing before multiplying keeps the bound exact, since 20 MiB is a
    // multiple of 5.
    for (int block = 0; s.size() < kTargetBytes / 5 * 6; ++block) { // UTF-8 is about 1.2x the CP932 size
        s += "    <工事区分 番号=\"" + std::to_string(block) + "\">\n      <名称>道路改良工事　第" +
             std::to_string(block) + "工区</名称>\n";
        // Each block holds 8 kinds × 6 items, so 48 item elements.
        for (int kind = 0; kind < 8; ++kind) {
            s += "      <工種 番号=\"" + std::to_string(kind) +
                 "\">\n        <名称>土工（掘削・盛土）</名称>\n";
            for (int item = 0; item < 6; ++item) {
                // n gives each item its own number, since kind < 10 and item < 10; for example,
                // block 3, kind 2, item 5 gives 325.
                const std::string n = std::to_string(block * 100 + kind * 10 + item);
                s += "        <細別>\n          <名称>掘削 ～ 積込</名称>\n          "
                     "<規格>ＢＨ０．８ｍ３</規格>\n"
                     "          <単位>ｍ３</単位>\n          <数量>" +
                     n + ".5</数量>\n          <日当り施工量>" + n + "</日当り施工量>\n          <期間 V=\"" +
                     n + "\" 番号=\"1\">\n            <開始 V=\"" + n +
                     "\"/>\n            <日数 V=\"12\"/>\n            <備考>雨天・休日を含む</備考>\n"
                     "          </期間>\n        </細別>\n";
            }
            s += "      </工種>\n";
        }
        s += "    </工事区分>\n";
    }
    s += "  </工程計画情報>\n</ROOT>\n";
    return s;
}

// Generates the document once at construction in a per-process temp folder and removes that folder
// on destruction. size_ is the CP932 byte count used for throughput.
class ScheduleFile {
public:
    ScheduleFile() {
        folder_ = fs::temp_directory_path() / ("kivora-bench-xml-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        path_ = folder_ / "schedule.xml";
        // The text is converted so the bytes match the Shift_JIS encoding the declaration names.
        const std::string bytes = Utf8ToCp932(MakeScheduleText());
        size_ = bytes.size();
        std::ofstream(path_, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~ScheduleFile() { fs::remove_all(folder_); }
    const fs::path& path() const { return path_; }
    fs::path Sibling(const char* name) const { return folder_ / name; }
    std::size_t size() const { return size_; }

private:
    fs::path folder_, path_;
    std::size_t size_ = 0;
};

// Being static, the file is generated once, on the first benchmark's call, before its timed loop.
const ScheduleFile& File() {
    static const ScheduleFile file;
    return file;
}

// A fresh TXMLTag each iteration makes every pass a full parse of the file.
void BM_Load(benchmark::State& state) {
    const auto& file = File();
    for (auto _ : state) {
        TXMLTag xml;
        xml.LoadFromFile(file.path());
        benchmark::DoNotOptimize(xml.RootTag());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1 << 20);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(3);

// The document is loaded once outside the loop, so each iteration times only the rewrite of
// saved.xml.
void BM_Save(benchmark::State& state) {
    const auto& file = File();
    TXMLTag xml;
    xml.SetIndent(true);
    xml.LoadFromFile(file.path());
    const fs::path out = file.Sibling("saved.xml");
    for (auto _ : state)
        xml.SaveToFile(out);
    // Throughput is counted on the input file's size, not on the bytes written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(3);

// The baseline reads the same file, so its time compares directly with BM_Load.
void BM_XmllintNoout(benchmark::State& state) { bench::RunXmllintNoout(state, File().path()); }
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

} // namespace
} // namespace kivora

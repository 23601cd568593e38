// Round trip of a large schedule document: 10,000 detail lines (20 work types x 50 kinds x 10
// items) with 5 periods each, linked in chains. Stages: open (load, check, hand over to the
// workspace), build (tree and lines), write back, save; the whole round trip through the
// workspace as the editor runs it; and closing it.
#include "core/app/CoEditWorkspace.h"
#include "core/app/DocumentFormat.h"
#include "XmllintBaseline.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace kivora {
namespace {

constexpr int kTypes = 20;
constexpr int kKinds = 50;
constexpr int kItems = 10;
constexpr int kPeriods = 5;

std::string Period(int line, int n, int start) {
    std::string links;
    if (n > 1) links += fmt::format("<接続>{},{}</接続>", line, n - 1);
    if (n < kPeriods) links += fmt::format("<接続子>{},{}</接続子>", line, n + 1);
    return fmt::format(
        "<期間 番号=\"{0}\"><開始 V=\"{1}\">{1}</開始><日数 V=\"5\">5</日数><加算/><班数>1</班数>"
        "<クリ>*</クリ><日補/><雨休 N=\"2\">2</雨休><他/><終了>{2}</終了><接続点>1</接続点>"
        "<接続日>1</接続日>{3}</期間>",
        n, start, start + 6, links);
}

std::string DetailLine(int number, int item) {
    std::string periods;
    for (int n = 1; n <= kPeriods; ++n)
        periods += Period(number, n, 1 + (item + n) * 8);
    return fmt::format(
        "<体系><レベル>4</レベル><番号>{0}</番号><名称>細別{1}</名称><規格>規格{1}</規格><単位>m3</単位>"
        "<数量>{2}</数量><工程履歴 番号=\"0\"><金額>1000000</金額><日当り作業量>120</日当り作業量>"
        "<標準作業日数>5</標準作業日数><雨休 雨休率=\"0.7\">2</雨休><設定残日数/><雨休率>0.7</雨休率>"
        "<休日>1</休日><供用1/><供用2/><供用3/><摘要>備考</摘要>{3}</工程履歴></体系>",
        number, item, 100 + item, periods);
}

class SilentPrompt : public IPrompt {
public:
    Answer Ask(std::string_view, Answer a, bool) override { return a; }
    void Inform(std::string_view) override {}
    void Warn(std::string_view) override {}
    void Error(std::string_view) override {}
    int Choose(std::string_view, const std::vector<std::string>&, int d) override { return d; }
};

// The generated document, saved once as a Shift_JIS file and then once more through the workspace,
// so that it is what Kivora itself writes (as a schedule being worked on is).
const std::filesystem::path& LargeDocument() {
    static const std::filesystem::path path = [] {
        std::string xml =
            "<ROOT><鏡ブロック><ファイル名 "
            "形式=\"2019.01\">x.XML</ファイル名><工事名>ベンチマーク工事</工事名>"
            "<工期自>20260401</工期自><工期至>20270331</工期至><工程履歴 番号=\"0\"><期間数>5</期間数>"
            "</工程履歴></鏡ブロック><体系ブロック>";
        int number = 0;
        for (int t = 0; t < kTypes; ++t) {
            xml += fmt::format("<体系><レベル>2</レベル><番号>{}</番号><名称>工種{}</名称>", ++number, t);
            for (int k = 0; k < kKinds; ++k) {
                xml += fmt::format("<体系><レベル>3</レベル><番号>{}</番号><名称>種別{}</名称>", ++number, k);
                for (int i = 0; i < kItems; ++i)
                    xml += DetailLine(++number, i);
                xml += "</体系>";
            }
            xml += "</体系>";
        }
        xml += "</体系ブロック></ROOT>";
        TXMLTag doc;
        doc.LoadFromString(xml);
        doc.SetIndent(true);
        auto file = std::filesystem::temp_directory_path() / fmt::format("kivora_bench_{}.xml", ::getpid());
        doc.SaveToFile(file);
        SilentPrompt prompt;
        TCoEditWorkspace ws(prompt);
        if (!ws.OpenDocument(file) || !ws.WriteDocument(file, true)) std::abort();
        // Removed when the program ends.
        static const struct Cleanup {
            std::filesystem::path path;
            ~Cleanup() { std::filesystem::remove(path); }
        } cleanup{file};
        return file;
    }();
    return path;
}

void Open(TXMLTag& doc) {
    TXMLTag loaded;
    loaded.LoadFromFile(LargeDocument());
    CheckScheduleDocument(loaded);
    CheckDocumentFormat(loaded);
    doc.TakeContent(loaded);
}

// Freeing the tree is left out of the timing (see BM_WorkspaceClose).
void BM_Load(benchmark::State& state) {
    for (auto _ : state) {
        auto loaded = std::make_unique<TXMLTag>();
        loaded->LoadFromFile(LargeDocument());
        benchmark::DoNotOptimize(loaded->RootTag());
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
}

void BM_Open(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = std::make_unique<TXMLTag>();
        Open(*doc);
        benchmark::DoNotOptimize(doc->RootTag());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

void BM_BuildLines(benchmark::State& state) {
    TXMLTag doc;
    Open(doc);
    TScheduleModel model(doc);
    for (auto _ : state) {
        model.BuildTree();
        model.BuildLines(0);
        benchmark::DoNotOptimize(model.Rows().size());
    }
    state.counters["lines"] = static_cast<double>(model.Rows().size());
}

void BM_WriteLines(benchmark::State& state) {
    TXMLTag doc;
    Open(doc);
    TScheduleModel model(doc);
    model.Rebuild(0);
    for (auto _ : state)
        model.WriteLines(0);
}

void BM_Save(benchmark::State& state) {
    TXMLTag doc;
    Open(doc);
    TScheduleModel model(doc);
    model.Rebuild(0);
    model.WriteLines(0);
    doc.SetIndent(true);
    for (auto _ : state) {
        const std::string bytes = doc.SaveToBytes();
        benchmark::DoNotOptimize(bytes.data());
    }
}


// Open, build, write back and save to a new file through the lock, as the editor does. Closing
// (freeing the tree and the lines) is measured on its own below.
void BM_WorkspaceRoundTrip(benchmark::State& state) {
    SilentPrompt prompt;
    const auto out =
        std::filesystem::temp_directory_path() / fmt::format("kivora_bench_out_{}.xml", ::getpid());
    for (auto _ : state) {
        auto ws = std::make_unique<TCoEditWorkspace>(prompt);
        if (!ws->OpenDocument(LargeDocument()) || !ws->WriteDocument(out, false))
            state.SkipWithError("round trip failed");
        state.PauseTiming();
        ws.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove(out);
}

// Closing the workspace: freeing the document tree and the line list.
void BM_WorkspaceClose(benchmark::State& state) {
    SilentPrompt prompt;
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = std::make_unique<TCoEditWorkspace>(prompt);
        if (!ws->OpenDocument(LargeDocument())) state.SkipWithError("open failed");
        state.ResumeTiming();
        ws.reset();
    }
}

// Plain libxml2 on the same file: the floor under any load through the DOM.
void BM_XmllintNoout(benchmark::State& state) { bench::RunXmllintNoout(state, LargeDocument()); }

BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceClose)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora

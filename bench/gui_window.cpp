// The main window: from start to a painted window on the bundled sample and on a generated
// 2,000-line document (4 work types x 50 kinds x 10 items, 3 linked periods per line), and one
// cell edit on the large document through the grid: recompute, refill the sheets, repaint.
#include "gui/app/MainWindow.h"
#include "gui/app/SheetTableModel.h"
#include "gui/app/SheetView.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fmt/format.h>
#include <unistd.h>

namespace kivora {
namespace {

constexpr int kTypes = 4;
constexpr int kKinds = 50;
constexpr int kItems = 10;
constexpr int kPeriods = 3;

// The bundled sample, found in data/sample of the source tree above the program (or $KIVORA_SAMPLE).
std::filesystem::path Sample() {
    if (const char* named = std::getenv("KIVORA_SAMPLE")) return named;
    const std::filesystem::path name = "data/sample/鳴瀬川下流河川改修工事.xml";
    for (auto dir = ProgramPath().parent_path(); !dir.empty() && dir != dir.root_path();
         dir = dir.parent_path())
        if (std::filesystem::exists(dir / name)) return dir / name;
    return name;
}

std::string Period(int line, int n, int start) {
    std::string links;
    if (n > 1) links += fmt::format("<接続>{},{}</接続>", line, n - 1);
    if (n < kPeriods) links += fmt::format("<接続子>{},{}</接続子>", line, n + 1);
    return fmt::format(
        "<期間 番号=\"{0}\"><開始 V=\"{1}\">{1}</開始><日数 V=\"5\">5</日数><加算/><班数>1</班数>"
        "<クリ>*</クリ><日補/><雨休/><他/><終了/><接続点>1</接続点><接続日>1</接続日>{2}</期間>",
        n, start, links);
}

std::string DetailLine(int number, int item) {
    std::string periods;
    for (int n = 1; n <= kPeriods; ++n)
        periods += Period(number, n, 1 + (item + n) * 8);
    return fmt::format(
        "<体系><レベル>4</レベル><番号>{0}</番号><名称>細別{1}</名称><規格>規格{1}</規格><単位>m3</単位>"
        "<数量>{2}</数量><工程履歴 番号=\"0\"><金額>1000000</金額><日当り作業量>120</日当り作業量>"
        "<標準作業日数>5</標準作業日数><雨休/><設定残日数/><雨休率>0.7</雨休率>"
        "<休日>1</休日><供用1/><供用2/><供用3/><摘要>備考</摘要>{3}</工程履歴></体系>",
        number, item, 100 + item, periods);
}

const std::filesystem::path& LargeDocument() {
    static const std::filesystem::path path = [] {
        std::string xml =
            "<ROOT><鏡ブロック><ファイル名 形式=\"2019.01\">x.XML</ファイル名>"
            "<工事名>ベンチマーク工事</工事名><工期自>20260401</工期自><工期至>20270331</工期至>"
            "<雨休率>0.7</雨休率><工程履歴 番号=\"0\"><期間数>3</期間数></工程履歴></鏡ブロック>"
            "<体系ブロック>";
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
        auto file =
            std::filesystem::temp_directory_path() / fmt::format("kivora_bench_window_{}.xml", ::getpid());
        doc.SaveToFile(file);
        static const struct Cleanup {
            std::filesystem::path path;
            ~Cleanup() { std::filesystem::remove(path); }
        } cleanup{file};
        return file;
    }();
    return path;
}

class SilentPrompt : public IPrompt {
public:
    Answer Ask(std::string_view, Answer a, bool) override { return a; }
    void Inform(std::string_view) override {}
    void Warn(std::string_view) override {}
    void Error(std::string_view) override {}
    int Choose(std::string_view, const std::vector<std::string>&, int d) override { return d; }
};

void StartToPaint(benchmark::State& state, const std::filesystem::path& file) {
    SilentPrompt prompt;
    for (auto _ : state) {
        TFrmCoEditZTR window(&prompt);
        window.resize(1400, 860);
        if (!window.OpenFile(file)) state.SkipWithError("open failed");
        window.show();
        window.repaint();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.isVisible());
        window.Workspace().SetModified(false);
    }
}

void BM_StartToPaintSample(benchmark::State& state) {
    StartToPaint(state, Sample());
}

void BM_StartToPaint2000Lines(benchmark::State& state) {
    StartToPaint(state, LargeDocument());
}

// One entered 日当り作業量 on a line in the middle: the cell rules, the full recomputation, the
// refill of both sheets and the repaint of the grid and the summary.
void BM_CellEdit2000Lines(benchmark::State& state) {
    SilentPrompt prompt;
    TFrmCoEditZTR window(&prompt);
    window.resize(1400, 860);
    if (!window.OpenFile(LargeDocument())) state.SkipWithError("open failed");
    window.show();
    QCoreApplication::processEvents();
    TSheetView& view = window.DataView();
    const int row = window.Session().Sheets().RowOfLine(1000);
    const QModelIndex index = view.model()->index(view.SheetModel()->TableRow(row), kColDailyWork);
    view.scrollTo(index);
    int value = 100;
    for (auto _ : state) {
        view.model()->setData(index, QString::number(++value), Qt::EditRole);
        window.repaint();
        QCoreApplication::processEvents();
    }
    state.counters["lines"] = static_cast<double>(window.Session().Model().Rows().size());
    window.Workspace().SetModified(false);
}

BENCHMARK(BM_StartToPaintSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToPaint2000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellEdit2000Lines)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Painting the bar chart of a generated document into a 1920×1080 image: 2,000 detail lines with
// two periods each, the second period of every line linked to the first period of the line before
// (long chains with connectors and arrows), a line amount for the progress curves, half the lines
// subject to two document suppression periods. Both rows are shown. Goal: one full paint (building
// the chart from the model and painting it) under 30 ms.
// BM_ChartBuild and BM_ChartPaint split the full paint into its two halves.
#include "core/document/UnitXMLTag.h"
#include "core/schedule/Links.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/ScheduleRecalc.h"
#include "gui/chart/ChartPainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

namespace kivora {
namespace {

constexpr int kLines = 2000;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void StartGui() {
    static std::unique_ptr<QGuiApplication> app;
    if (QGuiApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
}

std::string Item(int level, int number, const std::string& name) {
    return "<体系><レベル>" + std::to_string(level) + "</レベル><番号>" + std::to_string(number) +
           "</番号><名称>" + name + "</名称>";
}

struct Generated {
    TXMLTag doc;
    TScheduleModel model{doc};
    TDocumentLists lists;
    TCoDisplaySettings display;
    TScheduleSummary summary;
};

std::unique_ptr<Generated> Generate() {
    auto g = std::make_unique<Generated>();
    std::string body;
    for (int i = 0; i < kLines; ++i)
        body += Item(4, i + 1, "作業" + std::to_string(i + 1)) + "<単位>m3</単位></体系>";
    g->doc.LoadFromString(
        "<ROOT><鏡ブロック><工事名>試験</工事名><工期自>20240401</工期自><工期至>20260331</工期至>"
        "<直接工事費>2000000000</直接工事費><工程履歴 番号=\"0\"><期間数>2</期間数></工程履歴>"
        "</鏡ブロック><体系ブロック>" +
        Item(1, 90001, "工事") + Item(2, 90002, "土工") + Item(3, 90003, "掘削工") + body +
        "</体系></体系></体系></体系ブロック></ROOT>");
    g->model.BuildTree();
    g->model.BuildLines(0);
    g->model.SelectMode(2);
    for (TSlObj* line : g->model.Rows()) {
        const int i = line->number - 1;
        TTlObj& v = line->Variant(Slot::Current);
        v.amount = "1000000";
        v.suppressionOn = i % 2 ? "1" : "0";
        TDtObj& first = *v.periods.FindPeriod(1, true);
        first.start = std::to_string(1 + (i * 7) % 500);
        first.days = std::to_string(10 + i % 20);
        TDtObj& second = *v.periods.FindPeriod(2, true);
        second.days = std::to_string(5 + i % 10);
        if (i > 0)
            second.predecessors.AddEnd(i, 1);
        else
            second.start = "30";
    }
    g->lists.SetRows({}, {"年末年始,12,29,2000,9999,1,3,1", "夏季休暇,8,13,2000,9999,8,16,1"});
    SyncLinks(g->model);
    g->summary = RecalcSchedule(g->model, g->lists);
    return g;
}

Generated& Schedule() {
    static std::unique_ptr<Generated> g = Generate();
    return *g;
}

TChartScene Build(Generated& g, QImage& image) {
    TChartGeometry geometry = ChartGeometryFor(g.summary, 40, 68, kWidth, kHeight);
    geometry.firstVisibleRow = TChartGeometry::kFirstLineRow + kLines / 2; // scrolled to the middle
    return BuildChart({g.model, g.summary, g.lists.suppressions, g.display}, geometry,
                      ChartTextWidth(ChartLabelFont(), &image));
}

void BM_ChartFullPaint(benchmark::State& state) {
    StartGui();
    Generated& g = Schedule();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        const TChartScene scene = Build(g, image);
        QPainter painter(&image);
        PaintChart(painter, scene, image.rect());
        benchmark::DoNotOptimize(scene.bars.Bars().size());
    }
    state.counters["bars"] = static_cast<double>(Build(g, image).bars.Bars().size());
}
BENCHMARK(BM_ChartFullPaint)->Unit(benchmark::kMillisecond);

void BM_ChartBuild(benchmark::State& state) {
    StartGui();
    Generated& g = Schedule();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state)
        benchmark::DoNotOptimize(Build(g, image).bars.Bars().size());
}
BENCHMARK(BM_ChartBuild)->Unit(benchmark::kMillisecond);

void BM_ChartPaint(benchmark::State& state) {
    StartGui();
    Generated& g = Schedule();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const TChartScene scene = Build(g, image);
    for (auto _ : state) {
        QPainter painter(&image);
        PaintChart(painter, scene, image.rect());
    }
}
BENCHMARK(BM_ChartPaint)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora

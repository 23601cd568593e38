// The rows of a case (CaseRows) for a schedule of 500 detail lines against a standard breakdown of
// 3,000 detail items: every line's standard names are found by character likeness, which is most
// of a registration's work and is repeated for every file of a bulk registration.
#include "core/plandb/CaseRegistration.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace kivora {
namespace {

constexpr int kGroups = 10;        // level-1 items of the standard breakdown
constexpr int kPerLevel = 10;      // level-2 items per level 1, level-3 items per level 2
constexpr int kDetailsPerType = 3; // level-4 items per level 3: 10 × 10 × 10 × 3 = 3,000
constexpr int kLines = 500;

std::vector<TtTaikeiRow> StandardRows() {
    std::vector<TtTaikeiRow> rows;
    int n = 0;
    auto add = [&](int level, std::string name) {
        rows.push_back({"S", fmt::format("{:06}", n++), level, std::move(name), "20200101", "99991231"});
    };
    add(0, "標準");
    for (int a = 0; a < kGroups; ++a) {
        add(1, fmt::format("工種区分{}号", a));
        for (int b = 0; b < kPerLevel; ++b) {
            add(2, fmt::format("工種{}の{}", a, b));
            for (int c = 0; c < kPerLevel; ++c) {
                add(3, fmt::format("種別{}の{}の{}", a, b, c));
                for (int d = 0; d < kDetailsPerType; ++d)
                    add(4, fmt::format("細別{}の{}の{}の{}", a, b, c, d));
            }
        }
    }
    return rows;
}

std::string ScheduleXml() {
    std::string body;
    for (int i = 0; i < kLines; ++i) {
        const int a = i % kGroups, b = (i / kGroups) % kPerLevel, c = (i / 7) % kPerLevel, d = i % kDetailsPerType;
        body += fmt::format("<体系><レベル>1</レベル><番号>{}</番号><名称>工種区分{}号</名称>"
                            "<体系><レベル>2</レベル><番号>{}</番号><名称>工種{}の{}</名称>"
                            "<体系><レベル>3</レベル><番号>{}</番号><名称>種別{}の{}の{}</名称>"
                            "<体系><レベル>4</レベル><番号>{}</番号><名称>細別{}の{}の{}の{}工</名称>"
                            "<単位>m3</単位></体系></体系></体系></体系>",
                            10000 + 3 * i, a, 10001 + 3 * i, a, b, 10002 + 3 * i, a, b, c, i + 1, a, b, c, d);
    }
    return "<ROOT><鏡ブロック><ファイル名>x.xml</ファイル名><工程履歴 番号=\"0\"><期間数>1</期間数>"
           "</工程履歴></鏡ブロック><体系ブロック>" +
           body + "</体系ブロック></ROOT>";
}

void BM_CaseRows(benchmark::State& state) {
    TtTaikeiList standard;
    standard.Build(StandardRows());
    TXMLTag doc;
    doc.LoadFromString(ScheduleXml());
    TScheduleModel model(doc);
    model.BuildTree();
    model.BuildLines(0);
    for (TSlObj* line : model.Rows()) {
        TDtObj* p = line->Variant(Slot::Current).periods.FindPeriod(1, true);
        p->start = std::to_string(line->number);
        p->end = std::to_string(line->number + 2);
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = CaseRows(model, standard).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_CaseRows)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora

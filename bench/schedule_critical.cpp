// The critical-path command on 10,000 numbered periods: 2,000 detail lines with 5 periods each,
// every period carrying a クリ number (1 to 10,000, in sheet order), so that the command links them
// into one chain. Each iteration rebuilds the links from the numbers, as the command does.
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"
#include "core/schedule/Links.h"
#include "core/schedule/ScheduleModel.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace kivora {
namespace {

constexpr int kLines = 2000;
constexpr int kPeriods = 5;

class YesPrompt : public IPrompt {
public:
    Answer Ask(std::string_view, Answer, bool, MessageKind) override { return Answer::Yes; }
    void Inform(std::string_view) override {}
    void Warn(std::string_view) override {}
    void Error(std::string_view) override {}
    int Choose(std::string_view, const std::vector<std::string>&, int d) override { return d; }
};

std::string Document() {
    std::string xml =
        "<ROOT><鏡ブロック><ファイル名 形式=\"2019.01\">x.XML</ファイル名><工期自>20260401</工期自>"
        "<工期至>20270331</工期至><工程履歴 番号=\"0\"><期間数>5</期間数></工程履歴></鏡ブロック>"
        "<体系ブロック><体系><レベル>2</レベル><番号>1</番号><名称>工種</名称>"
        "<体系><レベル>3</レベル><番号>2</番号><名称>種別</名称>";
    int critical = 0;
    for (int i = 0; i < kLines; ++i) {
        std::string periods;
        for (int n = 1; n <= kPeriods; ++n)
            periods += fmt::format("<期間 番号=\"{0}\"><開始 V=\"{1}\">{1}</開始><日数>5</日数><班数>1</班数>"
                                   "<クリ>{2}</クリ></期間>",
                                   n, 1 + n * 7, ++critical);
        xml += fmt::format("<体系><レベル>4</レベル><番号>{0}</番号><名称>細別{0}</名称><単位>m3</単位>"
                           "<数量>100</数量><工程履歴 番号=\"0\"><日当り作業量>20</日当り作業量>{1}"
                           "</工程履歴></体系>",
                           i + 3, periods);
    }
    return xml + "</体系></体系></体系ブロック></ROOT>";
}

void BM_CriticalPath(benchmark::State& state) {
    TXMLTag doc;
    doc.LoadFromString(Document());
    TScheduleModel model(doc);
    model.Rebuild(0);
    YesPrompt prompt;
    for (auto _ : state) {
        if (!RunCriticalPath(model, prompt, {})) state.SkipWithError("the command was refused");
    }
    // The numbers must have become one chain through every period.
    TDtObj* first = model.Rows().front()->Variant(Slot::Current).periods.FindPeriod(1, false);
    const auto chain = first ? ChainFrom(model, *first) : std::vector<TDtObj*>{};
    if (chain.size() != static_cast<std::size_t>(kLines * kPeriods))
        state.SkipWithError(fmt::format("chain of {} periods", chain.size()).c_str());
    state.counters["periods"] = kLines * kPeriods;
}
BENCHMARK(BM_CriticalPath)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora

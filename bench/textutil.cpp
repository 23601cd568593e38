// Width conversion through the cached ICU transliterators, on a 13-character line name
// ("鉄筋（ＳＤ３４５）ガス圧接") and per single character, as name matching calls it. Baseline: a plain
// per-character walk of the same text (its CP932 length).
#include "core/common/TextUtil.h"

#include "core/common/Cp932.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

const std::string kName = "鉄筋（ＳＤ３４５）ガス圧接";

void BM_Cp932LengthBaseline(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kivora::Cp932Length(kName));
}
BENCHMARK(BM_Cp932LengthBaseline);

void BM_ToHalfWidthName(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kivora::ToHalfWidth(kName));
}
BENCHMARK(BM_ToHalfWidthName);

void BM_ToHalfWidthAsciiName(benchmark::State& state) {
    const std::string ascii = "RC250 SD345 t=12";
    for (auto _ : state)
        benchmark::DoNotOptimize(kivora::ToHalfWidth(ascii));
}
BENCHMARK(BM_ToHalfWidthAsciiName);

void BM_ToHalfWidthOneCharacter(benchmark::State& state) {
    const std::string ga = "ガ";
    for (auto _ : state)
        benchmark::DoNotOptimize(kivora::ToHalfWidth(ga));
}
BENCHMARK(BM_ToHalfWidthOneCharacter);

void BM_ToFullWidthName(benchmark::State& state) {
    const std::string half = kivora::ToHalfWidth(kName);
    for (auto _ : state)
        benchmark::DoNotOptimize(kivora::ToFullWidth(half));
}
BENCHMARK(BM_ToFullWidthName);

void BM_ToHalfWidthNameFourThreads(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kivora::ToHalfWidth(kName));
}
BENCHMARK(BM_ToHalfWidthNameFourThreads)->Threads(4);

} // namespace

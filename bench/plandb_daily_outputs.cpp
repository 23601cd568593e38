// FillDailyOutputs on 2,000 items with 5 work elements each (10,000 lookups over 500 codes)
// against a daily-output table of 100,000 rows: the first run with an empty query cache, and runs
// served from a cache that is already filled.
#include "core/plandb/DailyOutputs.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// Each of the 2,000 items carries 5 elements, which gives the 10,000 lookups.
constexpr int kItems = 2000;
constexpr int kElementsPerItem = 5;
// The table holds 1,000 codes, but the elements use only the first 500 (K0000000 to K0000499), so
// half of the table's codes are never asked for.
constexpr int kCodes = 1000;
constexpr int kRowsPerCode = 100; // 100,000 rows

// Holds one database in a per-process temporary folder and the document XML, both used by the two
// benchmarks, and deletes the folder when it is destroyed.
struct Fixture {
    fs::path folder;
    fs::path database;
    std::string xml;

    Fixture() {
        folder = fs::temp_directory_path() / fmt::format("kivora_bench_daily_{}", ::getpid());
        fs::create_directories(folder);
        database = folder / "SekouNichi.db";
        // Removing a leftover file first lets Create start from an empty database.
        fs::remove(database);
        TDbMDB::Create(database);
        auto db = TDbMDB::OpenReadWrite(database);
        TDbMDB::Execute(*db, "create table tNichiSagyou (cBugaCd text, cSymd text, cEymd text, vJyoken text, "
                             "dSagyouRyou real, cNymd text, cYymd text);"
                             "create index tNichiSagyou_lookup on tNichiSagyou (cBugaCd, cSymd, vJyoken)");
        // The 100,000 inserts run as one transaction between this begin and the commit.
        TDbMDB::Execute(*db, "begin", {});
        for (int c = 0; c < kCodes; ++c) {
            for (int r = 0; r < kRowsPerCode; ++r) {
                // Ten periods of validity, ten conditions each; the last one is unconditional.
                const int period = r / 10;
                const std::string from = fmt::format("{}0401", 2015 + period);
                const std::string to = fmt::format("{}0331", 2016 + period);
                const std::string condition = r % 10 == 9 ? "" : fmt::format("土質==\"{}\"", r % 10);
                TDbMDB::Execute(*db, "insert into tNichiSagyou values (?, ?, ?, ?, ?, '', '')",
                                {fmt::format("K{:07}", c), from, to, condition, 100.0 + r});
            }
        }
        TDbMDB::Execute(*db, "commit", {});

        xml = "<ROOT><鏡ブロック/><体系ブロック><体系><レベル>1</レベル>";
        for (int i = 0; i < kItems; ++i) {
            xml += "<体系><レベル>4</レベル><名称>作業</名称><単位>m3</単位><数量>1000</数量><単位数量>100</"
                   "単位数量>";
            for (int e = 0; e < kElementsPerItem; ++e)
                xml += fmt::format("<体系><レベル>6</レベル><名称>要素</名称><単位>m3</単位><数量>100</数量>"
                                   "<コード>K{:07}</コード><歩掛適用年月>20230401</歩掛適用年月>"
                                   "<J条件><設問>土質</設問><回答>{}</回答></J条件></体系>",
                                   (i * kElementsPerItem + e) % 500, e % 10);
            xml += "</体系>";
        }
        xml += "</体系></体系ブロック></ROOT>";
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// Built on its first call and shared by both benchmarks; the database is written only once per
// run.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The document is parsed again and the cache starts empty in every iteration, with both steps kept
// outside the timing.
void BM_FillDailyOutputsColdCache(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        TXMLTag doc;
        doc.LoadFromString(f.xml);
        TMDbCacheList cache;
        state.ResumeTiming();
        FillDailyOutputs(doc, true, f.database, cache);
        benchmark::DoNotOptimize(cache.Queries());
    }
}
BENCHMARK(BM_FillDailyOutputsColdCache)->Unit(benchmark::kMillisecond);

// One untimed run fills the cache; the timed runs then reuse the same cache with freshly parsed
// documents.
void BM_FillDailyOutputsFromCache(benchmark::State& state) {
    Fixture& f = Shared();
    TMDbCacheList cache;
    {
        TXMLTag doc;
        doc.LoadFromString(f.xml);
        FillDailyOutputs(doc, true, f.database, cache);
    }
    const std::size_t queries = cache.Queries();
    for (auto _ : state) {
        state.PauseTiming();
        TXMLTag doc;
        doc.LoadFromString(f.xml);
        state.ResumeTiming();
        FillDailyOutputs(doc, true, f.database, cache);
    }
    // Every query of the later runs came from memory.
    state.counters["queries_after_first_run"] = static_cast<double>(cache.Queries() - queries);
}
BENCHMARK(BM_FillDailyOutputsFromCache)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora

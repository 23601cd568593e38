// 工程表アシスト(AI) on a generated 300-line document against 1,000, 10,000 and 100,000 registered cases of
// 200 rows each in SQLite: selection, extraction (reading the rows), matching and link building.
// The case databases are generated once per run in a temporary folder. Names repeat as in real
// breakdowns: a vocabulary of work items with variants ("掘削", "掘削工", "掘削（土砂）", …) under a
// few dozen headings. Building the document's model is outside the timing.
#include "core/plandb/AiAssist.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <random>
#include <tuple>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

constexpr int kDocumentLines = 300;
constexpr int kRowsPerCase = 200;

const std::vector<std::string> kBases = {
    "掘削", "床掘", "埋戻し", "盛土", "路体盛土", "路床盛土", "法面整形", "法面保護", "植生工", "張芝",
    "護岸基礎", "根固めブロック", "消波ブロック", "矢板", "鋼矢板打込", "鋼矢板引抜", "土留め", "仮締切",
    "水替", "排水構造物", "側溝", "集水桝", "管渠", "函渠", "擁壁", "コンクリート打設", "型枠", "鉄筋",
    "足場", "支保", "舗装", "路盤", "表層", "基層", "区画線", "防護柵", "標識", "照明", "橋台", "橋脚",
    "杭打", "場所打杭", "既製杭", "地盤改良", "薬液注入", "浚渫", "運搬", "残土処理", "伐採", "除根",
    "取壊し", "撤去", "仮設道路", "工事用道路", "敷鉄板", "安全施設", "交通誘導", "測量", "調査", "清掃"};
const std::vector<std::string> kVariants = {"", "工", "（土砂）", "（岩）", "Ａ", "Ｂ", "１", "２"};
const std::vector<std::string> kJ = {"本工事", "付帯工事", "仮設工事", "準備工事", "撤去工事"};
const std::vector<std::string> kK = {"河川土工", "護岸工", "根固め工", "道路土工", "舗装工", "擁壁工",
                                     "排水構造物工", "仮設工", "構造物撤去工", "地盤改良工", "矢板工",
                                     "橋梁下部工", "付帯道路工", "法面工", "浚渫工"};

struct Vocabulary {
    std::vector<std::string> m;
    std::vector<std::string> l;
    Vocabulary() {
        for (const auto& base : kBases)
            for (const auto& variant : kVariants)
                m.push_back(base + variant);
        for (std::size_t i = 0; i < kBases.size(); ++i)
            l.push_back(kBases[i] + "工");
    }
};

const Vocabulary& Words() {
    static const Vocabulary words;
    return words;
}

// A name path of the vocabulary; the document draws from part of it, the cases from all of it.
TNamePath PickPath(std::mt19937& random, bool documentPart) {
    const Vocabulary& w = Words();
    const auto pick = [&](std::size_t limit) { return std::uniform_int_distribution<std::size_t>(0, limit - 1)(random); };
    const std::size_t base = pick(documentPart ? kBases.size() * 2 / 3 : kBases.size());
    const std::size_t variant = pick(kVariants.size());
    return {kJ[pick(documentPart ? 2 : kJ.size())], kK[base % kK.size()], w.l[base], w.m[base * kVariants.size() + variant]};
}

// The PostgreSQL database of the runs on the server (KIVORA_BENCH_PG_URL,
// "postgresql://user@host:port/dbname", its password in the password file); none when unset.
std::string ServerUrl() {
    const char* url = std::getenv("KIVORA_BENCH_PG_URL");
    return url ? url : "";
}

struct CaseDatabase {
    fs::path folder;
    TAssistDbPlace place;
    // allSimilar: every case has the document's classification, so every case is matched (the
    // worst case); otherwise about a third of them pass the selection, as in a mixed database.
    // On the server the cases table is emptied first and afterwards.
    CaseDatabase(int cases, bool allSimilar, bool server) : place(TAssistDbPlace::Server(ServerUrl())) {
        if (!server) {
            folder = fs::temp_directory_path() /
                     fmt::format("kivora_bench_ai_{}_{}_{}", ::getpid(), cases, allSimilar ? "all" : "mixed");
            fs::create_directories(folder);
            place = TAssistDbPlace::Folder(folder);
            TDbMDB::Create(place.File(TAssistDb::Cases));
        }
        auto db = place.Open(TAssistDb::Cases, false);
        EnsureAssistSchema(*db, TAssistDb::Cases);
        Empty(*db);
        TDbTransaction transaction(*db);
        std::mt19937 random(static_cast<unsigned>(cases));
        const std::string businesses[] = {"河川改修事業", "河川事業", "道路改良事業", "砂防事業"};
        for (int c = 1; c <= cases; ++c) {
            TtCLItem head;
            head.dNo = c;
            head.cSYMD = fmt::format("{}{:02}01", 2015 + c % 10, 1 + c % 12);
            head.cEYMD = head.cSYMD;
            head.cSbkCd = std::to_string(81 + c % 10);
            head.cJigoKubn = allSimilar ? businesses[0] : businesses[c % 4];
            head.cKojiKubn = "一般土木工事";
            head.cTAbKubn = allSimilar || c % 3 ? "河川改修" : "河川・道路構造物";
            head.cName = fmt::format("事例工事{}", c);
            head.cTisaki = c % 2 ? "仙台市" : "石巻市";
            head.dKojiKingaku = 1e6 * (5 + c % 900);
            head.cUYMD = head.cSYMD;
            WriteCaseHeader(*db, head, false);
            // 100 lines of two rows each: the first after an earlier line, the second after another.
            std::vector<TtCDItem> rows;
            std::vector<TNamePath> lines;
            for (int i = 0; i < kRowsPerCase / 2; ++i)
                lines.push_back(PickPath(random, std::uniform_int_distribution<int>(0, 9)(random) < 7));
            for (int i = 0; i < kRowsPerCase / 2; ++i)
                for (int k = 0; k < 2; ++k) {
                    TtCDItem r;
                    r.dNo = c;
                    r.dSeq = static_cast<std::int64_t>(rows.size() + 1);
                    r.myName = lines[static_cast<std::size_t>(i)];
                    r.dMySeq = i % 25 == 24 ? 1 : 0;
                    r.dMyDtNo = 1;
                    if (i > 0) {
                        r.lnkName = lines[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, i - 1)(random))];
                        r.dLnkDtNo = 1;
                        r.dPKbm = k;
                        r.dPDay = 1 + k;
                    }
                    if (i % 10 == 3) r.myOrgName[3] = Words().m[static_cast<std::size_t>(i)];
                    rows.push_back(std::move(r));
                }
            AppendCaseRows(*db, rows);
        }
        transaction.Commit();
    }
    ~CaseDatabase() {
        if (folder.empty()) {
            auto db = place.Open(TAssistDb::Cases, false);
            Empty(*db);
            return;
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static void Empty(TDbDatabase& db) {
        TDbMDB::Execute(db, "delete from tCaseData", {});
        TDbMDB::Execute(db, "delete from tCaseList", {});
    }
};

// One database at a time: the server's is emptied for the next.
const CaseDatabase& Database(int cases, bool allSimilar, bool server) {
    static std::tuple<int, bool, bool> key;
    static std::unique_ptr<CaseDatabase> made;
    if (!made || key != std::tuple(cases, allSimilar, server)) {
        made.reset();
        made = std::make_unique<CaseDatabase>(cases, allSimilar, server);
        key = {cases, allSimilar, server};
    }
    return *made;
}

std::string DocumentXml() {
    std::mt19937 random(300);
    std::string body;
    for (int n = 1; n <= kDocumentLines; ++n) {
        const TNamePath p = PickPath(random, true);
        body += fmt::format("<体系 施工個所=\"{}\"><レベル>1</レベル><番号>{}</番号><名称>{}</名称>"
                            "<体系><レベル>2</レベル><番号>{}</番号><名称>{}</名称>"
                            "<体系><レベル>3</レベル><番号>{}</番号><名称>{}</名称>"
                            "<体系><レベル>4</レベル><番号>{}</番号><名称>{}</名称><単位>m3</単位></体系>"
                            "</体系></体系></体系>",
                            1 + n % 2, 10000 + 3 * n, p[0], 10001 + 3 * n, p[1], 10002 + 3 * n, p[2], n, p[3]);
    }
    return "<ROOT><鏡ブロック><ファイル名>x.xml</ファイル名><工事名>試験工事</工事名>"
           "<事業区分>河川改修事業</事業区分><工事区分>一般土木工事</工事区分><整備局><コード>82</コード></整備局>"
           "<対象工事区分><名称>河川改修</名称></対象工事区分><工事地名>仙台市</工事地名>"
           "<直接工事費>50000000</直接工事費><工期自>20240401</工期自>"
           "<工程履歴 番号=\"0\"><期間数>2</期間数></工程履歴></鏡ブロック><体系ブロック>" +
           body + "</体系ブロック></ROOT>";
}

struct Document {
    TXMLTag doc;
    TScheduleModel model{doc};
    Document() {
        doc.LoadFromString(DocumentXml());
        model.BuildTree();
        model.BuildLines(0);
        for (TSlObj* line : model.Rows())
            for (int n = 1; n <= 2; ++n) {
                TDtObj* p = line->Variant(Slot::Current).periods.FindPeriod(n, true);
                const int start = 1 + (line->number * 7) % 200 + (n - 1) * 30;
                p->start = std::to_string(start);
                p->placedStart = p->start;
                p->end = std::to_string(start + 20);
                p->days = "21";
            }
    }
};

void BM_AiAssist(benchmark::State& state) {
    const int cases = static_cast<int>(state.range(0));
    const CaseDatabase& database = Database(cases, state.range(1) != 0, state.range(2) != 0);
    std::size_t shown = 0, links = 0, kept = 0, records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<Document>();
        state.ResumeTiming();
        TAiAssistJob job(database.place, ReadAiCover(document->doc), AiDocumentLines(document->model), false);
        TAiAssistResult result = job.Run();
        BuildAiLinks(document->model, result);
        shown = result.Shown().size();
        kept = result.cases.size();
        records = 0;
        for (const TAiEntry& e : result.entries)
            records += e.ownMatches.size();
        for (const TAiCase& c : result.cases)
            for (const TAiRow& row : c.rows)
                records += row.linkMatches.size();
        state.PauseTiming();
        links = ScheduleLinks(document->model).size();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["shown"] = static_cast<double>(shown);
    state.counters["links"] = static_cast<double>(links);
    state.counters["records"] = static_cast<double>(records);
}
// Second argument 1: every case passes the selection; third argument 1: on the PostgreSQL
// server of KIVORA_BENCH_PG_URL, at 1,000 cases (the generation writes row by row).
void Arguments(benchmark::internal::Benchmark* b) {
    for (const int all : {0, 1})
        for (const int cases : {1000, 10000})
            b->Args({cases, all, 0});
    // The case base of a whole country: 100,000 cases, a third of them passing the selection.
    b->Args({100000, 0, 0});
    if (!ServerUrl().empty())
        for (const int all : {0, 1})
            b->Args({1000, all, 1});
}
BENCHMARK(BM_AiAssist)
    ->Apply(Arguments)
    ->ArgNames({"cases", "all", "server"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
} // namespace kivora

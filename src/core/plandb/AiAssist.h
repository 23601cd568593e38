#pragma once
// 工程表アシスト(AI): the cases of the case database whose classification resembles the document's
// are selected, their rows matched with the document's detail lines by name similarity and
// occurrence, and the process links of the edited schedule rebuilt from the best matching case
// rows. Selection, extraction and matching run as a job that owns copies of its inputs, so that a
// window can run it off its own thread; building the links works on the model.
#include "core/plandb/AssistDatabases.h"
#include "core/plandb/CaseTables.h"
#include "core/schedule/Lookups.h"
#include "core/schedule/ScheduleModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kivora {

// Closeness of a case's value a to the document's value b, 0..100 (0 when b + |b − a| is 0).
double Closeness(double a, double b);
// Closeness of a document occurrence index d and a case occurrence number r, 0..100.
double OccurrenceCloseness(std::int64_t d, std::int64_t r);
// |a − b|, but 100 when they differ and one of them is at least 100.
double ScoreDifference(double a, double b);

// An upper bound of CharScore(a, b), cheap to compute: the matching scores a pair only when its
// bound reaches the threshold.
double CharScoreBound(std::string_view a, std::string_view b);

// Names interned once: equal texts share one id, so that a score is computed once per pair of ids.
class TAiNames {
public:
    std::int32_t Intern(std::string_view text);
    const std::string& Text(std::int32_t id) const { return texts_[static_cast<std::size_t>(id)]; }
    std::size_t Count() const { return texts_.size(); }

private:
    std::unordered_map<std::string, std::int32_t> ids_;
    std::vector<std::string> texts_;
};
using TAiNameIds = std::array<std::int32_t, 4>; // J, K, L, M

// The document's classification from 鏡ブロック, trimmed.
struct TAiCover {
    std::string business;     // 事業区分
    std::string construction; // 工事区分
    std::string bureau;       // 整備局/コード
    std::string targetType;   // 対象工事区分/名称
    std::string place;        // 工事地名
    double cost = 0;          // 直接工事費, read leniently
    std::string start;        // 工期自 as "YYYYMMDD" (empty when unreadable)
};
TAiCover ReadAiCover(const TXMLTag& doc);

// A detail line of the edited schedule as the matching sees it (clearing-up lines excluded).
struct TAiDocLine {
    std::int32_t line = 0;  // 番号
    std::int64_t site = 0;  // 施工個所 of the level-1 ancestor
    TNamePath names;        // J, K, L, M
    std::int32_t occurrence = 0; // earlier lines with the same (site, names), from 0
};
// The document entries in sheet order.
std::vector<TAiDocLine> AiDocumentLines(TScheduleModel& model);

// A match of a document entry with a case row: the own match of the entry, or a link match of the row.
struct TAiMatch {
    std::int32_t caseIndex = 0;
    std::int32_t rowIndex = 0;
    std::int32_t entryIndex = 0;
    double site = 0;
    double j = 0, k = 0, l = 0, m = 0;
    double occurrence = 0;
};

// A row of a case with dMySeq 0, its names exchanged for the stored standard names.
struct TAiRow {
    std::int64_t dSeq = 0;
    TAiNameIds my{};
    TAiNameIds lnk{};
    std::int64_t dMySeq = 0;
    std::int64_t dLnkSeq = 0;
    std::int64_t dPTop = 0, dPKbm = 0, dPDay = 0;
    std::int64_t dMyDtNo = 0, dLnkDtNo = 0; // the periods the row joins
    // The case shows the row's own line (myLinePeriods) or its predecessor line (lnkLinePeriods)
    // with several periods: the row's period number then tells which of them it joins. Set by
    // the matching.
    bool myLinePeriods = false;
    bool lnkLinePeriods = false;
    bool ownHit = false;  // matched by a document line
    bool linkHit = false; // its predecessor names matched a document line
    std::vector<TAiMatch> linkMatches;
};

struct TAiCase {
    TtCLItem head;
    double business = 0, construction = 0, targetType = 0, place = 0; // similarities
    double cost = 0, month = 0;                                       // closeness
    std::int32_t ownHits = 0;
    std::int32_t linkHits = 0;
    bool shown = true;
    std::vector<TAiRow> rows;
    // own hits / rows × 100 rounded half away from zero to tens, at most 100; 0 without rows. Set
    // by the matching.
    double MatchRate() const { return matchRate; }
    double matchRate = 0;
};

struct TAiEntry {
    TAiDocLine doc;
    TAiNameIds names{};
    std::vector<TAiMatch> ownMatches;
};

// How the cases are read and matched. Plain reads every case and then its rows one query per
// case, and matches every line against every row. Indexed asks the database only for the cases
// whose classification texts pass, reads their rows in two streams, and scores each distinct pair
// of names once through the distinct name triples of the rows. Both give one result.
enum class TAiMatching { Plain, Indexed };

// Called with the percentage done; false asks the work to stop.
using TAiProgress = std::function<bool(int percent)>;

struct TAiAssistResult {
    TAiNames names;
    std::vector<TAiCase> cases; // the kept cases, in reading order
    std::vector<std::int32_t> order; // indexes of the kept cases, in the order of cases
    std::vector<TAiEntry> entries;
    bool cancelled = false;
    // The shown cases in the order of cases.
    std::vector<const TAiCase*> Shown() const;
};

// Selection, extraction and matching with copies of everything it needs.
class TAiAssistJob {
public:
    TAiAssistJob(TAssistDbPlace place, TAiCover cover, std::vector<TAiDocLine> lines, bool sameBureauOnly,
                 TAiMatching matching = TAiMatching::Indexed);
    // Reads the cases and their rows and matches them; raises EDbError on a database error.
    TAiAssistResult Run(const TAiProgress& progress = {}) const;

private:
    TAssistDbPlace place_;
    TAiCover cover_;
    std::vector<TAiDocLine> lines_;
    bool sameBureauOnly_;
    TAiMatching matching_;
};

// Matches the entries with the rows of the cases, sorts the cases and hides those below 50.
void MatchCases(TAiAssistResult& result, TAiMatching matching);

// The counts of the window: per bureau and per cost band.
struct TAiCountRow {
    std::string key;     // bureau code, or the band's lower bound in units of 10,000 yen
    std::string caption; // "北海道", "1,000 万円未満", …
    std::int32_t count = 0;
};
// The bureau rows, uncounted: the captions "北海道" to "沖縄", each keyed by the code that the
// bureau table (整備局コード.dat, the codes cases are registered with) gives the bureau whose name
// holds the caption. A caption the table lacks keeps an empty key and counts no case.
std::vector<TAiCountRow> BureauRows(const TSbkList& bureaus);
// The shown cases counted into the bureau rows by their cSbkCd.
std::vector<TAiCountRow> BureauCounts(const std::vector<const TAiCase*>& shown, std::vector<TAiCountRow> rows);
std::vector<TAiCountRow> CostBandCounts(const std::vector<const TAiCase*>& shown);

// A link as built: the predecessor (line, period) before the period (line, period).
struct TAiLink {
    std::int32_t fromLine = 0, fromPeriod = 0, toLine = 0, toPeriod = 0;
    bool operator==(const TAiLink&) const = default;
};

// Rebuilds the links of the edited schedule from the shown cases (steps 1 to 7 of "開　始"). The
// caller recomputes the schedule afterwards. The result's match lists are reordered on the way;
// progress only reports (the links are half built when it would stop).
void BuildAiLinks(TScheduleModel& model, TAiAssistResult& result, const TAiProgress& progress = {});

// Every predecessor link of the edited schedule, in sheet order of the linked periods.
std::vector<TAiLink> ScheduleLinks(TScheduleModel& model);

} // namespace kivora

#include "core/plandb/AiAssist.h"

#include "core/calendar/DateReader.h"
#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/exchange/LibMdlSimilarity.h"
#include "core/plandb/AssistLines.h"
#include "core/schedule/Links.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_set>

namespace kivora {
namespace {

constexpr double kBusinessMin = 90;
constexpr double kClassMin = 80;
constexpr double kNameMin = 80;
constexpr double kOccurrenceMin = 40;
constexpr double kShownRateMin = 50;
constexpr double kSameScores = 3;

// CharScore, but equal texts are alike whatever they hold: CharScore gives an empty text 0, so
// that a document with an empty 事業区分 or name would not even find its own case.
double Likeness(const std::string& a, const std::string& b) {
    return a == b ? 100 : CharScore(a, b);
}

// Blanks and control characters at both ends removed.
std::string Trim(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return std::string(text.substr(first, last - first));
}

// Month 1..12 of a date text; 0 when it does not read as a date.
int MonthOf(std::string_view text) {
    if (Trim(text).empty()) return 0;
    const auto date = TryParseDate(text, "YYYY/MM/DD");
    return date ? date->Month() : 0;
}

// Shell sort with halving gaps, exchanging while after(a, b): the order of equal items is the one
// the lists of the program give.
template <class T, class After> void ShellSort(std::vector<T>& items, After after) {
    const int n = static_cast<int>(items.size());
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i)
            for (int j = i - gap; j >= 0 && after(items[static_cast<std::size_t>(j)],
                                                  items[static_cast<std::size_t>(j + gap)]);
                 j -= gap)
                std::swap(items[static_cast<std::size_t>(j)], items[static_cast<std::size_t>(j + gap)]);
}

// -1, 0 or 1 for descending keys: a comes after b when its key is smaller.
template <class V> int Descending(V a, V b) {
    return a < b ? 1 : (b < a ? -1 : 0);
}

int CompareCases(const TAiCase& a, const TAiCase& b) {
    for (const int c : {Descending(a.business, b.business), Descending(a.construction, b.construction),
                        Descending(a.targetType, b.targetType), Descending(a.MatchRate(), b.MatchRate()),
                        Descending(a.linkHits, b.linkHits), Descending(a.month, b.month),
                        Descending(a.cost, b.cost), Descending(a.place, b.place)})
        if (c) return c;
    return Descending(a.head.cUYMD, b.head.cUYMD);
}

// The keys of the order of match records, most significant first, each descending; the case's
// keys (match rate, link hits, month + cost, month, cost) come as one value, caseKey.
using TMatchKey = std::array<double, 7>;
TMatchKey MatchKey(const std::vector<double>& caseKey, const TAiMatch& m) {
    return {m.site, m.m, m.l, m.k, m.j, m.occurrence, caseKey[static_cast<std::size_t>(m.caseIndex)]};
}

// Per case, a value that orders the cases as their match rate, link hits, month + cost, month
// and cost do, descending (equal for equal keys).
std::vector<double> CaseKeys(const std::vector<TAiCase>& cases) {
    const auto keyOf = [&](std::size_t i) {
        const TAiCase& c = cases[i];
        return std::array<double, 5>{c.MatchRate(), static_cast<double>(c.linkHits), c.month + c.cost, c.month, c.cost};
    };
    std::vector<std::size_t> byKey(cases.size());
    for (std::size_t i = 0; i < byKey.size(); ++i)
        byKey[i] = i;
    std::sort(byKey.begin(), byKey.end(), [&](std::size_t a, std::size_t b) { return keyOf(a) < keyOf(b); });
    std::vector<double> keys(cases.size());
    double rank = 0;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && keyOf(byKey[i]) != keyOf(byKey[i - 1])) ++rank;
        keys[byKey[i]] = rank;
    }
    return keys;
}

// Sorts by the keys turned into ranks: the Shell sort makes the same exchanges as when comparing
// the records themselves (equal keys share a rank), on small integers.
void SortMatches(const std::vector<double>& caseKeys, std::vector<TAiMatch>& matches) {
    if (matches.size() < 2) return;
    std::vector<TMatchKey> keys;
    keys.reserve(matches.size());
    for (const TAiMatch& m : matches)
        keys.push_back(MatchKey(caseKeys, m));
    std::vector<std::uint32_t> byKey(matches.size());
    for (std::size_t i = 0; i < byKey.size(); ++i)
        byKey[i] = static_cast<std::uint32_t>(i);
    std::sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] > keys[b]; });
    // rank << 32 | position; rank 0 is the best key.
    std::vector<std::uint64_t> order(matches.size());
    std::uint64_t rank = 0;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && keys[byKey[i]] != keys[byKey[i - 1]]) ++rank;
        order[byKey[i]] = (rank << 32) | byKey[i];
    }
    ShellSort(order, [](std::uint64_t a, std::uint64_t b) { return (a >> 32) > (b >> 32); });
    std::vector<TAiMatch> sorted;
    sorted.reserve(matches.size());
    for (const std::uint64_t i : order)
        sorted.push_back(matches[static_cast<std::size_t>(i & 0xFFFFFFFFu)]);
    matches = std::move(sorted);
}

// 100 for matches of different cases; otherwise the first difference above 3 among the M, L, K and
// J similarities and the occurrence closeness; otherwise 0.
double Distance(const TAiMatch& a, const TAiMatch& b) {
    if (a.caseIndex != b.caseIndex) return 100;
    for (const double d : {ScoreDifference(a.m, b.m), ScoreDifference(a.l, b.l), ScoreDifference(a.k, b.k),
                           ScoreDifference(a.j, b.j), ScoreDifference(a.occurrence, b.occurrence)})
        if (d > kSameScores) return d;
    return 0;
}

// --- reading ---

constexpr const char* kRowColumns =
    "select dSeq, cMyNameJ, cMyNameK, cMyNameL, cMyNameM, dMySeq, cMyOrgNameJ, cMyOrgNameK, cMyOrgNameL, "
    "cMyOrgNameM, cLnkNameJ, cLnkNameK, cLnkNameL, cLnkNameM, dLnkSeq, cLnkOrgNameJ, cLnkOrgNameK, "
    "cLnkOrgNameL, cLnkOrgNameM, dPTop, dPKbm, dPDay, dMyDtNo, dLnkDtNo, dNo from tCaseData ";
constexpr int kRowCaseColumn = 24;

// Interns the texts of one column, reusing the id of the previous row's value when it repeats
// (the names of the ancestors repeat over a case's rows).
class TColumnInterner {
public:
    explicit TColumnInterner(TAiNames& names) : names_(names) {}
    std::int32_t Intern(const std::string& text) {
        if (id_ < 0 || text != last_) {
            last_ = text;
            id_ = names_.Intern(text);
        }
        return id_;
    }

private:
    TAiNames& names_;
    std::string last_;
    std::int32_t id_ = -1;
};

struct TRowReader {
    explicit TRowReader(TAiNames& names)
        : columns{TColumnInterner(names), TColumnInterner(names), TColumnInterner(names), TColumnInterner(names),
                  TColumnInterner(names), TColumnInterner(names), TColumnInterner(names), TColumnInterner(names)} {}

    // The own (from 1) or link (from 10) names with the standard names (4 columns later) in
    // place of the stored ones where one was stored.
    void ReadPath(const TDbRecordset& rs, int first, int slot, TAiNameIds& ids) {
        for (int i = 0; i < 4; ++i) {
            std::string name = ValueText(rs.Value(first + i));
            std::string org = ValueText(rs.Value(first + 5 + i));
            if (!org.empty() && org != name) name = std::move(org);
            ids[static_cast<std::size_t>(i)] = columns[static_cast<std::size_t>(slot + i)].Intern(name);
        }
    }

    TAiRow Row(const TDbRecordset& rs) {
        TAiRow r;
        r.dSeq = ValueInteger(rs.Value(0));
        ReadPath(rs, 1, 0, r.my);
        r.dMySeq = ValueInteger(rs.Value(5));
        ReadPath(rs, 10, 4, r.lnk);
        r.dLnkSeq = ValueInteger(rs.Value(14));
        r.dPTop = ValueInteger(rs.Value(19));
        r.dPKbm = ValueInteger(rs.Value(20));
        r.dPDay = ValueInteger(rs.Value(21));
        r.dMyDtNo = ValueInteger(rs.Value(22));
        r.dLnkDtNo = ValueInteger(rs.Value(23));
        return r;
    }

    // The rows of one case, one query per case.
    std::vector<TAiRow> Read(TDbDatabase& db, std::int64_t dNo) {
        std::vector<TAiRow> rows;
        auto rs = TDbMDB::OpenRecordset(
            db, std::string(kRowColumns) + "where (dNo = ?) and (dMySeq = 0) order by dSeq", {dNo});
        for (; !rs->EOF_(); rs->MoveNext())
            rows.push_back(Row(*rs));
        return rows;
    }

    // The rows of the chosen cases numbered from..to in one query, in case and dSeq order, each
    // into its case (caseOf gives the index in cases). next is called as each case begins and
    // stops the reading when it returns false.
    void ReadRange(TDbDatabase& db, const std::string& where, std::vector<TDbValue> params, std::int64_t from,
                   std::int64_t to, const std::unordered_map<std::int64_t, std::size_t>& caseOf,
                   std::vector<TAiCase>& cases, const std::function<bool()>& next) {
        params.emplace_back(from);
        params.emplace_back(to);
        auto rs = TDbMDB::OpenRecordset(db,
                                        std::string(kRowColumns) +
                                            "where (dMySeq = 0) and dNo in (select dNo from "
                                            "tCaseList where " +
                                            where + ") and (dNo >= ?) and (dNo <= ?) order by dNo, dSeq",
                                        params);
        std::vector<TAiRow>* rows = nullptr;
        std::optional<std::int64_t> current;
        for (; !rs->EOF_(); rs->MoveNext()) {
            const std::int64_t dNo = ValueInteger(rs->Value(kRowCaseColumn));
            if (dNo != current) {
                if (rows) rows->shrink_to_fit();
                if (!next()) return;
                current = dNo;
                const auto found = caseOf.find(dNo);
                rows = found == caseOf.end() ? nullptr : &cases[found->second].rows;
            }
            if (rows) rows->push_back(Row(*rs));
        }
        if (rows) rows->shrink_to_fit();
    }

    std::array<TColumnInterner, 8> columns;
};

// --- matching ---

struct TTriple {
    std::int32_t k, l, m;
    bool operator==(const TTriple&) const = default;
};
struct TTripleHash {
    std::size_t operator()(const TTriple& t) const {
        return (static_cast<std::size_t>(static_cast<std::uint32_t>(t.k)) * 0x9E3779B97F4A7C15ULL) ^
               (static_cast<std::size_t>(static_cast<std::uint32_t>(t.l)) * 0xC2B2AE3D27D4EB4FULL) ^
               static_cast<std::size_t>(static_cast<std::uint32_t>(t.m));
    }
};

// A name prepared once: folded and split for CharScore, and its characters as numbers for the
// bound below.
struct TFolded {
    TCharScoreText prepared;
    std::vector<std::uint32_t> chars;
    const std::string& text() const { return prepared.folded; }
};

TFolded Fold(std::string_view name) {
    TFolded f{PrepareCharScore(name), {}};
    for (const std::string& ch : f.prepared.chars) {
        std::uint32_t code = 0;
        for (const char byte : ch)
            code = (code << 8) | static_cast<unsigned char>(byte);
        f.chars.push_back(code);
    }
    return f;
}

// An upper bound of CharScore(a, b) that costs no allocation: when neither folded text
// contains the other, the score is the larger of the Jaro–Winkler and the edit similarity, and
// both are bounded by how many characters of each text occur in the other. When one contains the
// other the bound is 100 (the score is computed).
double CharScoreBound(const TFolded& a, const TFolded& b) {
    if (a.chars.empty() || b.chars.empty()) return 0;
    const bool searchA = a.chars.size() < b.chars.size();
    const std::string& needle = searchA ? a.text() : b.text();
    const std::string& haystack = searchA ? b.text() : a.text();
    if (haystack.find(needle) != std::string::npos) return 100;
    const auto present = [](std::uint32_t c, const std::vector<std::uint32_t>& in) {
        return std::find(in.begin(), in.end(), c) != in.end();
    };
    const auto& s = b.chars.size() < a.chars.size() ? b.chars : a.chars;
    const auto& l = b.chars.size() < a.chars.size() ? a.chars : b.chars;
    double inS = 0, inL = 0;
    for (const std::uint32_t c : s)
        inS += present(c, l) ? 1 : 0;
    for (const std::uint32_t c : l)
        inL += present(c, s) ? 1 : 0;
    const auto ns = static_cast<double>(s.size());
    const auto nl = static_cast<double>(l.size());
    double prefix = 0;
    while (prefix < std::min(4.0, ns) && s[static_cast<std::size_t>(prefix)] == l[static_cast<std::size_t>(prefix)])
        ++prefix;
    const double jaro = inS == 0 && inL == 0 ? 0 : (inS / ns + inL / nl + 1) / 3;
    const double winkler = jaro + 0.1 * prefix * (1 - jaro);
    const double edit = std::min(inS, inL) / nl;
    return std::min(100.0, 100 * std::max(winkler, edit));
}

// CharScore of a document name and a case name, computed once per pair of ids. A pair whose bound
// stays below the threshold is not scored: it can pass no test, and its score is never kept.
class TPairScores {
public:
    explicit TPairScores(const TAiNames& names) : names_(names), folded_(names.Count()) {}

    // The exact score; equal ids are equal texts, alike also when empty (Likeness).
    double operator()(std::int32_t doc, std::int32_t cs) {
        if (doc == cs) return 100;
        double& score = Slot(doc, cs);
        if (score < 0) score = CharScore(Folded(doc).prepared, Folded(cs).prepared);
        return score;
    }
    // Whether the score reaches minimum; its exact value when it does.
    bool Reaches(std::int32_t doc, std::int32_t cs, double minimum, double& score) {
        if (doc == cs) {
            score = 100;
            return score >= minimum;
        }
        double& slot = Slot(doc, cs);
        if (slot == kUnknown) {
            const double bound = CharScoreBound(Folded(doc), Folded(cs));
            slot = bound < minimum - kMargin ? kBelow : CharScore(Folded(doc).prepared, Folded(cs).prepared);
        }
        score = slot;
        return slot >= minimum;
    }

private:
    static constexpr double kUnknown = -2;
    static constexpr double kBelow = -1; // below the threshold, not scored
    static constexpr double kMargin = 1e-9;

    double& Slot(std::int32_t doc, std::int32_t cs) {
        const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(doc)) << 32) |
                                  static_cast<std::uint32_t>(cs);
        return cache_.try_emplace(key, kUnknown).first->second;
    }
    const TFolded& Folded(std::int32_t id) {
        auto& f = folded_[static_cast<std::size_t>(id)];
        if (!f) f = Fold(names_.Text(id));
        return *f;
    }

    const TAiNames& names_;
    std::vector<std::optional<TFolded>> folded_;
    std::unordered_map<std::uint64_t, double> cache_;
};

// A case row, with the occurrence number and J name of the side it is indexed for, so that the
// matching does not reach into the row.
struct TRowRef {
    std::int32_t caseIndex = 0, rowIndex = 0;
    std::int64_t seq = 0;
    std::int32_t j = 0;
};

// The rows of every case grouped by their distinct (K, L, M) triple of own or link names, and the
// triples grouped by their M name.
struct TTripleIndex {
    std::unordered_map<TTriple, std::vector<TRowRef>, TTripleHash> rows;
    std::unordered_map<std::int32_t, std::vector<TTriple>> byM;

    void Add(const TAiNameIds& ids, TRowRef ref) {
        const TTriple t{ids[1], ids[2], ids[3]};
        auto [it, added] = rows.try_emplace(t);
        if (added) byM[t.m].push_back(t);
        it->second.push_back(ref);
    }
};

void AddMatch(TAiAssistResult& r, bool own, std::int32_t e, TRowRef ref, double j, double k, double l, double m,
              double occurrence) {
    TAiMatch match{ref.caseIndex, ref.rowIndex, e, 0, j, k, l, m, occurrence};
    TAiRow& row = r.cases[static_cast<std::size_t>(ref.caseIndex)].rows[static_cast<std::size_t>(ref.rowIndex)];
    if (own) {
        r.entries[static_cast<std::size_t>(e)].ownMatches.push_back(match);
        row.ownHit = true;
    } else {
        row.linkMatches.push_back(match);
        row.linkHit = true;
    }
}

void MatchPlain(TAiAssistResult& r) {
    const auto score = [&](std::int32_t a, std::int32_t b) { return Likeness(r.names.Text(a), r.names.Text(b)); };
    for (std::size_t e = 0; e < r.entries.size(); ++e) {
        const TAiEntry& d = r.entries[e];
        for (std::size_t c = 0; c < r.cases.size(); ++c) {
            for (std::size_t i = 0; i < r.cases[c].rows.size(); ++i) {
                const TAiRow& row = r.cases[c].rows[i];
                const TRowRef ref{static_cast<std::int32_t>(c), static_cast<std::int32_t>(i)};
                const auto tryMatch = [&](const TAiNameIds& names, std::int64_t seq, bool own) {
                    const double k = score(d.names[1], names[1]);
                    const double l = score(d.names[2], names[2]);
                    const double m = score(d.names[3], names[3]);
                    const double occurrence = OccurrenceCloseness(d.doc.occurrence, seq);
                    if (k < kNameMin || l < kNameMin || m < kNameMin || occurrence < kOccurrenceMin) return;
                    AddMatch(r, own, static_cast<std::int32_t>(e), ref, score(d.names[0], names[0]), k, l, m,
                             occurrence);
                };
                tryMatch(row.my, row.dMySeq, true);
                tryMatch(row.lnk, row.dLnkSeq, false);
            }
        }
    }
}

using TDocTriples = std::unordered_map<TTriple, std::vector<std::int32_t>, TTripleHash>;

// Runs first on a thread of its own and second on this one; the first error is raised again.
template <class F, class G> void RunBoth(F&& first, G&& second) {
    std::exception_ptr error;
    std::thread thread([&] {
        try {
            first();
        } catch (...) {
            error = std::current_exception();
        }
    });
    try {
        second();
    } catch (...) {
        thread.join();
        throw;
    }
    thread.join();
    if (error) std::rethrow_exception(error);
}

// The own (ownSide) or link matches of every entry: for each distinct triple of document names
// and each distinct triple of case names whose scores pass, the rows of that triple. Each side
// keeps its own score cache, so the two sides can run at once.
void MatchSide(TAiAssistResult& r, const TTripleIndex& index, const TDocTriples& docTriples,
               const std::vector<TTriple>& docOrder, bool ownSide) {
    TPairScores score(r.names);
    // The J similarity of every record: per document J name, a score per case name.
    std::unordered_map<std::int32_t, std::vector<double>> jScores;
    const auto JScores = [&](std::int32_t doc) -> std::vector<double>& {
        auto [it, added] = jScores.try_emplace(doc);
        if (added) it->second.assign(r.names.Count(), -1);
        return it->second;
    };
    for (const TTriple& dt : docOrder) {
        const std::vector<std::int32_t>& docEntries = docTriples.at(dt);
        for (const auto& [caseM, triples] : index.byM) {
            double m = 0, l = 0, k = 0;
            if (!score.Reaches(dt.m, caseM, kNameMin, m)) continue;
            for (const TTriple& ct : triples) {
                if (!score.Reaches(dt.l, ct.l, kNameMin, l) || !score.Reaches(dt.k, ct.k, kNameMin, k)) continue;
                const std::vector<TRowRef>& rows = index.rows.at(ct);
                for (const std::int32_t e : docEntries) {
                    const TAiEntry& d = r.entries[static_cast<std::size_t>(e)];
                    std::vector<double>& jRow = JScores(d.names[0]);
                        for (const TRowRef ref : rows) {
                        const double occurrence = OccurrenceCloseness(d.doc.occurrence, ref.seq);
                        if (occurrence < kOccurrenceMin) continue;
                        double& sj = jRow[static_cast<std::size_t>(ref.j)];
                        if (sj < 0) sj = score(d.names[0], ref.j);
                        const TAiMatch match{ref.caseIndex, ref.rowIndex, e, 0, sj, k, l, m, occurrence};
                        if (ownSide) {
                            r.entries[static_cast<std::size_t>(e)].ownMatches.push_back(match);
                        } else {
                            TAiRow& row = r.cases[static_cast<std::size_t>(ref.caseIndex)]
                                              .rows[static_cast<std::size_t>(ref.rowIndex)];
                            row.linkMatches.push_back(match);
                            row.linkHit = true;
                        }
                    }
                }
            }
        }
    }
    // The records in the order the plain walk adds them: an entry's by case and row, a row's by entry.
    if (ownSide) {
        // Sorted through small keys: the records themselves are moved once.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
        for (TAiEntry& e : r.entries) {
            keys.clear();
            for (std::size_t i = 0; i < e.ownMatches.size(); ++i) {
                const TAiMatch& m = e.ownMatches[i];
                keys.emplace_back((static_cast<std::uint64_t>(m.caseIndex) << 32) | static_cast<std::uint32_t>(m.rowIndex),
                                  static_cast<std::uint32_t>(i));
            }
            std::sort(keys.begin(), keys.end());
            std::vector<TAiMatch> sorted;
            sorted.reserve(keys.size());
            for (const auto& key : keys)
                sorted.push_back(e.ownMatches[key.second]);
            e.ownMatches = std::move(sorted);
            for (const TAiMatch& m : e.ownMatches)
                r.cases[static_cast<std::size_t>(m.caseIndex)].rows[static_cast<std::size_t>(m.rowIndex)].ownHit = true;
        }
        return;
    }
    for (TAiCase& c : r.cases)
        for (TAiRow& row : c.rows)
            std::sort(row.linkMatches.begin(), row.linkMatches.end(),
                      [](const TAiMatch& a, const TAiMatch& b) { return a.entryIndex < b.entryIndex; });
}

// Each distinct pair of names is scored once; a row is visited only when its triple passed. The
// own and the link side run at once: they write different records and flags.
void MatchIndexed(TAiAssistResult& r) {
    TTripleIndex own, link;
    for (std::size_t c = 0; c < r.cases.size(); ++c)
        for (std::size_t i = 0; i < r.cases[c].rows.size(); ++i) {
            const TAiRow& row = r.cases[c].rows[i];
            const auto ci = static_cast<std::int32_t>(c), ri = static_cast<std::int32_t>(i);
            own.Add(row.my, {ci, ri, row.dMySeq, row.my[0]});
            link.Add(row.lnk, {ci, ri, row.dLnkSeq, row.lnk[0]});
        }
    TDocTriples docTriples;
    std::vector<TTriple> docOrder;
    for (std::size_t e = 0; e < r.entries.size(); ++e) {
        const TAiNameIds& n = r.entries[e].names;
        auto [it, added] = docTriples.try_emplace(TTriple{n[1], n[2], n[3]});
        if (added) docOrder.push_back(it->first);
        it->second.push_back(static_cast<std::int32_t>(e));
    }
    RunBoth([&] { MatchSide(r, own, docTriples, docOrder, true); },
            [&] { MatchSide(r, link, docTriples, docOrder, false); });
}

// --- building links ---

struct TBuilder {
    TScheduleModel& model;
    TAiAssistResult& result;
    std::vector<double> caseKeys = CaseKeys(result.cases);
    // Lines that another line follows from a period the case named by number.
    std::unordered_set<std::int32_t> followedByNumber;

    static double Placed(const TDtObj& p) { return ReadNumber(p.placedStart.empty() ? p.start : p.placedStart); }
    static double End(const TDtObj& p) { return ReadNumber(p.end); }

    // The first of the line's started periods that no other beats by better(candidate, best).
    template <class Better> TDtObj* Pick(TSlObj& line, Better better) const {
        TDtObj* best = nullptr;
        for (TDtObj* p : StartedPeriods(model, line))
            if (!best || better(*p, *best)) best = p;
        return best;
    }
    TDtObj* EarliestStart(TSlObj& line) const {
        return Pick(line, [](const TDtObj& a, const TDtObj& b) {
            return Placed(a) < Placed(b) || (Placed(a) == Placed(b) && End(a) < End(b));
        });
    }
    TDtObj* LatestEnd(TSlObj& line) const {
        return Pick(line, [](const TDtObj& a, const TDtObj& b) {
            return End(a) > End(b) || (End(a) == End(b) && Placed(a) > Placed(b));
        });
    }

    void UnplaceFirstPeriods() {
        for (TSlObj* line : DetailLines(model)) {
            if (line->node->name == kPreparationLineName) continue;
            const auto started = StartedPeriods(model, *line);
            if (started.empty()) continue;
            started.front()->start.assign(1, '1'); // assign: GCC 12 warns falsely on = "1"
            started.front()->unplaced = 1;
        }
    }

    // A line's started periods follow one another, each keeping its gap to the previous end.
    void ChainPeriods() {
        for (TSlObj* line : DetailLines(model)) {
            auto started = StartedPeriods(model, *line);
            if (started.size() < 2) continue;
            std::stable_sort(started.begin(), started.end(), [](const TDtObj* a, const TDtObj* b) {
                return Placed(*a) < Placed(*b) || (Placed(*a) == Placed(*b) && End(*a) < End(*b));
            });
            for (std::size_t i = 1; i < started.size(); ++i) {
                const TDtObj& before = *started[i - 1];
                const auto gap = static_cast<std::int32_t>(ReadNumber(started[i]->start) - End(before));
                AddPredecessor(*started[i], before, {false, 1, before.end.empty() ? 1 : std::max(1, gap)});
            }
        }
    }

    // The line's started period of that number, when it has one.
    TDtObj* Numbered(TSlObj& line, std::int64_t number) const {
        for (TDtObj* p : StartedPeriods(model, line))
            if (p->number == number) return p;
        return nullptr;
    }

    // Line x follows line y as case row r says: from y's first started period (接続点 0) or the
    // one that ends last, to x's first. Where the case shows a line with several periods, the
    // row's period number says which of them it joins: a link from the middle of a line's work
    // is not one from its end.
    void Link(TSlObj& x, TSlObj& y, const TAiRow& r) {
        if (&x == &y) return;
        TDtObj* const named = r.lnkLinePeriods ? Numbered(y, r.dLnkDtNo) : nullptr;
        TDtObj* from = named ? named : r.dPKbm == 0 ? EarliestStart(y) : LatestEnd(y);
        TDtObj* to = r.myLinePeriods ? Numbered(x, r.dMyDtNo) : nullptr;
        if (!to) to = Pick(x, [](const TDtObj& a, const TDtObj& b) { return Placed(a) < Placed(b); });
        if (!from || !to) return;
        if (named) followedByNumber.insert(y.number);
        AddPredecessor(*to, *from,
                       {r.dPTop != 0, static_cast<std::int32_t>(r.dPKbm), static_cast<std::int32_t>(r.dPDay)});
    }

    TSlObj* LineOf(const TAiEntry& e) { return model.FindLine(e.doc.line); }

    void UseMatch(const TAiMatch& match) {
        TAiRow& row = result.cases[static_cast<std::size_t>(match.caseIndex)].rows[static_cast<std::size_t>(match.rowIndex)];
        const TAiEntry& d = result.entries[static_cast<std::size_t>(match.entryIndex)];
        for (TAiMatch& lm : row.linkMatches)
            lm.site = Closeness(static_cast<double>(result.entries[static_cast<std::size_t>(lm.entryIndex)].doc.site),
                                static_cast<double>(d.doc.site));
        SortMatches(caseKeys, row.linkMatches);
        const TAiMatch* reference = nullptr;
        TSlObj* x = LineOf(d);
        for (const TAiMatch& lm : row.linkMatches) {
            const TAiEntry& other = result.entries[static_cast<std::size_t>(lm.entryIndex)];
            if (other.doc.site != d.doc.site && other.doc.site != 0 && d.doc.site != 0) continue;
            if (!reference)
                reference = &lm;
            else if (Distance(lm, *reference) > kSameScores)
                continue;
            TSlObj* y = LineOf(other);
            if (x && y) Link(*x, *y, row);
        }
    }

    // entry's own matches are sorted.
    void LinkEntry(TAiEntry& entry) {
        const TAiMatch* reference = nullptr;
        for (const TAiMatch& match : entry.ownMatches) {
            const TAiCase& c = result.cases[static_cast<std::size_t>(match.caseIndex)];
            if (!c.shown) continue;
            if (!reference) {
                if (c.rows[static_cast<std::size_t>(match.rowIndex)].linkMatches.empty()) continue;
                reference = &match;
            } else if (Distance(match, *reference) > kSameScores) {
                continue;
            }
            UseMatch(match);
        }
    }

    // The clearing-up lines follow every entry line whose last period nothing follows. A line that
    // another follows from a period the case named is no open end: the case placed the line's
    // later periods itself, and its clearing-up did not wait for them.
    void FeedClearingUp() {
        std::vector<TSlObj*> clearing;
        for (TSlObj* line : DetailLines(model))
            if (line->node->name == kClearingUpLineName) clearing.push_back(line);
        for (const TAiEntry& e : result.entries) {
            TSlObj* line = LineOf(e);
            if (!line || followedByNumber.contains(line->number)) continue;
            TDtObj* last = LatestEnd(*line);
            if (!last || !last->successors.Empty()) continue;
            for (TSlObj* c : clearing) {
                TDtObj* first = EarliestStart(*c);
                if (first && first->predecessors.Find(line->number, last->number) < 0)
                    AddPredecessor(*first, *last, {false, 1, 1});
            }
        }
    }
};

} // namespace

double CharScoreBound(std::string_view a, std::string_view b) {
    return CharScoreBound(Fold(a), Fold(b));
}

double Closeness(double a, double b) {
    const double c = std::abs(b - a);
    if (b + c == 0) return 0;
    return (1 - c / (b + c)) * 100;
}

double OccurrenceCloseness(std::int64_t d, std::int64_t r) {
    const auto x = static_cast<double>(std::llabs(d - r));
    return (1 - x / (x + static_cast<double>(d) + 1)) * 100;
}

double ScoreDifference(double a, double b) {
    if (a != b && (a >= 100 || b >= 100)) return 100;
    return std::abs(a - b);
}

std::int32_t TAiNames::Intern(std::string_view text) {
    const auto found = ids_.find(std::string(text));
    if (found != ids_.end()) return found->second;
    const auto id = static_cast<std::int32_t>(texts_.size());
    texts_.emplace_back(text);
    ids_.emplace(texts_.back(), id);
    return id;
}

TAiCover ReadAiCover(const TXMLTag& doc) {
    TAiCover c;
    const XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    if (!cover) return c;
    c.business = Trim(doc.ReadText(cover, tag::BusinessCategory));
    c.construction = Trim(doc.ReadText(cover, tag::ConstructionCategory));
    c.bureau = Trim(doc.ReadText(doc.FindTag(cover, tag::Bureau), tag::Code));
    c.targetType = Trim(doc.ReadText(doc.FindTag(cover, tag::TargetType), tag::ItemName));
    c.place = Trim(doc.ReadText(cover, tag::SiteLocation));
    c.cost = ReadNumber(doc.ReadText(cover, tag::DirectCost));
    const std::string start = Trim(doc.ReadText(cover, tag::PeriodFrom));
    if (!start.empty())
        if (const auto date = TryParseDate(start, "YYYY/MM/DD")) c.start = FormatDate(*date, "YYYYMMDD");
    return c;
}

std::vector<TAiDocLine> AiDocumentLines(TScheduleModel& model) {
    std::vector<TAiDocLine> out;
    TOccurrenceCounter<std::pair<std::int64_t, TNamePath>> occurrences;
    for (TSlObj* line : DetailLines(model)) {
        if (line->node->name == kClearingUpLineName) continue;
        TAiDocLine d;
        d.line = line->number;
        d.names = LineNamePath(*line);
        d.site = SiteNumber(*line);
        d.occurrence = occurrences.Next({d.site, d.names});
        out.push_back(std::move(d));
    }
    return out;
}

namespace {
double RateOf(const TAiCase& c) {
    if (c.rows.empty()) return 0;
    const double rate = RoundDecimal(kRoundHalfUp, -1, 100.0 * c.ownHits / static_cast<double>(c.rows.size()));
    return std::min(100.0, rate);
}
} // namespace

std::vector<const TAiCase*> TAiAssistResult::Shown() const {
    std::vector<const TAiCase*> out;
    for (const std::int32_t i : order)
        if (cases[static_cast<std::size_t>(i)].shown) out.push_back(&cases[static_cast<std::size_t>(i)]);
    return out;
}

namespace {
// Marks the rows whose own or predecessor line the case shows with several periods. A line's
// periods are the distinct numbers of its rows with a predecessor and one more for each row
// without (such a period has that one row).
void MarkLinePeriods(TAiCase& c) {
    struct TPeriods {
        std::set<std::int64_t> numbered;
        std::size_t unnumbered = 0;
    };
    std::map<std::pair<TAiNameIds, std::int64_t>, TPeriods> lines;
    for (const TAiRow& row : c.rows) {
        TPeriods& periods = lines[{row.my, row.dMySeq}];
        if (row.dMyDtNo > 0)
            periods.numbered.insert(row.dMyDtNo);
        else
            ++periods.unnumbered;
    }
    const auto several = [&](const TAiNameIds& names, std::int64_t seq) {
        const auto it = lines.find({names, seq});
        return it != lines.end() && it->second.numbered.size() + it->second.unnumbered > 1;
    };
    for (TAiRow& row : c.rows) {
        row.myLinePeriods = row.dMyDtNo > 0 && several(row.my, row.dMySeq);
        row.lnkLinePeriods = row.dLnkDtNo > 0 && several(row.lnk, row.dLnkSeq);
    }
}

bool KeepCase(const TAiCase& c, const TAiCover& cover, bool sameBureauOnly) {
    if (sameBureauOnly && c.head.cSbkCd != cover.bureau) return false;
    return c.business >= kBusinessMin && c.construction >= kClassMin && c.targetType >= kClassMin;
}

// The classification texts of the cases that pass, asked of the database: each distinct text
// is scored once. A column with very many passing texts is left to the test after reading.
template <class Score>
TCaseSelection Selection(TDbDatabase& db, const TAiCover& cover, bool sameBureauOnly, Score score) {
    constexpr std::size_t kMostValues = 200;
    TCaseSelection selection;
    const std::tuple<const char*, int, const std::string&, double> columns[] = {
        {"cJigoKubn", 0, cover.business, kBusinessMin},
        {"cKojiKubn", 1, cover.construction, kClassMin},
        {"cTAbKubn", 2, cover.targetType, kClassMin}};
    for (const auto& [column, field, mine, minimum] : columns) {
        std::vector<std::string> passing;
        for (std::string& value : DistinctCaseValues(db, column))
            if (score(field, mine, value) >= minimum) passing.push_back(std::move(value));
        if (passing.size() <= kMostValues) selection.columns.emplace_back(column, std::move(passing));
    }
    if (sameBureauOnly) selection.columns.emplace_back("cSbkCd", std::vector<std::string>{cover.bureau});
    return selection;
}

using TReport = std::function<bool(int percent)>;

// Reads the rows of the kept cases over two connections at once: the first part on this
// thread, the rest on another with its names interned apart into otherNames. Gives the indexes
// of the cases read apart; nothing when progress stopped the reading. One query per case.
std::optional<std::vector<std::size_t>> ReadRowsPerCase(const TAssistDbPlace& place, TDbDatabase& db,
                                                        TAiAssistResult& r, TAiNames& otherNames,
                                                        const TReport& report) {
    const std::size_t half = r.cases.size() / 2;
    std::atomic<bool> stop{false};
    RunBoth(
        [&] {
            if (half == r.cases.size()) return;
            auto other = place.Open(TAssistDb::Cases, true);
            TRowReader reader(otherNames);
            for (std::size_t i = half; i < r.cases.size() && !stop; ++i)
                r.cases[i].rows = reader.Read(*other, r.cases[i].head.dNo);
        },
        [&] {
            TRowReader reader(r.names);
            for (std::size_t i = 0; i < half; ++i) {
                if (!report(static_cast<int>(5 + 80 * i / half))) {
                    stop = true;
                    return;
                }
                r.cases[i].rows = reader.Read(db, r.cases[i].head.dNo);
            }
        });
    if (stop) return std::nullopt;
    std::vector<std::size_t> apart;
    for (std::size_t i = half; i < r.cases.size(); ++i)
        apart.push_back(i);
    return apart;
}

// As ReadRowsPerCase, but the rows of the chosen cases come in two queries, one per range of
// case numbers: the lower half of the kept cases' numbers here, the upper on the other thread.
std::optional<std::vector<std::size_t>> ReadRows(const TAssistDbPlace& place, TDbDatabase& db,
                                                 const TCaseSelection& selection, TAiAssistResult& r,
                                                 TAiNames& otherNames, const TReport& report) {
    std::unordered_map<std::int64_t, std::size_t> caseOf;
    std::vector<std::int64_t> numbers;
    for (std::size_t i = 0; i < r.cases.size(); ++i) {
        caseOf.emplace(r.cases[i].head.dNo, i);
        numbers.push_back(r.cases[i].head.dNo);
    }
    std::sort(numbers.begin(), numbers.end());
    const std::size_t half = numbers.size() / 2;
    std::vector<TDbValue> params;
    const std::string where = CaseSelectionWhere(db, selection, params);
    std::atomic<bool> stop{false};
    RunBoth(
        [&] {
            if (half == numbers.size()) return;
            auto other = place.Open(TAssistDb::Cases, true);
            TRowReader reader(otherNames);
            reader.ReadRange(*other, where, params, numbers[half], numbers.back(), caseOf, r.cases,
                             [&] { return !stop; });
        },
        [&] {
            if (half == 0) return;
            TRowReader reader(r.names);
            std::size_t begun = 0;
            reader.ReadRange(db, where, params, numbers.front(), numbers[half - 1], caseOf, r.cases, [&] {
                if (!report(static_cast<int>(5 + 80 * std::min(begun++, half) / half))) stop = true;
                return !stop;
            });
        });
    if (stop) return std::nullopt;
    std::vector<std::size_t> apart;
    for (std::size_t i = half; i < numbers.size(); ++i)
        apart.push_back(caseOf.at(numbers[i]));
    return apart;
}
} // namespace

void MatchCases(TAiAssistResult& r, TAiMatching matching) {
    for (TAiCase& c : r.cases)
        MarkLinePeriods(c);
    if (matching == TAiMatching::Plain)
        MatchPlain(r);
    else
        MatchIndexed(r);
    for (TAiCase& c : r.cases) {
        c.ownHits = static_cast<std::int32_t>(std::count_if(c.rows.begin(), c.rows.end(), [](const TAiRow& x) { return x.ownHit; }));
        c.linkHits = static_cast<std::int32_t>(std::count_if(c.rows.begin(), c.rows.end(), [](const TAiRow& x) { return x.linkHit; }));
        c.matchRate = RateOf(c);
    }
    r.order.clear();
    for (std::size_t i = 0; i < r.cases.size(); ++i)
        r.order.push_back(static_cast<std::int32_t>(i));
    ShellSort(r.order, [&](std::int32_t a, std::int32_t b) {
        return CompareCases(r.cases[static_cast<std::size_t>(a)], r.cases[static_cast<std::size_t>(b)]) > 0;
    });
    for (TAiCase& c : r.cases)
        if (c.MatchRate() < kShownRateMin) c.shown = false;
}

TAiAssistJob::TAiAssistJob(TAssistDbPlace place, TAiCover cover, std::vector<TAiDocLine> lines, bool sameBureauOnly,
                           TAiMatching matching)
    : place_(std::move(place)), cover_(std::move(cover)), lines_(std::move(lines)), sameBureauOnly_(sameBureauOnly),
      matching_(matching) {}

TAiAssistResult TAiAssistJob::Run(const TAiProgress& progress) const {
    TAiAssistResult r;
    const auto report = [&](int percent) {
        if (progress && !progress(percent)) r.cancelled = true;
        return !r.cancelled;
    };
    if (!report(0)) return r;
    for (const TAiDocLine& line : lines_) {
        TAiEntry e;
        e.doc = line;
        for (std::size_t i = 0; i < 4; ++i)
            e.names[i] = r.names.Intern(line.names[i]);
        r.entries.push_back(std::move(e));
    }
    auto db = place_.Open(TAssistDb::Cases, true);
    // Classifications repeat over the cases: each distinct text is scored once.
    std::unordered_map<std::string, double> memo[4];
    const auto score = [&](int field, const std::string& mine, const std::string& theirs) {
        if (matching_ == TAiMatching::Plain) return Likeness(mine, theirs);
        auto [it, added] = memo[field].try_emplace(theirs, 0.0);
        if (added) it->second = Likeness(mine, theirs);
        return it->second;
    };
    // The plain path reads every case; the other asks the database for the cases whose
    // classification texts pass, so that only they travel.
    const bool plain = matching_ == TAiMatching::Plain;
    const TCaseSelection selection =
        plain ? TCaseSelection{} : Selection(*db, cover_, sameBureauOnly_, score);
    for (TtCLItem& head : plain ? ReadCaseList(*db) : ReadCaseList(*db, selection)) {
        TAiCase c;
        c.head = std::move(head);
        c.business = score(0, cover_.business, c.head.cJigoKubn);
        c.construction = score(1, cover_.construction, c.head.cKojiKubn);
        c.targetType = score(2, cover_.targetType, c.head.cTAbKubn);
        c.place = score(3, cover_.place, c.head.cTisaki);
        c.cost = Closeness(c.head.dKojiKingaku, cover_.cost);
        c.month = Closeness(MonthOf(c.head.cSYMD), MonthOf(cover_.start));
        if (KeepCase(c, cover_, sameBureauOnly_)) r.cases.push_back(std::move(c));
    }
    TAiNames otherNames;
    const auto apart = plain ? ReadRowsPerCase(place_, *db, r, otherNames, report)
                             : ReadRows(place_, *db, selection, r, otherNames, report);
    db.reset();
    if (!apart || !report(85)) return r;
    std::vector<std::int32_t> ids(otherNames.Count());
    for (std::size_t id = 0; id < ids.size(); ++id)
        ids[id] = r.names.Intern(otherNames.Text(static_cast<std::int32_t>(id)));
    for (const std::size_t i : *apart)
        for (TAiRow& row : r.cases[i].rows)
            for (std::size_t level = 0; level < 4; ++level) {
                row.my[level] = ids[static_cast<std::size_t>(row.my[level])];
                row.lnk[level] = ids[static_cast<std::size_t>(row.lnk[level])];
            }
    MatchCases(r, matching_);
    report(100);
    return r;
}

std::vector<TAiCountRow> BureauRows(const TSbkList& bureaus) {
    static const char* const kCaptions[] = {"北海道", "東北", "関東", "北陸", "中部",
                                            "近畿",   "中国", "四国", "九州", "沖縄"};
    std::vector<TAiCountRow> rows;
    for (const char* caption : kCaptions) {
        TAiCountRow row{{}, caption, 0};
        for (int i = 0; i < bureaus.Count() && row.key.empty(); ++i)
            if (bureaus[i]->name.find(caption) != std::string::npos) row.key = Trim(bureaus[i]->code);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<TAiCountRow> BureauCounts(const std::vector<const TAiCase*>& shown, std::vector<TAiCountRow> rows) {
    for (TAiCountRow& row : rows)
        for (const TAiCase* c : shown)
            if (!row.key.empty() && c->head.cSbkCd == row.key) ++row.count;
    return rows;
}

std::vector<TAiCountRow> CostBandCounts(const std::vector<const TAiCase*>& shown) {
    static const std::pair<double, const char*> kBands[] = {
        {0, "1,000 万円未満"},       {1000, "1,000 万円以上"}, {3000, "3,000 万円以上"},
        {5000, "5,000 万円以上"},    {10000, "1 億円以上"},    {30000, "3 億円以上"},
        {50000, "5 億円以上"},       {100000, "10 億円以上"}};
    std::vector<TAiCountRow> rows;
    for (const auto& [lower, caption] : kBands)
        rows.push_back({WriteFloat(lower), caption, 0});
    for (const TAiCase* c : shown) {
        if (c->head.dKojiKingaku < 0) continue;
        const double units = RoundDecimal(kRoundHalfUp, 0, c->head.dKojiKingaku / 10000);
        int band = 0;
        for (int i = 0; i < static_cast<int>(std::size(kBands)); ++i)
            if (kBands[i].first <= units) band = i;
        ++rows[static_cast<std::size_t>(band)].count;
    }
    return rows;
}

void BuildAiLinks(TScheduleModel& model, TAiAssistResult& result, const TAiProgress& progress) {
    TBuilder b{model, result};
    // Each entry's own matches are sorted once, whatever else happens: both halves at once.
    const std::size_t half = result.entries.size() / 2;
    const auto sortEntries = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            SortMatches(b.caseKeys, result.entries[i].ownMatches);
    };
    RunBoth([&] { sortEntries(0, half); }, [&] { sortEntries(half, result.entries.size()); });
    ClearAllLinks(model);
    b.UnplaceFirstPeriods();
    b.ChainPeriods();
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
        if (progress) progress(static_cast<int>(100 * i / result.entries.size()));
        b.LinkEntry(result.entries[i]);
    }
    CutCycles(model);
    SyncLinks(model);
    b.FeedClearingUp();
    SyncLinks(model);
    if (progress) progress(100);
}

std::vector<TAiLink> ScheduleLinks(TScheduleModel& model) {
    std::vector<TAiLink> links;
    for (TSlObj* line : DetailLines(model)) {
        for (TDtObj* p : LinePeriods(model, *line)) {
            for (const auto& end : p->predecessors)
                links.push_back({end->line, end->period, line->number, p->number});
        }
    }
    return links;
}

} // namespace kivora

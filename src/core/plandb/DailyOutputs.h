#pragma once
// The daily-output lookup: the work elements (level 6) of a breakdown take their 日当り施工量 from
// the daily-output database ("SekouNichi.db", table "tNichiSagyou"), and their work days, their
// item's daily work amount and the item's first period are derived from it.
#include "core/document/UnitXMLTag.h"
#include "core/plandb/UnitDbMDB.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivora {

// One row of "tNichiSagyou".
struct TtNSItem {
    std::string cBugaCd;    // labour-productivity code
    std::string cSymd;      // valid from, "YYYYMMDD"
    std::string vJyoken;    // condition formula; empty matches always
    double dSagyouRyou = 0; // daily work amount
    std::string cNymd;
    std::string cYymd;
};
using TtNSList = std::vector<TtNSItem>;

// Query results kept for the life of the main window, by query (text and parameters); emptied when
// the database file's age differs from the one remembered.
class TMDbCacheList {
public:
    // Empties the cache when the file has changed since the last check.
    void CheckAge(const std::filesystem::path& database);
    const TtNSList* Find(const std::string& key) const;
    const TtNSList& Store(const std::string& key, TtNSList rows);
    std::size_t Count() const { return rows_.size(); }
    // Queries run against the database since the cache was made (the others came from memory).
    std::size_t Queries() const { return queries_; }
    void CountQuery() { ++queries_; }

private:
    std::optional<std::filesystem::file_time_type> age_;
    std::map<std::string, TtNSList> rows_;
    std::size_t queries_ = 0;
};

inline constexpr std::string_view kDailyOutputTable = "tNichiSagyou";

// The date a 歩掛適用年月 is looked up with: "YYYYMMDD", the day "01" when the text has none; empty
// for an empty text.
std::string LookupDate(std::string_view appliedFrom);

// The rows of the code valid on the date, in the order they are tried (code, valid-from date,
// condition text).
const TtNSList& DailyOutputRows(TDbDatabase& db, TMDbCacheList& cache, const std::string& code,
                                const std::string& date);

// Fills the daily outputs of the document's breakdown. With lookUp the work elements' 日当り施工量
// come from the database (which must then exist); without, the values in the document are kept and
// only the derived values are computed.
void FillDailyOutputs(TXMLTag& doc, bool lookUp, const std::filesystem::path& database, TMDbCacheList& cache);

} // namespace kivora

#pragma once
// The rows of the case database: "tCaseList" (one row per case) and "tCaseData" (the links of a
// case), read and written through the database layer.
#include "core/plandb/UnitDbMDB.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivora {

// A line's names at levels 1 to 4 (J, K, L, M): its level-1 to level-3 ancestors and its own.
using TNamePath = std::array<std::string, 4>;

// One case ("tCaseList").
struct TtCLItem {
    std::int64_t dNo = 0;
    std::string cSYMD, cEYMD; // 工期 start and end, "YYYYMMDD"
    std::string cSbkCd;       // regional-bureau code
    std::string cJigoKubn, cKojiKubn, cTAbKubn;
    std::string cName, cTisaki;
    double dKojiKingaku = 0; // direct construction cost in yen
    std::string cNYMD, cUYMD;
};

// One row of a case's links ("tCaseData").
struct TtCDItem {
    std::int64_t dNo = 0, dSeq = 0;
    TNamePath myName;
    std::int64_t dMySeq = 0, dMyDtNo = 0;
    TNamePath myOrgName;
    TNamePath lnkName;
    std::int64_t dLnkSeq = 0, dLnkDtNo = 0;
    TNamePath lnkOrgName;
    std::int64_t dPTop = 0, dPKbm = 0, dPDay = 0;
    std::string cNYMD, cUYMD;
};

// Every case, the latest start first and equal starts by number, as SQLite's stable sort of the
// table gives them ("select * from tCaseList order by cSYMD desc, dNo").
std::vector<TtCLItem> ReadCaseList(TDbDatabase& db);
// Cases chosen by the values of their columns: a case is chosen when each listed column of
// tCaseList holds one of the column's values, Null reading as "".
struct TCaseSelection {
    std::vector<std::pair<std::string, std::vector<std::string>>> columns; // column, values
};
// The distinct values of a column of tCaseList, Null read as "", in ascending byte order.
std::vector<std::string> DistinctCaseValues(TDbDatabase& db, std::string_view column);
// The condition on tCaseList that chooses the cases of selection; its values are appended to params.
std::string CaseSelectionWhere(TDbDatabase& db, const TCaseSelection& selection,
                               std::vector<TDbValue>& params);
// The chosen cases in the order of ReadCaseList.
std::vector<TtCLItem> ReadCaseList(TDbDatabase& db, const TCaseSelection& selection);
// The rows of case dNo in dSeq order; with firstOccurrenceOnly only rows with dMySeq 0.
std::vector<TtCDItem> ReadCaseRows(TDbDatabase& db, std::int64_t dNo, bool firstOccurrenceOnly);

// Writes a case header: updates the row of item.dNo when update is set, else inserts it.
void WriteCaseHeader(TDbDatabase& db, const TtCLItem& item, bool update);
// Appends rows as they are (dNo and dSeq included).
void AppendCaseRows(TDbDatabase& db, const std::vector<TtCDItem>& rows);

} // namespace kivora

#pragma once
// The rows of the plan database: "tPlanList" (one row per registered plan) and "tPlanData" (the
// links of a plan), read and written through the database layer, and the making of the plan
// database from its template.
#include "core/plandb/AssistDatabases.h"
#include "core/plandb/CaseTables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// One plan ("tPlanList").
struct TtPLItem {
    std::int64_t dNo = 0;
    std::string cSYMD, cEYMD; // 工期 start and end, "YYYYMMDD"
    std::string cJigoKubn;    // 事業区分
    std::string cKojiKubn;    // 工事区分
    std::string cTAbKubn;     // 対象工事区分
    std::string cName;        // 工事名称
    std::string cNYMD, cUYMD; // first and last registration, "YYYYMMDD"
};

// One link row of a plan ("tPlanData").
struct TtPDItem {
    std::int64_t dNo = 0, dSeq = 0;
    TNamePath myName;
    std::int64_t dMySeq = 0, dMyDtNo = 0;
    TNamePath lnkName;
    std::int64_t dLnkSeq = 0, dLnkDtNo = 0;
    std::int64_t dPTop = 0, dPKbm = 0, dPDay = 0;
    std::string cNYMD, cUYMD;

    bool operator==(const TtPDItem&) const = default;
};

// A classification or name as the plan and case headers store it: blanks and control characters
// cut from both ends.
std::string TrimmedText(std::string_view text);

// Every plan, the latest start first.
std::vector<TtPLItem> ReadPlanList(TDbDatabase& db);
// The plans of one classification (事業区分, 工事区分, 対象工事区分), the latest start first.
std::vector<TtPLItem> ReadPlanList(TDbDatabase& db, std::string_view jigo, std::string_view koji,
                                   std::string_view tab);
// The plan whose start, end, classification and name equal the header's; none when there is none.
std::optional<TtPLItem> FindPlan(TDbDatabase& db, const TtPLItem& header);
// The rows of plan dNo in query order (dSeq).
std::vector<TtPDItem> ReadPlanRows(TDbDatabase& db, std::int64_t dNo);

// Writes a plan header: updates the row of item.dNo when update is set, else inserts it.
void WritePlanHeader(TDbDatabase& db, const TtPLItem& item, bool update);
// Replaces the rows of plan dNo by rows, numbered dSeq 1, 2, … in their order and dated today.
void ReplacePlanRows(TDbDatabase& db, std::int64_t dNo, const std::vector<TtPDItem>& rows,
                     std::string_view today);
// Deletes the rows and the header of plan dNo.
void DeletePlan(TDbDatabase& db, std::int64_t dNo);

// Makes the plan database when it is missing: in a folder the template file is copied to the plan
// file, its two tables emptied and the copy compacted; on a server the tables are made when
// missing. False when neither file is there or the database cannot be reached.
bool EnsurePlanDatabase(const TAssistDbPlace& place);

} // namespace kivora

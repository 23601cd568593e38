/*
 * Reads and writes the plan header table tPlanList and its link table tPlanData through the
 * database layer with parameterised SQL. Every header read goes through one helper that orders by
 * start date descending, then by number. Its where clauses are built from equality tests that
 * treat Null as empty. Writing a plan takes WritePlanHeader, which inserts or updates by dNo, and
 * ReplacePlanRows, which deletes and renumbers the rows.
 */
#include "core/plandb/PlanTables.h"

#include <fmt/format.h>

namespace kivora {
namespace {

// Column suffixes for the four name levels: level i of myName is read from cMyName plus the i-th
// letter, the same order as the insert columns in ReplacePlanRows.
constexpr const char* kLevels = "JKLM";

void ReadPath(const TDbFld& f, std::string_view prefix, TNamePath& path) {
    for (std::size_t i = 0; i < path.size(); ++i)
        path[i] = f.GetText(fmt::format("{}{}", prefix, kLevels[i]));
}

void BindPath(std::vector<TDbValue>& values, const TNamePath& path) {
    for (const auto& name : path)
        values.push_back(TextValue(name));
}

// where is pasted into the SQL text and must carry one question mark for each value in params.
std::vector<TtPLItem> ReadHeaders(TDbDatabase& db, std::string_view where,
                                  const std::vector<TDbValue>& params) {
    std::vector<TtPLItem> list;
    auto rs = TDbMDB::OpenRecordset(
        db, fmt::format("select * from tPlanList {} order by cSYMD desc, dNo", where), params);
    TDbFld f(*rs);
    for (; !rs->EOF_(); rs->MoveNext()) {
        TtPLItem p;
        p.dNo = f.GetInteger("dNo");
        p.cSYMD = f.GetText("cSYMD");
        p.cEYMD = f.GetText("cEYMD");
        p.cJigoKubn = f.GetText("cJigoKubn");
        p.cKojiKubn = f.GetText("cKojiKubn");
        p.cTAbKubn = f.GetText("cTAbKubn");
        p.cName = f.GetText("cName");
        p.cNYMD = f.GetText("cNYMD");
        p.cUYMD = f.GetText("cUYMD");
        list.push_back(std::move(p));
    }
    return list;
}

// A text column compared with a value; an empty text is stored as Null, so Null reads as empty.
std::string Equals(std::string_view column) {
    // Example: Equals("cName") gives (coalesce(cName, '') = ?), so an empty parameter matches an
    // empty or a Null column.
    return fmt::format("(coalesce({}, '') = ?)", column);
}

// Comparison values go in as the raw string rather than through TextValue, so an empty one stays
// '' and meets the coalesced column.
TDbValue Plain(std::string_view text) {
    return std::string(text);
}

} // namespace

std::string TrimmedText(std::string_view text) {
    // Every byte at or below the space counts as blank, so tabs, line breaks and other control
    // bytes are cut; non-ASCII bytes are above it as unsigned and stay. Example: "\t abc \r\n"
    // gives "abc".
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::vector<TtPLItem> ReadPlanList(TDbDatabase& db) {
    return ReadHeaders(db, "", {});
}

std::vector<TtPLItem> ReadPlanList(TDbDatabase& db, std::string_view jigo, std::string_view koji,
                                   std::string_view tab) {
    const std::string where =
        fmt::format("where {} and {} and {}", Equals("cJigoKubn"), Equals("cKojiKubn"), Equals("cTAbKubn"));
    return ReadHeaders(db, where, {Plain(jigo), Plain(koji), Plain(tab)});
}

std::optional<TtPLItem> FindPlan(TDbDatabase& db, const TtPLItem& h) {
    const std::string where =
        fmt::format("where {} and {} and {} and {} and {} and {}", Equals("cSYMD"), Equals("cEYMD"),
                    Equals("cJigoKubn"), Equals("cKojiKubn"), Equals("cTAbKubn"), Equals("cName"));
    auto found = ReadHeaders(db, where,
                             {Plain(h.cSYMD), Plain(h.cEYMD), Plain(h.cJigoKubn), Plain(h.cKojiKubn),
                              Plain(h.cTAbKubn), Plain(h.cName)});
    // Plans with the same six values also share a start date, so the one with the lowest dNo is
    // returned.
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<TtPDItem> ReadPlanRows(TDbDatabase& db, std::int64_t dNo) {
    std::vector<TtPDItem> rows;
    auto rs = TDbMDB::OpenRecordset(db, "select * from tPlanData where (dNo = ?) order by dSeq", {dNo});
    TDbFld f(*rs);
    for (; !rs->EOF_(); rs->MoveNext()) {
        TtPDItem r;
        r.dNo = f.GetInteger("dNo");
        r.dSeq = f.GetInteger("dSeq");
        ReadPath(f, "cMyName", r.myName);
        r.dMySeq = f.GetInteger("dMySeq");
        r.dMyDtNo = f.GetInteger("dMyDtNo");
        ReadPath(f, "cLnkName", r.lnkName);
        r.dLnkSeq = f.GetInteger("dLnkSeq");
        r.dLnkDtNo = f.GetInteger("dLnkDtNo");
        r.dPTop = f.GetInteger("dPTop");
        r.dPKbm = f.GetInteger("dPKbm");
        r.dPDay = f.GetInteger("dPDay");
        r.cNYMD = f.GetText("cNYMD");
        r.cUYMD = f.GetText("cUYMD");
        rows.push_back(std::move(r));
    }
    return rows;
}

void WritePlanHeader(TDbDatabase& db, const TtPLItem& p, bool update) {
    // dNo comes last so one value list serves both statements: it fills the update's where clause
    // and the insert's last column.
    const std::vector<TDbValue> values{TextValue(p.cSYMD),     TextValue(p.cEYMD),    TextValue(p.cJigoKubn),
                                       TextValue(p.cKojiKubn), TextValue(p.cTAbKubn), TextValue(p.cName),
                                       TextValue(p.cNYMD),     TextValue(p.cUYMD),    p.dNo};
    if (update) {
        TDbMDB::Execute(
            db,
            "update tPlanList set cSYMD = ?, cEYMD = ?, cJigoKubn = ?, cKojiKubn = ?, cTAbKubn = ?, "
            "cName = ?, cNYMD = ?, cUYMD = ? where dNo = ?",
            values);
        return;
    }
    TDbMDB::Execute(
        db,
        "insert into tPlanList (cSYMD, cEYMD, cJigoKubn, cKojiKubn, cTAbKubn, cName, cNYMD, cUYMD, "
        "dNo) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        values);
}

void ReplacePlanRows(TDbDatabase& db, std::int64_t dNo, const std::vector<TtPDItem>& rows,
                     std::string_view today) {
    TDbMDB::Execute(db, "delete from tPlanData where dNo = ?", {dNo});
    const std::string sql = "insert into tPlanData (dNo, dSeq, cMyNameJ, cMyNameK, cMyNameL, cMyNameM, "
                            "dMySeq, dMyDtNo, cLnkNameJ, "
                            "cLnkNameK, cLnkNameL, cLnkNameM, dLnkSeq, dLnkDtNo, dPTop, dPKbm, dPDay, cNYMD, "
                            "cUYMD) values (?, ?, ?, "
                            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    std::vector<TDbValue> values;
    // dSeq restarts at 1 on every call after the delete above, so the rows read back in the order
    // they were passed.
    std::int64_t seq = 0;
    for (const auto& r : rows) {
        values.clear();
        values.emplace_back(dNo);
        values.emplace_back(++seq);
        BindPath(values, r.myName);
        values.emplace_back(r.dMySeq);
        values.emplace_back(r.dMyDtNo);
        BindPath(values, r.lnkName);
        values.emplace_back(r.dLnkSeq);
        values.emplace_back(r.dLnkDtNo);
        values.emplace_back(r.dPTop);
        values.emplace_back(r.dPKbm);
        values.emplace_back(r.dPDay);
        // Both dates of every row are today, so rows keep no earlier first date even when their
        // header does.
        values.push_back(TextValue(today));
        values.push_back(TextValue(today));
        TDbMDB::Execute(db, sql, values);
    }
}

void DeletePlan(TDbDatabase& db, std::int64_t dNo) {
    TDbMDB::Execute(db, "delete from tPlanData where (dNo = ?)", {dNo});
    TDbMDB::Execute(db, "delete from tPlanList where (dNo = ?)", {dNo});
}

bool EnsurePlanDatabase(const TAssistDbPlace& place) {
    try {
        // On a server, opening the plan database without an exception counts as success; nothing
        // is copied.
        if (place.IsServer()) {
            place.Open(TAssistDb::PlanAssist, false);
            return true;
        }
        if (place.Exists(TAssistDb::PlanAssist)) return true;
        // With no plan file and no template, there is nothing to copy from.
        if (!place.Exists(TAssistDb::StandardPlans)) return false;
        const auto file = place.File(TAssistDb::PlanAssist);
        std::filesystem::copy_file(place.File(TAssistDb::StandardPlans), file);
        // A template installed read-only gives a copy that must still take writes.
        std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        try {
            auto db = place.Open(TAssistDb::PlanAssist, false);
            // The schema is brought up to date and both tables are emptied, so the new plan
            // database starts without plans.
            EnsureAssistSchema(*db, TAssistDb::PlanAssist);
            TDbMDB::Execute(*db, "delete from tPlanList", {});
            TDbMDB::Execute(*db, "delete from tPlanData", {});
        } catch (const std::exception&) {
            // A copy that could not be emptied is no plan database.
            std::error_code ec;
            std::filesystem::remove(file, ec);
            // Rethrown after the copy is removed, so the outer handler returns false.
            throw;
        }
        // The handle opened above was released at the end of the inner block, before the file is
        // compacted.
        TDbMDB mdb;
        mdb.Compact(file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace kivora

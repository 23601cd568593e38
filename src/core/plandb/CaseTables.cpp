#include "core/plandb/CaseTables.h"

#include <fmt/format.h>
#include <set>

namespace kivora {
namespace {

constexpr const char* kLevels = "JKLM";

void ReadPath(const TDbFld& f, std::string_view prefix, TNamePath& path) {
    for (std::size_t i = 0; i < path.size(); ++i)
        path[i] = f.GetText(fmt::format("{}{}", prefix, kLevels[i]));
}

void BindPath(std::vector<TDbValue>& values, const TNamePath& path) {
    for (const auto& name : path)
        values.push_back(TextValue(name));
}

std::string PathColumns(std::string_view prefix) {
    return fmt::format("{0}J, {0}K, {0}L, {0}M", prefix);
}

std::string Placeholders(int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += i ? ", ?" : "?";
    return s;
}

} // namespace

namespace {

std::vector<TtCLItem> ReadCaseHeads(TDbDatabase& db, std::string_view sql,
                                    const std::vector<TDbValue>& params) {
    std::vector<TtCLItem> list;
    auto rs = TDbMDB::OpenRecordset(db, sql, params);
    TDbFld f(*rs);
    for (; !rs->EOF_(); rs->MoveNext()) {
        TtCLItem c;
        c.dNo = f.GetInteger("dNo");
        c.cSYMD = f.GetText("cSYMD");
        c.cEYMD = f.GetText("cEYMD");
        c.cSbkCd = f.GetText("cSbkCd");
        c.cJigoKubn = f.GetText("cJigoKubn");
        c.cKojiKubn = f.GetText("cKojiKubn");
        c.cTAbKubn = f.GetText("cTAbKubn");
        c.cName = f.GetText("cName");
        c.cTisaki = f.GetText("cTisaki");
        c.dKojiKingaku = f.GetFloat("dKojiKingaku");
        c.cNYMD = f.GetText("cNYMD");
        c.cUYMD = f.GetText("cUYMD");
        list.push_back(std::move(c));
    }
    return list;
}

} // namespace

std::vector<TtCLItem> ReadCaseList(TDbDatabase& db) {
    return ReadCaseHeads(db, "select * from tCaseList order by cSYMD desc, dNo", {});
}

std::vector<std::string> DistinctCaseValues(TDbDatabase& db, std::string_view column) {
    std::set<std::string> values;
    const std::string name = db.Identifier(column);
    auto rs = TDbMDB::OpenRecordset(db, fmt::format("select distinct {} from tCaseList", name));
    for (; !rs->EOF_(); rs->MoveNext())
        values.insert(ValueText(rs->Value(0)));
    return {values.begin(), values.end()};
}

std::string CaseSelectionWhere(TDbDatabase& db, const TCaseSelection& selection,
                               std::vector<TDbValue>& params) {
    std::string where = "(1 = 1)";
    for (const auto& [column, values] : selection.columns) {
        const std::string name = db.Identifier(column);
        std::string test;
        for (const std::string& value : values) {
            test += test.empty() ? "" : " or ";
            if (value.empty()) {
                test += fmt::format("({0} is null) or ({0} = '')", name);
            } else {
                test += fmt::format("({} = ?)", name);
                params.emplace_back(value);
            }
        }
        where += fmt::format(" and ({})", test.empty() ? "1 = 0" : test);
    }
    return where;
}

std::vector<TtCLItem> ReadCaseList(TDbDatabase& db, const TCaseSelection& selection) {
    std::vector<TDbValue> params;
    const std::string where = CaseSelectionWhere(db, selection, params);
    return ReadCaseHeads(db, fmt::format("select * from tCaseList where {} order by cSYMD desc, dNo", where),
                         params);
}

std::vector<TtCDItem> ReadCaseRows(TDbDatabase& db, std::int64_t dNo, bool firstOccurrenceOnly) {
    std::vector<TtCDItem> rows;
    const std::string sql = firstOccurrenceOnly
                                ? "select * from tCaseData where (dNo = ?) and (dMySeq = 0) order by dSeq"
                                : "select * from tCaseData where (dNo = ?) order by dSeq";
    auto rs = TDbMDB::OpenRecordset(db, sql, {dNo});
    TDbFld f(*rs);
    for (; !rs->EOF_(); rs->MoveNext()) {
        TtCDItem r;
        r.dNo = f.GetInteger("dNo");
        r.dSeq = f.GetInteger("dSeq");
        ReadPath(f, "cMyName", r.myName);
        r.dMySeq = f.GetInteger("dMySeq");
        r.dMyDtNo = f.GetInteger("dMyDtNo");
        ReadPath(f, "cMyOrgName", r.myOrgName);
        ReadPath(f, "cLnkName", r.lnkName);
        r.dLnkSeq = f.GetInteger("dLnkSeq");
        r.dLnkDtNo = f.GetInteger("dLnkDtNo");
        ReadPath(f, "cLnkOrgName", r.lnkOrgName);
        r.dPTop = f.GetInteger("dPTop");
        r.dPKbm = f.GetInteger("dPKbm");
        r.dPDay = f.GetInteger("dPDay");
        r.cNYMD = f.GetText("cNYMD");
        r.cUYMD = f.GetText("cUYMD");
        rows.push_back(std::move(r));
    }
    return rows;
}

void WriteCaseHeader(TDbDatabase& db, const TtCLItem& c, bool update) {
    std::vector<TDbValue> values{TextValue(c.cSYMD),    TextValue(c.cEYMD), TextValue(c.cSbkCd),
                                 TextValue(c.cJigoKubn), TextValue(c.cKojiKubn), TextValue(c.cTAbKubn),
                                 TextValue(c.cName),     TextValue(c.cTisaki), c.dKojiKingaku,
                                 TextValue(c.cNYMD),     TextValue(c.cUYMD)};
    values.emplace_back(c.dNo);
    if (update) {
        TDbMDB::Execute(db,
                        "update tCaseList set cSYMD = ?, cEYMD = ?, cSbkCd = ?, cJigoKubn = ?, cKojiKubn = ?, "
                        "cTAbKubn = ?, cName = ?, cTisaki = ?, dKojiKingaku = ?, cNYMD = ?, cUYMD = ? "
                        "where dNo = ?",
                        values);
        return;
    }
    TDbMDB::Execute(db,
                    "insert into tCaseList (cSYMD, cEYMD, cSbkCd, cJigoKubn, cKojiKubn, cTAbKubn, cName, "
                    "cTisaki, dKojiKingaku, cNYMD, cUYMD, dNo) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    values);
}

void AppendCaseRows(TDbDatabase& db, const std::vector<TtCDItem>& rows) {
    const std::string sql = fmt::format(
        "insert into tCaseData (dNo, dSeq, {}, dMySeq, dMyDtNo, {}, {}, dLnkSeq, dLnkDtNo, {}, dPTop, dPKbm, "
        "dPDay, cNYMD, cUYMD) values ({})",
        PathColumns("cMyName"), PathColumns("cMyOrgName"), PathColumns("cLnkName"), PathColumns("cLnkOrgName"), Placeholders(27));
    std::vector<TDbValue> values;
    for (const auto& r : rows) {
        values.clear();
        values.emplace_back(r.dNo);
        values.emplace_back(r.dSeq);
        BindPath(values, r.myName);
        values.emplace_back(r.dMySeq);
        values.emplace_back(r.dMyDtNo);
        BindPath(values, r.myOrgName);
        BindPath(values, r.lnkName);
        values.emplace_back(r.dLnkSeq);
        values.emplace_back(r.dLnkDtNo);
        BindPath(values, r.lnkOrgName);
        values.emplace_back(r.dPTop);
        values.emplace_back(r.dPKbm);
        values.emplace_back(r.dPDay);
        values.push_back(TextValue(r.cNYMD));
        values.push_back(TextValue(r.cUYMD));
        TDbMDB::Execute(db, sql, values);
    }
}

} // namespace kivora

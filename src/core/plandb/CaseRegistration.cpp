/*
 * Turns the open schedule into case rows and writes them with a header into the cases database.
 * CaseLines gives each detail line its names, its standard names and an occurrence number over the
 * normalised path. PeriodEndIndex keys each period by the day after it ends. CaseRows makes one
 * row per predecessor of a period, or one unlinked row when there are none. WriteCase finds or
 * numbers the case inside a transaction and replaces its rows, and RegisterCase builds the rows
 * before opening the database.
 */
#include "core/plandb/CaseRegistration.h"

#include "core/common/NumberText.h"
#include "core/plandb/AssistLines.h"
#include "core/schedule/Links.h"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_map>

namespace kivora {
namespace {

constexpr std::string_view kStoredDate = "YYYYMMDD";

std::int32_t DayNumber(const std::string& text) {
    return static_cast<std::int32_t>(ReadInteger(text));
}

// The explicit predecessors, else the periods that end the day before the period starts; sorted,
// each once, never the period itself.
std::vector<TPeriodRef> Predecessors(const TDtObj& period, std::int32_t line, const TtTSList& index) {
    std::vector<TPeriodRef> refs;
    for (const auto& end : period.predecessors)
        refs.push_back({end->line, end->period});
    // With no explicit links, the index gives the periods ending the day before: a start of day 10
    // looks up key 10, which holds periods ending on day 9.
    if (refs.empty()) refs = index.Find(DayNumber(period.start));
    // Sorting and unique remove duplicates, and the last step drops the period's own reference so
    // it is never its own predecessor.
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    std::erase(refs, TPeriodRef{line, period.number});
    return refs;
}

TtCDItem OwnRow(const TCaseLine& own) {
    TtCDItem row;
    row.myName = own.names;
    row.myOrgName = OrgNames(own.names, own.standard);
    row.dMySeq = own.occurrence;
    return row;
}

// A header value as the comparison sees it: a stored Null equals the empty text.
constexpr std::string_view kFindCaseSql =
    "select * from tCaseList where (cSYMD = ?) and (cEYMD = ?) and (coalesce(cSbkCd, '') = ?) and "
    "(coalesce(cJigoKubn, '') = ?) and (coalesce(cKojiKubn, '') = ?) and (coalesce(cTAbKubn, '') = ?) and "
    "(coalesce(cName, '') = ?) order by cSYMD desc, dNo";

} // namespace

std::string CaseOverwriteQuestion(std::string_view name) {
    return fmt::format("同じ工事情報の工程表データが既に登録されています、上書きしてよろしいですか？\r\n\"{}\"", name);
}

const std::vector<TPeriodRef>& TtTSList::Find(std::int32_t day) const {
    // A missing day returns a static empty list, so the returned reference stays valid.
    static const std::vector<TPeriodRef> none;
    const auto it = days_.find(day);
    return it == days_.end() ? none : it->second;
}

TtTSList PeriodEndIndex(const TScheduleModel& model) {
    TtTSList index;
    for (TSlObj* line : DetailLines(model))
        for (TDtObj* period : LinePeriods(model, *line))
            if (period->HasStartAndEnd()) index.Add(DayNumber(period->end) + 1, {line->number, period->number});
    return index;
}

TNamePath NormalisedPath(const TNamePath& own, const std::optional<TNamePath>& standard) {
    if (!standard) return own;
    TNamePath path;
    for (std::size_t i = 0; i < path.size(); ++i)
        path[i] = (*standard)[i].empty() ? own[i] : (*standard)[i];
    return path;
}

TNamePath OrgNames(const TNamePath& own, const std::optional<TNamePath>& standard) {
    TNamePath path;
    if (!standard) return path;
    for (std::size_t i = 0; i < path.size(); ++i)
        if ((*standard)[i] != own[i]) path[i] = (*standard)[i];
    return path;
}

std::vector<TCaseLine> CaseLines(const TScheduleModel& model, TtTaikeiList& standard) {
    std::vector<TCaseLine> lines;
    TOccurrenceCounter<TNamePath> counter;
    for (TSlObj* line : DetailLines(model)) {
        TCaseLine c;
        c.line = line;
        c.names = LineNamePath(*line);
        c.standard = standard.StandardNames(c.names);
        // The count runs over the normalised path, so lines whose own names differ but map to one
        // standard path share a counter.
        c.occurrence = counter.Next(NormalisedPath(c.names, c.standard));
        lines.push_back(std::move(c));
    }
    return lines;
}

std::vector<TtCDItem> CaseRows(TScheduleModel& model, TtTaikeiList& standard) {
    const std::vector<TCaseLine> lines = CaseLines(model, standard);
    std::unordered_map<std::int32_t, const TCaseLine*> byNumber;
    for (const TCaseLine& c : lines)
        byNumber.emplace(c.line->number, &c);
    const TtTSList index = PeriodEndIndex(model);

    std::vector<TtCDItem> rows;
    for (const TCaseLine& own : lines) {
        for (TDtObj* period : LinePeriods(model, *own.line)) {
            if (!period->HasStartAndEnd()) continue;
            const std::vector<TPeriodRef> refs = Predecessors(*period, own.line->number, index);
            // An unlinked period gives one row with its start day in dPDay and no period numbers.
            if (refs.empty()) {
                TtCDItem row = OwnRow(own);
                row.dPDay = DayNumber(period->start);
                rows.push_back(std::move(row));
                continue;
            }
            for (const TPeriodRef& ref : refs) {
                const auto found = byNumber.find(ref.line);
                // References to lines outside the detail lines, or to periods FindLinkedPeriod
                // does not find, are dropped; if every reference is dropped, the period gives no
                // row at all.
                if (found == byNumber.end() || !FindLinkedPeriod(model, ref.line, ref.period)) continue;
                const TCaseLine& lnk = *found->second;
                TtCDItem row = OwnRow(own);
                row.dMyDtNo = period->number;
                row.lnkName = lnk.names;
                row.lnkOrgName = OrgNames(lnk.names, lnk.standard);
                row.dLnkSeq = lnk.occurrence;
                row.dLnkDtNo = ref.period;
                row.dPTop = period->priority;
                row.dPKbm = period->linkPoint;
                row.dPDay = period->linkDays;
                rows.push_back(std::move(row));
            }
        }
    }
    return rows;
}

std::optional<TtCLItem> FindCase(TDbDatabase& db, const TtCLItem& h) {
    auto rs = TDbMDB::OpenRecordset(db, kFindCaseSql,
                                    {h.cSYMD, h.cEYMD, h.cSbkCd, h.cJigoKubn, h.cKojiKubn, h.cTAbKubn, h.cName});
    // The first row in cSYMD-descending, dNo order is taken, and only dNo, cName and cNYMD are
    // read from it.
    if (rs->EOF_()) return std::nullopt;
    TDbFld f(*rs);
    TtCLItem found;
    found.dNo = f.GetInteger("dNo");
    found.cName = f.GetText("cName");
    found.cNYMD = f.GetText("cNYMD");
    return found;
}

TCaseWriteResult WriteCase(TDbDatabase& db, TtCLItem header, std::vector<TtCDItem> rows, IPrompt& prompt,
                           bool quiet, TDate today) {
    // The date is formatted once and used for the header and every row.
    const std::string date = FormatDate(today, kStoredDate);
    // The question is put before the transaction so that no write lock is held while it is open.
    if (const auto existing = FindCase(db, header); existing && !quiet) {
        // Declining the question returns a default result, with written false and nothing touched.
        if (prompt.Ask(CaseOverwriteQuestion(existing->cName), Answer::No, false, MessageKind::Warning) != Answer::Yes) return {};
    }

    // The free number is taken first: that holds off other registrations until the commit, so the
    // case is looked up again with none coming in meanwhile. Lower-case names: the server folds
    // the unquoted names of the tables to lower case.
    TCaseWriteResult result;
    TDbTransaction transaction(db);
    const std::int64_t free = TDbMDB::NewSequenceNumber(db, "tcaselist", "dno");
    const auto existing = FindCase(db, header);
    result.replaced = existing.has_value();
    // An existing case keeps its number and creation date, and the free number goes unused; a new
    // case takes the free number and today.
    header.dNo = existing ? existing->dNo : free;
    header.cNYMD = existing ? existing->cNYMD : date;
    header.cUYMD = date;
    WriteCaseHeader(db, header, result.replaced);

    // The old rows are deleted first so an overwrite replaces them rather than merging.
    TDbMDB::Execute(db, "delete from tCaseData where dNo = ?", {header.dNo});
    std::int64_t seq = 0;
    for (TtCDItem& row : rows) {
        row.dNo = header.dNo;
        // dSeq numbers the rows from 1 in CaseRows order.
        row.dSeq = ++seq;
        row.cNYMD = row.cUYMD = date;
    }
    AppendCaseRows(db, rows);
    // The result is marked written only after Commit returns.
    transaction.Commit();
    result.written = true;
    result.dNo = header.dNo;
    return result;
}

TCaseWriteResult RegisterCase(const TAssistDbPlace& place, const TtCLItem& header, TScheduleModel& model,
                              TtTaikeiList& standard, IPrompt& prompt, bool quiet, TDate today) {
    std::vector<TtCDItem> rows = CaseRows(model, standard);
    auto db = place.Open(TAssistDb::Cases, false);
    return WriteCase(*db, header, std::move(rows), prompt, quiet, today);
}

std::optional<std::string> MissingCaseDatabase(const TAssistDbPlace& place) {
    return AssistDbProblem(place, TAssistDb::Cases, "工程表アシスト(AI)データベース");
}

TtTaikeiList ReadStandardBreakdown(const TAssistDbPlace& place) {
    TtTaikeiList list;
    auto db = place.Open(TAssistDb::Cases, true);
    list.Read(*db);
    return list;
}

} // namespace kivora

/*
 * Flattens the open workspace into a TRptInput for the report sheets. CollectReportInput reads the
 * cover values and the compared cover values first, then the view, chart range, colours and shared
 * suppressions. It then builds one TRptLine per model row, with the edited variant in the lower
 * row and the shown variant in the upper row, and reads the usage items last. MergeByWorkType
 * works only on collected lines: it folds each run of consecutive lines of one work type into a
 * single line for the simple workbook, summing value texts and renumbering periods.
 */
#include "core/report/ReportInput.h"

#include "core/app/CoEditWorkspace.h"
#include "core/app/ScheduleSheets.h"
#include "core/common/NumberText.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/DayNumber.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/UsageDays.h"

#include <algorithm>
#include <set>

namespace kivora {
namespace {

// A missing node gives an empty name, so a row without a node, parent or grandparent still fills
// its text fields.
std::string NameOf(const TTrObj* node) {
    return node ? node->name : std::string{};
}

// The drawn start takes the placed start when one exists, but netDays always uses the plain start.
// For example, start 5, end 14 and otherDays 2 give 14 − 5 + 1 − 2 = 8.
TRptPeriod PeriodOf(const TDtObj& p) {
    TRptPeriod out;
    out.number = p.number;
    const std::string& start = p.placedStart.empty() ? p.start : p.placedStart;
    out.start = ReadInteger(start);
    out.end = ReadInteger(p.end);
    // Days stays 0 unless both the start and end texts are present, even when the days text holds
    // a value.
    out.days = p.start.empty() || p.end.empty() ? 0 : ReadNumber(p.days);
    out.netDays = ReadInteger(p.end) - ReadInteger(p.start) + 1 - ReadInteger(p.otherDays);
    out.priority = p.priority != 0;
    // Only the exact text "1" marks a period critical.
    out.critical = p.critical == "1";
    out.fromStart = p.linkPoint == 0;
    // The order follows the nine data-sheet columns listed in the header, from start to end.
    out.values = {p.start,      p.days,     p.added,     p.crews, p.critical,
                  p.correction, p.rainDays, p.otherDays, p.end};
    // Each successor is kept as its line number and period number, which the chart resolves into
    // connectors.
    for (const auto& end : p.successors)
        out.successors.emplace_back(end->line, end->period);
    return out;
}

// Value texts are copied unchanged, so an empty text stays distinct from 0. rateOverridden is true
// only when the variant has its own rate text and that number differs from the document rate;
// "0.9" against a document rate of 1 counts, an empty rate never does.
TRptSchedule ScheduleOf(const TTlObj& v, std::int32_t periodCount, double documentRate) {
    TRptSchedule s{v.amount,
                   v.quantity,
                   v.dailyWork,
                   v.standardDays,
                   v.rainDays,
                   v.rainRate,
                   v.rainClosure,
                   v.rainWeather,
                   v.remainingDays,
                   v.rate,
                   v.suppressionOn == "1",
                   !v.rate.empty() && ReadNumber(v.rate) != documentRate,
                   v.usage,
                   v.remarks,
                   {}};
    // Periods are looked up by number from 1 to periodCount, so the output is in number order and
    // a number with no period is skipped, not left as a gap.
    for (std::int32_t n = 1; n <= periodCount; ++n)
        if (const TDtObj* p = const_cast<TDspDtList&>(v.periods).FindPeriod(n, false))
            s.periods.push_back(PeriodOf(*p));
    return s;
}

// The suppression rows of the edited periods that carry their own settings, each row once.
std::vector<TCoHoliday_Item> OwnSuppressions(const TTlObj& v) {
    // seen keeps a row text that an earlier period already added from being added again. The
    // collected rows are then copied out of the list as values.
    std::set<std::string> seen;
    TCoHoliday_List list;
    for (const auto& p : v.periods) {
        if (p->allSettings != 0) continue;
        for (const std::string& row : p->suppressions)
            if (seen.insert(row).second) list.AddRow(row);
    }
    std::vector<TCoHoliday_Item> out;
    for (const auto& item : list)
        out.push_back(*item);
    return out;
}

// A null node is never reported as contained.
bool Contains(const std::vector<XmlNode>& nodes, XmlNode node) {
    return node && std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

// Text fields come from the document's cover tag, while dates, days, cost and rate come from the
// workspace summary. in.rate is set here, and ScheduleOf and the usage items read it later, so
// this runs before either.
void ReadCover(TCoEditWorkspace& ws, TRptInput& in) {
    TXMLTag& doc = ws.Document();
    const TScheduleSummary& summary = ws.Summary();
    const TViewMode view = ws.Model().View();
    const XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    in.contractName = doc.ReadText(cover, tag::ContractName);
    in.businessCategory = doc.ReadText(cover, tag::BusinessCategory);
    in.workCategory = doc.ReadText(cover, tag::ConstructionCategory);
    in.siteName = doc.ReadText(cover, tag::SiteLocation);
    in.contractStart = summary.cover.contractStart;
    in.contractEnd = summary.cover.contractEnd;
    in.contractDays = summary.range.contractDays.value_or(0);
    in.directCost = summary.cover.directCost;
    in.rate = summary.cover.rate;
    // Without a value in the summary, the text is empty rather than "0".
    in.preparationDays = summary.preparationDays ? std::to_string(*summary.preparationDays) : std::string{};
    in.clearingDays = summary.clearingDays ? std::to_string(*summary.clearingDays) : std::string{};
    const auto shown = [&](std::string_view name) {
        return ReadShownValue(doc, doc.FindTag(cover, name), view);
    };
    const std::string shownCostText = shown(tag::DirectCost);
    const double shownCost = ReadNumber(shownCostText);
    // Index 0 is the lower, edited row's cost and index 1 the upper row's shown cost, matching
    // kRptLower and kRptUpper.
    in.directCosts = {in.directCost, shownCost};
    in.comparedName = ShownVariantName(view);
    // As on the screen, the cover compares only with a variant that has a name and a value.
    if (view.changeCount > 0 && !in.comparedName.empty()) {
        // An empty shown text is not read as a cost of 0, and an equal cost is not shown as a
        // previous value.
        if (!shownCostText.empty() && shownCost != in.directCost) in.previousCost = shownCost;
        const auto start = ReadDocumentDate(shown(tag::PeriodFrom));
        const auto end = ReadDocumentDate(shown(tag::PeriodTo));
        // A missing date, a date with serial 0 or a date equal to the contract's leaves the
        // previous value empty.
        if (start && start->Serial() != 0 && start != in.contractStart) in.previousStart = start;
        if (end && end->Serial() != 0 && end != in.contractEnd) in.previousEnd = end;
    }
}

// Needs in.rate and in.base, which are set earlier. The usage items are built from every model row
// in the edited slot and filled from the document's usage block. Each item then becomes a
// TRptUsage whose kind and item names come from its start and end lines' node and the node's
// parent.
void ReadUsage(TCoEditWorkspace& ws, TRptInput& in) {
    TScheduleModel& model = ws.Model();
    const std::vector<const TSlObj*> rows(model.Rows().begin(), model.Rows().end());
    const TDate base = in.base;
    TUDnList items = BuildUsageItems(rows, EditedSlot(model.View()), model.PeriodCount(), in.rate);
    ReadUsageBlock(ws.Document(), items);
    const auto date = [&](const TDtObj* p, bool start) -> std::optional<TDate> {
        if (!p) return std::nullopt;
        // The start uses the same rule as PeriodOf: the placed start when there is one.
        const std::string& text = start ? (p->placedStart.empty() ? p->start : p->placedStart) : p->end;
        if (text.empty()) return std::nullopt;
        // Day numbers count from base as day 1, so day 10 becomes base + 9.
        return in.DateOfDay(ReadInteger(text));
    };
    (void)base;
    for (const TUDnItem& item : items.Items()) {
        TRptUsage u;
        u.number = item.number;
        u.name = item.name;
        u.grade = item.grade;
        u.remark = item.remark;
        // Only a rental value above zero marks the item as rental.
        u.rental = ReadNumber(item.rental) > 0;
        if (item.startLine) {
            u.startKind = NameOf(item.startLine->node ? item.startLine->node->parent : nullptr);
            u.startItem = NameOf(item.startLine->node);
        }
        if (item.endLine) {
            u.endKind = NameOf(item.endLine->node ? item.endLine->node->parent : nullptr);
            u.endItem = NameOf(item.endLine->node);
        }
        u.start = date(item.startPeriod, true);
        u.end = date(item.endPeriod, false);
        u.workingDays = item.workingDays;
        in.usage.push_back(std::move(u));
    }
}

} // namespace

// ReadCover must run first because ScheduleOf reads in.rate. ReadUsage must run last because its
// dates need in.base.
TRptInput CollectReportInput(TCoEditWorkspace& ws) {
    TRptInput in;
    TScheduleModel& model = ws.Model();
    const TXMLTag& doc = ws.Document();
    const TViewMode view = model.View();
    const TScheduleSummary& summary = ws.Summary();
    ReadCover(ws, in);
    in.changeCount = view.changeCount;
    in.mode = view.mode;
    // The upper row counts as shown whenever the view mode is non-zero.
    in.upperShown = view.mode != 0;
    in.calendarDates = ws.Display().ShowsCalendarDates();
    in.displayStart = summary.range.displayStart;
    in.base = BaseDate(summary.cover);
    // With no chart start in the summary, the chart starts at base, day 1.
    in.chartStart = summary.range.chartStart.value_or(in.base);
    in.chartColumns = summary.range.chartColumns.value_or(0);
    in.daysPerColumn = kColumnDays;
    const TCoDisplaySettings& display = ws.Display();
    // Each colour pair holds the lower row's colour at index 0 and the upper row's at index 1.
    in.textColour = {Rgb(display.ColourInForce(DisplayColour::LowerText)),
                     Rgb(display.ColourInForce(DisplayColour::UpperText))};
    in.barColour = {Rgb(display.ColourInForce(DisplayColour::LowerBar)),
                    Rgb(display.ColourInForce(DisplayColour::UpperBar))};
    in.connectorColour = {Rgb(display.LowerConnectorColour()), Rgb(display.UpperConnectorColour())};
    for (const auto& item : ws.Suppressions())
        in.suppressions.push_back(*item);

    const std::int32_t periods = model.PeriodCount();
    for (TSlObj* line : model.Rows()) {
        TRptLine out;
        out.id = line->number;
        const TTrObj* node = line->node;
        out.item = NameOf(node);
        out.kind = NameOf(node ? node->parent : nullptr);
        // The node chain runs from item up to kind and then to work type, so the work type is the
        // node's grandparent.
        out.workType = NameOf(node && node->parent ? node->parent->parent : nullptr);
        out.grade = node ? node->grade : std::string{};
        out.unit = node ? node->unit : std::string{};
        // Both rows are read with the same period count and document rate. The lower row uses the
        // edited slot and the upper row the shown slot.
        out.rows[kRptLower] = ScheduleOf(line->Variant(EditedSlot(view)), periods, in.rate);
        out.rows[kRptUpper] = ScheduleOf(line->Variant(ShownSlot(view)), periods, in.rate);
        // Own suppressions come only from the edited variant, never from the shown one.
        out.ownSuppressions = OwnSuppressions(line->Variant(EditedSlot(view)));
        const XmlNode element = line->Element();
        // Both flags compare the row's element by identity with the model's lists.
        out.preparation = Contains(model.PreparationLines(), element);
        out.clearingUp = Contains(model.ClearingUpLines(), element);
        out.level = doc.ReadText(element, tag::Level);
        out.unitQuantity = doc.ReadText(element, tag::UnitQuantity);
        out.category = doc.ReadText(element, tag::Category);
        out.referenceDays = doc.ReadText(element, tag::WorkDays);
        out.referenceOutput = doc.ReadText(element, tag::DailyOutput);
        in.lines.push_back(std::move(out));
    }
    ReadUsage(ws, in);
    return in;
}

namespace {

// The sum of two value texts: empty when both are empty.
std::string SumText(const std::string& a, const std::string& b) {
    // When one side is empty, the other text is returned as written: "" and "" stay "", and "3"
    // and "" give "3". Only two non-empty texts are parsed and rewritten, so "1.5" and "2" give
    // the written form of 3.5.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return WriteFloat(ReadNumber(a) + ReadNumber(b));
}

void AddSchedule(TRptSchedule& into, const TRptSchedule& from) {
    // Only these eight value texts are summed. dailyWork, rate, usage and remarks keep the first
    // line's values.
    for (auto [field, value] : {std::pair{&TRptSchedule::amount, &TRptSchedule::amount},
                                {&TRptSchedule::quantity, &TRptSchedule::quantity},
                                {&TRptSchedule::standardDays, &TRptSchedule::standardDays},
                                {&TRptSchedule::rainTotal, &TRptSchedule::rainTotal},
                                {&TRptSchedule::rateDays, &TRptSchedule::rateDays},
                                {&TRptSchedule::closure, &TRptSchedule::closure},
                                {&TRptSchedule::weather, &TRptSchedule::weather},
                                {&TRptSchedule::remaining, &TRptSchedule::remaining}})
        into.*field = SumText(into.*field, from.*value);
    // The merged row shows suppression when any of its lines had it on.
    into.suppressionOn = into.suppressionOn || from.suppressionOn;
    // first is the number of periods the row already holds. With three periods, an appended period
    // numbered 1 becomes 4.
    const auto first = static_cast<std::int32_t>(into.periods.size());
    for (TRptPeriod p : from.periods) {
        p.number += first;
        p.successors.clear(); // a merged line draws no connectors
        into.periods.push_back(std::move(p));
    }
}

} // namespace

// Only adjacent lines merge, so work types A, A, B, A give three lines. The first line of a run is
// copied whole, with its id, flags and reference values, and only its item and kind are changed.
std::vector<TRptLine> MergeByWorkType(const std::vector<TRptLine>& lines) {
    std::vector<TRptLine> out;
    for (const TRptLine& line : lines) {
        if (!out.empty() && out.back().workType == line.workType) {
            for (int r : {kRptLower, kRptUpper})
                AddSchedule(out.back().rows[static_cast<std::size_t>(r)],
                            line.rows[static_cast<std::size_t>(r)]);
            out.back().ownSuppressions.insert(out.back().ownSuppressions.end(), line.ownSuppressions.begin(),
                                              line.ownSuppressions.end());
            continue;
        }
        TRptLine merged = line;
        merged.kind.clear();
        merged.item = line.workType;
        // The first line's own periods lose their successors too, so no merged line keeps any
        // connector.
        for (auto& row : merged.rows)
            for (auto& p : row.periods)
                p.successors.clear();
        out.push_back(std::move(merged));
    }
    // Period numbers run on within a merged line; the first line's numbers stay.
    return out;
}

} // namespace kivora

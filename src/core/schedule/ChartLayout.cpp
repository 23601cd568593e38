/*
 * Turns a schedule model into a chart scene of pixel shapes, and applies the mouse's selections
 * and drags back to the model. BuildChart maps dates to x through TChartGeometry, then
 * TChartBuilder fills one TChartScene in a fixed order: header, bars, suppression blocks, progress
 * curves, connectors, arrows and markers. Later steps look up bars already added, so bars are
 * sorted by Finish before any Find. The mouse functions work on the edited variant's periods
 * through their barMark field: 1 marks a selection, 2 a link-dialog highlight. ApplyDrag turns the
 * selected periods into start, link-day or added-day changes.
 */
#include "core/schedule/ChartLayout.h"

#include "core/common/NumberText.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/Links.h"
#include "core/schedule/PeriodCalc.h"
#include "core/schedule/ScheduleModel.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <set>
#include <tuple>
#include <unordered_set>

namespace kivora {

// --- geometry ---

int TChartGeometry::X(TDate date) const {
    // Each kColumnDays days after chartStart move x one columnWidth to the right of kOriginX; the
    // scroll is subtracted last, so a date kColumnDays after chartStart with no scroll lands
    // exactly columnWidth past the origin.
    const double x =
        kOriginX + static_cast<double>(columnWidth) * (date - chartStart) / kColumnDays - horizontalScroll;
    // trunc rounds toward zero, so positions left of zero move right rather than down to the next
    // lower pixel.
    return static_cast<int>(std::trunc(x));
}

int TChartGeometry::CentreY(int line, RowKind kind) const {
    int offset = rowHeight / 2;
    // With both rows a line's upper bar is centred at a quarter of the row and the lower bar at
    // three quarters; with a row height of 40 that is RowTop+9 and RowTop+29, or RowTop+19 for a
    // single row.
    if (bothRows) offset = kind == RowKind::Upper ? rowHeight / 4 : rowHeight * 3 / 4;
    return RowTop(line) + offset - 1;
}

TChartBand TChartGeometry::RowBand(int line, RowKind kind) const {
    // Halves are rounded down and the lower half is aligned to the row's bottom; with a row height
    // of 41 the upper band is RowTop..RowTop+19 and the lower band RowTop+21..RowTop+40, both
    // bounds inclusive.
    const int height = bothRows ? rowHeight / 2 : rowHeight;
    const int top = RowTop(line) + (bothRows && kind == RowKind::Lower ? rowHeight - height : 0);
    return {top, top + height - 1};
}

int TChartGeometry::DaysOfDistance(int pixels) const {
    // A zero or negative column width would divide by zero, so the distance counts as no days.
    if (columnWidth <= 0) return 0;
    // The inverse of X's scale, rounded to the nearest day, so a drag of half a day's width or
    // more counts as one day.
    return static_cast<int>(std::round(static_cast<double>(pixels) * kColumnDays / columnWidth));
}

// --- bar list ---

void TDrawBars::Clear() {
    bars_.clear();
    // Resets the earliest start and latest end kept for each row kind along with the bars.
    extent_ = {};
}

void TDrawBars::Add(const TDrawBar& bar, TDate start, TDate end) {
    bars_.push_back(bar);
    // Each row kind keeps the earliest start and latest end of its bars; LatestEnd, which the
    // curves use, reads them.
    Extent& e = extent_[Index(bar.kind)];
    if (!e.start || start < *e.start) e.start = start;
    if (!e.end || end > *e.end) e.end = end;
}

namespace {
auto BarKey(RowKind kind, std::int32_t line, std::int32_t period) {
    return std::tuple(static_cast<std::int32_t>(kind), line, period);
}
auto BarKey(const TDrawBar& b) {
    return BarKey(b.kind, b.line, b.period);
}
} // namespace

void TDrawBars::Finish() {
    // Find's binary search needs this order, so every bar must be added before Finish and no Find
    // may come before it; stable sorting keeps duplicates of one key in the order they were added,
    // and Find returns the first.
    std::stable_sort(bars_.begin(), bars_.end(),
                     [](const TDrawBar& a, const TDrawBar& b) { return BarKey(a) < BarKey(b); });
}

const TDrawBar* TDrawBars::Find(RowKind kind, std::int32_t line, std::int32_t period) const {
    const auto key = BarKey(kind, line, period);
    auto it = std::lower_bound(bars_.begin(), bars_.end(), key,
                               [](const TDrawBar& b, const auto& k) { return BarKey(b) < k; });
    // lower_bound gives the first bar not below the key; it is a match only when its key is equal,
    // otherwise no bar has that kind, line and period.
    return it != bars_.end() && BarKey(*it) == key ? &*it : nullptr;
}

// A linear scan that returns the first bar containing the point, so the list's order decides which
// of two overlapping bars wins.
const TDrawBar* TDrawBars::At(int x, int y) const {
    // Lower-row bars come first in the sorted list, so they win over an upper bar at the same spot.
    for (const TDrawBar& bar : bars_)
        if (bar.Contains(x, y)) return &bar;
    return nullptr;
}

// --- texts ---

std::vector<TMarkerLabelPlace> PlaceMarkerLabels(const std::vector<TChartMarker>& markers,
                                                 std::vector<std::pair<int, int>> taken,
                                                 const TTextWidth& textWidth, int left, int right) {
    // The suppression labels are in the lowest band; the top band starts empty.
    std::array<std::vector<std::pair<int, int>>, 2> lanes{std::move(taken), {}};
    // Lane 0 is drawn at kMarkerBand and lane 1 at kMarkerSpareBand; the indexes of lanes and
    // bands match.
    const std::array<int, 2> bands{kMarkerBand, kMarkerSpareBand};
    const auto isFree = [&](const std::vector<std::pair<int, int>>& lane, int from, int to) {
        // A label must lie wholly between left and right, and must keep 3 pixels from every range
        // in the lane; with a taken range 10..50 a label starting at 52 is refused because 52 <
        // 53.
        if (from < left || to > right) return false;
        return std::none_of(lane.begin(), lane.end(),
                            [&](const auto& r) { return from < r.second + 3 && r.first < to + 3; });
    };
    std::vector<TMarkerLabelPlace> places;
    for (const TChartMarker& m : markers) {
        const int width = textWidth(m.label);
        // The first choice is 3 pixels right of the marker line, the second ends 3 pixels left of
        // it; a marker at 100 with a 40-pixel label tries 103..143, then 57..97.
        const std::array<int, 2> xs{m.x + 3, m.x - 3 - width};
        std::optional<TMarkerLabelPlace> place;
        // The main band is tried on both sides before the spare band, so a label goes to the spare
        // band only when both places in the main band are taken or out of bounds.
        for (std::size_t b = 0; b < lanes.size() && !place; ++b)
            for (int x : xs)
                if (!place && isFree(lanes[b], x, x + width)) place = TMarkerLabelPlace{x, bands[b]};
        // When nothing is free the label is still placed, in the spare band and overlapping, on
        // the right side unless that would pass the right edge.
        if (!place) place = TMarkerLabelPlace{xs[0] + width > right ? xs[1] : xs[0], kMarkerSpareBand};
        // The chosen range is recorded in the lane of its band, so later markers avoid it.
        lanes[place->band == kMarkerBand ? 0 : 1].emplace_back(place->x, place->x + width);
        places.push_back(*place);
    }
    return places;
}

std::string DayLabel(TDate date, std::optional<TDate> displayStart, bool calendarDates) {
    if (calendarDates) return fmt::format("{}/{}", date.Month(), date.Day());
    // Without calendar dates the label is the day's number counting the display start as day 1, so
    // the tenth day after the start shows 11; with no display start every date shows 1.
    return std::to_string(date - displayStart.value_or(date) + 1);
}

std::optional<TSuppressionSpan> SuppressionSpan(const TCoHoliday_Item& item, int year, TDate first,
                                                TDate last) {
    const auto dateIn = [](int y, int month, int day) -> std::optional<TDate> {
        // A month outside 1..12, a day below 1 or a year outside 1..9998 gives no date; a day past
        // the month's end is cut to its last day, so 2/30 becomes the 28th or 29th.
        if (month < 1 || month > 12 || day < 1 || y < 1 || y > 9998) return std::nullopt;
        return TDate::TryFromYmd(y, month, std::min(day, DaysInMonth(y, month)));
    };
    const auto start = dateIn(year, item.StartMonth, item.StartDay);
    auto end = dateIn(year, item.EndMonth, item.EndDay);
    if (!start || !end) return std::nullopt;
    // An end before the start means the span runs into the next year; December 28 to January 5
    // ends in year + 1 and counts 9 days.
    if (*end < *start) end = dateIn(year + 1, item.EndMonth, item.EndDay);
    if (!end) return std::nullopt;
    // The day count is the span's full length, taken before it is clipped to the chart's first and
    // last day, so a label keeps showing the whole span's days.
    TSuppressionSpan span{std::max(*start, first), std::min(*end, last), *end - *start + 1};
    // After clipping, an end before the start means the span lies wholly outside the chart.
    if (span.end < span.start) return std::nullopt;
    return span;
}

namespace {

std::string BlockLabel(const TCoHoliday_Item& item, int days) {
    return fmt::format("{}/{}～{}/{}({}日):{}", item.StartMonth, item.StartDay, item.EndMonth, item.EndDay,
                       days, item.Reason);
}

// Day numbers of a period as drawn: the placed start (the start when none is placed) and the end.
struct TDrawnDays {
    std::int64_t start = 0;
    std::int64_t end = 0;
};
std::optional<TDrawnDays> DrawnDays(const TDtObj& p) {
    // A period with no positive day count or a missing start or end is not drawn.
    if (ReadNumber(p.days) <= 0) return std::nullopt;
    const std::string& start = p.placedStart.empty() ? p.start : p.placedStart;
    if (start.empty() || p.end.empty()) return std::nullopt;
    return TDrawnDays{ReadInteger(start), ReadInteger(p.end)};
}

// Net days of a period: 終了 − 開始 + 1 − the suppressed days (他).
std::int64_t NetDays(const TDtObj& p) {
    // Uses the period's own start, not its placed start, so moving a bar on the chart does not
    // change its net days; start 10, end 19 and 2 suppressed days give 8.
    return ReadInteger(p.end) - ReadInteger(p.start) + 1 - ReadInteger(p.otherDays);
}

TDate DateOf(TDate base, std::int64_t day) {
    // Day numbers are clamped before narrowing to 32 bits, so a huge or corrupt number gives the
    // farthest allowed date instead of overflowing.
    const auto clamped = std::clamp<std::int64_t>(day, -kMaxDayNumber, kMaxDayNumber);
    return DateOfDay(base, TDayNumber{static_cast<std::int32_t>(clamped)});
}

// Builds one scene: the day numbers of periods count from base_, taken from the cover, and scene_
// is moved out at the end of Build, so each builder builds once.
class TChartBuilder {
public:
    TChartBuilder(const TChartSource& source, const TChartGeometry& geometry, const TTextWidth& textWidth)
        : src_(source), model_(source.model), g_(geometry), textWidth_(textWidth),
          base_(BaseDate(source.summary.cover)), view_(model_.View()) {}

    TChartScene Build() {
        scene_.geometry = g_;
        // Starts as the number of lines; a roll-up replaces it with its group count before the
        // curves use it for their height.
        scene_.lineCount = static_cast<int>(model_.Rows().size());
        for (const auto& [i, c] : Enumerate(ChartHeader(src_.summary.range)))
            if (!c.date.empty()) scene_.header.push_back({i, c.date, c.day});
        // Bars come before the curves, which read each kind's latest end from them, and before
        // connectors and arrows, which look bars up by key.
        if (src_.rollup) {
            AddRollupBars();
        } else {
            AddBars();
        }
        AddSuppressionBlocks();
        AddCurves();
        // Roll-up bars carry no period record, so the links between periods cannot be drawn for
        // them.
        if (!src_.rollup) {
            AddConnectors();
            AddArrows();
        }
        AddMarkers();
        return std::move(scene_);
    }

private:
    template <class V> static std::vector<std::pair<int, typename V::value_type>> Enumerate(const V& v) {
        std::vector<std::pair<int, typename V::value_type>> out;
        for (std::size_t i = 0; i < v.size(); ++i)
            out.emplace_back(static_cast<int>(i), v[i]);
        return out;
    }

    std::vector<RowKind> Kinds() const {
        // Upper is listed first, so a line's upper bar and labels are added before its lower ones.
        if (g_.bothRows) return {RowKind::Upper, RowKind::Lower};
        return {RowKind::Lower};
    }
    // The upper row shows the shown variant and the lower row the edited one; only the lower row
    // can be selected or dragged.
    Slot SlotOf(RowKind kind) const { return kind == RowKind::Upper ? ShownSlot(view_) : EditedSlot(view_); }
    TRGBColour BarColour(RowKind kind) const {
        return src_.display.ColourInForce(kind == RowKind::Upper ? DisplayColour::UpperBar
                                                                 : DisplayColour::LowerBar);
    }
    TRGBColour ConnectorColour(RowKind kind) const {
        return kind == RowKind::Upper ? src_.display.UpperConnectorColour()
                                      : src_.display.LowerConnectorColour();
    }
    int PeriodCount() const { return model_.PeriodCount(); }

    // The line at the end of the contract's last day, and the line at the start of today; a day
    // outside the chart's columns has none.
    void AddMarkers() {
        const auto add = [&](std::optional<TDate> day, TRGBColour colour, std::string label) {
            // A marker needs chart columns and a day from chartStart to one past ChartEnd; the
            // extra day admits the right edge, where the day after the last column starts.
            if (!day || g_.chartColumns <= 0 || *day < g_.chartStart || *day > g_.ChartEnd() + 1) return;
            scene_.markers.push_back({g_.X(*day), colour, std::move(label)});
        };
        if (const auto end = src_.summary.cover.contractEnd)
            add(*end + 1, kContractEndColour, fmt::format("工期至 {}/{}", end->Month(), end->Day()));
        add(src_.today, kTodayColour, "本日");
    }

    // Bars of both rows (passes 1 and 2) with their records, and their labels (pass 3).
    void AddBars() {
        const auto& rows = model_.Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (RowKind kind : Kinds())
                AddLineBars(static_cast<int>(i), *rows[i], kind);
        scene_.bars.Finish();
    }

    // The merged periods of the work-type groups, one group per row.
    void AddRollupBars() {
        const std::vector<TRollupGroup> groups = RollUpByWorkType(model_.Rows(), PeriodCount());
        // The curve height uses lineCount, so it must count groups, not lines, when the rows are
        // work types.
        scene_.lineCount = static_cast<int>(groups.size());
        for (std::size_t i = 0; i < groups.size(); ++i)
            for (RowKind kind : Kinds())
                AddGroupBars(static_cast<int>(i), groups[i], kind);
        scene_.bars.Finish();
    }

    void AddGroupBars(int index, const TRollupGroup& group, RowKind kind) {
        const auto slot = static_cast<std::size_t>(SlotOf(kind));
        // Bars of groups whose suppression setting is "1" go to the subject pass, all others to
        // the other pass.
        auto& pass = group.suppressionOn[slot] == "1" ? scene_.subjectBars : scene_.otherBars;
        const int y = g_.CentreY(index, kind);
        // A group with no first line gives its bars line number 0.
        const std::int32_t lineNumber = group.first ? group.first->number : 0;
        for (const TRollupPeriod& rp : group.periods[slot]) {
            if (rp.days <= 0) continue;
            const TDate start = DateOf(base_, rp.displayStart);
            const TDate end = DateOf(base_, rp.end);
            // The bar is 6 pixels tall around the row's centre and ends at the start of the day
            // after its end, so a one-day period is one day wide; a null record makes roll-up bars
            // unselectable in ClickBar.
            const TDrawBar bar{kind,        lineNumber, rp.number,     nullptr,
                               g_.X(start), y - 3,      g_.X(end + 1), y + 2};
            scene_.bars.Add(bar, start, end);
            pass.push_back({bar.left, bar.top, bar.right, bar.bottom, BarColour(kind), BarColour(kind)});
            if (LabelsVisible(y))
                AddLabelTexts(bar, g_.RowBand(index, kind), group.name, false,
                              rp.end - rp.start + 1 - rp.other, start, end, ConnectorColour(kind));
        }
    }

    void AddLineBars(int index, TSlObj& line, RowKind kind) {
        TTlObj& v = line.Variant(SlotOf(kind));
        auto& pass = v.suppressionOn == "1" ? scene_.subjectBars : scene_.otherBars;
        const int y = g_.CentreY(index, kind);
        for (std::int32_t n = 1; n <= PeriodCount(); ++n) {
            // Period numbers run from 1 to the model's period count; numbers with no period are
            // skipped.
            TDtObj* p = v.periods.FindPeriod(n, false);
            if (!p) continue;
            const auto days = DrawnDays(*p);
            if (!days) continue;
            const TDate start = DateOf(base_, days->start);
            const TDate end = DateOf(base_, days->end);
            const TDrawBar bar{kind, line.number, n, p, g_.X(start), y - 3, g_.X(end + 1), y + 2};
            scene_.bars.Add(bar, start, end);
            TRGBColour fill = BarColour(kind);
            // Marks change only the lower row's fill: 1 marks a selected bar, 2 a bar highlighted
            // for the link dialog; the outline keeps the row's colour.
            if (kind == RowKind::Lower && p->barMark == 1) fill = kSelectedBarFill;
            if (kind == RowKind::Lower && p->barMark == 2) fill = kLinkDialogBarFill;
            pass.push_back({bar.left, bar.top, bar.right, bar.bottom, BarColour(kind), fill});
            if (LabelsVisible(y))
                AddLabelTexts(bar, g_.RowBand(index, kind), line.node ? line.node->name : std::string{},
                              p->priority != 0, NetDays(*p), start, end, ConnectorColour(kind));
        }
    }

    // Labels of rows above or below the area are never painted; thousands of lines would
    // otherwise cost a text measurement each.
    bool LabelsVisible(int centreY) const {
        const int reach = g_.rowHeight + 2 * kLabelLineHeight;
        // A height of zero or less means the visible area is unknown, and every bar is then
        // labelled.
        return g_.height <= 0 || (centreY >= -reach && centreY <= g_.height + reach);
    }

    // The labels of a bar: the start and end day below it, the name above it. Each stays inside
    // its row (moved in when it sticks out, left out when it would then cover the bar) and clear of
    // the labels placed before it in the same row (left out otherwise), so that what is drawn can be
    // read.
    void AddLabelTexts(const TDrawBar& bar, TChartBand band, const std::string& name, bool priority,
                       std::int64_t netDays, TDate start, TDate end, TRGBColour colour) {
        // Lanes are reset whenever the band changes; bars of one row and kind are added one after
        // another, so only labels of the same band compete for room.
        if (band != laneBand_) {
            laneBand_ = band;
            above_.clear();
            below_.clear();
        }
        const bool dates = src_.display.ShowsCalendarDates();
        const auto displayStart = src_.summary.range.displayStart;
        const int y = bar.CentreY();
        const int h = g_.labelHeight;
        std::string startLabel = DayLabel(start, displayStart, dates);
        const int startWidth = textWidth_(startLabel);
        int gap = 2;
        // The end label normally starts 2 pixels past the bar; when the start label plus 16 pixels
        // passes the bar's right edge, the gap becomes that overshoot, e.g. left 100, right 120,
        // width 20 gives a gap of 16.
        if (bar.left + startWidth + 16 >= bar.right) gap = bar.left + startWidth + 16 - bar.right;
        // The day labels sit 5 pixels below the centre, moved up if they would leave the band; if
        // the move brings them onto the bar they are left out.
        const int belowTop = std::min(y + 5, band.bottom - h + 1);
        if (belowTop > bar.bottom) {
            Place(below_,
                  {{bar.left + 3, belowTop}, TextAnchor::TopLeft, std::move(startLabel), colour, band});
            Place(below_, {{bar.right + gap, belowTop},
                           TextAnchor::TopLeft,
                           DayLabel(end, displayStart, dates),
                           colour,
                           band});
        }
        // The name sits 4 pixels above the centre, moved down to stay in the band, and is left out
        // when it would then reach the bar's top.
        const int aboveBottom = std::max(y - 4, band.top + h - 1);
        if (aboveBottom < bar.top)
            Place(above_, {{bar.left + 3, aboveBottom},
                           TextAnchor::BottomLeft,
                           fmt::format("{}{}_{}日", priority ? "*" : " ", name, netDays),
                           colour,
                           band});
    }

    // Adds the label unless it runs into one already placed in its lane (3 pixels apart at least).
    void Place(std::vector<std::pair<int, int>>& lane, TChartText label) {
        // The same rule as the marker labels: a label closer than 3 pixels to any range in its
        // lane is dropped, and the first placed keeps its room.
        const int left = label.at.x;
        const int right = left + textWidth_(label.text);
        for (const auto& [l, r] : lane)
            if (left < r + 3 && l < right + 3) return;
        lane.emplace_back(left, right);
        scene_.labels.push_back(std::move(label));
    }

    // --- suppression blocks ---

    void AddSuppressionBlocks() {
        // Document-wide blocks run from the chart's top origin down to the area's height.
        const int top = TChartGeometry::kOriginY;
        for (const auto& item : src_.suppressions)
            if (item->Enabled) AddBlocks(*item, top, g_.height, true);
        if (src_.rollup) return; // the rows are work types, not lines
        const auto& rows = model_.Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            TCoHoliday_List own;
            OwnSuppressions(*rows[i], own);
            const int rowTop = g_.RowTop(static_cast<int>(i));
            // A line's own blocks cover only its row, from its top to one row height further down.
            for (const auto& item : own)
                if (item->Enabled) AddBlocks(*item, rowTop, rowTop + g_.rowHeight, false);
        }
    }

    // The own suppression rows of a line's periods with their own settings, each row once.
    void OwnSuppressions(TSlObj& line, TCoHoliday_List& list) {
        std::set<std::string> seen;
        for (const auto& p : line.Variant(EditedSlot(view_)).periods) {
            // Only periods whose allSettings is 0 add their suppression rows, and the set adds
            // each row text once per line.
            if (p->allSettings != 0) continue;
            for (const std::string& row : p->suppressions)
                if (seen.insert(row).second) list.AddRow(row);
        }
    }

    void AddBlocks(const TCoHoliday_Item& item, int top, int bottom, bool documentRow) {
        const TDate first = g_.chartStart;
        const TDate last = g_.ChartEnd();
        // Starting a year before the chart catches spans that begin in the year before and run
        // into the chart; the item's first and last years bound the range.
        const int fromYear = std::max(item.FirstYear, first.Year() - 1);
        const int toYear = std::min(item.LastYear, last.Year());
        for (int year = fromYear; year <= toYear; ++year) {
            const auto span = SuppressionSpan(item, year, first, last);
            if (!span) continue;
            const int left = g_.X(span->start);
            // The right edge is the start of the day after the span, like the bars.
            const int right = g_.X(span->end + 1);
            scene_.suppressionBlocks.push_back(
                {left, top, right, bottom, kSuppressionLineColour, kSuppressionFillColour});
            // Document-wide labels stand above and to the left of the block; a line's own labels
            // stand inside the block at its top left.
            if (documentRow)
                scene_.suppressionLabels.push_back(
                    {{left - 4, top - 1}, TextAnchor::BottomRight, BlockLabel(item, span->days), {0, 0, 0}});
            else
                scene_.suppressionLabels.push_back(
                    {{left + 1, top}, TextAnchor::TopLeft, BlockLabel(item, span->days), {0, 0, 0}});
        }
    }

    // --- progress curves ---

    double VariantCost(RowKind kind) const {
        // The edited variant takes the cover's direct cost from the summary; the shown variant
        // reads the cover's direct cost from the document as shown in the current view.
        if (kind == RowKind::Lower) return src_.summary.cover.directCost;
        const TXMLTag& doc = model_.Document();
        const XmlNode cost = doc.FindTag(doc.RootTag(), {tag::Cover, tag::DirectCost});
        return ReadNumber(ReadShownValue(doc, cost, view_));
    }

    void AddCurves() {
        for (RowKind kind : Kinds())
            AddCurve(kind);
    }

    void AddCurve(RowKind kind) {
        const double total = VariantCost(kind);
        const auto contractStart = src_.summary.cover.contractStart;
        const auto contractDays = src_.summary.range.contractDays;
        const auto lastDay = scene_.bars.LatestEnd(kind);
        // No curve without a positive cost, a positive contract length, a contract start, bars of
        // this kind and a last bar day on or after the contract start.
        if (total <= 0 || !contractDays || *contractDays <= 0 || !contractStart || !lastDay) return;
        if (*lastDay < *contractStart) return;
        const std::vector<double> daily = DailyAmounts(kind, *contractStart, *lastDay);

        const int top = g_.RowTop(0);
        const int height = scene_.lineCount * g_.rowHeight;
        // The curve spans all rows: zero cost at the bottom of the last row, the full cost at the
        // top of the first.
        const int bottom = top + height;
        const auto yOf = [&](double running) {
            return static_cast<int>(std::trunc(bottom - height * running / total));
        };
        TChartPolyline curve{
            {{g_.X(g_.chartStart), bottom}, {g_.X(*contractStart), bottom}}, ConnectorColour(kind), 2, false};
        double running = 0;
        for (std::size_t k = 0; k < daily.size(); ++k) {
            running += daily[k];
            const TDate d = *contractStart + static_cast<int>(k);
            // The day's place within its column, made non-negative for days before chartStart, so
            // a point is added on every third day from each column's first day, skipping the first
            // day of the contract.
            const int offset = ((d - g_.chartStart) % kColumnDays + kColumnDays) % kColumnDays;
            if (k > 0 && offset % 3 == 0) curve.points.push_back({g_.X(d), yOf(running)});
        }
        const TChartPoint last{g_.X(*lastDay), yOf(running)};
        // The last point is left out when the running amount rises past the total and the point
        // would lie above the first row.
        if (last.y >= top) curve.points.push_back(last);
        scene_.curves.push_back(std::move(curve));
    }

    // The amount worked on every day from first to last: each line's amount spread evenly over the
    // net days of its periods. Shares are added where a period starts and removed after it ends,
    // so the work is linear in days plus periods.
    std::vector<double> DailyAmounts(RowKind kind, TDate first, TDate last) {
        const std::size_t n = static_cast<std::size_t>(last - first + 1);
        // Both arrays have one slot more than the days, so the removal one day past the last day
        // still has an index.
        std::vector<double> free(n + 1, 0.0);    // lines not subject to suppression periods
        std::vector<double> subject(n + 1, 0.0); // lines that skip the document's suppressed days
        for (TSlObj* line : model_.Rows()) {
            TTlObj& v = line->Variant(SlotOf(kind));
            const double amount = ReadNumber(v.amount);
            if (amount <= 0) continue;
            std::vector<std::pair<TDate, TDate>> spans;
            std::int64_t net = 0;
            for (std::int32_t number = 1; number <= PeriodCount(); ++number) {
                TDtObj* p = v.periods.FindPeriod(number, false);
                if (!p || !p->HasStartAndEnd()) continue;
                // The net days of all periods with a start and an end add up, while spans use the
                // placed start; a line with no positive net days adds nothing.
                net += NetDays(*p);
                const std::string& placed = p->placedStart.empty() ? p->start : p->placedStart;
                spans.emplace_back(DateOf(base_, ReadInteger(placed)), DateOf(base_, ReadInteger(p->end)));
            }
            if (net <= 0) continue;
            auto& diff = v.suppressionOn == "1" ? subject : free;
            // Each day gets the line's amount divided by its net days; an amount of 100 over 10
            // net days gives 10 a day.
            const double share = amount / static_cast<double>(net);
            for (auto [from, to] : spans) {
                from = std::max(from, first);
                to = std::min(to, last);
                if (to < from) continue;
                diff[static_cast<std::size_t>(from - first)] += share;
                // A span from day 2 to day 4 adds the share at index 2 and removes it at 5, so the
                // running sum below holds it on days 2, 3 and 4; spans outside first..last are
                // clipped or skipped.
                diff[static_cast<std::size_t>(to - first + 1)] -= share;
            }
        }
        TSuppressedDays suppressed(src_.suppressions);
        std::vector<double> daily(n, 0.0);
        double freeShare = 0;
        double subjectShare = 0;
        for (std::size_t k = 0; k < n; ++k) {
            freeShare += free[k];
            subjectShare += subject[k];
            // Lines not subject to suppression count on every day; subject lines count nothing on
            // the days the document's suppression rows cover.
            daily[k] = freeShare + (suppressed.Covers(first + static_cast<int>(k)) ? 0.0 : subjectShare);
        }
        return daily;
    }

    // --- link connectors ---

    void AddConnectors() {
        for (RowKind kind : Kinds())
            for (TSlObj* line : model_.Rows())
                AddLineConnectors(*line, kind);
    }

    void AddLineConnectors(TSlObj& line, RowKind kind) {
        for (std::int32_t n = 1; n <= PeriodCount(); ++n) {
            const TDrawBar* from = scene_.bars.Find(kind, line.number, n);
            if (!from) continue;
            // A connector is drawn only when the successor also has a bar in the same row kind.
            for (const auto& end : from->item->successors) {
                const TDrawBar* to = scene_.bars.Find(kind, end->line, end->period);
                if (to) scene_.connectors.push_back(Connector(*from, *to, ConnectorColour(kind)));
            }
        }
    }

    static TChartPolyline Connector(const TDrawBar& p, const TDrawBar& s, TRGBColour colour) {
        // A link point of 0 on the successor ties it to the predecessor's start, so the line
        // leaves the predecessor's left edge; any other value ties it to its end, the right edge.
        const bool fromStart = s.item->linkPoint == 0;
        const std::string& placed = p.item->placedStart.empty() ? p.item->start : p.item->placedStart;
        const std::int64_t successorStart = ReadInteger(s.item->start);
        // The line has only two points when the successor starts on the predecessor's placed start
        // for a start link, or on the day after its end or earlier for an end link.
        const bool straight = fromStart ? successorStart == ReadInteger(placed)
                                        : successorStart <= ReadInteger(p.item->end) + 1;
        TChartPolyline line{{}, colour, 1, true};
        const TChartPoint origin{fromStart ? p.left : p.right, p.CentreY()};
        const TChartPoint target{s.left, s.CentreY()};
        line.points.push_back(origin);
        // Otherwise an elbow: a start link runs down from the predecessor's left edge to the
        // successor's row, an end link runs along the predecessor's row to the successor's left
        // edge.
        if (!straight)
            line.points.push_back(fromStart ? TChartPoint{p.left, s.CentreY()}
                                            : TChartPoint{s.left, p.CentreY()});
        line.points.push_back(target);
        return line;
    }

    // --- arrows along linked chains ---

    void AddArrows() {
        const Slot slot = EditedSlot(view_);
        for (TSlObj* line : model_.Rows()) {
            TTlObj& v = line->Variant(slot);
            for (std::int32_t n = 1; n <= PeriodCount(); ++n) {
                TDtObj* p = v.periods.FindPeriod(n, false);
                // Chains start from periods with positive days and no predecessors in the edited
                // variant.
                if (!p || ReadNumber(p->days) <= 0 || !p->predecessors.Empty()) continue;
                const std::vector<TDtObj*> chain = ChainFrom(model_, *p);
                // A chain of a single period gets no arrows.
                if (chain.size() > 1) AddChainArrows(chain);
            }
        }
    }

    struct ArrowRecord {
        int left;
        int right;
        int y;
    };

    // Arrows run 2 pixels below each linked lower-row bar; bars missing from the scene are
    // skipped, and their neighbours are then joined directly.
    void AddChainArrows(const std::vector<TDtObj*>& chain) {
        std::vector<ArrowRecord> records;
        for (const TDtObj* q : chain) {
            if (!q->line) continue;
            const TDrawBar* bar = scene_.bars.Find(RowKind::Lower, q->line->number, q->number);
            if (!bar) continue;
            // A successor tied to its predecessor's start cuts the previous record back to its own
            // left edge, so the arrow shows only the part up to where it starts.
            if (q->linkPoint == 0 && !q->predecessors.Empty() && !records.empty())
                records.back().right = bar->left;
            records.push_back({bar->left, bar->right, bar->bottom + 2});
        }
        for (std::size_t j = 0; j < records.size(); ++j) {
            const ArrowRecord& r = records[j];
            // A record of zero length draws no arrow along its bar.
            if (r.left != r.right) scene_.arrows.push_back({{{r.left, r.y}, {r.right, r.y}}, true});
            if (j == 0) continue;
            const ArrowRecord& prev = records[j - 1];
            const TChartPoint from{prev.right, prev.y};
            const TChartPoint to{r.left, r.y};
            // When both x and y differ, the joining arrow steps across halfway between the rows:
            // from y 50 to y 70 it turns at y 60.
            if (prev.right != r.left && prev.y != r.y) {
                const int half = static_cast<int>(std::round((r.y - prev.y) / 2.0));
                scene_.arrows.push_back(
                    {{from, {prev.right, prev.y + half}, {r.left, prev.y + half}, to}, true});
            } else if (from != to) {
                scene_.arrows.push_back({{from, to}, true});
            }
        }
    }

    const TChartSource& src_;
    TScheduleModel& model_;
    TChartGeometry g_;
    const TTextWidth& textWidth_;
    // The label lanes of the row being labelled: the x ranges taken above and below its bars.
    std::optional<TChartBand> laneBand_;
    std::vector<std::pair<int, int>> above_;
    std::vector<std::pair<int, int>> below_;
    TDate base_;
    TViewMode view_;
    TChartScene scene_;
};

} // namespace

TChartGeometry ChartGeometryFor(const TScheduleSummary& summary, int columnWidth, int rowHeight, int width,
                                int height) {
    TChartGeometry g;
    g.columnWidth = columnWidth;
    g.rowHeight = rowHeight;
    g.width = width;
    g.height = height;
    // A missing chart start becomes the default date and missing columns become 0, which
    // BuildChart answers with an empty scene.
    g.chartStart = summary.range.chartStart.value_or(TDate());
    g.chartColumns = summary.range.chartColumns.value_or(0);
    return g;
}

TChartScene BuildChart(const TChartSource& source, const TChartGeometry& geometry,
                       const TTextWidth& textWidth) {
    // Without a chart start or columns there is no date scale, so the scene holds only the
    // geometry and the line count.
    if (!source.summary.range.chartStart || geometry.chartColumns <= 0) {
        TChartScene empty;
        empty.geometry = geometry;
        empty.lineCount = static_cast<int>(source.model.Rows().size());
        return empty;
    }
    return TChartBuilder(source, geometry, textWidth).Build();
}

// --- mouse work ---

DragKind DragKindAt(const TDrawBar& bar, int x) {
    // The resize zone at the bar's right end is 5% of its width but at least 3 pixels: 5 pixels on
    // a 100-pixel bar, 3 on a 40-pixel one.
    const double zone = std::max(3.0, 0.05 * (bar.right - bar.left));
    return bar.right - x <= zone ? DragKind::Resize : DragKind::Move;
}

namespace {
template <class F> void ForEachEditedPeriod(TScheduleModel& model, F&& f) {
    // Visits the edited variant's periods line by line in period-number order.
    const Slot slot = EditedSlot(model.View());
    for (TSlObj* line : model.Rows())
        for (std::int32_t n = 1; n <= model.PeriodCount(); ++n)
            if (TDtObj* p = line->Variant(slot).periods.FindPeriod(n, false)) f(*p);
}
} // namespace

bool ClearBarMarks(TScheduleModel& model) {
    bool changed = false;
    ForEachEditedPeriod(model, [&](TDtObj& p) {
        // Clears link-dialog marks as well as selections, and reports whether any mark was set
        // before.
        changed = changed || p.barMark != 0;
        p.barMark = 0;
    });
    return changed;
}

std::vector<TDtObj*> SelectedPeriods(TScheduleModel& model) {
    std::vector<TDtObj*> out;
    ForEachEditedPeriod(model, [&](TDtObj& p) {
        // Only mark 1 counts as selected; the order is line by line, then by period number.
        if (p.barMark == 1) out.push_back(&p);
    });
    return out;
}

bool ClickBar(TScheduleModel& model, const TDrawBar* bar, bool shift, TClickState& last) {
    // A click beside every bar forgets the last click and clears the selections but not the
    // link-dialog marks; it reports whether any selection was cleared.
    if (!bar) {
        last = {};
        bool changed = false;
        ForEachEditedPeriod(model, [&](TDtObj& p) {
            if (p.barMark != 1) return;
            p.barMark = 0;
            changed = true;
        });
        return changed;
    }
    // Only the edited variant (the lower row) can be selected, and no merged period of the roll-up.
    if (bar->kind != RowKind::Lower || !bar->item) return false;
    TSlObj* line = model.FindLine(bar->line);
    if (!line) return false;
    TDspDtList& periods = line->Variant(EditedSlot(model.View())).periods;
    // A shift click on the same line as the last click gives every period between the two the
    // state of the last clicked one: selected if it is selected, cleared otherwise.
    if (shift && last.valid && last.line == bar->line) {
        const TDtObj* previous = periods.FindPeriod(last.period, false);
        const std::uint8_t state = previous && previous->barMark == 1 ? 1 : 0;
        const auto [from, to] = std::minmax(last.period, bar->period);
        for (std::int32_t n = from; n <= to; ++n)
            if (TDtObj* p = periods.FindPeriod(n, false)) p->barMark = state;
    } else {
        // A plain click, or a shift click on another line, toggles only this period, and a mark of
        // 2 becomes selected.
        bar->item->barMark = bar->item->barMark == 1 ? 0 : 1;
    }
    // Any bar click that gets this far is remembered for the next shift click, and counts as a
    // change.
    last = {bar->line, bar->period, true};
    return true;
}

std::vector<TChartRect> DragPreview(const TDrawBars& bars, int dx, DragKind kind) {
    std::vector<TChartRect> out;
    for (const TDrawBar& bar : bars.Bars()) {
        if (bar.kind != RowKind::Lower || !bar.item || bar.item->barMark != 1) continue;
        // A move shifts both edges of each selected lower bar by dx; a resize moves only the right
        // edge.
        const int left = kind == DragKind::Move ? bar.left + dx : bar.left;
        out.push_back({left, bar.top, bar.right + dx, bar.bottom, kPreviewPen, kPreviewFill});
    }
    return out;
}

namespace {
// Whether a selected period lies among p's predecessors, directly or through further links.
bool FollowsSelected(TScheduleModel& model, const TDtObj& p,
                     const std::unordered_set<const TDtObj*>& selected) {
    // A depth-first walk up the predecessor links; the seen set visits each period once, so cyclic
    // links end the walk.
    std::vector<const TDtObj*> stack{&p};
    std::unordered_set<const TDtObj*> seen{&p};
    while (!stack.empty()) {
        const TDtObj* current = stack.back();
        stack.pop_back();
        for (const auto& end : current->predecessors) {
            // Links whose period cannot be found are skipped.
            const TDtObj* q = FindLinkedPeriod(model, end->line, end->period);
            if (!q || !seen.insert(q).second) continue;
            if (selected.contains(q)) return true;
            stack.push_back(q);
        }
    }
    return false;
}
} // namespace

std::vector<TDtObj*> ApplyDrag(TScheduleModel& model, int days, DragKind kind) {
    std::vector<TDtObj*> changed;
    // A zero-day drag changes nothing and returns no periods.
    if (days == 0) return changed;
    const std::vector<TDtObj*> selected = SelectedPeriods(model);
    if (kind == DragKind::Resize) {
        for (TDtObj* p : selected)
            p->added = WriteInteger(ReadInteger(p->added) + days);
        return selected;
    }
    const std::unordered_set<const TDtObj*> set(selected.begin(), selected.end());
    for (TDtObj* p : selected) {
        // A selected period with a selected period among its predecessors is left unchanged and
        // not returned, so only the first selected periods of each chain take the move.
        if (FollowsSelected(model, *p, set)) continue;
        if (p->predecessors.Empty()) {
            if (p->start.empty()) continue;
            // A period with no predecessors moves its start, but never before day 1: start 3 moved
            // by −5 becomes 1; one with no start is skipped.
            p->start = WriteInteger(std::max<std::int64_t>(1, ReadInteger(p->start) + days));
        } else {
            // A linked period keeps its start and takes the move in its link days instead.
            p->linkDays += days;
        }
        changed.push_back(p);
    }
    return changed;
}

} // namespace kivora

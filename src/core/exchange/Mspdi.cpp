/*
 * Turns the schedule model into a project XML document in the MSPDI layout and returns its bytes.
 * TMspdiBuilder walks the model's rows once. Each schedule line with drawn periods becomes a
 * single task, or a summary with one task per period, placed under summary tasks opened for its
 * breakdown ancestors, and every open summary is widened to the dates beneath it. Links are
 * recorded by line and period number while lines are added and resolved to task UIDs only after
 * all lines exist. Write then emits the project header, a standard calendar and a suppressed-day
 * calendar, and the tasks with their predecessor links.
 */
#include "core/exchange/Mspdi.h"

#include "core/common/NumberText.h"
#include "core/document/UnitXMLTag.h"
#include "core/schedule/DayNumber.h"
#include "core/schedule/PeriodCalc.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kivora {

namespace {

// Eight working hours a day turn day counts into the hour durations written; 08:00–12:00 and
// 13:00–17:00 in WriteCalendars make up these eight hours.
constexpr int kHoursPerDay = 8;
constexpr int kStandardCalendar = 1;
constexpr int kSuppressionCalendar = 2;
// MSPDI codes.
constexpr int kDurationDays = 7;
constexpr int kLagElapsedDays = 8;
constexpr int kFinishToStart = 1;
constexpr int kStartToStart = 3;
constexpr int kStartNoEarlierThan = 4;
// 24 × 60 × 10 = 14400 lag units per elapsed day.
constexpr std::int64_t kLagUnitsPerElapsedDay = 24 * 60 * 10; // tenths of a minute

// A predecessor named by its line number and period number, with link type and lag in days, turned
// into a UID by ResolveLinks.
struct TLinkOut {
    std::int32_t line = 0;
    std::int32_t period = 0;
    int type = kFinishToStart;
    std::int64_t lagDays = 0;
};

struct TTaskOut {
    int uid = 0;
    std::string name;
    int level = 0;
    std::string outline;
    TDate start;
    TDate finish;
    std::int64_t workingDays = 0;
    bool summary = false;
    bool dated = false; // start and finish set
    bool constrained = false;
    int calendar = 0; // 0: the project's
    std::vector<TLinkOut> links;
    std::vector<int> predecessorUids;
};

std::string DateText(TDate date) {
    const TYmd ymd = date.Ymd();
    return fmt::format("{:04}-{:02}-{:02}", ymd.Year, ymd.Month, ymd.Day);
}

class TMspdiBuilder {
public:
    // base_ is the date that day number 0 maps to; slot_ selects the variant read from each line.
    explicit TMspdiBuilder(const TMspdiSource& source)
        : src_(source), base_(BaseDate(source.summary.cover)), slot_(EditedSlot(source.model.View())) {}

    std::string Build() {
        // Task 0 is the project summary, with UID 0, level 0 and the title as its name, so
        // AddTask's UIDs start at 1 and equal each task's index in tasks_.
        tasks_.push_back({});
        tasks_[0].name = src_.title;
        tasks_[0].summary = true;
        for (TSlObj* line : src_.model.Rows())
            AddLine(*line);
        ResolveLinks();
        // Only level-1 tasks widen the project summary; deeper tasks already widened their own
        // open summaries.
        for (std::size_t i = 1; i < tasks_.size(); ++i)
            if (tasks_[i].level == 1) Widen(tasks_[0], tasks_[i]);
        // With no dated task the project spans the base date alone; this must be set before Write,
        // which reads tasks_[0]'s dates for the header and the suppressed-day runs.
        if (!tasks_[0].dated) tasks_[0].start = tasks_[0].finish = base_;
        return Write();
    }

private:
    struct TPeriodSpan {
        std::int32_t number = 0;
        const TDtObj* period = nullptr;
        TDate start;
        TDate finish;
    };

    std::vector<TPeriodSpan> DrawnPeriods(TTlObj& variant) const {
        // Keeps periods 1..PeriodCount of the variant that have a positive day count and both a
        // start and an end, preferring a placed start over the plain one; day numbers become dates
        // counted from base_.
        std::vector<TPeriodSpan> out;
        for (std::int32_t n = 1; n <= src_.model.PeriodCount(); ++n) {
            const TDtObj* p = variant.periods.FindPeriod(n, false);
            if (!p || ReadNumber(p->days) <= 0) continue;
            const std::string& start = p->placedStart.empty() ? p->start : p->placedStart;
            if (start.empty() || p->end.empty()) continue;
            out.push_back({n, p, Date(ReadInteger(start)), Date(ReadInteger(p->end))});
        }
        return out;
    }

    TDate Date(std::int64_t day) const {
        // Clamped so the cast to int32 cannot wrap; a day number out of range maps to the nearest
        // limit.
        const auto clamped = std::clamp<std::int64_t>(day, -kMaxDayNumber, kMaxDayNumber);
        return DateOfDay(base_, TDayNumber{static_cast<std::int32_t>(clamped)});
    }

    // The breakdown nodes above a line, from the top level down (the root left out).
    static std::vector<const TTrObj*> Ancestors(const TSlObj& line) {
        // Starts at the parent of the line's node and stops before the node that has no parent, so
        // both the root and the line's own node are left out; a line without a node has no
        // ancestors.
        std::vector<const TTrObj*> out;
        for (const TTrObj* node = line.node ? line.node->parent : nullptr; node && node->parent;
             node = node->parent)
            out.push_back(node);
        std::reverse(out.begin(), out.end());
        return out;
    }

    void AddLine(TSlObj& line) {
        if (!IsScheduleLine(&line)) return;
        TTlObj& variant = line.Variant(slot_);
        const std::vector<TPeriodSpan> periods = DrawnPeriods(variant);
        // A line with no drawn period writes nothing, not even its ancestor summaries.
        if (periods.empty()) return;
        OpenAncestors(Ancestors(line));
        const int calendar = variant.suppressionOn == "1" ? kSuppressionCalendar : 0;
        const std::string name = line.node->Text();
        // One period gives one task named after the line. Several give a summary task for the
        // line, with one task per period named by period number under it. That summary sits on
        // open_ only while its periods are added, so they widen it; openNodes_ is not touched,
        // which keeps it in step with open_ for the next line.
        if (periods.size() == 1) {
            AddPeriodTask(line, periods.front(), name, calendar);
            return;
        }
        const std::size_t summary = AddTask(name, true);
        open_.push_back(summary);
        for (const TPeriodSpan& span : periods)
            AddPeriodTask(line, span, fmt::format("{} 第{}期", name, span.number), calendar);
        open_.pop_back();
    }

    // Keeps the summary tasks of the line's ancestors open, closing those of other branches.
    void OpenAncestors(const std::vector<const TTrObj*>& chain) {
        // Keeps the longest common prefix of the new chain and the open chain, closes the rest and
        // opens summaries for the remaining ancestors. Example: with A/B open, the chain A/C keeps
        // A, closes B and opens C at level 2. An ancestor gets a single summary only if its lines
        // come together in row order.
        std::size_t same = 0;
        while (same < chain.size() && same < openNodes_.size() && openNodes_[same] == chain[same])
            ++same;
        openNodes_.resize(same);
        open_.resize(same);
        for (std::size_t i = same; i < chain.size(); ++i) {
            open_.push_back(AddTask(chain[i]->Text(), true));
            openNodes_.push_back(chain[i]);
        }
    }

    std::size_t AddTask(std::string name, bool summary) {
        TTaskOut task;
        // The level is the number of open summaries plus one. outline_ holds one counter per
        // level: resizing it to the level drops deeper counters and adds a 0 for a new one, then
        // the last counter is incremented. Example: levels 1, 2, 2, 1, 2 give 1, 1.1, 1.2, 2, 2.1.
        task.uid = static_cast<int>(tasks_.size());
        task.name = std::move(name);
        task.level = static_cast<int>(open_.size()) + 1;
        task.summary = summary;
        outline_.resize(static_cast<std::size_t>(task.level), 0);
        ++outline_.back();
        for (std::size_t i = 0; i < outline_.size(); ++i)
            task.outline += fmt::format("{}{}", i ? "." : "", outline_[i]);
        tasks_.push_back(std::move(task));
        return tasks_.size() - 1;
    }

    void AddPeriodTask(const TSlObj& line, const TPeriodSpan& span, std::string name, int calendar) {
        const std::size_t index = AddTask(std::move(name), false);
        TTaskOut& task = tasks_[index];
        task.start = span.start;
        task.finish = span.finish;
        task.dated = true;
        task.calendar = calendar;
        task.constrained = true;
        // Inclusive count: a period from the 1st to the 10th is 10 days; on the suppression
        // calendar, with 2 suppressed days covered, it is 8, written as PT64H0M0S.
        task.workingDays = span.finish - span.start + 1;
        if (calendar == kSuppressionCalendar)
            task.workingDays -= src_.suppressions.CountCovered(span.start, span.finish);
        // linkPoint 0 links start to start with linkDays as lag; any other value links finish to
        // start with one day less, so linkDays 3 gives a 2-day lag of 28800 units.
        const bool fromStart = span.period->linkPoint == 0;
        for (const auto& end : span.period->predecessors)
            task.links.push_back({end->line, end->period, fromStart ? kStartToStart : kFinishToStart,
                                  fromStart ? span.period->linkDays : span.period->linkDays - 1});
        // Keyed by line and period number so that links pointing at this period can be resolved
        // later.
        uids_[{line.number, span.number}] = task.uid;
        // Widens every open summary, outermost first, including the line's own summary when it has
        // several periods.
        for (std::size_t open : open_)
            Widen(tasks_[open], tasks_[index]);
    }

    static void Widen(TTaskOut& summary, const TTaskOut& part) {
        // The first dated part sets the summary's dates; later parts only extend them.
        if (!summary.dated) {
            summary.start = part.start;
            summary.finish = part.finish;
            summary.dated = true;
            return;
        }
        summary.start = std::min(summary.start, part.start);
        summary.finish = std::max(summary.finish, part.finish);
    }

    // Links to periods that were left out are dropped.
    void ResolveLinks() {
        // Runs after all lines are added because a predecessor may come later in row order. Links
        // whose period wrote no task are removed, keeping links and predecessorUids the same
        // length, which WriteTask relies on by indexing both with i.
        for (TTaskOut& task : tasks_) {
            std::vector<TLinkOut> kept;
            for (const TLinkOut& link : task.links) {
                const auto found = uids_.find({link.line, link.period});
                if (found == uids_.end()) continue;
                task.predecessorUids.push_back(found->second);
                kept.push_back(link);
            }
            task.links = std::move(kept);
        }
    }

    std::string Write() {
        TXMLTag xml;
        xml.SetRootName("Project");
        xml.SetEncoding("UTF-8");
        xml.SetIndent(true);
        xml.NewDocument();
        XmlNode root = xml.RootTag();
        TXMLTag::WriteAttr(root, "http://schemas.microsoft.com/project", "xmlns");
        xml.AddText(root, "14", "SaveVersion");
        xml.AddText(root, src_.title, "Name");
        xml.AddText(root, src_.title, "Title");
        xml.AddText(root, "1", "ScheduleFromStart");
        // The header's start and finish come from the project summary, at the 08:00 and 17:00 of
        // the calendar's working day.
        xml.AddText(root, DateText(tasks_[0].start) + "T08:00:00", "StartDate");
        xml.AddText(root, DateText(tasks_[0].finish) + "T17:00:00", "FinishDate");
        xml.AddText(root, std::to_string(kStandardCalendar), "CalendarUID");
        xml.AddText(root, "08:00:00", "DefaultStartTime");
        xml.AddText(root, "17:00:00", "DefaultFinishTime");
        xml.AddText(root, std::to_string(kHoursPerDay * 60), "MinutesPerDay");
        // Every day type 1 to 7 is working in the standard calendar, so a week is 7 × 480 = 3360
        // minutes.
        xml.AddText(root, std::to_string(kHoursPerDay * 60 * 7), "MinutesPerWeek");
        xml.AddText(root, "30", "DaysPerMonth");
        WriteCalendars(xml, xml.AddTag(root, "Calendars"));
        XmlNode tasks = xml.AddTag(root, "Tasks");
        for (const TTaskOut& task : tasks_)
            WriteTask(xml, xml.AddTag(tasks, "Task"), task);
        return xml.SaveToBytes();
    }

    void WriteCalendars(TXMLTag& xml, XmlNode calendars) {
        XmlNode standard = xml.AddTag(calendars, "Calendar");
        xml.AddText(standard, std::to_string(kStandardCalendar), "UID");
        xml.AddText(standard, "標準", "Name");
        xml.AddText(standard, "1", "IsBaseCalendar");
        XmlNode weekDays = xml.AddTag(standard, "WeekDays");
        for (int day = 1; day <= 7; ++day) {
            XmlNode weekDay = xml.AddTag(weekDays, "WeekDay");
            xml.AddText(weekDay, std::to_string(day), "DayType");
            xml.AddText(weekDay, "1", "DayWorking");
            XmlNode times = xml.AddTag(weekDay, "WorkingTimes");
            for (const auto& [from, to] :
                 {std::pair{"08:00:00", "12:00:00"}, std::pair{"13:00:00", "17:00:00"}}) {
                XmlNode time = xml.AddTag(times, "WorkingTime");
                xml.AddText(time, from, "FromTime");
                xml.AddText(time, to, "ToTime");
            }
        }
        // The suppression calendar is based on the standard one and adds one non-working exception
        // for each run of consecutive suppressed days.
        XmlNode suppressed = xml.AddTag(calendars, "Calendar");
        xml.AddText(suppressed, std::to_string(kSuppressionCalendar), "UID");
        xml.AddText(suppressed, "作業不能日", "Name");
        xml.AddText(suppressed, "0", "IsBaseCalendar");
        xml.AddText(suppressed, std::to_string(kStandardCalendar), "BaseCalendarUID");
        XmlNode exceptions = xml.AddTag(suppressed, "WeekDays");
        for (const auto& [first, last] : SuppressedRuns()) {
            XmlNode weekDay = xml.AddTag(exceptions, "WeekDay");
            xml.AddText(weekDay, "0", "DayType");
            xml.AddText(weekDay, "0", "DayWorking");
            XmlNode period = xml.AddTag(weekDay, "TimePeriod");
            xml.AddText(period, DateText(first) + "T00:00:00", "FromDate");
            xml.AddText(period, DateText(last) + "T23:59:00", "ToDate");
        }
    }

    // The stretches of suppressed days within the project.
    std::vector<std::pair<TDate, TDate>> SuppressedRuns() {
        std::vector<std::pair<TDate, TDate>> runs;
        // Visits each day of the project summary's span; a covered day right after the last run
        // extends that run, otherwise it starts a new one. Example: suppressed days 3, 4 and 7
        // give runs 3–4 and 7–7.
        for (TDate day = tasks_[0].start; day <= tasks_[0].finish; day += 1) {
            if (!src_.suppressions.FindCovering(day)) continue;
            if (!runs.empty() && runs.back().second + 1 == day)
                runs.back().second = day;
            else
                runs.emplace_back(day, day);
        }
        return runs;
    }

    static void WriteTask(TXMLTag& xml, XmlNode node, const TTaskOut& task) {
        xml.AddText(node, std::to_string(task.uid), "UID");
        xml.AddText(node, std::to_string(task.uid), "ID");
        xml.AddText(node, task.name, "Name");
        // The project summary, UID 0, gets no outline number.
        if (task.uid != 0) xml.AddText(node, task.outline, "OutlineNumber");
        xml.AddText(node, std::to_string(task.level), "OutlineLevel");
        xml.AddText(node, DateText(task.start) + "T08:00:00", "Start");
        xml.AddText(node, DateText(task.finish) + "T17:00:00", "Finish");
        // A summary's duration is its calendar span in days and a period task's is its working
        // days; both are written in hours at eight per day.
        const std::int64_t days = task.summary ? task.finish - task.start + 1 : task.workingDays;
        xml.AddText(node, fmt::format("PT{}H0M0S", days * kHoursPerDay), "Duration");
        xml.AddText(node, std::to_string(kDurationDays), "DurationFormat");
        xml.AddText(node, "0", "Milestone");
        xml.AddText(node, task.summary ? "1" : "0", "Summary");
        // Each period task is pinned by a start-no-earlier-than constraint on its own start; only
        // tasks on the suppression calendar name a calendar UID.
        if (task.constrained) {
            xml.AddText(node, std::to_string(kStartNoEarlierThan), "ConstraintType");
            if (task.calendar) xml.AddText(node, std::to_string(task.calendar), "CalendarUID");
            xml.AddText(node, DateText(task.start) + "T08:00:00", "ConstraintDate");
        }
        for (std::size_t i = 0; i < task.links.size(); ++i) {
            XmlNode link = xml.AddTag(node, "PredecessorLink");
            xml.AddText(link, std::to_string(task.predecessorUids[i]), "PredecessorUID");
            xml.AddText(link, std::to_string(task.links[i].type), "Type");
            // Lag is written in tenths of a minute of elapsed time, so days × 14400.
            xml.AddText(link, std::to_string(task.links[i].lagDays * kLagUnitsPerElapsedDay), "LinkLag");
            xml.AddText(link, std::to_string(kLagElapsedDays), "LagFormat");
        }
    }

    const TMspdiSource& src_;
    TDate base_;
    Slot slot_;
    std::vector<TTaskOut> tasks_;
    std::vector<std::size_t> open_;        // indexes of the open summary tasks, outermost first
    std::vector<const TTrObj*> openNodes_; // the breakdown nodes of the open ancestor tasks
    // Outline counters per level, index 0 being the top level.
    std::vector<int> outline_;
    // Maps (line number, period number) to the UID of each period that wrote a task.
    std::map<std::pair<std::int32_t, std::int32_t>, int> uids_;
};

} // namespace

std::string MspdiBytes(const TMspdiSource& source) {
    return TMspdiBuilder(source).Build();
}

} // namespace kivora

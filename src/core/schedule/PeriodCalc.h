#pragma once
// Periods on the calendar: the day formula of a period, its start from its links, its display
// start, the full recomputation of a schedule, the alignment after the preparation period, the
// period columns and the scratch period of the period dialogs.
#include "core/calendar/CoHolidayList.h"
#include "core/calendar/CoRestdayList.h"
#include "core/common/Prompt.h"
#include "core/schedule/DayNumber.h"
#include "core/schedule/ScheduleLines.h"
#include "core/schedule/ViewMode.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kivora {

class TScheduleModel;

// Day numbers are kept inside this range and a period is laid over at most kMaxLaidDays calendar
// days, so that absurd stored values cannot overflow a date or keep the computation busy.
inline constexpr std::int64_t kMaxDayNumber = 3'000'000;
inline constexpr std::int32_t kMaxLaidDays = 100'000;

// A day count or offset read in 64 bits (接続日, an interval), bounded to the day range before it
// is narrowed: 4294967297 must not wrap to 1.
inline std::int32_t BoundedDays(std::int64_t days) {
    return static_cast<std::int32_t>(std::clamp(days, -kMaxDayNumber, kMaxDayNumber));
}

// The days an enabled entry of a suppression list covers, worked out once per year: laying
// thousands of periods day by day asks the same dates again and again.
class TSuppressedDays {
public:
    explicit TSuppressedDays(const TCoHoliday_List& list) : list_(list) {}
    bool Covers(TDate date);

private:
    struct Year {
        std::int32_t first = 0; // serial of 1 January
        std::vector<bool> days;
    };
    const Year& YearOf(TDate date);

    const TCoHoliday_List& list_;
    std::unordered_map<int, Year> years_;
    const Year* last_ = nullptr;
};

// The document's restriction and suppression lists as the computation reads them.
struct TDocumentLists {
    TCoRestday_List restrictions;
    TCoHoliday_List suppressions;
    void SetRows(const std::vector<std::string>& restrictionRows,
                 const std::vector<std::string>& suppressionRows);
};

// The working set of one computation over a line list: view, base date and the document lists.
class TPeriodCalc {
public:
    TPeriodCalc(TSlList& lines, TViewMode view, TDate base, std::int32_t periodCount,
                const TDocumentLists& lists);

    TViewMode View() const { return view_; }
    Slot Edited() const { return slot_; }
    TDate Base() const { return base_; }
    std::int32_t PeriodCount() const { return periodCount_; }

    // The period (line, number) of the edited variant within the period columns, or nullptr.
    TDtObj* FindPeriod(std::int32_t line, std::int32_t number);

    // The day formula: returns the end day number as text (empty when 開始 or 日数 is empty) and
    // sets 日補, 雨休, 他 and 終了 of the period; crews below 1 are written back as 1.
    std::string EndOfPeriod(TDtObj& period, const TSlObj& line);
    // The start derived from the predecessors; the period's own start when it has none.
    std::string StartFromLinks(const TDtObj& period);
    // The start moved past the suppressed days at the very start of the period.
    std::string DisplayStart(const TDtObj& period, const TSlObj& line);

    // Steps 1 to 5 of the full recomputation (the line rows are recomputed by the caller first).
    // rows: the detail lines in sheet order; preparation: the first preparation line or nullptr.
    void RecalcPeriods(const std::vector<TSlObj*>& rows, const TSlObj* preparation);

private:
    struct Effective {
        const TCoRestday_List* restrictions;
        TSuppressedDays* suppressed;
        std::unique_ptr<TCoRestday_List> ownRestrictions;
        std::unique_ptr<TCoHoliday_List> ownSuppressions;
        std::unique_ptr<TSuppressedDays> ownSuppressed;
    };
    Effective EffectiveLists(const TDtObj& period);
    bool Suppressed(TSuppressedDays& days, const TSlObj& line, std::int64_t day);
    void ComputePeriod(TDtObj& root);
    void FinishPeriod(TDtObj& period);

    TSlList& lines_;
    TViewMode view_;
    Slot slot_;
    TDate base_;
    std::int32_t periodCount_;
    const TDocumentLists& lists_;
    TSuppressedDays documentDays_;
    TDtObj* preparationPeriod_ = nullptr;
    const TSlObj* preparationLine_ = nullptr;
};

// The preparation line of the rows: the first whose element is the first preparation element.
const TSlObj* FirstPreparationLine(const TScheduleModel& model);
// Preparation and clean-up lines (their 日当り作業量 is not derived and they have no line rate).
inline bool IsChainLine(const TSlObj& line) {
    return line.countsInSummary == 0;
}
bool IsPreparationLine(const TScheduleModel& model, const TSlObj& line);

// The alignment question after a change to a preparation period; on Yes every period with a start
// on every detail line is marked to be placed after the preparation period. True on Yes.
bool AskAlignToPreparation(TScheduleModel& model, IPrompt& prompt);

// Adds an empty period column to every line's edited variant.
void AddPeriodColumn(TScheduleModel& model);
// Removes the last period column with the refusals and questions; true when it was removed.
bool DeletePeriodColumn(TScheduleModel& model, IPrompt& prompt);

// A scratch copy of a period for the link and period-adjustment dialogs: edits change only the
// copy, and Recalc shows the start, end and display start they would give.
class TDtObjCalc {
public:
    TDtObjCalc(TPeriodCalc& calc, const TSlObj& line, const TDtObj& period);
    TDtObj& Period() { return scratch_; }
    void Recalc();

private:
    TPeriodCalc& calc_;
    const TSlObj& line_;
    TDtObj scratch_;
};

} // namespace kivora

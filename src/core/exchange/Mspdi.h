#pragma once
// The schedule as Microsoft Project XML (MSPDI), so that another scheduler can read the plan.
//
// Tasks: the breakdown's levels above the lines as summary tasks; a line with one period as one
// task; a line with several periods as a summary task with one task per period ("名称 第n期").
// Lines without a period with days are left out. Each task carries its start and finish as drawn
// on the chart, a start-no-earlier-than constraint on its start, and its duration in working days
// of its calendar.
// Calendars: "標準", every day of the week a working day (the periods count calendar days, with the
// rain and holiday allowance inside them), and "作業不能日", the same with the document's
// suppression periods as non-working days, for the lines that are subject to them.
// Links: "終了日より" as finish-to-start with a lag of 接続日 − 1 days, "開始日より" as
// start-to-start with a lag of 接続日 days, in elapsed days.
#include "core/calendar/CoHolidayList.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/ScheduleSummary.h"

#include <string>

namespace kivora {

struct TMspdiSource {
    TScheduleModel& model; // recomputed; its edited variant is written
    const TScheduleSummary& summary;
    TCoHoliday_List& suppressions; // the document's list
    std::string title;             // the contract name
};

// The whole file, UTF-8.
std::string MspdiBytes(const TMspdiSource& source);

} // namespace kivora

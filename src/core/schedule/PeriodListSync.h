#pragma once
// Keeps the own lists of periods with their own settings in step with an edited document list.
#include "core/calendar/CoHolidayList.h"
#include "core/calendar/CoRestdayList.h"
#include "core/schedule/ScheduleLines.h"

namespace kivora {

// Every period whose 全設定 is off, in every variant of every line, gets a copy of the new
// document list with its old own values merged in (matched by name and occurrence).
void ResyncPeriodSuppressions(TSlList& lines, const TCoHoliday_List& documentList);
void ResyncPeriodRestrictions(TSlList& lines, const TCoRestday_List& documentList);

} // namespace kivora

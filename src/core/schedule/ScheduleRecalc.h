#pragma once
// The full recomputation of the edited schedule: the line rows, the periods in link order and the
// summary.
#include "core/schedule/PeriodCalc.h"
#include "core/schedule/ScheduleSummary.h"

namespace kivora {

class TScheduleModel;

// The line rows (RecalcLine of every row), then the periods (TPeriodCalc::RecalcPeriods).
// rows: the detail lines in sheet order; preparation: the first preparation line or nullptr.
void RecalcAll(TSlList& lines, const std::vector<TSlObj*>& rows, TViewMode view, TDate base,
               std::int32_t periodCount, const TSlObj* preparation, const TDocumentLists& lists,
               double documentRate);

// RecalcAll over the model with the cover's base date and rate, then the summary.
TScheduleSummary RecalcSchedule(TScheduleModel& model, const TDocumentLists& lists);

} // namespace kivora

/*
 * Recomputes every line in sheet-row order, then the periods over those same rows, and returns the
 * model's summary; the base date and rate come from the document's cover values.
 */
#include "core/schedule/ScheduleRecalc.h"

#include "core/schedule/LineCalc.h"
#include "core/schedule/ScheduleModel.h"

namespace kivora {

void RecalcAll(TSlList& lines, const std::vector<TSlObj*>& rows, TViewMode view, TDate base,
               std::int32_t periodCount, const TSlObj* preparation, const TDocumentLists& lists,
               double documentRate) {
    // All line recalculations finish before TPeriodCalc is built and run.
    for (TSlObj* line : rows)
        RecalcLine(*line, view, periodCount, documentRate);
    TPeriodCalc calc(lines, view, base, periodCount, lists);
    calc.RecalcPeriods(rows, preparation);
}

TScheduleSummary RecalcSchedule(TScheduleModel& model, const TDocumentLists& lists) {
    // Read once per call, supplying both BaseDate and the rate.
    const TCoverValues cover = ReadCoverValues(model.Document());
    RecalcAll(model.Lines(), model.Rows(), model.View(), BaseDate(cover), model.PeriodCount(),
              FirstPreparationLine(model), lists, cover.rate);
    return ComputeSummary(model);
}

} // namespace kivora

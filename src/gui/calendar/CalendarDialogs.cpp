/*
 * Runs each calendar and period command in the same order. It builds a core form over the
 * workspace's model and lists, wraps it in its Qt dialog and runs that dialog through the caller's
 * runner. Only on Accepted does it write the form back. Every accepted path ends in Finish; every
 * early return leaves the workspace as it was and reports false. The two period-adjust entry
 * points differ only in how they choose the line and the period numbers, and both then share
 * AdjustPeriods.
 */
#include "gui/calendar/CalendarDialogs.h"

#include "core/app/CoEditWorkspace.h"
#include "core/calendar/HolidayListForm.h"
#include "core/calendar/RestdayListForm.h"
#include "core/schedule/CorrectionForm.h"
#include "core/schedule/LinkForm.h"
#include "core/schedule/Links.h"
#include "core/schedule/PeriodAdjustForm.h"
#include "core/schedule/PeriodListSync.h"
#include "core/schedule/ScheduleSummary.h"
#include "gui/calendar/CorrectionDialog.h"
#include "gui/calendar/LinkDialog.h"
#include "gui/calendar/ListDialogs.h"
#include "gui/calendar/PeriodAdjustDialog.h"

namespace kivora {
namespace {

// The storage the list forms register against: the workspace store and the settings root key from
// its parameters.
TCoListDefaults Defaults(const TCoEditWorkspace& ws) {
    return {&ws.Store(), ws.Parameters().SettingsRootKey()};
}

// The computation the dialogs preview with: the document's lines, view, base date and lists.
TPeriodCalc PreviewCalc(TCoEditWorkspace& ws) {
    TScheduleModel& model = ws.Model();
    return TPeriodCalc(model.Lines(), model.View(), BaseDate(ReadCoverValues(ws.Document())),
                       model.PeriodCount(), ws.Lists());
}

// Shared tail of every accepted command: the schedule is recomputed first and the document is
// flagged as modified afterwards.
void Finish(TCoEditWorkspace& ws) {
    ws.Recompute();
    ws.SetModified(true);
}

// Shared body of both period-adjust commands. The sheet path passes an empty `selected`; the chart
// path passes the chosen period numbers. After acceptance, CutCycles runs on the model before the
// preparation-line question, and Finish runs last.
bool AdjustPeriods(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, TSlObj& line,
                   std::vector<std::int32_t> selected, const TDialogRunner& run) {
    TScheduleModel& model = ws.Model();
    TPeriodCalc calc = PreviewCalc(ws);
    TPeriodAdjustForm form(model, calc, line, std::move(selected));
    // With nothing chosen, the dialog is never opened and the command reports no change.
    if (!form.HasChosen()) return false;
    TFrmCoDtEdt dialog(parent, form, prompt);
    if (run(dialog) != QDialog::Accepted) return false;
    CutCycles(model);
    // Only a preparation line brings up the alignment question.
    if (IsPreparationLine(model, line)) AskAlignToPreparation(model, prompt);
    Finish(ws);
    return true;
}

} // namespace

// Default TDialogRunner: a modal exec(), whose result is compared against QDialog::Accepted.
int ExecDialog(QDialog& dialog) {
    return dialog.exec();
}

bool ShowHolidayListDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TDialogRunner& run) {
    THolidayListForm form(ws.Suppressions());
    TFrmHolidayList dialog(parent, form, prompt);
    if (run(dialog) != QDialog::Accepted) return false;
    // Register writes the edited list into the workspace suppressions. The periods of the model's
    // lines are then resynced against the new list before the recompute.
    form.Register(ws.Suppressions(), Defaults(ws));
    ResyncPeriodSuppressions(ws.Model().Lines(), ws.Suppressions());
    Finish(ws);
    return true;
}

bool ShowRestdayListDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TDialogRunner& run) {
    TRestdayListForm form(ws.Restrictions());
    TFrmRestdayList dialog(parent, form, prompt);
    if (run(dialog) != QDialog::Accepted) return false;
    // Same order as the holiday list: register, resync the lines' restrictions, then finish.
    form.Register(ws.Restrictions(), Defaults(ws));
    ResyncPeriodRestrictions(ws.Model().Lines(), ws.Restrictions());
    Finish(ws);
    return true;
}

bool ShowCorrectionDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                          const std::vector<TDtObj*>& selected, const TDialogRunner& run) {
    // Keeps only the selected periods that have days. For example, three selected with one lacking
    // days leaves two. An empty result shows the warning instead of the dialog.
    const auto periods = TCorrectionForm::PeriodsWithDays(selected);
    if (periods.empty()) {
        prompt.Warn(TCorrectionForm::NothingSelected);
        return false;
    }
    TCorrectionForm form(ws.Restrictions(), ws.Suppressions(), periods);
    TFrmCorrection dialog(parent, form, prompt);
    if (run(dialog) != QDialog::Accepted) return false;
    // The form's changes are applied only after acceptance.
    form.Apply();
    Finish(ws);
    return true;
}

bool ShowLinkDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, std::int32_t line,
                    std::int32_t period, const std::vector<TDtObj*>& chartSelection,
                    const TDialogRunner& run) {
    TScheduleModel& model = ws.Model();
    // Resolves the line and period numbers to a period object. A missing period, or one with no
    // line, returns false without a dialog.
    TDtObj* target = FindLinkedPeriod(model, line, period);
    if (!target || !target->line) return false;
    TPeriodCalc calc = PreviewCalc(ws);
    TLinkForm form(model, calc, *target);
    // Chart-selected periods are offered as predecessors before the dialog opens; if the form
    // refuses them, nothing is shown.
    if (!form.AddChartSelection(prompt, chartSelection)) return false;
    TFrmCoLnkZTR dialog(parent, form, prompt, &ws.CalendarTables());
    if (run(dialog) != QDialog::Accepted) {
        // A rejected link dialog cancels the form explicitly before reporting no change.
        form.Cancel();
        return false;
    }
    form.Apply();
    // After Apply come the preparation question, then SyncLinks from the target period, then
    // Finish.
    if (IsPreparationLine(model, *target->line)) AskAlignToPreparation(model, prompt);
    SyncLinks(model, target);
    Finish(ws);
    return true;
}

bool ShowPeriodAdjustDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, std::int32_t line,
                            const TDialogRunner& run) {
    // Only a schedule line can be adjusted; an unknown number or another kind of line returns
    // false.
    TSlObj* found = ws.Model().FindLine(line);
    if (!IsScheduleLine(found)) return false;
    return AdjustPeriods(parent, ws, prompt, *found, {}, run);
}

bool ShowPeriodAdjustDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                            const std::vector<TDtObj*>& chartSelection, const TDialogRunner& run) {
    // The form checks that the chart selection is adjustable; only after that is the line taken
    // from the first selected period.
    if (!TPeriodAdjustForm::SelectionAdjustable(ws.Model(), chartSelection)) return false;
    std::vector<std::int32_t> numbers;
    // Period numbers are collected in selection order for the form.
    for (const TDtObj* p : chartSelection)
        numbers.push_back(p->number);
    return AdjustPeriods(parent, ws, prompt, *chartSelection.front()->line, std::move(numbers), run);
}

} // namespace kivora

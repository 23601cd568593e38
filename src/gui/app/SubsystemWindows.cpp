#include "gui/app/SubsystemWindows.h"

#include "core/schedule/ChartLayout.h"
#include "gui/app/MainWindow.h"
#include "gui/calendar/CalendarDialogs.h"
#include "gui/chart/ChartPdfDialog.h"
#include "gui/exchange/ExchangeCommands.h"
#include "gui/exchange/KeychainStore.h"
#include "gui/exchange/MailWindow.h"
#include "gui/plandb/AiAssistWindow.h"
#include "gui/plandb/CaseWindows.h"
#include "gui/plandb/PlanWindows.h"
#include "gui/print/SchedulePrintView.h"
#include "gui/report/ExcelOutputView.h"
#include "gui/schedule/ContractDialog.h"
#include "gui/schedule/UsageDaysWindow.h"
#include "gui/settings/ConfigDialog.h"
#include "gui/weather/WeatherWindows.h"

#include <QApplication>

namespace kivora {

void InstallSubsystemWindows(TFrmCoEditZTR& window, IPrompt& prompt, TDialogRunner run) {
    TFrmCoEditZTR* w = &window;
    IPrompt* p = &prompt;
    const auto contract = [w, p] { return ShowContractDialog(w, w->Workspace(), *p); };
    window.SetCommandHook(Command::ContractProperties, contract);
    window.SetContractDialog(contract);
    window.SetCommandHook(Command::Settings, [w, p] {
        static TKeychainStore secrets; // the password of the plan and case databases' server
        return ShowSettingsDialog(w, w->Workspace(), *p, std::nullopt, &secrets);
    });

    window.SetCommandHook(Command::Suppressions,
                          [w, p, run] { return ShowHolidayListDialog(w, w->Workspace(), *p, run); });
    window.SetCommandHook(Command::Restrictions,
                          [w, p, run] { return ShowRestdayListDialog(w, w->Workspace(), *p, run); });
    window.SetCommandHook(Command::CorrectionDays, [w, p, run] {
        return ShowCorrectionDialog(w, w->Workspace(), *p, w->SelectedPeriods(), run);
    });
    // On the bar chart the selected bars are adjusted; on the data sheet the line at the cell.
    window.SetCommandHook(Command::PeriodAdjust, [w, p, run] {
        if (w->ChartShown()) return ShowPeriodAdjustDialog(w, w->Workspace(), *p, w->SelectedPeriods(), run);
        const auto at = w->CurrentLinePeriod();
        return at && ShowPeriodAdjustDialog(w, w->Workspace(), *p, at->first, run);
    });
    // Bars selected on the chart are offered as predecessors.
    window.SetLinkDialog([w, p, run](std::int32_t line, std::int32_t period) {
        return ShowLinkDialog(w, w->Workspace(), *p, line, period, SelectedPeriods(w->Workspace().Model()),
                              run);
    });

    window.SetCommandHook(Command::NonWorkingRate, [w, p] {
        const TContractDialog contractWithRate = [w, p](const std::string& rate) {
            return ShowContractDialog(w, w->Workspace(), *p,
                                      rate.empty() ? std::nullopt : std::optional<std::string>(rate));
        };
        return ShowNonWorkingRateWindow(w, w->Workspace(), *p, contractWithRate);
    });
    // The mail changes nothing in the schedule.
    window.SetCommandHook(Command::SendMail, [w, p] {
        static TKeychainStore secrets;
        TCurlMailSender sender;
        ShowMailWindow(w, w->Workspace(), *p, &secrets, sender);
        return false;
    });
    window.SetCommandHook(Command::UsageDays,
                          [w, p, run] { return ShowUsageDaysWindow(w, w->Workspace(), *p, run); });
    // The PDF changes nothing in the schedule.
    window.SetCommandHook(Command::ExportPdf, [w, p] {
        if (const auto written = ExportChartPdf(w, w->Workspace(), *p)) w->ShowWrittenFile(*written);
        return false;
    });
    window.SetCommandHook(Command::ImportWeather,
                          [w, p] { return ShowWeatherImportWindow(w, w->Workspace(), *p); });

    window.SetCommandHook(Command::ExportBreakdown,
                          [w, p] { return RunBreakdownExport(w, w->Workspace(), *p); });
    window.SetCommandHook(Command::ImportActual, [w, p] { return RunActualImport(w, w->Workspace(), *p); });
    window.SetCommandHook(Command::ImportWorkbook,
                          [w, p] { return RunScheduleWorkbookImport(w, w->Workspace(), *p); });
    window.SetCommandHook(Command::InputSheetExport,
                          [w, p] { return RunInputSheetExport(w, w->Workspace(), *p); });
    window.SetCommandHook(Command::InputSheetImport,
                          [w, p] { return RunInputSheetImport(w, w->Workspace(), *p); });
    // A new document: earlier edits cannot be undone over it.
    window.SetCommandHook(Command::ImportProvisional, [w, p] {
        if (!RunProvisionalImport(w, w->Workspace(), *p)) return false;
        w->Session().Rebuild();
        w->Session().ResetUndo(false);
        return true;
    });
    // A registration changes nothing in the schedule; an applied plan is one undo step.
    window.SetCommandHook(Command::PlanSave, [w, p, run] {
        static TKeychainStore secrets; // the password of the plan and case databases' server
        RunPlanSave(w, w->Workspace(), *p, PlanPlace(w->Workspace(), &secrets), run);
        return false;
    });
    window.SetCommandHook(Command::PlanAssist, [w, p, run] {
        static TKeychainStore secrets;
        return RunPlanAssist(w, w->Workspace(), *p, PlanPlace(w->Workspace(), &secrets), run);
    });
    // A case registration changes nothing in the schedule; with Shift and Ctrl held every schedule
    // of a folder is registered, and the last one opened stays as a new document.
    window.SetCommandHook(Command::PlanSaveAI, [w, p, run] {
        static TKeychainStore secrets; // the password of the plan and case databases' server
        const TAssistDbPlace place = CasePlace(w->Workspace(), &secrets);
        const auto held = QApplication::keyboardModifiers();
        if (!(held & Qt::ShiftModifier) || !(held & Qt::ControlModifier)) {
            RunCaseSave(w, w->Workspace(), *p, place, run);
            return false;
        }
        const auto open = [w](const std::filesystem::path& file, std::uint8_t mode) {
            return w->Session().Open(file, mode);
        };
        if (!RunCaseFolderSave(w, w->Workspace(), *p, place, open)) return false;
        w->Session().Rebuild();
        w->Session().ResetUndo(false);
        return true;
    });
    window.SetCommandHook(Command::PlanAssistAI, [w, p, run] {
        static TKeychainStore secrets;
        return RunAiAssist(w, w->Workspace(), *p, AiAssistPlace(w->Workspace(), &secrets), run);
    });
    // Printing changes nothing in the schedule.
    window.SetCommandHook(Command::PrintPreview, [w, p] {
        ShowSchedulePreview(w, w->Workspace(), *p);
        return false;
    });
    window.SetCommandHook(Command::Print, [w, p] {
        PrintSchedule(w, w->Workspace(), *p);
        return false;
    });
    // The workbook output changes nothing in the schedule.
    for (const bool simple : {false, true})
        window.SetCommandHook(simple ? Command::ExcelSimple : Command::Excel, [w, simple] {
            RunExcelCommand(w, w->Workspace(), simple, [w](const std::filesystem::path& file) {
                w->ShowWrittenFile(file);
                return true;
            });
            return false;
        });
}

} // namespace kivora

/*
 * Implements the transfer host over an edit workspace. ConfirmContract either calls an injected
 * contract command or runs the contract form itself; after a confirmed form, TakeContractResult
 * reloads the standard days of the preparation and clearing-up lines and recomputes. ScheduleSpan
 * and Suppressions read straight from the workspace, so they reflect whatever the last recompute
 * produced.
 */
#include "core/weather/RateTransferHost.h"

#include "core/app/CoEditWorkspace.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/ContractForm.h"
#include "core/schedule/LineCalc.h"
#include "core/schedule/ScheduleModel.h"

#include <optional>
#include <vector>

namespace kivora {

TWorkspaceRateHost::TWorkspaceRateHost(TCoEditWorkspace& ws, IPrompt& prompt, const TSbkList& bureaus,
                                       const TTAbList& types, TContractDialog dialog)
    : ws_(ws), prompt_(prompt), bureaus_(bureaus), types_(types), dialog_(std::move(dialog)) {}

bool TWorkspaceRateHost::ConfirmContract(const std::string& presetRate) {
    // With an injected command, that command writes the cover and recomputes. Only the modified
    // flag is set here, and a refusal leaves it untouched.
    if (dialog_) {
        if (!dialog_(presetRate)) return false;
        ws_.SetModified(true);
        return true;
    }
    TScheduleModel& model = ws_.Model();
    TContractForm form(ws_.Document(), model.View(), bureaus_, types_, &model.Lines(),
                       presetRate.empty() ? std::nullopt : std::optional<std::string>(presetRate));
    if (!form.Confirm(prompt_)) return false;
    TakeContractResult(ws_, prompt_);
    return true;
}

TVariantSpan TWorkspaceRateHost::ScheduleSpan() {
    return ws_.Summary().span;
}

TCoHoliday_List& TWorkspaceRateHost::Suppressions() {
    return ws_.Suppressions();
}

void TakeContractResult(TCoEditWorkspace& ws, IPrompt& prompt) {
    TXMLTag& doc = ws.Document();
    TScheduleModel& model = ws.Model();
    std::vector<TSlObj*> rows;
    std::vector<std::string> values;
    // For each of the two level-4 lines found by name, every schedule row bound to that element is
    // collected together with the line's stored work-days text. A name that is not found is
    // skipped.
    for (const std::string_view name : {kPreparationLineName, kClearingUpLineName}) {
        const XmlNode element = FindLineByName(doc, name, 4);
        if (!element) continue;
        for (TSlObj* line : model.Rows()) {
            if (!IsScheduleLine(line) || line->Element() != element) continue;
            rows.push_back(line);
            values.push_back(doc.ReadText(element, tag::WorkDays));
        }
    }
    // The rain rate is read from the cover at this point, after the form was confirmed.
    const double rate = doc.ReadTextFloat(doc.FindTag(doc.RootTag(), tag::Cover), tag::RainRate);
    TCellEdit(model, prompt, rate).ReloadStandardDays(rows, values);
    ws.SetModified(true);
    // Recompute follows the reload, so a later ScheduleSpan call sees the schedule with the
    // reloaded days.
    ws.Recompute();
}

} // namespace kivora

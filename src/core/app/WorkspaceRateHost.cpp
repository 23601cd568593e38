/*
 * Implements the rate-transfer host over the editor's workspace. A contract is confirmed either
 * through the injected dialog or through a contract form built from the workspace document. The
 * schedule span and the suppression list are read straight from the workspace.
 */
#include "core/app/WorkspaceRateHost.h"

#include "core/app/CoEditWorkspace.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/ContractForm.h"
#include "core/schedule/ScheduleModel.h"

#include <optional>
#include <vector>

namespace kivora {

TWorkspaceRateHost::TWorkspaceRateHost(TCoEditWorkspace& ws, IPrompt& prompt, const TSbkList& bureaus,
                                       const TTAbList& types, TContractDialog dialog)
    : ws_(ws), prompt_(prompt), bureaus_(bureaus), types_(types), dialog_(std::move(dialog)) {}

// When a dialog is given, only the modified flag is set after it accepts. The chain-day reload and
// the recompute in TakeContractResult run only on the form path.
bool TWorkspaceRateHost::ConfirmContract(const std::string& presetRate) {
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
    ReloadChainDays(ws, prompt);
    ws.SetModified(true);
    ws.Recompute();
}

} // namespace kivora

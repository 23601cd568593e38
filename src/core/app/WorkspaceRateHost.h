#pragma once
// The transfer of the non-working rates hosted by the editor's workspace.
#include "core/schedule/Lookups.h"
#include "core/weather/RateTransferHost.h"

namespace kivora {

class IPrompt;
class TCoEditWorkspace;

// The transfer over the editor's workspace. Without a dialog the contract form is filled from the
// document and the lookup tables given and confirmed as it stands (the proposed rate taken, the
// rate-change question put to the prompt), then the chain days are taken and the schedule
// recomputed.
class TWorkspaceRateHost : public IRateTransferHost {
public:
    TWorkspaceRateHost(TCoEditWorkspace& ws, IPrompt& prompt, const TSbkList& bureaus, const TTAbList& types,
                       TContractDialog dialog = {});

    bool ConfirmContract(const std::string& presetRate) override;
    TVariantSpan ScheduleSpan() override;
    TCoHoliday_List& Suppressions() override;

private:
    TCoEditWorkspace& ws_;
    IPrompt& prompt_;
    const TSbkList& bureaus_;
    const TTAbList& types_;
    TContractDialog dialog_;
};

// After the contract form was confirmed: the 施工日数 of the lines 準備工 and 後片付け工 become their
// 標準作業日数 (with the question about period 1), the schedule is recomputed and the document
// marked modified.
void TakeContractResult(TCoEditWorkspace& ws, IPrompt& prompt);

} // namespace kivora

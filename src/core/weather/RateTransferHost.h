#pragma once
// What the transfer of the non-working rates needs from the editor around it: the contract
// dialog, opened with the computed rate as its proposal, and the schedule it recomputes.
#include "core/schedule/Lookups.h"
#include "core/schedule/ScheduleSummary.h"

#include <functional>
#include <string>

namespace kivora {

class IPrompt;
class TCoEditWorkspace;
class TCoHoliday_List;
class TContractForm;

class IRateTransferHost {
public:
    virtual ~IRateTransferHost() = default;
    // Opens the contract dialog with the proposed 雨休率 (empty: the document's stays). True when
    // the user confirmed it; the schedule has then been recomputed and the document marked
    // modified.
    virtual bool ConfirmContract(const std::string& presetRate) = 0;
    // The current schedule's span, as recomputed after the dialog.
    virtual TVariantSpan ScheduleSpan() = 0;
    // The document's suppression periods.
    virtual TCoHoliday_List& Suppressions() = 0;
};

// The editor's contract command: shows the dialog with the proposed rate (empty: none) and, on
// OK, writes the cover, takes the chain lines' days and recomputes. True when confirmed.
using TContractDialog = std::function<bool(const std::string& presetRate)>;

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

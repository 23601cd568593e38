#pragma once
// What the transfer of the non-working rates needs from the editor around it: the contract
// dialog, opened with the computed rate as its proposal, and the schedule it recomputes.
#include "core/schedule/ScheduleSummary.h"

#include <functional>
#include <string>

namespace kivora {

class TCoHoliday_List;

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

} // namespace kivora

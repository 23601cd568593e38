#pragma once
// Process links between periods: keeping both ends consistent, cutting cycles, checking a new
// predecessor, the critical-path command and the drawing order of linked periods.
#include "core/common/Prompt.h"
#include "core/schedule/ScheduleLines.h"
#include "core/schedule/ViewMode.h"

#include <cstdint>
#include <vector>

namespace kivora {

class TScheduleModel;

// The period (line, number) of the edited variant within the period columns, or nullptr.
TDtObj* FindLinkedPeriod(TScheduleModel& model, std::int32_t line, std::int32_t number);

// Makes successors the mirror of predecessors and drops references to missing periods: for one
// period, or for every period when period is nullptr.
void SyncLinks(TScheduleModel& model, TDtObj* period = nullptr);

// Deletes the predecessor references that close a cycle, walking from every period in sheet order.
// Returns the number of references deleted.
int CutCycles(TScheduleModel& model);

// Where a new predecessor is being added: the selection dialog or the bars selected on the chart.
enum class LinkSource { Dialog, Chart };

// Checks predecessor candidate for period, with the messages and the question; true when it may be
// added. The caller adds it and synchronises.
bool CheckNewPredecessor(TScheduleModel& model, IPrompt& prompt, const TDtObj& period,
                         const TDtObj& candidate, LinkSource source);

// Adds the checked candidates in turn; the first refusal stops the addition. True when all were added.
bool AddPredecessors(TScheduleModel& model, IPrompt& prompt, TDtObj& period,
                     const std::vector<TDtObj*>& candidates, LinkSource source);

// The link dialog opening on a period without predecessors starts from "the day after the end".
void PrepareLinkDialog(TDtObj& period);

struct TCriticalPathOptions {
    bool clearAllLinks = false; // Shift: every period loses its links, numbered or not
    bool resetStarts = false;   // Ctrl: every start goes back to its reference start first
};

// The critical-path command: builds links from the periods' クリ numbers after the question.
// Returns false when the user declined; on true the caller recomputes the schedule.
bool RunCriticalPath(TScheduleModel& model, IPrompt& prompt, const TCriticalPathOptions& options);

// The chain drawn from a period along its successors: the period first, then each chosen successor.
std::vector<TDtObj*> ChainFrom(TScheduleModel& model, TDtObj& first);

} // namespace kivora

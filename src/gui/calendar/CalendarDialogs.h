#pragma once
// The commands of the calendar and period dialogs: each opens its dialog over the workspace and,
// when the user confirms, writes the result back, recomputes the schedule and marks the document
// modified. Each returns whether the document changed; the caller then refreshes its sheets (and
// rebuilds the period columns when their count changed).
#include "core/common/Prompt.h"
#include "core/schedule/ScheduleLines.h"

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace kivora {

class TCoEditWorkspace;

// How a command runs its dialog: exec() unless the caller gives another (tests drive the dialogs
// through it).
using TDialogRunner = std::function<int(QDialog&)>;
int ExecDialog(QDialog& dialog);

// "作業不能日の登録": the document's suppression periods.
bool ShowHolidayListDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                           const TDialogRunner& run = ExecDialog);
// "作業制限・制約の登録": the document's restrictions.
bool ShowRestdayListDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                           const TDialogRunner& run = ExecDialog);
// "補正日数の設定": the selected periods (of the edited variant); those without days are left out,
// and with none left the warning "日数補正の設定を行う期間を選択してください。" is shown instead.
bool ShowCorrectionDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                          const std::vector<TDtObj*>& selected, const TDialogRunner& run = ExecDialog);
// "工程の接続" for period `period` of line `line` (番号) in the edited variant. chartSelection: the
// periods selected on the bar chart, added as predecessors first (a refusal keeps the dialog
// closed); pass none from the sheet.
bool ShowLinkDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, std::int32_t line,
                    std::int32_t period, const std::vector<TDtObj*>& chartSelection = {},
                    const TDialogRunner& run = ExecDialog);
// "期間の調整" from the sheet: every period of line `line`.
bool ShowPeriodAdjustDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, std::int32_t line,
                            const TDialogRunner& run = ExecDialog);
// "期間の調整" from the bar chart: the selected periods, when they lie on one line and form one
// unbroken run among its periods with days; otherwise nothing happens.
bool ShowPeriodAdjustDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                            const std::vector<TDtObj*>& chartSelection,
                            const TDialogRunner& run = ExecDialog);

} // namespace kivora

#pragma once
// Connects the main window's commands to the dialogs and windows of the other subsystems: the
// contract and settings dialogs, the calendar, period and link dialogs, and the weather windows.
#include "gui/calendar/CalendarDialogs.h"

namespace kivora {

class IPrompt;
class TFrmCoEditZTR;

// run: how the calendar, period and link dialogs are run (exec(); tests drive them through it).
void InstallSubsystemWindows(TFrmCoEditZTR& window, IPrompt& prompt, TDialogRunner run = ExecDialog);

} // namespace kivora

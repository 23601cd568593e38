#pragma once
// Connects the main window's commands to the dialogs and windows of the other subsystems: the
// contract and settings dialogs, the calendar, period and link dialogs, and the weather windows.
namespace kivora {

class IPrompt;
class TFrmCoEditZTR;

void InstallSubsystemWindows(TFrmCoEditZTR& window, IPrompt& prompt);

} // namespace kivora

#pragma once
// The windows of "Excel出力" and "Excel出力(簡易版)": the schedule selection dialog, the setting
// dialog "対象シート設定", the save dialog, the progress window "処理中" and the error box, over the
// command's form models; the written file opens with the desktop's program.
#include "core/report/ExcelOutput.h"

class QWidget;

namespace kivora {

class TCoEditWorkspace;

// Opens a file with the program the desktop has for it.
TFileOpener DesktopFileOpener();

// Runs the command for the window; open is called with the written file (tests pass their own).
void RunExcelCommand(QWidget* parent, TCoEditWorkspace& ws, bool simple, const TFileOpener& open);

// The setting dialog "対象シート設定" on its own; true when the setting was written.
bool ShowTargetSheetsDialog(QWidget* parent, TCoEditWorkspace& ws);

} // namespace kivora

#pragma once
// The two weather commands of the main window.
#include "core/weather/RateTransferHost.h"

#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace kivora {

class IPrompt;
class TCoEditWorkspace;

// "不稼働率算定": the window "工期設定における不稼働率算定" over the workspace's document, with the
// settings of the program's settings file. contractDialog: the editor's contract command, opened
// by the transfer with the computed rate (without one the contract data are confirmed as they
// stand). editable: whether the result fields may be changed (default: the document is open and
// not read-only). Returns whether the document changed; it is then marked modified, and the
// caller refreshes its display either way.
bool ShowNonWorkingRateWindow(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                              TContractDialog contractDialog = {},
                              std::optional<bool> editable = std::nullopt);

// Shows the open-file dialog of the import; none when cancelled.
using TWeatherFileChooser = std::function<std::optional<std::filesystem::path>()>;

// "気象庁気象データの取り込み": the file dialog, the hour window, the import into 気象ブロック and the
// message about its outcome. Returns whether records were stored; the document is then marked
// modified and the caller rebuilds its views. chooseFile replaces the file dialog (tests).
bool ShowWeatherImportWindow(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                             TWeatherFileChooser chooseFile = {});

} // namespace kivora

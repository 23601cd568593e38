/*
 * Runs the two weather commands as modal windows over the workspace. The non-working-rate window
 * builds its form, its settings object and its rate host in a nested scope for the length of one
 * exec, and the import asks for a file and imports only after its window is accepted. Both mark
 * the workspace modified only when something was stored.
 */
#include "gui/weather/WeatherWindows.h"

#include "core/app/CoEditWorkspace.h"
#include "core/app/WorkspaceRateHost.h"
#include "core/settings/SettingsPaths.h"
#include "core/weather/UnitFrmUkyWBGT.h"
#include "core/weather/WeatherImportForm.h"
#include "core/weather/WeatherSettings.h"
#include "gui/common/QtText.h"
#include "gui/weather/CoWeatherWindow.h"
#include "gui/weather/UkyWbgtWindow.h"

#include <QFileDialog>

namespace kivora {

namespace {

std::optional<std::filesystem::path> ChooseObservationFile(QWidget* parent, TCoEditWorkspace& ws) {
    std::error_code error;
    const std::filesystem::path stored = ws.ReloadOptions().defEtcIOFolder;
    // The error_code overload makes a failed check yield false rather than throw, so an empty,
    // missing or non-folder stored path falls back to Documents.
    const std::filesystem::path start =
        !stored.empty() && std::filesystem::is_directory(stored, error) ? stored : DocumentsFolder();
    const QString file =
        QFileDialog::getOpenFileName(parent, QStringLiteral("気象庁気象データを指定してください。"),
                                     Q(start.string()), QStringLiteral("気象データ (*.csv *.CSV)"));
    // The dialog returns an empty string when cancelled.
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

} // namespace

bool ShowNonWorkingRateWindow(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                              TContractDialog contractDialog, std::optional<bool> editable) {
    bool changed = false;
    {
        // The settings are written back when this object goes, after the window has closed.
        TZTR_INIObj settings(ws.SettingsFilePath());
        TFrmUkyWBGT form(ws.Document(), ws.CalendarTables(), settings,
                         editable.value_or(ws.HasDocument() && !ws.ReadOnly()));
        TWorkspaceRateHost host(ws, prompt, ws.Bureaus(), ws.ConstructionTypes(), std::move(contractDialog));
        TUkyWbgtWindow window(parent, form, prompt, host);
        window.exec();
        // Read before the scope ends, since the window goes at the brace.
        changed = window.Changed();
    }
    // Marked after the brace, once the settings have been written back.
    if (changed) ws.SetModified(true);
    return changed;
}

bool ShowWeatherImportWindow(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                             TWeatherFileChooser chooseFile) {
    const auto file = chooseFile ? chooseFile() : ChooseObservationFile(parent, ws);
    if (!file) return false;
    TIniFile settings = ws.SettingsFile();
    TFrmCoWeather form(*file, prompt, &settings);
    TCoWeatherWindow window(parent, form);
    // Any result but Accepted ends here, with no import.
    if (window.exec() != QDialog::Accepted) return false;
    int count = 0;
    try {
        count = ImportWeatherAndReport(form, ws.Document(), prompt);
    } catch (const std::exception& e) {
        prompt.Error(e.what());
        return false;
    }
    // Nothing stored leaves the document unmodified, and the caller is told so.
    if (count == 0) return false;
    ws.SetModified(true);
    return true;
}

} // namespace kivora

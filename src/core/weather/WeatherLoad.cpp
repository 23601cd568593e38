/*
 * Picks the folder a load reads, then runs the folder load. Without a picker, only the folder
 * already stored in the settings is used. With one, the file the user chooses decides the folder,
 * which is written back into the settings string. Both series share ChooseFolder and differ only
 * in the stored setting, the dialog's filter and title, and the folder loader.
 */
#include "core/weather/WeatherLoad.h"

#include "core/settings/SettingsPaths.h"
#include "core/weather/WeatherSettings.h"

namespace kivora {

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& folder) {
    std::error_code error;
    // An empty setting is rejected before the file system is asked; the error_code overload keeps
    // a missing or unreachable path from throwing.
    return !folder.empty() && fs::is_directory(folder, error);
}

// The folder to read: the stored one (automatic), or the picked file's folder, stored back.
std::optional<fs::path> ChooseFolder(std::string& stored, TWeatherFileDialog dialog,
                                     const TWeatherFilePicker& pick) {
    // The dialog is taken by value, so setting its extension and start folder below changes only
    // this copy.
    if (!pick) {
        if (!IsFolder(stored)) return std::nullopt;
        return fs::path(stored);
    }
    dialog.DefaultExtension = "CSV";
    dialog.InitialFolder = IsFolder(stored) ? fs::path(stored) : DocumentsFolder();
    const auto file = pick(dialog);
    // A cancel returns before the stored setting is touched.
    if (!file) return std::nullopt;
    stored = FolderSetting(file->parent_path());
    return file->parent_path();
}

} // namespace

std::optional<fs::path> PrecipitationFolder(TZTR_INIObj& settings, const TWeatherFilePicker& pick) {
    // The initializer fills Filter, an empty DefaultExtension, Title and an empty InitialFolder;
    // ChooseFolder overwrites the last two.
    return ChooseFolder(settings.PrecipFolder,
                        {"降水量データ (*.csv)|*.CSV",
                         "",
                         "降水量データ(CSV)ファイルと同じフォルダ内の全てのファイルを取得します。",
                         {}},
                        pick);
}

std::optional<fs::path> WbgtFolder(TZTR_INIObj& settings, const TWeatherFilePicker& pick) {
    return ChooseFolder(settings.WbgtFolder,
                        {"暑さ指数(WBGT)データ (*.csv)|*.CSV",
                         "",
                         "暑さ指数(WBGT)データ(CSV)ファイルと同じフォルダ内の全てのファイルを取得します。",
                         {}},
                        pick);
}

bool LoadPrecipitation(TZTR_INIObj& settings, TZTR_PRECList& list, const TWeatherFilePicker& pick) {
    const auto folder = PrecipitationFolder(settings, pick);
    // Short-circuits: with no folder the list is not cleared, and the folder load can still return
    // false when the folder is gone by the time it runs.
    return folder && LoadPrecipitationFolder(*folder, list);
}

bool LoadWbgt(TZTR_INIObj& settings, TZTR_WBGTList& list, const TWeatherFilePicker& pick,
              const fs::path& stationList) {
    const auto folder = WbgtFolder(settings, pick);
    return folder && LoadWbgtFolder(*folder, stationList, list);
}

} // namespace kivora

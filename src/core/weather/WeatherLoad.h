#pragma once
// Loading the two series as the computation window does: automatically from the folders stored
// in the settings, or from the folder of a file the user picks.
#include "core/weather/WeatherSeries.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kivora {

class TZTR_INIObj;

// What the open-file dialog shows.
struct TWeatherFileDialog {
    std::string Filter;           // "降水量データ (*.csv)|*.CSV"
    std::string DefaultExtension; // "CSV"
    std::string Title;
    std::filesystem::path InitialFolder;
};

// Shows the dialog; nothing when the user cancels.
using TWeatherFilePicker = std::function<std::optional<std::filesystem::path>(const TWeatherFileDialog&)>;

// The folder a load reads. Without a picker (automatic): the stored folder when it exists. With
// one: the folder of the file the user picks, stored back into the settings; nothing on cancel.
std::optional<std::filesystem::path> PrecipitationFolder(TZTR_INIObj& settings,
                                                         const TWeatherFilePicker& pick = {});
std::optional<std::filesystem::path> WbgtFolder(TZTR_INIObj& settings, const TWeatherFilePicker& pick = {});

// Without a picker (automatic): reads the stored folder when it exists. With one: asks for a file,
// stores its folder in the settings and reads it; a cancel leaves the series untouched. True when
// a folder was read.
bool LoadPrecipitation(TZTR_INIObj& settings, TZTR_PRECList& list, const TWeatherFilePicker& pick = {});
bool LoadWbgt(TZTR_INIObj& settings, TZTR_WBGTList& list, const TWeatherFilePicker& pick = {},
              const std::filesystem::path& stationList = StationListPath());

} // namespace kivora

/*
 * Tests reading weather series through the settings: an automatic precipitation load succeeds only
 * when the stored folder exists, while a WBGT file chosen through a dialog callback loads its
 * folder, names the station from the station list and stores that folder; a cancelled dialog
 * changes nothing.
 */
#include "core/weather/WeatherLoad.h"

#include "core/weather/WeatherSettings.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = KIVORA_FIXTURES;

TEST(WeatherLoad, AutomaticReadsOnlyAnExistingStoredFolder) {
    TZTR_INIObj settings(kFixtures / "none.ini"); // missing file: defaults, never written
    TZTR_PRECList list;
    EXPECT_FALSE(LoadPrecipitation(settings, list));
    // A plain path string naming a folder that does not exist still fails.
    settings.PrecipFolder = (kFixtures / "missing").string();
    EXPECT_FALSE(LoadPrecipitation(settings, list));
    // FolderSetting turns the fixture path into the stored folder form; with it the load reads 30
    // days.
    settings.PrecipFolder = FolderSetting(kFixtures / "precip");
    EXPECT_TRUE(LoadPrecipitation(settings, list));
    EXPECT_EQ(list.Count(), 30);
}

TEST(WeatherLoad, PickedFileStoresItsFolder) {
    TZTR_INIObj settings(kFixtures / "none.ini");
    TZTR_WBGTList list;
    TWeatherFileDialog shown;
    // The picker records the dialog it was shown, so filter and extension can be checked, and
    // returns one fixed file.
    const auto pick = [&](const TWeatherFileDialog& dialog) -> std::optional<fs::path> {
        shown = dialog;
        return kFixtures / "wbgt" / "wbgt_99999_202010.csv";
    };
    EXPECT_TRUE(LoadWbgt(settings, list, pick, kFixtures / "stations.dat"));
    EXPECT_EQ(shown.Filter, "暑さ指数(WBGT)データ (*.csv)|*.CSV");
    EXPECT_EQ(shown.DefaultExtension, "CSV");
    // The folder of the picked file, not the file itself, is stored in the settings.
    EXPECT_EQ(settings.WbgtFolder, FolderSetting(kFixtures / "wbgt"));
    EXPECT_EQ(list.StationName, "試験所");

    // A cancelled dialog leaves the series and the setting as they were.
    const auto cancel = [](const TWeatherFileDialog&) -> std::optional<fs::path> { return std::nullopt; };
    EXPECT_FALSE(LoadWbgt(settings, list, cancel, kFixtures / "stations.dat"));
    EXPECT_EQ(list.StationName, "試験所");
    EXPECT_GT(list.Count(), 0);
}

} // namespace
} // namespace kivora

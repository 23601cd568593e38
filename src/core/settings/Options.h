#pragma once
// The "\Options" values under the settings root: default folders, view scales and the values
// other programs sharing the root keep there.
#include "core/settings/RegistryStore.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kivora {

struct TOptions {
    // Folders; the user's documents folder when missing or no longer there.
    std::filesystem::path defQKImpFolder;  // kept
    std::filesystem::path defQKExpFolder;  // kept
    std::filesystem::path defXlsImpFolder; // kept
    std::filesystem::path defXlsExpFolder; // start folder of the Excel outputs and inputs
    std::filesystem::path defRenIOFolder;  // start folder of the reference CSV import
    std::filesystem::path defEtcIOFolder;  // start folder of Open, Save as and the other imports
    // Kept for other programs.
    std::string defSystemKubnName;
    std::string defSekoKenCode;
    std::string defMDBFileZTR;
    bool defRPEditRuler = true;
    bool defRPEditHint = true;
    std::int32_t defRPEditScale = 100;
    std::int32_t defRPViewScale = 100;
    std::int32_t defOLEViewScale = -1;
    std::int32_t defFIGViewScale = -1;
    // Zoom of the print preview.
    std::int32_t defPrntViewScale = -1;
};

// "<root>\Options", and the keys of the default suppression periods and restrictions under it.
std::string OptionsKey(std::string_view rootKey);
std::string HolidayListKey(std::string_view rootKey);
std::string RestdayListKey(std::string_view rootKey);

// Reads every value; a missing value, one of the wrong type, or a folder that does not exist
// reads as its default (documentsFolder for the folders).
TOptions ReadOptions(const TRegistryStore& store, std::string_view rootKey,
                     const std::filesystem::path& documentsFolder = DocumentsFolder());
void WriteOptions(const TRegistryStore& store, std::string_view rootKey, const TOptions& options);

} // namespace kivora

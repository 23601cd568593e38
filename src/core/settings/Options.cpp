/*
 * Reads and writes the "\Options" values through four tables that pair each value name with a
 * TOptions member pointer. ReadOptions and WriteOptions walk the same lists, so each value keeps
 * one name and one type both ways. Folders fall back to the documents folder; the other values
 * fall back to TOptions' initialisers.
 */
#include "core/settings/Options.h"

#include <array>

namespace kivora {
namespace fs = std::filesystem;

namespace {

// The member pointer lets one loop per type fill or store every field of that type.
template <typename Field> struct Named {
    const char* name;
    Field TOptions::*field;
};

const std::array<Named<fs::path>, 6> kFolders{{
    {"DefQKImpFolder", &TOptions::defQKImpFolder},
    {"DefQKExpFolder", &TOptions::defQKExpFolder},
    {"DefXlsImpFolder", &TOptions::defXlsImpFolder},
    {"DefXlsExpFolder", &TOptions::defXlsExpFolder},
    {"DefRenIOFolder", &TOptions::defRenIOFolder},
    {"DefEtcIOFolder", &TOptions::defEtcIOFolder},
}};
const std::array<Named<std::string>, 3> kTexts{{
    {"DefSystemKubnName", &TOptions::defSystemKubnName},
    {"DefSekoKenCode", &TOptions::defSekoKenCode},
    {"DefMDBFileZTR", &TOptions::defMDBFileZTR},
}};
const std::array<Named<bool>, 2> kBooleans{{
    {"DefRPEditRuler", &TOptions::defRPEditRuler},
    {"DefRPEditHint", &TOptions::defRPEditHint},
}};
const std::array<Named<std::int32_t>, 5> kIntegers{{
    {"DefRPEditScale", &TOptions::defRPEditScale},
    {"DefRPViewScale", &TOptions::defRPViewScale},
    {"DefOLEViewScale", &TOptions::defOLEViewScale},
    {"DefFIGViewScale", &TOptions::defFIGViewScale},
    {"DefPrntViewScale", &TOptions::defPrntViewScale},
}};

fs::path ExistingFolderOr(const std::string& folder, const fs::path& fallback) {
    std::error_code ec;
    // An empty name, a path that is not a directory, or an error while checking gives the
    // fallback.
    return !folder.empty() && fs::is_directory(folder, ec) ? fs::path(folder) : fallback;
}

} // namespace

std::string OptionsKey(std::string_view rootKey) {
    return std::string(rootKey) + "\\Options";
}
std::string HolidayListKey(std::string_view rootKey) {
    return OptionsKey(rootKey) + "\\HolidayList";
}
std::string RestdayListKey(std::string_view rootKey) {
    return OptionsKey(rootKey) + "\\RestdayList";
}

TOptions ReadOptions(const TRegistryStore& store, std::string_view rootKey, const fs::path& documentsFolder) {
    const TRegKey key = store.LoadKey(OptionsKey(rootKey));
    TOptions options;
    for (const auto& [name, field] : kFolders)
        options.*field = ExistingFolderOr(key.ReadString(name), documentsFolder);
    for (const auto& [name, field] : kTexts)
        options.*field = key.ReadString(name, options.*field);
    for (const auto& [name, field] : kBooleans)
        options.*field = key.ReadBool(name, options.*field);
    for (const auto& [name, field] : kIntegers)
        options.*field = key.ReadInteger(name, options.*field);
    return options;
}

void WriteOptions(const TRegistryStore& store, std::string_view rootKey, const TOptions& options) {
    const std::string keyPath = OptionsKey(rootKey);
    // Starts from the key's current values, so values not in the tables go back to SaveKey along
    // with the written ones.
    TRegKey key = store.LoadKey(keyPath);
    for (const auto& [name, field] : kFolders)
        key.WriteString(name, (options.*field).string());
    for (const auto& [name, field] : kTexts)
        key.WriteString(name, options.*field);
    for (const auto& [name, field] : kBooleans)
        key.WriteBool(name, options.*field);
    for (const auto& [name, field] : kIntegers)
        key.WriteInteger(name, options.*field);
    store.SaveKey(keyPath, key);
}

} // namespace kivora

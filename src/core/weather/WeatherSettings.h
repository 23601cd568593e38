#pragma once
// The settings of the non-working-rate computation in the program's settings file: read all when
// created, written all back when destroyed.
#include "core/settings/IniFile.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kivora {

class TZTR_INIObj : public TIniFile {
public:
    explicit TZTR_INIObj(std::filesystem::path path);
    ~TZTR_INIObj();
    TZTR_INIObj(const TZTR_INIObj&) = delete;
    TZTR_INIObj& operator=(const TZTR_INIObj&) = delete;

    // Values as they are written back; a failed write is swallowed by the destructor, WriteAll
    // reports it.
    void ReadAll();
    bool WriteAll();

    std::string RainHolidayRate = "0.70"; // 初期値/雨休率
    std::string PrecipFolder;             // 気象データ/降水量
    std::string WbgtFolder;               // 気象データ/WBGT
    double PrecipThreshold = 10;
    std::int32_t PrecipCondition = 0;
    std::int32_t WbgtStart = 8;
    std::int32_t WbgtEnd = 17;
    double WbgtThreshold = 31;
    std::int32_t WbgtCondition = 0;
    std::int32_t HolidayYear = 0; // 0 = the newest offered year
    std::int32_t HolidayYears = 10;
    std::int32_t PrecipYear = 0;
    std::int32_t PrecipYears = 10;
    std::int32_t WbgtYear = 0;
    std::int32_t WbgtYears = 5;
};

// A folder as stored: with a trailing separator.
std::string FolderSetting(const std::filesystem::path& folder);

} // namespace kivora

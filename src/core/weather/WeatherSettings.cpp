/*
 * Keeps the non-working-rate settings in step with an INI file. The constructor reads every key
 * into the public fields, and a missing key falls back to the default given in ReadAll. The
 * destructor writes every field back and then calls UpdateFile. ReadAll and WriteAll use the same
 * section and key pairs, so each field is read and written under one key. FolderSetting makes a
 * folder path end with the platform's preferred separator.
 */
#include "core/weather/WeatherSettings.h"

namespace kivora {

namespace {
constexpr const char* kInitial = "初期値";
constexpr const char* kWeather = "気象データ";
constexpr const char* kPrecip = "降水量";
constexpr const char* kWbgt = "暑さ指数(WBGT)";
constexpr const char* kAverage = "平均期間";
} // namespace

// ReadAll runs here, so every field holds the file's value or its default before the object is
// first used.
TZTR_INIObj::TZTR_INIObj(std::filesystem::path path) : TIniFile(std::move(path)) {
    ReadAll();
}

TZTR_INIObj::~TZTR_INIObj() {
    // The bool result of WriteAll is discarded here, and only std::exception is caught; a caller
    // that needs the outcome calls WriteAll itself before destruction.
    try {
        WriteAll();
    } catch (const std::exception&) {
        // A destructor cannot report; callers that care call WriteAll themselves.
    }
}

void TZTR_INIObj::ReadAll() {
    // The rate is kept as text with the default "0.70", so it is written back exactly as it was
    // read.
    RainHolidayRate = ReadString(kInitial, "雨休率", "0.70");
    PrecipFolder = ReadString(kWeather, "降水量");
    WbgtFolder = ReadString(kWeather, "WBGT");
    PrecipThreshold = ReadFloat(kPrecip, "閾値", 10);
    PrecipCondition = ReadInteger(kPrecip, "条件", 0);
    WbgtStart = ReadInteger(kWbgt, "開始", 8);
    WbgtEnd = ReadInteger(kWbgt, "終了", 17);
    WbgtThreshold = ReadFloat(kWbgt, "閾値", 31);
    WbgtCondition = ReadInteger(kWbgt, "条件", 0);
    HolidayYear = ReadInteger(kAverage, "休日の対象年度", 0);
    HolidayYears = ReadInteger(kAverage, "休日の平均期間", 10);
    PrecipYear = ReadInteger(kAverage, "降水量の対象年度", 0);
    PrecipYears = ReadInteger(kAverage, "降水量の平均期間", 10);
    WbgtYear = ReadInteger(kAverage, "WBGTの対象年度", 0);
    WbgtYears = ReadInteger(kAverage, "WBGTの平均期間", 5);
}

// The result comes only from the final UpdateFile call; the Write calls before it return nothing
// that is checked.
bool TZTR_INIObj::WriteAll() {
    WriteString(kInitial, "雨休率", RainHolidayRate);
    WriteString(kWeather, "降水量", PrecipFolder);
    WriteString(kWeather, "WBGT", WbgtFolder);
    WriteFloat(kPrecip, "閾値", PrecipThreshold);
    WriteInteger(kPrecip, "条件", PrecipCondition);
    WriteInteger(kWbgt, "開始", WbgtStart);
    WriteInteger(kWbgt, "終了", WbgtEnd);
    WriteFloat(kWbgt, "閾値", WbgtThreshold);
    WriteInteger(kWbgt, "条件", WbgtCondition);
    WriteInteger(kAverage, "休日の対象年度", HolidayYear);
    WriteInteger(kAverage, "休日の平均期間", HolidayYears);
    WriteInteger(kAverage, "降水量の対象年度", PrecipYear);
    WriteInteger(kAverage, "降水量の平均期間", PrecipYears);
    WriteInteger(kAverage, "WBGTの対象年度", WbgtYear);
    WriteInteger(kAverage, "WBGTの平均期間", WbgtYears);
    return UpdateFile();
}

std::string FolderSetting(const std::filesystem::path& folder) {
    std::string text = folder.string();
    // An empty path becomes the separator alone, and a path already ending in the separator is
    // left as it is; "C:\data" becomes "C:\data\" on Windows.
    if (text.empty() || text.back() != std::filesystem::path::preferred_separator)
        text += std::filesystem::path::preferred_separator;
    return text;
}

} // namespace kivora

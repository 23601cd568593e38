#pragma once
// TFrmCoWeather: the form model of the weather import window. It holds the 24 hour boxes, checks
// the choice when "気象データ取得" is pressed, asks before the document's weather data are replaced
// and keeps the choice in the settings file.
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"
#include "core/settings/IniFile.h"
#include "core/weather/CoWeather.h"

#include <filesystem>
#include <string>

namespace kivora {

inline constexpr std::string_view kWeatherSettingSection = "設定";
inline constexpr std::string_view kWeatherSettingKey = "気象時間帯設定";

// The hour choice kept in the settings file; none checked when the file or key is missing.
TWHHList ReadWeatherHours(const TIniFile& settings);

class TFrmCoWeather {
public:
    // settings may be null (nothing read or written); it is read here and written on confirmation,
    // both only when the file exists.
    TFrmCoWeather(std::filesystem::path file, IPrompt& prompt, TIniFile* settings);

    static std::string PromptText();
    // "ChkH00" … "ChkH23".
    static std::string BoxName(int hour);

    const TWHHList& Hours() const { return hours_; }
    void SetChecked(int hour, bool on) { hours_.SetChecked(hour, on); }
    // "気象データ取得" is enabled while at least one box is checked.
    bool CanImport() const { return hours_.CheckedCount() > 0; }

    // "気象データ取得": refuses more than three hours (the window stays open, false), asks before the
    // weather data are replaced; on Yes the choice is saved and true closes the window with OK.
    bool Confirm();
    // The question Confirm asks.
    std::string ConfirmText() const;

    // The import operation: the number of records stored.
    int Import(TXMLTag& doc);

private:
    void SaveHours();

    std::filesystem::path file_;
    IPrompt& prompt_;
    TIniFile* settings_;
    TWHHList hours_;
};

// The command after the window closed with OK: imports and tells the user the outcome. Returns the
// number of records stored; 0 means the document was left as it was.
int ImportWeatherAndReport(TFrmCoWeather& form, TXMLTag& doc, IPrompt& prompt);

} // namespace kivora

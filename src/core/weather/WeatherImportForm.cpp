/*
 * Backs the weather import window. The hour choice is read from the settings file at construction
 * and checked by Confirm, then saved only after the user agrees to replace the data. Import hands
 * the document, file and hours to the weather import, and ImportWeatherAndReport tells the user
 * the resulting count.
 */
#include "core/weather/WeatherImportForm.h"

#include "core/settings/SettingsFileIO.h"

#include <fmt/format.h>
#include <utility>

namespace kivora {

TWHHList ReadWeatherHours(const TIniFile& settings) {
    // A missing file gives an empty choice, so no hour is checked.
    if (!settings.Exists()) return {};
    return TWHHList::FromSettingText(settings.ReadString(kWeatherSettingSection, kWeatherSettingKey));
}

TFrmCoWeather::TFrmCoWeather(std::filesystem::path file, IPrompt& prompt, TIniFile* settings)
    : file_(std::move(file)), prompt_(prompt), settings_(settings) {
    // Without a settings object the hour list keeps its default state.
    if (settings_ != nullptr) hours_ = ReadWeatherHours(*settings_);
}

std::string TFrmCoWeather::PromptText() {
    return "取得する気象データの時間帯を選択してください。\r\n(最大3つ)";
}

std::string TFrmCoWeather::BoxName(int hour) {
    return "ChkH" + TWHHList::Key(hour);
}

std::string TFrmCoWeather::ConfirmText() const {
    return "工程計画情報に気象情報を取り込みます。\r\n既存の気象データは破棄されますがよろしいですか？\r\n\r"
           "\n"
           "気象データ\r\n" +
           BracketList({file_.filename().string()}) + "\r\n\r\n時間帯\r\n" +
           BracketList(hours_.CheckedCaptions());
}

bool TFrmCoWeather::Confirm() {
    if (!CanImport()) return false;
    // Checking more hours than the maximum, for example four, warns and returns false without
    // asking, so the window stays open.
    if (hours_.CheckedCount() > kWeatherMaxHours) {
        prompt_.Warn("取得する時間帯は３つまでです。");
        return false;
    }
    if (prompt_.Ask(ConfirmText(), Answer::Yes) != Answer::Yes) return false;
    // The choice is saved only after the user agreed to discard the existing weather data.
    SaveHours();
    return true;
}

void TFrmCoWeather::SaveHours() {
    // Nothing is written when there is no settings object or its file does not exist.
    if (settings_ == nullptr || !settings_->Exists()) return;
    settings_->WriteString(kWeatherSettingSection, kWeatherSettingKey, hours_.SettingText());
    try {
        settings_->UpdateFile();
    } catch (const ESettingsFileError& e) {
        // The import can go on without the remembered choice; the user is told it was not kept.
        prompt_.Warn(e.what());
    }
}

int TFrmCoWeather::Import(TXMLTag& doc) {
    return ImportWeather(doc, file_, hours_, prompt_);
}

int ImportWeatherAndReport(TFrmCoWeather& form, TXMLTag& doc, IPrompt& prompt) {
    const int count = form.Import(doc);
    // A count of zero is reported as the import being stopped; any other count is shown in the
    // message.
    if (count == 0)
        prompt.Warn("気象データが見つからないため処理を中止しました。");
    else
        prompt.Inform(fmt::format("気象データを取り込ました。({}件)", count));
    return count;
}

} // namespace kivora

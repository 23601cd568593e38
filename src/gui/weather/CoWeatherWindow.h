#pragma once
// The window of the JMA observation import: the question dialog with the prompt text and the 24
// hour boxes "0時台" … "23時台", over the form model TFrmCoWeather.
#include "core/weather/WeatherImportForm.h"
#include "gui/settings/QuestionDialogs.h"

#include <array>

class QCheckBox;

namespace kivora {

class TCoWeatherWindow : public TFrmCoQsnDlg1 {
    Q_OBJECT
public:
    TCoWeatherWindow(QWidget* parent, TFrmCoWeather& form);

    // "ChkH00" … "ChkH23".
    QCheckBox* HourBox(int hour) const { return boxes_.at(static_cast<std::size_t>(hour)); }
    // "気象データ取得": refuses four or more hours, asks, and closes with OK on Yes.
    void ImportClicked();

private:
    TFrmCoWeather& form_;
    std::array<QCheckBox*, kWeatherHourCount> boxes_{};
};

} // namespace kivora

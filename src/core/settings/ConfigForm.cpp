/*
 * Holds the dialog's working values: a list index for 日数表示 and one colour in force per sample
 * panel, both taken from the settings at construction. On OK these values are turned back into
 * settings. A panel never holds unset. Result stores a panel equal to its default as unset, and
 * Confirm assigns the settings before it writes the settings file, and only when the default box
 * is checked.
 */
#include "core/settings/ConfigForm.h"

namespace kivora {

bool TabVisible(std::int32_t tag, std::uint32_t mask) {
    if (tag == 0) return true;
    // A negative tag is never shown. A tag of 3 with mask 1 is shown because bit 1 is shared.
    return tag > 0 && (static_cast<std::uint32_t>(tag) & mask) != 0;
}

TConfigForm::TConfigForm(const TCoDisplaySettings& current) {
    const bool listed =
        current.dayDisplay >= 0 && current.dayDisplay < static_cast<std::int32_t>(kDayDisplayItems.size());
    // A 日数表示 outside the list, such as 2, gives index -1, and Result then keeps the base value.
    dayIndex_ = listed ? current.dayDisplay : -1;
    for (DisplayColour which : kDisplayColours)
        panels_[Index(which)] = current.ColourInForce(which);
}

bool TConfigForm::SetDayDisplayIndex(int index) {
    if (index < 0 || index >= static_cast<int>(kDayDisplayItems.size())) return false;
    dayIndex_ = index;
    return true;
}

void TConfigForm::ChangeColour(DisplayColour which, TRGBColour chosen) {
    // The colour dialog never gives "unset"; a caller that does means the default.
    panels_[Index(which)] = chosen.unset ? TCoDisplaySettings::DefaultColour(which) : chosen;
}

bool TConfigForm::ResetColour(DisplayColour which, IPrompt& prompt) {
    if (prompt.Ask(kResetQuestion, Answer::No) != Answer::Yes) return false;
    panels_[Index(which)] = TCoDisplaySettings::DefaultColour(which);
    return true;
}

TPanelLook TConfigForm::PanelLook(DisplayColour which, TRGBColour windowColour) const {
    const TRGBColour colour = PanelColour(which);
    if (which == DisplayColour::UpperText || which == DisplayColour::LowerText) return {windowColour, colour};
    constexpr TRGBColour kBlack{0, 0, 0};
    constexpr TRGBColour kWhite{255, 255, 255};
    // Only the RGB parts are compared; the unset flag plays no part.
    const bool plain = colour.r == windowColour.r && colour.g == windowColour.g && colour.b == windowColour.b;
    return {colour, plain ? kBlack : kWhite};
}

TCoDisplaySettings TConfigForm::Result(const TCoDisplaySettings& base) const {
    TCoDisplaySettings result = base;
    if (dayIndex_ >= 0) result.dayDisplay = dayIndex_;
    for (DisplayColour which : kDisplayColours) {
        const TRGBColour colour = PanelColour(which);
        result.SetColour(which,
                         colour == TCoDisplaySettings::DefaultColour(which) ? TRGBColour::Unset() : colour);
    }
    return result;
}

void TConfigForm::Confirm(TCoDisplaySettings& settings, TIniFile* settingsFile) const {
    settings = Result(settings);
    // When the box is unchecked, a null file is passed and nothing is written.
    WriteDisplaySettings(settings, useAsDefault_ ? settingsFile : nullptr, nullptr);
}

} // namespace kivora

#pragma once
// The form model of the settings dialog "環境設定": the day display list, the four colour sample
// panels with their change and reset buttons, the "デフォルトとして使用する" check, and what OK
// makes of them.
#include "core/common/Prompt.h"
#include "core/settings/CoDisplaySettings.h"
#include "core/settings/IniFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace kivora {

// A tab of a dialog opened with a tag mask is shown when its tag is 0, or when its tag is
// positive and shares a bit with the mask.
bool TabVisible(std::int32_t tag, std::uint32_t mask);

// How a sample panel is painted.
struct TPanelLook {
    TRGBColour background;
    TRGBColour text;
    bool operator==(const TPanelLook&) const = default;
};

class TConfigForm {
public:
    static constexpr std::string_view kCaption = "環境設定";
    static constexpr std::string_view kResetQuestion = "色設定を初期値に戻します。\r\nよろしいですか？";
    static constexpr std::array<std::string_view, 2> kDayDisplayItems{"通算日数", "カレンダー"};
    // The tag of the tab "設定": shown by the schedule editor's mask.
    static constexpr std::int32_t kSettingsTabTag = 1;
    static constexpr std::uint32_t kEditorTagMask = 1;

    explicit TConfigForm(const TCoDisplaySettings& current);

    // The list index; -1 when the current 日数表示 is none of the items.
    int DayDisplayIndex() const { return dayIndex_; }
    // False for an index outside the list.
    bool SetDayDisplayIndex(int index);

    // The colour a sample panel shows (always a colour in force, never unset).
    TRGBColour PanelColour(DisplayColour which) const { return panels_[Index(which)]; }
    // "色の変更": the colour taken from the colour dialog.
    void ChangeColour(DisplayColour which, TRGBColour chosen);
    // "初期値に戻す": asks first (No preselected); true when the panel took the default.
    bool ResetColour(DisplayColour which, IPrompt& prompt);
    // Text panels draw their caption in the colour on the window's background; bar panels are
    // filled with the colour and caption it in black while that is the window's colour, else white.
    TPanelLook PanelLook(DisplayColour which, TRGBColour windowColour) const;

    // Minutes between the recovery copies of a modified document; 0 turns them off.
    static constexpr std::string_view kAutosaveLabel = "回復用コピーの保存間隔（分、0で保存しない）";
    static constexpr int kMaxAutosaveMinutes = 120;
    int AutosaveMinutes() const { return autosaveMinutes_; }
    void SetAutosaveMinutes(int minutes) { autosaveMinutes_ = std::clamp(minutes, 0, kMaxAutosaveMinutes); }

    bool UseAsDefault() const { return useAsDefault_; }
    void SetUseAsDefault(bool on) { useAsDefault_ = on; }

    // The settings as OK makes them from the base: the list index becomes 日数表示 (kept when no
    // item is selected) and the panel colours the four colours, a default colour stored as unset.
    TCoDisplaySettings Result(const TCoDisplaySettings& base) const;
    // OK: the result becomes the settings; with "デフォルトとして使用する" checked they are also
    // written to the settings file (when it exists on disk). The settings are taken before the
    // file is written, so a failed write (ESettingsFileError) still leaves them in force.
    void Confirm(TCoDisplaySettings& settings, TIniFile* settingsFile) const;

private:
    static std::size_t Index(DisplayColour which) { return static_cast<std::size_t>(which); }

    int dayIndex_ = 0;
    std::array<TRGBColour, 4> panels_{};
    bool useAsDefault_ = false;
    int autosaveMinutes_ = 5;
};

} // namespace kivora

/*
 * Maps each view mode number to its four texts through one constant table, and decides from a
 * change count which modes the menu offers.
 */
#include "core/app/ViewModeTexts.h"

#include <array>

namespace kivora {
namespace {

struct ModeTexts {
    std::string_view menu;
    std::string_view box;
    std::string_view upper;
    std::string_view lower;
};

// Rows are indexed by mode number 0 to 6, so their order is the mode numbering that IsModeOffered
// tests.
constexpr std::array<ModeTexts, kViewModeCount> kModes{{
    {"発注工程", "発注工程", "", "当初"},
    {"発注工程(上段に前回を表示)", "発注工程", "上段 ： 前回", "下段 ： 今回"},
    {"発注工程(上段に当初を表示)", "発注工程", "上段 ： 当初", "下段 ： 今回"},
    {"実施工程(上段に当初を表示)", "実施工程", "上段 ： 当初", "下段 ： 計画"},
    {"実績工程(上段に今回を表示)", "実績工程", "上段 ： 今回", "下段 ： 実績"},
    {"実績工程(上段に当初を表示)", "実績工程", "上段 ： 当初", "下段 ： 実績"},
    {"実績工程(上段に計画を表示)", "実績工程", "上段 ： 計画", "下段 ： 実績"},
}};

const ModeTexts& Texts(std::uint8_t mode) {
    // An out-of-range mode falls back to mode 0's texts, so the getters never index past the
    // table; IsModeOffered returns false for such a mode instead.
    return kModes[mode < kViewModeCount ? mode : 0];
}

} // namespace

std::string_view ViewModeMenuCaption(std::uint8_t mode) {
    return Texts(mode).menu;
}
std::string_view ViewModeBoxCaption(std::uint8_t mode) {
    return Texts(mode).box;
}
std::string_view UpperRowLabel(std::uint8_t mode) {
    return Texts(mode).upper;
}
std::string_view LowerRowLabel(std::uint8_t mode) {
    return Texts(mode).lower;
}

bool IsModeOffered(std::uint8_t mode, std::int32_t changeCount) {
    if (mode >= kViewModeCount) return false;
    // For example, a change count of 1 offers modes 2 to 6 and leaves out mode 1, whose upper row
    // shows "前回".
    if (changeCount <= 0) return mode == 0 || mode == 3 || mode == 5 || mode == 6;
    if (changeCount == 1) return mode >= 2;
    return mode >= 1;
}

std::vector<std::uint8_t> OfferedModes(std::int32_t changeCount) {
    std::vector<std::uint8_t> modes;
    for (std::uint8_t m = 0; m < kViewModeCount; ++m)
        if (IsModeOffered(m, changeCount)) modes.push_back(m);
    return modes;
}

} // namespace kivora

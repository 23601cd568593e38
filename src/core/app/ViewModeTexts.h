#pragma once
// The texts of the seven view modes: the mode menu items, the mode box caption, the labels of the
// upper and lower rows, and which modes the menu offers for a change count.
#include <cstdint>
#include <string_view>
#include <vector>

namespace kivora {

inline constexpr int kViewModeCount = 7;

// The item of the 表示 menu, "発注工程(上段に前回を表示)" and so on.
std::string_view ViewModeMenuCaption(std::uint8_t mode);
// The caption of the mode box "計画モード": "発注工程", "実施工程" or "実績工程".
std::string_view ViewModeBoxCaption(std::uint8_t mode);
// "上段 ： 前回" ...; empty in mode 0, which has no upper row label.
std::string_view UpperRowLabel(std::uint8_t mode);
// "下段 ： 今回" ...; mode 0 shows "当初" alone.
std::string_view LowerRowLabel(std::uint8_t mode);
// Whether the dividing line between the two labels is drawn (every mode but 0).
inline bool ShowsRowDivider(std::uint8_t mode) {
    return mode != 0;
}
// The modes offered for change count n: 0, 3, 5, 6 at n = 0; 2 to 6 at n = 1; 1 to 6 from n = 2.
bool IsModeOffered(std::uint8_t mode, std::int32_t changeCount);
std::vector<std::uint8_t> OfferedModes(std::int32_t changeCount);

} // namespace kivora

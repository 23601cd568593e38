#pragma once
#include <string_view>

namespace kivora {

// Kept apart from other trims of the tree: calendar texts also drop the ideographic space.
// The text without leading and trailing blanks (control characters, spaces and the ideographic space).
inline std::string_view TrimCalendarText(std::string_view text) {
    constexpr std::string_view kIdeographicSpace = "\u3000";
    for (;;) {
        const std::size_t before = text.size();
        while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
            text.remove_prefix(1);
        while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
            text.remove_suffix(1);
        if (text.starts_with(kIdeographicSpace)) text.remove_prefix(kIdeographicSpace.size());
        if (text.ends_with(kIdeographicSpace)) text.remove_suffix(kIdeographicSpace.size());
        if (text.size() == before) return text;
    }
}

} // namespace kivora

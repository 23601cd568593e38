/*
 * Builds the value names and placement strings kept under "<root>\Forms", and fits stored
 * rectangles back onto the monitors. ParsePlacement reads what FormatPlacement writes, falling
 * back item by item to the window's current bounds. RestoredBounds then picks a monitor with
 * WorkAreaFor and moves the rectangle into that monitor's work area with ClampToWorkArea. The
 * store functions only join FormsKey with a value name and pass strings through TRegistryStore.
 */
#include "core/settings/FormPlacement.h"

#include "core/common/NumberText.h"
#include "core/settings/SettingsText.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <limits>
#include <vector>

namespace kivora {

namespace {

// Keeps empty items and always returns at least one: "" gives {""}, and "1,,3," gives {"1", "",
// "3", ""}.
std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> items;
    for (;;) {
        const std::size_t comma = text.find(',');
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return items;
        text.remove_prefix(comma + 1);
    }
}

// Drops one leading '+', which std::from_chars does not accept. The whole rest must be an int, so
// "12x", "" and an out-of-range number all give nullopt.
std::optional<int> ParseInt(std::string_view text) {
    text = TrimBlanks(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

long long OverlapArea(const TRect& a, const TRect& b) {
    // Each side is floored at 0 for rectangles that do not meet, and only the product is taken in
    // long long. For {0,0,100,100} and {50,80,100,100}: w = 100 - 50 = 50, h = 100 - 80 = 20, area
    // 1000.
    const long long w = std::max(0, std::min(a.right(), b.right()) - std::max(a.left, b.left));
    const long long h = std::max(0, std::min(a.bottom(), b.bottom()) - std::max(a.top, b.top));
    return w * h;
}

} // namespace

std::string FormsKey(std::string_view rootKey) {
    return std::string(rootKey) + "\\Forms";
}

std::string WindowBaseName(std::string_view windowName) {
    // Only an all-digit suffix after the last '_' is dropped: "FrmEdit_2" gives "FrmEdit", while
    // "FrmEdit_" and "FrmEdit_a1" stay whole.
    const std::size_t underscore = windowName.rfind('_');
    if (underscore == std::string_view::npos || underscore + 1 == windowName.size())
        return std::string(windowName);
    const std::string_view suffix = windowName.substr(underscore + 1);
    const bool number =
        std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
    return std::string(number ? windowName.substr(0, underscore) : windowName);
}

std::string PlacementValueName(TScreenSize screen, const std::filesystem::path& program,
                               std::string_view windowName) {
    return fmt::format("{}x{}.{}_{}", screen.width, screen.height, program.stem().string(),
                       WindowBaseName(windowName));
}

std::string ParamValueName(std::string_view placementName, std::string_view suffix) {
    return std::string(placementName) + std::string(suffix);
}

std::optional<TFormPlacement> ParsePlacement(std::string_view text, const TRect& current) {
    if (TrimBlanks(text).empty()) return std::nullopt;
    const std::vector<std::string_view> items = SplitCommas(text);
    // An item that is absent or fails ParseInt takes the fallback. For example, "2,10,20" with
    // current {0,0,800,600} gives Maximised at left 20, top 10, size 800x600.
    auto item = [&](std::size_t index, int fallback) {
        return index < items.size() ? ParseInt(items[index]).value_or(fallback) : fallback;
    };
    TFormPlacement placement;
    const int state = item(0, 0);
    // Any other state, including unreadable text, is Normal.
    placement.state = state == 2   ? WindowState::Maximised
                      : state == 1 ? WindowState::Minimised
                                   : WindowState::Normal;
    // TRect's members run left, top, width, height, while the text holds top before left; hence
    // items 2 and 1.
    placement.bounds = {item(2, current.left), item(1, current.top), item(3, current.width),
                        item(4, current.height)};
    return placement;
}

std::string FormatPlacement(const TFormPlacement& placement) {
    const TRect& r = placement.bounds;
    return fmt::format("{},{},{},{},{}", static_cast<int>(placement.state), r.top, r.left, r.width, r.height);
}

TRect WorkAreaFor(std::span<const TMonitor> monitors, const TRect& rect) {
    const TMonitor* best = &monitors.front();
    // Starting at 0 with a strict > means another monitor must overlap by a positive area to
    // replace the first. On equal overlap the earlier monitor stays.
    long long bestArea = 0;
    for (const auto& monitor : monitors) {
        if (const long long area = OverlapArea(monitor.bounds, rect); area > bestArea) {
            best = &monitor;
            bestArea = area;
        }
    }
    return best->workArea;
}

TRect ClampToWorkArea(const TRect& workArea, const TRect& rect, bool sizeable) {
    TRect r = rect;
    if (sizeable) {
        r.width = std::min(r.width, workArea.width);
        r.height = std::min(r.height, workArea.height);
    }
    r.left = std::max(r.left, workArea.left);
    r.top = std::max(r.top, workArea.top);
    // Work area {0,0,1000,800} and rect {900,-50,300,200}: top becomes 0, then right 1200 exceeds
    // 1000, so left moves back 200 to 700, giving {700,0,300,200}.
    if (r.right() > workArea.right()) r.left -= r.right() - workArea.right();
    if (r.bottom() > workArea.bottom()) r.top -= r.bottom() - workArea.bottom();
    return r;
}

TRect CentreRect(const TRect& area, const TRect& rect, const TRect& workArea, bool sizeable) {
    // Integer division truncates: area {0,0,1000,800} and a 300x200 rect give left 350, top 300.
    const TRect centred{area.left + (area.width - rect.width) / 2, area.top + (area.height - rect.height) / 2,
                        rect.width, rect.height};
    return ClampToWorkArea(workArea, centred, sizeable);
}

TRect RestoredBounds(std::span<const TMonitor> monitors, const TRect& stored, const TRect& current,
                     bool sizeable) {
    TRect wanted = stored;
    // The size is replaced before the monitor is chosen, so overlap is measured with the size the
    // window will actually have.
    if (!sizeable) {
        wanted.width = current.width;
        wanted.height = current.height;
    }
    return ClampToWorkArea(WorkAreaFor(monitors, wanted), wanted, sizeable);
}

std::optional<int> ParseTreePanelWidth(std::string_view paramText) {
    if (TrimBlanks(paramText).empty()) return std::nullopt;
    const std::string_view first = paramText.substr(0, paramText.find(','));
    const std::int64_t width = ReadInteger(first);
    // The upper bound is int's maximum, so the 64-bit reading always fits the cast.
    return static_cast<int>(
        std::clamp<std::int64_t>(width, kMinTreePanelWidth, std::numeric_limits<int>::max()));
}

std::optional<TFormPlacement> RestoreFormPlacement(const TRegistryStore& store, std::string_view rootKey,
                                                   std::string_view valueName, const TRect& current) {
    return ParsePlacement(store.ReadString(FormsKey(rootKey), valueName), current);
}

void SaveFormPlacement(const TRegistryStore& store, std::string_view rootKey, std::string_view valueName,
                       const TFormPlacement& placement) {
    store.WriteString(FormsKey(rootKey), valueName, FormatPlacement(placement));
}

std::optional<std::string> ReadFormParam(const TRegistryStore& store, std::string_view rootKey,
                                         std::string_view paramName) {
    // Loads the whole key so the value's type can be checked; a value that is missing or not a
    // string gives nullopt.
    const TRegKey key = store.LoadKey(FormsKey(rootKey));
    const RegValue* value = key.Find(paramName);
    if (value == nullptr || value->type != RegType::String) return std::nullopt;
    return value->text;
}

void SaveFormParam(const TRegistryStore& store, std::string_view rootKey, std::string_view paramName,
                   std::string_view value) {
    store.WriteString(FormsKey(rootKey), paramName, value);
}

} // namespace kivora

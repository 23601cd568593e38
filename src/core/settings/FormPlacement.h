#pragma once
// Window placements under "<root>\Forms": one string value per window and screen size, and the
// arithmetic that puts a stored rectangle back on a screen. Everything here works on plain
// rectangles; the windows themselves are the GUI's.
#include "core/settings/RegistryStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kivora {

struct TRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const TRect&) const = default;
};

struct TScreenSize {
    int width = 0;
    int height = 0;
};

enum class WindowState : std::uint8_t { Normal = 0, Minimised = 1, Maximised = 2 };

struct TFormPlacement {
    WindowState state = WindowState::Normal;
    TRect bounds; // the normal (not maximised) bounds
    bool operator==(const TFormPlacement&) const = default;
};

struct TMonitor {
    TRect bounds;
    TRect workArea;
};

// The width of the main window's breakdown-tree panel is never restored below this.
inline constexpr int kMinTreePanelWidth = 320;

// "<root>\Forms".
std::string FormsKey(std::string_view rootKey);

// "1920x1080.kivora_FrmCoEditZTR": screen size, program file name without folder and extension,
// window name without a trailing "_<number>" instance suffix.
std::string PlacementValueName(TScreenSize screen, const std::filesystem::path& program,
                               std::string_view windowName);
std::string WindowBaseName(std::string_view windowName);
// The name of a window's further values: ".Param", ".Param1", ".Param2".
std::string ParamValueName(std::string_view placementName, std::string_view suffix = ".Param");

// "state,top,left,width,height". Items that are missing or not integers keep the current
// bounds' values (the state reads as normal). An empty text is no placement.
std::optional<TFormPlacement> ParsePlacement(std::string_view text, const TRect& current);
std::string FormatPlacement(const TFormPlacement& placement);

// The work area of the monitor that holds most of the rectangle; the primary (first) monitor's
// when none holds any of it. Needs at least one monitor.
TRect WorkAreaFor(std::span<const TMonitor> monitors, const TRect& rect);
// A sizeable window is first shrunk to the work area; then the rectangle is moved right and down
// so that its left and top lie inside the area, and left and up so that its right and bottom do.
TRect ClampToWorkArea(const TRect& workArea, const TRect& rect, bool sizeable);
// The rectangle centred on the area (a work area, or the bounds of an owner window), then clamped
// to the work area.
TRect CentreRect(const TRect& area, const TRect& rect, const TRect& workArea, bool sizeable);
// The bounds a restored window takes: the stored bounds clamped to their monitor's work area;
// a window that is not sizeable keeps its current width and height.
TRect RestoredBounds(std::span<const TMonitor> monitors, const TRect& stored, const TRect& current,
                     bool sizeable);

// The breakdown-tree panel width from the main window's ".Param" text: its first item, at least
// kMinTreePanelWidth; nothing when the text is empty.
std::optional<int> ParseTreePanelWidth(std::string_view paramText);

// Reading and writing the values of one window under "<root>\Forms".
std::optional<TFormPlacement> RestoreFormPlacement(const TRegistryStore& store, std::string_view rootKey,
                                                   std::string_view valueName, const TRect& current);
void SaveFormPlacement(const TRegistryStore& store, std::string_view rootKey, std::string_view valueName,
                       const TFormPlacement& placement);
std::optional<std::string> ReadFormParam(const TRegistryStore& store, std::string_view rootKey,
                                         std::string_view paramName);
void SaveFormParam(const TRegistryStore& store, std::string_view rootKey, std::string_view paramName,
                   std::string_view value);

} // namespace kivora

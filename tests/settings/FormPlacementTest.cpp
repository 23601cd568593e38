/*
 * Tests window placement helpers: value names per screen size, program and window, the placement
 * text, clamping to a monitor's work area, centring, the tree panel width, and storage in a
 * registry-style store under a root key with a Forms subkey.
 */
#include "core/settings/FormPlacement.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// A name is the width by height, the program file name without folder or extension, and the window
// name. A trailing _2 is dropped, while Frm_ and Frm_12a stay as they are.
TEST(FormPlacement, ValueNames) {
    const struct {
        TScreenSize screen;
        const char* program;
        const char* window;
        const char* name;
    } cases[] = {
        {{1920, 1080}, "/opt/kivora/kivora", "FrmCoEditZTR", "1920x1080.kivora_FrmCoEditZTR"},
        {{1920, 1080}, "/opt/kivora/kivora", "FrmCoTrEdit_2", "1920x1080.kivora_FrmCoTrEdit"},
        {{1280, 1024}, "C:/QK/QKZTR.exe", "Frm_Main", "1280x1024.QKZTR_Frm_Main"},
        {{800, 600}, "kivora", "Frm_", "800x600.kivora_Frm_"},
        {{800, 600}, "kivora", "Frm_12a", "800x600.kivora_Frm_12a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlacementValueName(c.screen, c.program, c.window), c.name) << c.window;
    EXPECT_EQ(ParamValueName("1920x1080.kivora_FrmCoEditZTR"), "1920x1080.kivora_FrmCoEditZTR.Param");
}

// Items are state, top, left, width and height. An empty or non-numeric item keeps the current
// value, so 0,x,-40,,600 keeps top 20 and width 300. Empty text gives no placement.
TEST(FormPlacement, ParseAndFormat) {
    const TRect current{10, 20, 300, 200};
    const struct {
        const char* text;
        std::optional<TFormPlacement> placement;
    } cases[] = {
        {"0,100,50,800,600", TFormPlacement{WindowState::Normal, {50, 100, 800, 600}}},
        {"2,0,0,1024,768", TFormPlacement{WindowState::Maximised, {0, 0, 1024, 768}}},
        {"1,5,6,7,8", TFormPlacement{WindowState::Minimised, {6, 5, 7, 8}}},
        {"2,100",
         TFormPlacement{WindowState::Maximised, {10, 100, 300, 200}}}, // missing items keep the current
        {"0,x,-40,,600", TFormPlacement{WindowState::Normal, {-40, 20, 300, 600}}},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePlacement(c.text, current), c.placement) << c.text;
    EXPECT_EQ(FormatPlacement({WindowState::Maximised, {50, 100, 800, 600}}), "2,100,50,800,600");
}

// An overhang is moved back: 900 + 800 passes 1280, so left becomes 480, and top becomes 984 - 600
// = 384. A sizeable window that is too big shrinks to the area. A fixed one aligns right and
// bottom, giving left 1280 - 1920 = -640 and top -96.
TEST(FormPlacement, ClampToTheWorkArea) {
    const TRect area{0, 0, 1280, 984}; // a 1280x1024 screen less its task bar
    const struct {
        TRect rect;
        bool sizeable;
        TRect placed;
    } cases[] = {
        {{100, 100, 800, 600}, true, {100, 100, 800, 600}},       // inside: unchanged
        {{-50, -20, 800, 600}, true, {0, 0, 800, 600}},           // moved right and down
        {{900, 700, 800, 600}, true, {480, 384, 800, 600}},       // moved left and up
        {{100, 100, 1920, 1080}, true, {0, 0, 1280, 984}},        // sizeable: shrunk to the area
        {{100, 100, 1920, 1080}, false, {-640, -96, 1920, 1080}}, // fixed size: right and bottom win
    };
    for (const auto& c : cases) {
        const TRect placed = ClampToWorkArea(area, c.rect, c.sizeable);
        EXPECT_EQ(placed, c.placed) << c.rect.left << "," << c.rect.top << " sizeable " << c.sizeable;
    }
    // A work area that does not start at the origin (task bar on the left, second monitor).
    EXPECT_EQ(ClampToWorkArea({1920, 40, 1280, 984}, {100, 0, 400, 300}, true), (TRect{1920, 40, 400, 300}));
}

// The window at 1800 has 120 pixels on the primary monitor and 280 on the second, so the second
// wins; a window on neither gets the first. RestoredBounds clamps to that area, and a fixed-size
// window takes its size from the third argument.
TEST(FormPlacement, WorkAreaOfTheMonitorHoldingMostOfTheWindow) {
    const TMonitor monitors[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},      // primary
        {{1920, 0, 1280, 1024}, {1920, 0, 1280, 984}}, // right of it
    };
    EXPECT_EQ(WorkAreaFor(monitors, {100, 100, 400, 300}), monitors[0].workArea);
    EXPECT_EQ(WorkAreaFor(monitors, {1800, 100, 400, 300}), monitors[1].workArea);  // mostly on the right
    EXPECT_EQ(WorkAreaFor(monitors, {5000, 5000, 400, 300}), monitors[0].workArea); // on none: primary
    // Restoring a sizeable window stored on the second monitor, larger than it.
    EXPECT_EQ(RestoredBounds(monitors, {2000, 50, 1500, 1200}, {}, true), (TRect{1920, 0, 1280, 984}));
    // A fixed-size window keeps its own size.
    EXPECT_EQ(RestoredBounds(monitors, {10, 10, 999, 999}, {0, 0, 400, 300}, false),
              (TRect{10, 10, 400, 300}));
}

// (1920 - 800) / 2 = 560 and (1040 - 600) / 2 = 220. Over the owner, the dialog first centres at
// left 1500, top 750, then is pulled back to 1320, 640.
TEST(FormPlacement, CentreOnAreaOrOwner) {
    const TRect work{0, 0, 1920, 1040};
    EXPECT_EQ(CentreRect(work, {0, 0, 800, 600}, work, true), (TRect{560, 220, 800, 600}));
    // Over an owner near the edge: centred, then pulled back inside.
    EXPECT_EQ(CentreRect({1700, 900, 200, 100}, {0, 0, 600, 400}, work, false), (TRect{1320, 640, 600, 400}));
}

// Only the first comma item counts. Values below 320 and non-numeric text give 320, and empty text
// gives nothing.
TEST(FormPlacement, TreePanelWidthHasAMinimum) {
    EXPECT_EQ(ParseTreePanelWidth("200"), 320);
    EXPECT_EQ(ParseTreePanelWidth("450"), 450);
    EXPECT_EQ(ParseTreePanelWidth("450,1,2"), 450);
    EXPECT_EQ(ParseTreePanelWidth("abc"), 320);
    EXPECT_EQ(ParseTreePanelWidth(""), std::nullopt);
}

// Placements go under root plus \Forms, keyed by screen size, so one stored at 1920x1080 is not
// found at 1280x1024. The stored width of 200 reads back as 320.
TEST(FormPlacement, StoredPerScreenSize) {
    test::TempFolder dir;
    const TRegistryStore store(dir.path());
    const std::string root = "Software\\OrvexSystem\\QKZTR";
    const std::string at1080 = PlacementValueName({1920, 1080}, "kivora", "FrmCoEditZTR");
    const std::string at1024 = PlacementValueName({1280, 1024}, "kivora", "FrmCoEditZTR");
    const TFormPlacement placement{WindowState::Maximised, {50, 100, 800, 600}};
    SaveFormPlacement(store, root, at1080, placement);
    SaveFormParam(store, root, ParamValueName(at1080), "200");

    EXPECT_EQ(store.ReadString(root + "\\Forms", at1080), "2,100,50,800,600");
    EXPECT_EQ(RestoreFormPlacement(store, root, at1080, {}), placement);
    EXPECT_EQ(RestoreFormPlacement(store, root, at1024, {}), std::nullopt); // centred instead
    EXPECT_EQ(ParseTreePanelWidth(ReadFormParam(store, root, ParamValueName(at1080)).value_or("")), 320);
    EXPECT_EQ(ReadFormParam(store, root, ParamValueName(at1024)), std::nullopt);
}

} // namespace
} // namespace kivora

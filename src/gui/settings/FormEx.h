#pragma once
// The base of Kivora's dialogs: each keeps its placement per screen size under "<root>\Forms",
// is centred over its owner when it has none, shows the busy cursor while a modal child blocks it,
// and can let Enter move the focus to the next control.
#include "core/settings/FormPlacement.h"
#include "core/settings/RegistryStore.h"

#include <QDialog>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kivora {

// Where window placements are kept.
struct TPlacementStore {
    TRegistryStore store;
    std::string rootKey;           // "Software\OrvexSystem\<root>"
    std::filesystem::path program; // the program's file, whose name is part of each value name
};

// A window that keeps the placement store for itself and the dialogs it owns (the main window,
// once the settings root is known). Windows without such an owner are only centred.
class IPlacementOwner {
public:
    virtual const TPlacementStore* Placements() const = 0;

protected:
    ~IPlacementOwner() = default;
};
// The store of the nearest owner among the window and its parents; none when there is none.
const TPlacementStore* PlacementStoreOf(const QWidget& window);

// The screens as the placement rules see them, the primary screen first.
std::vector<TMonitor> ScreenMonitors();
// The placement value name of a window ("1920x1080.kivora_FrmCoAtrb") at the primary screen's size.
std::string PlacementName(const QWidget& window, const std::filesystem::path& program);
// Reads the window's stored placement and applies it (clamped to its screen); false when there is
// none (or no store). sizeable: whether the stored width and height are taken.
bool RestoreWindowPlacement(QWidget& window, bool sizeable);
// Writes the window's state and normal bounds.
void SaveWindowPlacement(const QWidget& window);
// Centres the window over the owner (on the primary screen's work area when there is none).
void CentreWindow(QWidget& window, const QWidget* owner);

class TFormEx : public QDialog {
    Q_OBJECT
public:
    // name: the window's name, which also names its stored placement.
    TFormEx(QWidget* parent, const QString& name);

    // Enter (on anything but a push button) moves the focus to the next control.
    void SetEnterMovesFocus(bool on) { enterMovesFocus_ = on; }
    bool Sizeable() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool placed_ = false;
    bool enterMovesFocus_ = false;
};

} // namespace kivora

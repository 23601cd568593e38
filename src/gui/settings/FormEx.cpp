/*
 * Dialogs are tied to the placement rules here. Helpers convert between QRect and TRect, find the
 * placement store through the parent chain, list the screens, and read or write a window's
 * placement. TFormEx uses them on its first show, restoring a stored placement or else centring
 * over its parent, and saves the placement in done. It also turns Enter into a move to the next
 * control and shows the busy cursor while a modal child blocks it.
 */
#include "gui/settings/FormEx.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

namespace kivora {
namespace {

TRect ToRect(const QRect& r) {
    return {r.left(), r.top(), r.width(), r.height()};
}
QRect ToQRect(const TRect& r) {
    return {r.left, r.top, r.width, r.height};
}

TRect NormalBounds(const QWidget& window) {
    const bool special = window.isMaximized() || window.isMinimized();
    const QRect normal = window.normalGeometry();
    // For a maximised or minimised window the normal geometry is used, so the stored bounds are
    // the size it is restored to. An invalid normal geometry falls back to the current geometry.
    return ToRect(special && normal.isValid() ? normal : window.geometry());
}

} // namespace

const TPlacementStore* PlacementStoreOf(const QWidget& window) {
    // The nearest owner's answer is returned even when it is null; owners farther up are not
    // asked.
    for (const QWidget* w = &window; w != nullptr; w = w->parentWidget())
        if (const auto* owner = dynamic_cast<const IPlacementOwner*>(w)) return owner->Placements();
    return nullptr;
}

std::vector<TMonitor> ScreenMonitors() {
    std::vector<TMonitor> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) monitors.push_back({ToRect(primary->geometry()), ToRect(primary->availableGeometry())});
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            monitors.push_back({ToRect(screen->geometry()), ToRect(screen->availableGeometry())});
    // Callers take front() for the primary screen, so a single 1024x768 monitor is pushed when Qt
    // reports no screens at all.
    if (monitors.empty()) monitors.push_back({{0, 0, 1024, 768}, {0, 0, 1024, 768}});
    return monitors;
}

std::string PlacementName(const QWidget& window, const std::filesystem::path& program) {
    const TRect screen = ScreenMonitors().front().bounds;
    // The primary screen's size is part of the name, so each screen resolution keeps its own
    // placement for a window.
    return PlacementValueName({screen.width, screen.height}, program, window.objectName().toStdString());
}

bool RestoreWindowPlacement(QWidget& window, bool sizeable) {
    const TPlacementStore* store = PlacementStoreOf(window);
    if (!store) return false;
    // The window's current geometry, after adjustSize on first show, is passed as the fallback for
    // the restore rules.
    const TRect current = ToRect(window.geometry());
    const auto placement =
        RestoreFormPlacement(store->store, store->rootKey, PlacementName(window, store->program), current);
    if (!placement) return false;
    window.setGeometry(ToQRect(RestoredBounds(ScreenMonitors(), placement->bounds, current, sizeable)));
    // A minimised window comes back normal.
    if (placement->state == WindowState::Maximised) window.setWindowState(Qt::WindowMaximized);
    return true;
}

void SaveWindowPlacement(const QWidget& window) {
    const TPlacementStore* store = PlacementStoreOf(window);
    if (!store) return;
    TFormPlacement placement;
    placement.state = window.isMaximized()   ? WindowState::Maximised
                      : window.isMinimized() ? WindowState::Minimised
                                             : WindowState::Normal;
    // The normal bounds are stored even for a maximised window, so it can be restored and later
    // un-maximised to a sensible size.
    placement.bounds = NormalBounds(window);
    try {
        SaveFormPlacement(store->store, store->rootKey, PlacementName(window, store->program), placement);
    } catch (const std::exception&) {
        // A placement that cannot be stored is not worth interrupting the user for.
    }
}

void CentreWindow(QWidget& window, const QWidget* owner) {
    const auto monitors = ScreenMonitors();
    const TRect rect = ToRect(window.geometry());
    // With an owner, the window is centred over the owner's frame, using the work area the owner
    // is on. Without one, it is centred in the primary work area, using the work area of the
    // window's own rectangle.
    const TRect area = owner ? ToRect(owner->frameGeometry()) : monitors.front().workArea;
    const TRect work = WorkAreaFor(monitors, owner ? area : rect);
    const bool sizeable = window.minimumSize() != window.maximumSize();
    const TRect centred = CentreRect(area, rect, work, sizeable);
    window.move(centred.left, centred.top);
}

TFormEx::TFormEx(QWidget* parent, const QString& name) : QDialog(parent) {
    setObjectName(name);
}

bool TFormEx::Sizeable() const {
    return minimumSize() != maximumSize();
}

void TFormEx::showEvent(QShowEvent* event) {
    // Placement happens on the first show only. adjustSize runs first so that the layout's size is
    // the geometry handed to the restore and centre rules.
    if (!placed_) {
        placed_ = true;
        adjustSize();
        if (!RestoreWindowPlacement(*this, Sizeable())) CentreWindow(*this, parentWidget());
    }
    QDialog::showEvent(event);
}

void TFormEx::done(int result) {
    // Only a visible window has its placement saved, so closing a dialog that was never shown
    // stores nothing.
    if (isVisible()) SaveWindowPlacement(*this);
    QDialog::done(result);
}

void TFormEx::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QWidget* focus = focusWidget();
    // Push buttons keep Enter for pressing and text edits keep it for new lines. Enter with any
    // modifier also passes through to QDialog.
    const bool passes = qobject_cast<const QPushButton*>(focus) || qobject_cast<const QTextEdit*>(focus);
    if (enterMovesFocus_ && enter && event->modifiers() == Qt::NoModifier && !passes) {
        focusNextChild();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// WindowBlocked and WindowUnblocked come in pairs as a modal child opens and closes, so the cursor
// set here is always unset again.
bool TFormEx::event(QEvent* event) {
    // While a modal child is open this window answers the pointer with the busy cursor.
    if (event->type() == QEvent::WindowBlocked) setCursor(Qt::WaitCursor);
    if (event->type() == QEvent::WindowUnblocked) unsetCursor();
    return QDialog::event(event);
}

} // namespace kivora

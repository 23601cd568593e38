/*
 * Implements the field watcher's event filter. It consumes only an Enter or Return keypress,
 * turning it into leaving the field and moving the focus on through the tab chain; focus events
 * are reported and passed through.
 */
#include "gui/calendar/DialogSupport.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace kivora {

void TFieldWatcher::Watch(QWidget* field) {
    field->installEventFilter(this);
}

bool TFieldWatcher::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Leaving through Enter acts at once, so that a test or a fast typist sees the result.
            if (onLeave_) onLeave_(widget);
            // Walks the focus chain to the next enabled, visible widget that takes tab focus. If
            // there is none, the loop returns to the field itself and the focus stays there.
            QWidget* next = widget->nextInFocusChain();
            while (next != widget && !(next->isEnabled() && next->isVisible() &&
                                       (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus))
                next = next->nextInFocusChain();
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        if (onEnter_) onEnter_(widget);
        break;
    case QEvent::FocusOut:
        if (onLeave_) onLeave_(widget);
        break;
    default:
        break;
    }
    return false;
}

} // namespace kivora

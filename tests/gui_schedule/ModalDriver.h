#pragma once
// Drives the modal dialog that the code under test opens: the action runs once the dialog of the
// expected type is the active modal widget.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kivora::testing {

template <typename Dialog> void WhenModal(std::function<void(Dialog&)> action, int triesLeft = 200) {
    QTimer::singleShot(10, [action = std::move(action), triesLeft] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            action(*dialog);
        } else if (triesLeft > 0) {
            WhenModal<Dialog>(action, triesLeft - 1);
        }
    });
}

} // namespace kivora::testing

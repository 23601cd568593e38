#pragma once
// Drives the modal dialog that the code under test opens: the action runs once a dialog of the
// expected type is the active modal widget.
//
//     const auto picker = testing::WhenModal<QDialog>([](QDialog& d) { d.accept(); });
//     QTest::mouseClick(button, Qt::LeftButton); // opens the dialog and returns when it closes
//
// The driver cannot hang a test: when no such dialog comes up in time, or the dialog is still open
// a second after the action (an assertion inside it ended it early), the modal dialogs still open
// are closed so that their exec() returns, and the test fails. The returned guard fails the test when it goes
// out of scope before any dialog appeared, and stops the polling, so that nothing leaks into the next test.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>

namespace kivora::testing {

// Closes every modal window, the innermost first, so that the exec() calls waiting on them return.
inline void CloseModals() {
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal) modal->hide();
    }
}

struct ModalState {
    bool seen = false;
    bool stopped = false;
    std::string what;
};

class [[nodiscard]] ModalWait {
public:
    explicit ModalWait(std::shared_ptr<ModalState> state) : state_(std::move(state)) {}
    ModalWait(ModalWait&&) = default;
    ModalWait& operator=(ModalWait&&) = delete;
    ModalWait(const ModalWait&) = delete;
    ModalWait& operator=(const ModalWait&) = delete;
    ~ModalWait() {
        if (!state_) return;
        if (!state_->seen && !state_->stopped) ADD_FAILURE() << "no " << state_->what << " became modal";
        state_->stopped = true;
    }

private:
    std::shared_ptr<ModalState> state_;
};

namespace detail {
// After the action: a dialog still open a second later would keep its exec() waiting for ever
// (an ASSERT that returned early, a refusal nobody answers), so it is closed and the test fails.
inline void WatchLeftOpen(std::shared_ptr<ModalState> state, QPointer<QWidget> dialog, int triesLeft) {
    QTimer::singleShot(10, [state, dialog, triesLeft] {
        if (state->stopped || !dialog || QApplication::activeModalWidget() != dialog) return;
        if (triesLeft > 0) return WatchLeftOpen(state, dialog, triesLeft - 1);
        ADD_FAILURE() << "the " << state->what << " stayed open after the action";
        CloseModals();
    });
}

template <typename Dialog>
void Poll(std::shared_ptr<ModalState> state, std::function<void(Dialog&)> action, int triesLeft) {
    QTimer::singleShot(10, [state, action = std::move(action), triesLeft] {
        if (state->stopped) return;
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            state->seen = true;
            QPointer<QWidget> guard(dialog);
            action(*dialog);
            // A failed ASSERT returned from the action and may have left the dialog open.
            if (::testing::Test::HasFatalFailure())
                CloseModals();
            else
                WatchLeftOpen(state, guard, 100);
        } else if (triesLeft > 0) {
            Poll<Dialog>(state, action, triesLeft - 1);
        } else {
            state->stopped = true;
            ADD_FAILURE() << "no " << state->what << " became modal in time";
            CloseModals();
        }
    });
}
} // namespace detail

// Polls every 10 ms, for about ten seconds by default: a file dialog on a busy machine takes
// seconds to appear.
template <typename Dialog> ModalWait WhenModal(std::function<void(Dialog&)> action, int tries = 1000) {
    auto state = std::make_shared<ModalState>();
    state->what = typeid(Dialog).name();
    detail::Poll<Dialog>(state, std::move(action), tries);
    return ModalWait(state);
}

} // namespace kivora::testing

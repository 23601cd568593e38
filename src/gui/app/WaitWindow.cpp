/*
 * Shows a modal dialog that cannot be closed while work runs on a std::thread. A local event loop
 * that excludes user input spins until the worker posts a queued quit. An exception from work is
 * caught on the worker and rethrown on the caller after the join and the cursor restore.
 */
#include "gui/app/WaitWindow.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>
#include <thread>

namespace kivora {

namespace {

// Escape and the close button do nothing: the work cannot be stopped half way.
class TWaitDialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

} // namespace

void RunBehindWaitWindow(QWidget* parent, const QString& title, const QString& text,
                         const std::function<void()>& work) {
    TWaitDialog window(parent);
    window.setObjectName(QStringLiteral("waitWindow"));
    window.setWindowTitle(title);
    window.setWindowFlag(Qt::WindowCloseButtonHint, false);
    window.setModal(true);
    auto* layout = new QVBoxLayout(&window);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    layout->addWidget(new QLabel(shown, &window));
    window.show();
    QApplication::setOverrideCursor(Qt::WaitCursor);

    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The quit is queued, so it runs in the loop's thread. It is posted even after a failure,
        // and a quit posted before exec starts waits in the queue.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QApplication::restoreOverrideCursor();
    if (failure) std::rethrow_exception(failure);
}

} // namespace kivora

#pragma once
// A small window with a title and a text and no buttons, shown while work that the user cannot
// cancel runs on a worker thread; the window keeps repainting and closes when the work is done.
#include <QString>
#include <functional>

class QWidget;

namespace kivora {

// Runs work on its own thread behind the wait window and returns when it has finished. The work
// owns copies of what it reads and touches no widget; what it produces is read after the return.
void RunBehindWaitWindow(QWidget* parent, const QString& title, const QString& text,
                         const std::function<void()>& work);

} // namespace kivora

// The Kivora editor: the main window over one schedule document, optionally opened from the
// command line.
#include "gui/app/MainPrompt.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SubsystemWindows.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivora"));
    kivora::TMainPrompt prompt;
    kivora::TFrmCoEditZTR window(&prompt);
    prompt.SetParent(&window);
    kivora::InstallSubsystemWindows(window, prompt);
    if (!window.Initialise()) return 1;
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) window.OpenFile(std::filesystem::path(args.at(1).toStdString()));
    window.show();
    return QApplication::exec();
}

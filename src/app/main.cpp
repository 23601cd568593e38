// The Kivora editor: the main window over one schedule document, optionally opened from the
// command line.
#include "gui/app/MainPrompt.h"
#include "gui/app/MainWindow.h"
#include "gui/app/QtTranslations.h"
#include "gui/app/SubsystemWindows.h"

#include <QApplication>
#include <QMessageBox>
#include <new>

namespace {

// Every command runs from an event: one that runs out of memory ends with a message, and the
// window (with the document) stays, instead of the program aborting.
class TKivoraApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::bad_alloc&) {
            QMessageBox::critical(nullptr, QStringLiteral("エラー"),
                                  QStringLiteral("メモリが不足したため処理を続けられません。"));
            return false;
        }
    }
};

} // namespace

int main(int argc, char* argv[]) {
    TKivoraApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivora"));
    kivora::LoadQtTranslations(app);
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

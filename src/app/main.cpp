// The Kivora editor: the main window over one schedule document, optionally opened from the
// command line.
#include "core/settings/SettingsPaths.h"
#include "gui/app/MainPrompt.h"
#include "gui/app/MainWindow.h"
#include "gui/app/QtTranslations.h"
#include "gui/app/SubsystemWindows.h"
#include "gui/settings/Application.h"

int main(int argc, char* argv[]) {
    kivora::TKivoraApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivora"));
    kivora::LoadQtTranslations(app);
    kivora::TMainPrompt prompt;
    kivora::TFrmCoEditZTR window(&prompt, kivora::UserConfigHome());
    prompt.SetParent(&window);
    app.SetErrorReporter([&prompt](std::string_view message) { prompt.Error(message); });
    kivora::InstallSubsystemWindows(window, prompt);
    if (!window.Initialise()) return 1;
    window.show();
    // A recovery copy left by a run that crashed is offered first; a file named on the command line
    // is opened when none was taken.
    const QStringList args = QApplication::arguments();
    if (!window.OfferRecovery() && args.size() > 1)
        window.OpenFile(std::filesystem::path(args.at(1).toStdString()));
    return QApplication::exec();
}

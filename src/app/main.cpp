// The Kivora editor: the main window over one schedule document, optionally opened from the
// command line.
#include "core/settings/SettingsPaths.h"
#include "gui/app/MainPrompt.h"
#include "gui/app/MainWindow.h"
#include "gui/app/QtTranslations.h"
#include "gui/app/SubsystemWindows.h"
#include "gui/settings/Application.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT end the run without the questions of closing the window but with its
// clean-up (the work folder removed, the document's lock released). The handler only writes the
// signal's number into a socket pair; the event loop reads it and stops, and the objects of the
// run are then destroyed as on any return from main.
class TStopSignals {
public:
    TStopSignals() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipe_) != 0) return;
        ::fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
        ::fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
        writeEnd_ = pipe_[1];
        notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Take(); });
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            Install(kSignals[i], old_[i]);
    }
    ~TStopSignals() {
        if (writeEnd_ >= 0)
            for (std::size_t i = 0; i < std::size(kSignals); ++i)
                ::sigaction(kSignals[i], &old_[i], nullptr);
        writeEnd_ = -1;
        notifier_.reset();
        if (pipe_[0] >= 0) ::close(pipe_[0]);
        if (pipe_[1] >= 0) ::close(pipe_[1]);
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // The signal that stopped the run; 0 while none came.
    int Caught() const { return caught_; }

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT};

    // A signal that the run was started to ignore (SIGINT of a job started in the background)
    // stays ignored.
    static void Install(int signal, struct sigaction& old) {
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
        struct sigaction action {};
        action.sa_handler = &TStopSignals::Handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }

    static void Handle(int signal) {
        const int saved = errno;
        const char number = static_cast<char>(signal);
        if (writeEnd_ >= 0) (void)!::write(writeEnd_, &number, 1);
        errno = saved;
    }

    void Take() {
        char number = 0;
        if (::read(pipe_[0], &number, 1) == 1 && caught_ == 0) caught_ = number;
        // Every running event loop ends, a modal dialog's too, and none started later runs.
        QCoreApplication::exit(0);
    }

    static inline volatile sig_atomic_t writeEnd_ = -1;
    struct sigaction old_[std::size(kSignals)]{};
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    int caught_ = 0;
};

int RunEditor(int argc, char* argv[], int& stopSignal) {
    kivora::TKivoraApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivora"));
    TStopSignals stop;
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
    if (!window.OfferRecovery() && args.size() > 1 && !stop.Caught())
        window.OpenFile(std::filesystem::path(args.at(1).toStdString()));
    // A signal taken before the main loop runs ends the run here (the loop would forget it).
    const int code = stop.Caught() ? 0 : QApplication::exec();
    stopSignal = stop.Caught();
    return code;
}

} // namespace

int main(int argc, char* argv[]) {
    int stopSignal = 0;
    const int code = RunEditor(argc, argv, stopSignal);
    // Cleaned up; the caller still learns that the signal ended the run.
    if (stopSignal != 0) ::raise(stopSignal);
    return code;
}

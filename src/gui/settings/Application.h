#pragma once
// The application object of Kivora's windows: an exception that leaves an event handler (a menu
// command, a dialog's button, a timer) ends up here instead of ending the program. The user sees
// it as an error message; the document stays open as the command left it.
#include <QApplication>
#include <functional>
#include <string>
#include <string_view>

namespace kivora {

class TKivoraApplication : public QApplication {
    Q_OBJECT
public:
    TKivoraApplication(int& argc, char** argv);

    // Shows the message of an escaped exception; a message box over the active window unless
    // replaced (tests record it).
    using TErrorReporter = std::function<void(std::string_view message)>;
    void SetErrorReporter(TErrorReporter reporter) { reporter_ = std::move(reporter); }

    bool notify(QObject* receiver, QEvent* event) override;

    // The text shown for an exception that left an event handler, and for running out of memory.
    static std::string EscapedErrorText(std::string_view what);
    static constexpr std::string_view kOutOfMemory = "メモリが不足したため処理を続けられません。";

private:
    void Report(const std::string& text) noexcept;

    TErrorReporter reporter_;
};

} // namespace kivora

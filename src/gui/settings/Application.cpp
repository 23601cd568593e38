/*
 * Exceptions that escape Qt's event dispatch are caught in notify and handed to Report. Report
 * uses the reporter installed by SetErrorReporter when there is one, and otherwise a critical
 * message box over the active window. notify then returns false, so the event counts as not
 * handled and the event loop keeps running.
 */
#include "gui/settings/Application.h"

#include <QMessageBox>
#include <exception>
#include <new>

namespace kivora {

TKivoraApplication::TKivoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKivoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        Report(std::string(kOutOfMemory));
    } catch (const std::exception& e) {
        Report(EscapedErrorText(e.what()));
    } catch (...) {
        Report(EscapedErrorText({}));
    }
    return false;
}

// With what "x", the result is the fixed sentence, a newline and then "x". An empty what, as in
// the catch-all, gives the sentence alone.
std::string TKivoraApplication::EscapedErrorText(std::string_view what) {
    std::string text = "処理を続けられませんでした。編集中のデータはそのまま残っています。";
    if (!what.empty()) text.append("\n").append(what);
    return text;
}

// Report runs inside notify's handlers, so anything the reporter or the message box throws is
// swallowed here.
void TKivoraApplication::Report(const std::string& text) noexcept {
    try {
        if (reporter_) {
            reporter_(text);
            return;
        }
        QMessageBox::critical(activeWindow(), QStringLiteral("エラー"),
                              QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    } catch (...) {
        // Nothing is left to tell the user with; the program carries on.
    }
}

} // namespace kivora

/*
 * Maps windows to manual topics. A fixed table pairs a window's class name, or a plain QDialog's
 * title, with its topic and an optional older topic. WindowTopicOf starts at the widget's window
 * and climbs through parent windows until Lookup finds an entry, and Lookup uses ClassName to read
 * the window's dynamic type through RTTI.
 */
#include "gui/help/HelpTopics.h"

#include "core/settings/PDFManual.h"

#include <QDialog>
#include <QWidget>

#include <array>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace kivora {
namespace {

// The first match wins, and several windows share a topic. The last three entries are window
// titles, which are compared only for plain QDialog windows.
constexpr std::array kWindowTopics{
    TWindowTopic{"TFrmCoEditZTR", kEditorHelpTopic, {}},
    TWindowTopic{"TFrmCoAtrb", "COATRB", {}},
    TWindowTopic{"TFrmCoConfig", "COCONFIG", {}},
    TWindowTopic{"TFrmHolidayList", "COHOLIDAY", {}},
    TWindowTopic{"TFrmHolidayEntry", "COHOLIDAY", {}},
    TWindowTopic{"TFrmRestdayList", "CORESTDAY", {}},
    TWindowTopic{"TFrmRestdayEntry", "CORESTDAY", {}},
    TWindowTopic{"TFrmCalendar", "COCALENDAR", {}},
    TWindowTopic{"TFrmCorrection", "COCORRECT", {}},
    TWindowTopic{"TFrmCoDtEdt", "COPERIOD", {}},
    TWindowTopic{"TFrmCoLnkZTR", "COLINK", {}},
    TWindowTopic{"TFrmCoTreeZTR", "COLINK", {}},
    TWindowTopic{"TFrmCoTrEdit", "COTREDIT", {}},
    TWindowTopic{"TFrmCoHisDlg", "COHISTORY", {}},
    TWindowTopic{"TFrmCoHisMemo", "COHISTORY", {}},
    TWindowTopic{"TFrmCsvImportChoice", "COCSV", {}},
    TWindowTopic{"TFrmCoESheetDlg", "COINPUTSHEET", {}},
    TWindowTopic{"TFrmCoMail", "COMAIL", {}},
    // The usage-days window shared the editor's topic before it had its own.
    TWindowTopic{"TFrmCoUDnEdit", "COUSAGEDAYS", kEditorHelpTopic},
    TWindowTopic{"TCoWeatherWindow", "COWEATHER", {}},
    TWindowTopic{"TUkyWbgtWindow", "CONONWORK", {}},
    TWindowTopic{"TFrmCoPlnDb", "COPLANDB", {}},
    TWindowTopic{"TFrmCoPlnAst", "COPLANDB", {}},
    TWindowTopic{"TFrmCoPlnDbAI", "COCASEDB", {}},
    TWindowTopic{"TFrmCoPlnAstAITypB", "COCASEDB", {}},
    TWindowTopic{"TChartPdfDialog", "COPDF", {}},
    TWindowTopic{"Excel出力", "COEXCEL", {}},
    TWindowTopic{"Excel出力(簡易版)", "COEXCEL", {}},
    TWindowTopic{"対象シート設定", "COEXCEL", {}},
};

// The dynamic class of the widget, without the namespace ("TFrmCoAtrb"). The type is read through
// RTTI, so windows without their own meta-object are told apart too.
std::string ClassName(const QWidget& widget) {
    const char* mangled = typeid(widget).name();
    int status = 0;
    // The demangled buffer comes from the ABI call and is released with std::free through the
    // unique_ptr.
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
    // When demangling fails, the mangled name is used instead.
    std::string text = status == 0 && name ? name.get() : mangled;
    const std::size_t colon = text.rfind("::");
    // Only the part after the last "::" is kept, so "kivora::TFrmCoAtrb" gives "TFrmCoAtrb".
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

const TWindowTopic* Lookup(const QWidget& window) {
    const std::string className = ClassName(window);
    // A QDialog used without a subclass has a class name that says nothing about it, so its title
    // is compared instead.
    const bool plainDialog = className == "QDialog";
    const std::string title = window.windowTitle().toStdString();
    for (const TWindowTopic& entry : kWindowTopics)
        if (entry.window == className || (plainDialog && entry.window == title)) return &entry;
    return nullptr;
}

} // namespace

std::span<const TWindowTopic> WindowTopics() { return kWindowTopics; }

const TWindowTopic* WindowTopicOf(const QWidget* widget) {
    // Climbs window by window, so a dialog with no entry that was opened from the editor window
    // gets the editor's topic; the walk ends at a window with no parent.
    for (const QWidget* w = widget ? widget->window() : nullptr; w != nullptr;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (const TWindowTopic* entry = Lookup(*w)) return entry;
    return nullptr;
}

} // namespace kivora

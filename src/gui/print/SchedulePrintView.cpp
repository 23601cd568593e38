#include "gui/print/SchedulePrintView.h"

#include "core/common/Prompt.h"
#include "core/report/SchedulePrint.h"
#include "gui/print/XlsCtrlView.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace kivora {

namespace {

// The hourglass while the pages are built, also when the building fails.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Builds the print book behind the hourglass and the progress window "処理中"; false with the
// message shown when there is nothing to print.
bool BuildBook(QWidget* parent, TQKXlsCtrl& ctrl, TCoEditWorkspace& ws, IPrompt& prompt) {
    TPrintBookResult result;
    {
        const TWaitCursor wait;
        const XlsProgressWindow progress(ctrl.Progress(), parent);
        result = BuildSchedulePrintBook(ctrl, ws);
    }
    if (!result.message.empty()) prompt.Error(result.message);
    return result.ready;
}

const TXlsPrnBookInfo& ActiveBook(TQKXlsCtrl& ctrl) {
    return ctrl.PrintBook().BookInfo(ctrl.PrintBook().ActiveIndex());
}

// The printer check; false with its message shown when there is no default printer.
bool PrinterThere(const TQKXlsCtrl& ctrl, IPrompt& prompt) {
    try {
        ctrl.CheckPrinter();
        return true;
    } catch (const EXlsPrinterError& error) {
        prompt.Error(error.what());
        return false;
    }
}

} // namespace

bool TSchedulePrinter::AskPrinter(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    return dialog.exec() == QDialog::Accepted;
}

void ShowSchedulePreview(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                         const std::function<std::string()>& defaultPrinterName) {
    TQKXlsCtrl ctrl(defaultPrinterName);
    if (!BuildBook(parent, ctrl, ws, prompt)) return;
    XlsPrnShowPreview(parent, ActiveBook(ctrl), [&ctrl, &prompt] { return PrinterThere(ctrl, prompt); });
}

bool PrintSchedule(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TSchedulePrinter& printer) {
    TQKXlsCtrl ctrl(printer.defaultPrinterName);
    if (!PrinterThere(ctrl, prompt)) return false;
    if (!BuildBook(parent, ctrl, ws, prompt)) return false;
    const TXlsPrnBookInfo& book = ActiveBook(ctrl);
    QPrinter device(QPrinter::HighResolution);
    XlsPrnSetUpPrinter(device, book);
    if (!printer.choose || !printer.choose(device, parent)) return false;
    if (XlsPrnPrintBook(device, book)) return true;
    prompt.Error("印刷できませんでした。");
    return false;
}

} // namespace kivora

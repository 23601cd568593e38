#pragma once
// The main window's "印刷プレビュー..." and "印刷...": the schedule workbook of the sheets chosen in
// "対象シート設定", built through the print backend, shown in the print preview window or printed
// with the preview's page set-up. Only printing needs a default printer.
#include "gui/print/XlsPrnPainter.h"

#include <functional>
#include <string>

class QPrinter;
class QWidget;

namespace kivora {

class IPrompt;
class TCoEditWorkspace;

struct TSchedulePrinter {
    // The printer check's question: the default printer's name, "" when there is none.
    std::function<std::string()> defaultPrinterName = XlsDefaultPrinterName;
    // Lets the user choose the printer and the copies (the print dialog); false when cancelled.
    std::function<bool(QPrinter&, QWidget*)> choose = AskPrinter;

    static bool AskPrinter(QPrinter& printer, QWidget* parent);
};

// Shows the pages in the print preview window, which needs no printer; printing from it runs the
// printer check first. Errors go to the prompt.
void ShowSchedulePreview(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                         const std::function<std::string()>& defaultPrinterName = XlsDefaultPrinterName);

// Prints the pages after the printer check ("デフォルト プリンタが存在しません") and the print
// dialog; true when they went to the printer.
bool PrintSchedule(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                   const TSchedulePrinter& printer = {});

} // namespace kivora

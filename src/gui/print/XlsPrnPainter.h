#pragma once
// Paints the grid sheets of a print book on pages: values as the cells show them, fills, fonts,
// borders, merged cells, the diagonals and outline boxes, with the title rows and columns on every
// page and the headers and footers with page numbers. The same pages go to PDF, to the print
// preview window and to a printer.
#include "core/workbook/XlsPages.h"
#include "core/workbook/XlsPrn.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <functional>
#include <string>

class QPrinter;
class QWidget;

namespace kivora {

// Sets the device's paper to the layout's (oriented, no margins).
void XlsPrnSetPaper(QPagedPaintDevice& device, const XlsPageLayout& layout);

// Paints every page of every sheet of the book, each sheet on its own paper. The painter must be
// active on the device, whose paper is already set to the first sheet's.
void XlsPrnPaintBook(QPainter& p, QPagedPaintDevice& device, const TXlsPrnBookInfo& book);

// Writes every sheet of the book to one PDF file; false with a message when it cannot be written.
// No printer is needed.
bool XlsPrnWritePdf(const TXlsPrnBookInfo& book, const std::string& path, std::string& error);

// Shows the book's pages in a modal print preview window, from which the user may print them;
// beforePrint, when given, is asked first and stops the printing by answering false.
void XlsPrnShowPreview(QWidget* parent, const TXlsPrnBookInfo& book,
                       const std::function<bool()>& beforePrint = {});

// Sets a printer up for the book as the preview does: the book's name as the document's, the
// first sheet's paper, the whole page (the sheets keep their own margins).
void XlsPrnSetUpPrinter(QPrinter& printer, const TXlsPrnBookInfo& book);
// Prints every sheet of the book on the printer with the page set-up the preview shows (each
// sheet on its own paper); false when the printer could not take the pages.
bool XlsPrnPrintBook(QPrinter& printer, const TXlsPrnBookInfo& book);

// A printer for TXlsPrnBook::printer: checks that a default printer exists (through
// defaultPrinterName, which answers "" when there is none) and prints the sheet on it.
std::function<bool(TXlsPrnBookInfo&, TXlsPrnSheetInfo&)>
XlsPrnSystemPrinter(std::function<std::string()> defaultPrinterName);

// The name of the system's default printer, "" when there is none.
std::string XlsDefaultPrinterName();

} // namespace kivora

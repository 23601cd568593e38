/*
 * Builds the print book from the chosen sheets. It rejects an empty sheet choice, creates a book
 * in the controller's file book, writes the sheets into it and copies the result into the print
 * book. The file book copy is then closed without saving, whatever the outcome.
 */
#include "core/report/SchedulePrint.h"

#include "core/app/CoEditWorkspace.h"
#include "core/report/ExcelOutput.h"

namespace kivora {

namespace {

// The book's name: the printed document's name.
std::string BookName(const TRptInput& input) {
    // Without a contract name, the book takes the first report sheet's name.
    return input.contractName.empty() ? std::string(kReportSheetNames[0]) : input.contractName;
}

} // namespace

TPrintBookResult BuildSchedulePrintBook(TQKXlsCtrl& ctrl, const TRptInput& input,
                                        const TReportOptions& options) {
    TPrintBookResult result;
    if (options.sheets.Count() == 0) {
        result.message = kNoSheetMessage;
        return result;
    }
    TXlsBook& book = ctrl.ExcelBook();
    const std::string name = BookName(input);
    if (book.NewBook(name, 2007) < 0) {
        result.message = kNewBookFailed;
        return result;
    }
    // The new book is selected so the sheet writers work in it.
    book.SelectBook(name);
    try {
        // A user who cancels in the progress window gets no pages.
        if (WriteScheduleSheets(book, input, options, ctrl.Progress())) {
            TXlsPrnBook& print = ctrl.PrintBook();
            print.SelectBook(
                print.BookName(print.NewBookFrom(name, *book.BookInfo(book.FindBook(name)).workbook)));
            result.ready = true;
        }
    } catch (const std::exception& error) {
        result.message = error.what();
    }
    // The file book is closed unsaved after success, an exception or a cancel. A cancel leaves
    // both ready false and the message empty.
    book.CloseBook(name, false);
    return result;
}

TPrintBookResult BuildSchedulePrintBook(TQKXlsCtrl& ctrl, TCoEditWorkspace& ws) {
    // The first option, false, asks for the full version, and the sheets come from the saved sheet
    // setting.
    const TReportOptions options{false, TTargetSheetsForm::Read(ws.SettingsFile()).Sheets()};
    return BuildSchedulePrintBook(ctrl, CollectReportInput(ws), options);
}

} // namespace kivora

#pragma once
// What a window needs for workbook output, bundled per command: one file book, one print book, the
// progress window's form ("処理中") and the save and open dialogs ("Ｅｘｃｅｌブックの出力",
// "Ｅｘｃｅｌブックの取り込み"). Created when the command starts and freed when it ends.
#include "core/workbook/XlsBook.h"
#include "core/workbook/XlsPrn.h"

#include <functional>
#include <string>
#include <vector>

namespace kivora {

// Raised when printing finds no default printer.
struct EXlsPrinterError : EXlsError {
    using EXlsError::EXlsError;
};

// The name of the default printer, "" when there is none.
using TDefaultPrinterName = std::function<std::string()>;

// Raises EXlsPrinterError "デフォルト プリンタが存在しません" when there is no default printer or its
// name cannot be read. Printing needs one; writing files does not.
void XlsCheckDefaultPrinter(const TDefaultPrinterName& defaultPrinterName);

// What a file dialog of a workbook command shows.
struct TXlsFileDialog {
    bool save = false;
    std::string title;
    std::string filter;     // "description (*.ext)|*.ext", pairs joined by "|"
    std::string defaultExt; // added to a chosen name that has no extension
    std::string initialFolder;
    std::string proposedName;
    // The chosen path with the default extension added when the name has none.
    std::string WithDefaultExt(const std::string& path) const;
    // The filter's descriptions, one per pair ("Ｅｘｃｅｌブック (*.xlsx)").
    std::vector<std::string> Descriptions() const;
};

// The progress window's form: caption, the text of the step under way, the steps done of all, and
// whether the user cancelled. The window shows it after each change and lets pending events run.
class TXlsProgress {
public:
    static constexpr const char* kCaption = "処理中";
    // Shows a step; false once the user has cancelled, so that the work stops.
    bool Step(const std::string& text, int done, int total);
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    const std::string& Text() const { return text_; }
    int Done() const { return done_; }
    int Total() const { return total_; }
    // Called after every step; the view redraws and lets the window's events run.
    std::function<void(const TXlsProgress&)> onStep;

private:
    std::string text_;
    int done_ = 0, total_ = 0;
    bool cancelled_ = false;
};

class TQKXlsCtrl {
public:
    // defaultPrinterName answers the printer check before printing; by default nothing is printable.
    explicit TQKXlsCtrl(TDefaultPrinterName defaultPrinterName = {});
    TQKXlsCtrl(const TQKXlsCtrl&) = delete;
    TQKXlsCtrl& operator=(const TQKXlsCtrl&) = delete;

    TXlsBook& ExcelBook() { return excel_; }
    TXlsPrnBook& PrintBook() { return print_; }
    TXlsProgress& Progress() { return progress_; }
    TXlsFileDialog& SaveDialog() { return save_; }
    TXlsFileDialog& OpenDialog() { return open_; }
    // Raises the printer error when no default printer exists.
    void CheckPrinter() const { XlsCheckDefaultPrinter(defaultPrinterName_); }

private:
    TDefaultPrinterName defaultPrinterName_;
    TXlsBook excel_;
    TXlsPrnBook print_;
    TXlsProgress progress_;
    TXlsFileDialog save_, open_;
};

} // namespace kivora

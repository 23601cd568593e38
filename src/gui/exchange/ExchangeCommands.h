#pragma once
// The main window's exchange commands over their core: the breakdown export and actual-progress
// import of the daily-report system, the two workbook imports, and the Excel input sheet with its
// sheet dialog and progress window. Each returns true when it changed the document.
#include "core/exchange/books/InputSheet.h"

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>

class QListWidget;
class QCheckBox;

namespace kivora {

class IPrompt;

// The file dialogs (tests put stand-ins here): title, filter, proposed path → chosen path.
struct TExchangeFileDialogs {
    std::function<std::optional<std::filesystem::path>(const QString&, const QString&, const QString&)> open;
    std::function<std::optional<std::filesystem::path>(const QString&, const QString&, const QString&)> save;
};
TExchangeFileDialogs& ExchangeFileDialogs();

bool RunBreakdownExport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt);
bool RunActualImport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt);
// True when the new document was adopted.
bool RunProvisionalImport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt);
bool RunScheduleWorkbookImport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt);
bool RunInputSheetExport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt);
// sheetDialog: runs the sheet dialog (tests drive it); the dialog's exec() when empty.
bool RunInputSheetImport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                         const std::function<bool(class TFrmCoESheetDlg&)>& sheetDialog = {});

// "処理対象のシートを指定してください。": the candidate sheets and the schedule kind.
class TFrmCoESheetDlg : public QDialog {
    Q_OBJECT
public:
    TFrmCoESheetDlg(QWidget* parent, TCoESheetDlgForm& form, IPrompt& prompt);
    QListWidget* SheetList() const { return list_; }
    QCheckBox* Choice() const { return choice_; }
    void accept() override;

private:
    TCoESheetDlgForm& form_;
    IPrompt& prompt_;
    QListWidget* list_;
    QCheckBox* choice_;
};

} // namespace kivora

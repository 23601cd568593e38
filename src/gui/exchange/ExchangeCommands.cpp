/*
 * Runs the main window's exchange commands. Each one asks for a file through OpenFile or SaveFile,
 * which use the hooks in ExchangeFileDialogs when set and Qt's dialogs otherwise, then hands the
 * core call to Busy. Busy shows the hourglass, turns any std::exception into the prompt's error
 * box and returns the command's changed flag. The breakdown export and the actual import call
 * ws.SyncDocument() before the core work and ws.ReloadDocument() after it. The input-sheet
 * commands add a TProgress window whose callback the core calls, and the import also shows
 * TFrmCoESheetDlg, which writes the chosen sheet into its form.
 */
#include "gui/exchange/ExchangeCommands.h"

#include "core/common/Prompt.h"
#include "core/exchange/BreakdownExchange.h"
#include "core/exchange/books/WorkbookImport.h"
#include "gui/common/QtText.h"
#include "gui/schedule/ContractDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QVBoxLayout>
#include <fmt/format.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// An empty name is what Qt's dialog returns on Cancel, so it becomes no path.
std::optional<fs::path> Chosen(const QString& file) {
    if (file.isEmpty()) return std::nullopt;
    return fs::path(file.toStdString());
}

// Qt's filter form of "text|pattern".
QString Filter(std::string_view filter) {
    // Only the part before the bar is kept, so "工種体系・数量情報 (*.xml)|*.XML" gives "工種体系・数量情報
    // (*.xml)"; with no bar, find returns npos and the whole text is kept.
    const auto bar = filter.find('|');
    return Q(filter.substr(0, bar));
}

std::optional<fs::path> OpenFile(QWidget* parent, const QString& title, std::string_view filter,
                                 const fs::path& folder) {
    // A set hook replaces the dialog and receives the title, filter and starting folder, but no
    // parent widget.
    if (ExchangeFileDialogs().open)
        return ExchangeFileDialogs().open(title, Filter(filter), Q(folder.string()));
    return Chosen(QFileDialog::getOpenFileName(parent, title, Q(folder.string()), Filter(filter)));
}

std::optional<fs::path> SaveFile(QWidget* parent, const QString& title, std::string_view filter,
                                 const fs::path& proposed, const QString& suffix) {
    if (ExchangeFileDialogs().save)
        return ExchangeFileDialogs().save(title, Filter(filter), Q(proposed.string()));
    // A dialog object is used rather than getSaveFileName so that a default suffix can be set: a
    // name typed without an extension gets the suffix added.
    QFileDialog dialog(parent, title, Q(proposed.string()), Filter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    // Rejected, or accepted with no file, both count as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return fs::path(dialog.selectedFiles().front().toStdString());
}

// The default folder for files exchanged with other systems, read from the reload options; most
// commands propose names inside it.
fs::path OtherFilesFolder(TCoEditWorkspace& ws) {
    return ws.ReloadOptions().defEtcIOFolder;
}

// Hourglass while the work runs; errors of the core become the error box.
template <typename Fn> bool Busy(IPrompt& prompt, Fn&& work) {
    // Every way out of the try restores the cursor exactly once, since override cursors stack and
    // one left behind keeps the hourglass up.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const bool changed = work();
        QApplication::restoreOverrideCursor();
        return changed;
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        prompt.Error(e.what());
        // After an error the result is false, so callers treat a failed command as one that did
        // not change the document.
        return false;
    }
}

// A progress window that keeps the window painted; Cancel stops the work when cancellable.
class TProgress {
public:
    // The dialog appears only when the work looks like lasting more than 300 ms, and it is
    // window-modal, so the parent window takes no input meanwhile.
    TProgress(QWidget* parent, const QString& title, bool cancellable) : dialog_(parent) {
        dialog_.setWindowTitle(title);
        if (!cancellable) dialog_.setCancelButton(nullptr);
        dialog_.setMinimumDuration(300);
        dialog_.setWindowModality(Qt::WindowModal);
    }
    TInputSheetProgress Callback() {
        // The lambda keeps this, so the TProgress must outlive every call the core makes through
        // it. The maximum is set on each call, so a total that changes during the work is
        // followed, and the return value is the go-on flag, false once Cancel was pressed.
        return [this](int done, int total) {
            dialog_.setMaximum(total);
            dialog_.setValue(done);
            // Repaints and timers run, but clicks and keys are held back so the command cannot be
            // started again inside itself.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return !dialog_.wasCanceled();
        };
    }

private:
    QProgressDialog dialog_;
};

} // namespace

// One shared instance, built on first use with both hooks empty, so the real dialogs are used
// until something assigns the hooks.
TExchangeFileDialogs& ExchangeFileDialogs() {
    static TExchangeFileDialogs dialogs;
    return dialogs;
}

bool RunBreakdownExport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt) {
    // The proposed export name is derived from the open document's path, or from the default name
    // when no document lock is held.
    const fs::path document = ws.Lock().Held() ? ws.Lock().Path() : fs::path("工程表.XML");
    const auto file =
        SaveFile(parent, QStringLiteral("工種体系・数量情報出力"), "工種体系・数量情報 (*.xml)|*.XML",
                 OtherFilesFolder(ws) / BreakdownExportFileName(document), QStringLiteral("XML"));
    if (!file) return false;
    ws.RememberDocumentFolder(file->parent_path());
    return Busy(prompt, [&] {
        // The workspace's edits go into the document before it is written.
        ws.SyncDocument();
        const fs::path opened = ws.Lock().Held() ? ws.Lock().Path() : fs::path();
        // A zero result from the writer ends the command without a reload and reports no change.
        if (WriteBreakdownExport(ws.Document(), opened, *file) == 0) return false;
        ws.ReloadDocument();
        return true;
    });
}

bool RunActualImport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt) {
    const auto file = OpenFile(parent, QStringLiteral("実工程データを開く"), "実工程データ (*.xml)|*.XML",
                               OtherFilesFolder(ws));
    if (!file) return false;
    ws.RememberDocumentFolder(file->parent_path());
    TActualMergeResult result;
    // result is filled inside the work, so it is read only when changed is true, which means no
    // exception came out.
    const bool changed = Busy(prompt, [&] {
        ws.SyncDocument();
        result = ImportActualFile(ws.Document(), *file);
        ws.ReloadDocument();
        return true;
    });
    if (changed && !result.unknownNumbers.empty()) {
        std::string numbers;
        for (const std::string& n : result.unknownNumbers)
            numbers += (numbers.empty() ? "" : ", ") + n;
        prompt.Inform("次の工期設定番号の行は設計書にないため読み込みませんでした。\r\n" + numbers);
    }
    return changed;
}

bool RunProvisionalImport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt) {
    const auto file = OpenFile(parent, QStringLiteral("工程表【暫定版】Excelの読み込み"),
                               "工程表【暫定版】Excel (*.xlsm)|*.XLSM", OtherFilesFolder(ws));
    // Closing the current document is asked only after a file was chosen; declining leaves
    // everything as it was.
    if (!file || !ws.QueryClose()) return false;
    ws.RememberDocumentFolder(file->parent_path());
    TContractPrompt contractPrompt(prompt);
    return Busy(prompt, [&] {
        return ImportProvisionalWorkbook(ws, file->string(), [&](TXMLTag& built) {
            // The hourglass is lifted while the contract dialog is open and set again afterwards,
            // which keeps the set/restore pairs balanced for Busy's own restore. The dialog's
            // answer is what the callback returns.
            QApplication::restoreOverrideCursor();
            const bool ok = ShowContractDialog(parent, built, ws.Bureaus(), ws.ConstructionTypes(),
                                               ws.CalendarTables(), contractPrompt);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return ok;
        });
    });
}

bool RunScheduleWorkbookImport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt) {
    const auto file = OpenFile(parent, QStringLiteral("工程表(Excel読み込み)"), "工程表 (*.xlsx)|*.xlsx",
                               ws.ReloadOptions().defXlsExpFolder);
    if (!file) return false;
    return Busy(prompt, [&] {
        ws.SyncDocument();
        ImportScheduleWorkbook(ws, file->string());
        return true;
    });
}

bool RunInputSheetExport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt) {
    // The proposed file name comes from the construction name read from the document's header
    // block.
    const std::string name =
        ws.Document().ReadText(ws.Document().FindTag(ws.Document().RootTag(), "鏡ブロック"), "工事名");
    const auto file =
        SaveFile(parent, QStringLiteral("工程表データ入力シート出力"), kInputSheetFilter,
                 OtherFilesFolder(ws) / (InputSheetFileName(name) + ".xlsx"), QStringLiteral("xlsx"));
    if (!file) return false;
    // Cancellable, so a false return from the callback lets the core stop the export.
    TProgress progress(parent, QStringLiteral("工程表データ入力シート出力"), true);
    // Busy's result is not used, but errors are still shown through the prompt.
    Busy(prompt, [&] {
        return ExportInputSheet(ws, file->string(), InputSheetPassword(ws.SettingsFile()),
                                progress.Callback());
    });
    return false; // the document is only read
}

bool RunInputSheetImport(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                         const std::function<bool(TFrmCoESheetDlg&)>& sheetDialog) {
    const auto file = OpenFile(parent, QStringLiteral("工程表データ入力シート取り込み"), kInputSheetFilter,
                               OtherFilesFolder(ws));
    if (!file) return false;
    std::vector<std::string> sheets;
    // A failure reading the candidate sheets has already been reported by Busy, so the command
    // just stops.
    if (!Busy(prompt, [&] {
            sheets = InputSheetCandidates(ws, file->string());
            return true;
        }))
        return false;
    // The target is fixed from the current view before the dialog opens, and the same value goes
    // to the form and to the import.
    const TInputSheetTarget target = InputSheetTargetOf(ws.Model().View());
    TCoESheetDlgForm form(sheets, target);
    TFrmCoESheetDlg dialog(parent, form, prompt);
    // A test driver, when given, replaces exec(); either way, false means the user backed out.
    if (!(sheetDialog ? sheetDialog(dialog) : dialog.exec() == QDialog::Accepted)) return false;
    TProgress progress(parent, QStringLiteral("工程表データ入力シート取り込み"), false);
    const bool done = Busy(prompt, [&] {
        // form.Selected() is the list row that accept() stored, used as an index into sheets
        // because the dialog lists them in the same order.
        ImportInputSheet(ws, file->string(), sheets[static_cast<std::size_t>(form.Selected())], target,
                         progress.Callback());
        return true;
    });
    // The completion notice follows only a run that threw no exception.
    if (done) prompt.Inform("完了しました。");
    return done;
}

// Each sheet gets a row numbered from 1 through NumberText, with a tab before its name, so row i
// is sheets[i]. The check box takes its caption from the form. OK goes to the overridden accept()
// so that the form can refuse the choice.
TFrmCoESheetDlg::TFrmCoESheetDlg(QWidget* parent, TCoESheetDlgForm& form, IPrompt& prompt)
    : QDialog(parent), form_(form), prompt_(prompt), list_(new QListWidget(this)),
      choice_(new QCheckBox(Q(form.ChoiceText()), this)) {
    setWindowTitle(QStringLiteral("工程表データ入力シート取り込み"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q(TCoESheetDlgForm::kPrompt), this));
    layout->addWidget(new QLabel(QStringLiteral("No.\tシート名"), this));
    for (std::size_t i = 0; i < form.Sheets().size(); ++i)
        list_->addItem(Q(TCoESheetDlgForm::NumberText(static_cast<int>(i + 1)) + "\t" + form.Sheets()[i]));
    layout->addWidget(list_);
    layout->addWidget(choice_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFrmCoESheetDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TFrmCoESheetDlg::accept() {
    const auto selected = list_->selectedItems();
    // When no row is selected, -1 is passed, and the form decides whether that is allowed.
    form_.SelectSheet(selected.isEmpty() ? -1 : list_->row(selected.front()));
    form_.SetChoiceChecked(choice_->isChecked());
    // A non-empty warning from the form is shown and keeps the dialog open; only an empty one lets
    // it close as accepted.
    if (const std::string warning = form_.CheckOk(); !warning.empty()) {
        prompt_.Warn(warning);
        return;
    }
    QDialog::accept();
}

} // namespace kivora

/*
 * This is the Qt side of the Excel output command. TQtExcelOutputUi answers RunExcelOutput with
 * dialogs: picking the schedule mode and target sheets, choosing the save path, a progress window
 * during the work, and error boxes. Target sheets are edited with check boxes, validated by
 * TTargetSheetsForm before OK closes the dialog, and then written to the workspace's settings
 * file. BeginWork and EndWork must come in pairs: the first disables the parent, sets a wait
 * cursor and opens the progress dialog, and the second undoes all three.
 */
#include "gui/report/ExcelOutputView.h"

#include "core/app/CoEditWorkspace.h"
#include "core/settings/Options.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <array>

namespace kivora {
namespace {

QString Q(std::string_view text) {
    // The size is passed explicitly, so the view needs no terminating null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The four check boxes of the setting, bound to the sheets they set.
class TSheetChecks {
public:
    TSheetChecks(QWidget* parent, QVBoxLayout* layout, const TTargetSheets& sheets) {
        // Builds one box per element of checks_, captioned from kReportSheetNames and ticked from
        // sheets.on, which must have at least that many entries.
        for (std::size_t i = 0; i < checks_.size(); ++i) {
            checks_[i] = new QCheckBox(Q(kReportSheetNames[i]), parent);
            checks_[i]->setChecked(sheets.on[i]);
            layout->addWidget(checks_[i]);
        }
    }
    // Reads the boxes' current state; nothing is saved here.
    TTargetSheets Sheets() const {
        TTargetSheets out;
        for (std::size_t i = 0; i < checks_.size(); ++i)
            out.on[i] = checks_[i]->isChecked();
        return out;
    }

private:
    std::array<QCheckBox*, 4> checks_{};
};

// A dialog that closes on OK only when its check passes, else shows the message.
QDialogButtonBox* Buttons(QDialog& dialog, const std::function<std::string()>& check) {
    // The check runs on every OK press. An empty message accepts the dialog; any other message is
    // shown and the dialog stays open.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, check] {
        const std::string message = check();
        if (message.empty())
            dialog.accept();
        else
            QMessageBox::warning(&dialog, dialog.windowTitle(), Q(message));
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

// Cancel returns false and leaves sheets untouched. On OK, a failed write only warns: sheets is
// still updated and true is returned.
bool EditTargetSheets(QWidget* parent, TCoEditWorkspace& ws, TTargetSheets& sheets) {
    QDialog dialog(parent);
    dialog.setWindowTitle(Q(TTargetSheetsForm::kCaption));
    auto* layout = new QVBoxLayout(&dialog);
    TSheetChecks checks(&dialog, layout, sheets);
    layout->addWidget(Buttons(dialog, [&] { return TTargetSheetsForm(checks.Sheets()).Check(); }));
    if (dialog.exec() != QDialog::Accepted) return false;
    const TTargetSheetsForm form(checks.Sheets());
    TIniFile file = ws.SettingsFile();
    if (!form.Write(file))
        QMessageBox::warning(parent, dialog.windowTitle(),
                             QStringLiteral("設定ファイルに書き込めませんでした。"));
    sheets = form.Sheets();
    return true;
}

class TQtExcelOutputUi : public IExcelOutputUi {
public:
    TQtExcelOutputUi(QWidget* parent, TCoEditWorkspace& ws) : parent_(parent), ws_(ws) {}

    bool SelectSchedule(TExcelSelectForm& form) override {
        QDialog dialog(parent_);
        dialog.setWindowTitle(Q(form.Caption()));
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("出力する工程表"), &dialog));
        auto* modes = new QComboBox(&dialog);
        for (const std::string& caption : form.ModeCaptions())
            modes->addItem(Q(caption));
        modes->setCurrentIndex(form.Selected());
        layout->addWidget(modes);
        auto* sheets = new QLabel(&dialog);
        // Lists the names of the ticked sheets joined by "、", or "なし" when none are ticked.
        const auto showSheets = [&] {
            QStringList names;
            for (std::size_t i = 0; i < kReportSheetNames.size(); ++i)
                if (form.Sheets().on[i]) names << Q(kReportSheetNames[i]);
            sheets->setText(QStringLiteral("出力シート: ") +
                            (names.isEmpty() ? QStringLiteral("なし") : names.join("、")));
        };
        showSheets();
        layout->addWidget(sheets);
        auto* setting = new QPushButton(Q(TTargetSheetsForm::kCaption) + "...", &dialog);
        // Edits form.Sheets() in place, then refreshes the label so it matches.
        QObject::connect(setting, &QPushButton::clicked, &dialog, [&] {
            EditTargetSheets(&dialog, ws_, form.Sheets());
            showSheets();
        });
        layout->addWidget(setting);
        // The chosen mode is stored in the form before Check, so validation sees it; Cancel never
        // calls Select.
        layout->addWidget(Buttons(dialog, [&] {
            form.Select(modes->currentIndex());
            return form.Check();
        }));
        return dialog.exec() == QDialog::Accepted;
    }

    std::optional<std::filesystem::path> ChooseFile(const TXlsFileDialog& d) override {
        // Until a workbook was written somewhere (no folder stored), the dialog opens beside the
        // document rather than in the documents folder the options fall back on.
        std::filesystem::path folder(d.initialFolder);
        const std::filesystem::path stored =
            ws_.Store().ReadString(OptionsKey(ws_.Parameters().SettingsRootKey()), "DefXlsExpFolder");
        std::error_code error;
        // The lock's folder replaces the initial folder only while a lock is held. The error_code
        // keeps is_directory from throwing.
        if ((stored.empty() || !std::filesystem::is_directory(stored, error)) && ws_.Lock().Held())
            folder = ws_.Lock().Path().parent_path();
        const std::filesystem::path proposed = folder / d.proposedName;
        const QString chosen = QFileDialog::getSaveFileName(parent_, Q(d.title), Q(proposed.string()),
                                                            QStringLiteral("工程表 (*.xlsx)"));
        // An empty result means the user cancelled.
        if (chosen.isEmpty()) return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    }

    void BeginWork(TXlsProgress& progress) override {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (parent_) parent_->setEnabled(false);
        // The range is 0..100, so progress.Done() is expected to stay within it.
        dialog_ = new QProgressDialog(QString(), QStringLiteral("中止"), 0, 100, parent_);
        dialog_->setWindowTitle(Q(TXlsProgress::kCaption));
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setMinimumDuration(0);
        dialog_->setEnabled(true);
        // progress is captured by reference and must outlive the dialog, that is, until EndWork.
        QObject::connect(dialog_, &QProgressDialog::canceled, dialog_, [&progress] { progress.Cancel(); });
        progress.onStep = [this](const TXlsProgress& p) {
            dialog_->setLabelText(Q(p.Text()));
            dialog_->setValue(p.Done());
            // Handles pending events between steps so the dialog repaints and a cancel click
            // reaches progress.Cancel().
            QApplication::processEvents();
        };
        dialog_->show();
    }

    void EndWork() override {
        // Deleting the dialog also drops its canceled connection.
        delete dialog_;
        dialog_ = nullptr;
        if (parent_) parent_->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }

    void ShowError(const std::string& title, const std::string& message) override {
        QMessageBox::critical(parent_, Q(title), Q(message));
    }

private:
    QWidget* parent_;
    TCoEditWorkspace& ws_;
    QProgressDialog* dialog_ = nullptr;
};

} // namespace

TFileOpener DesktopFileOpener() {
    return [](const std::filesystem::path& file) {
        // Returns whether the desktop could open the file with its default application.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    };
}

void RunExcelCommand(QWidget* parent, TCoEditWorkspace& ws, bool simple, const TFileOpener& open) {
    // The UI object lives on the stack for the whole run, so RunExcelOutput must not keep it
    // afterwards.
    TQtExcelOutputUi ui(parent, ws);
    RunExcelOutput(ws, simple, ui, open);
}

bool ShowTargetSheetsDialog(QWidget* parent, TCoEditWorkspace& ws) {
    // Starts from the sheets saved in the settings file; the edited result is kept only through
    // the file write.
    TTargetSheets sheets = TTargetSheetsForm::Read(ws.SettingsFile()).Sheets();
    return EditTargetSheets(parent, ws, sheets);
}

} // namespace kivora

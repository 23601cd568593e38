/*
 * Runs the editor's CSV import command. TFrmCSvImportChoice mirrors a TCsvImportChoiceForm,
 * writing every toggle back into the form and enabling the delete box as the form decides.
 * RunCsvImportCommand optionally shows that dialog, then asks for the file. For a new document it
 * closes the current one and imports with the contract dialog; for an update it merges into the
 * open document under a modal progress window. The form's final state, not the dialog, decides the
 * path taken.
 */
#include "gui/app/CsvImportDialog.h"

#include "gui/common/QtText.h"
#include "gui/schedule/ContractDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QProgressDialog>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kivora {

// The form is held by reference and must outlive the dialog. Each change to a widget is written
// into the form as it happens.
TFrmCsvImportChoice::TFrmCsvImportChoice(TCsvImportChoiceForm& form, QWidget* parent)
    : TFormEx(parent, QStringLiteral("FrmCsvImportChoice")), form_(form) {
    setWindowTitle(QStringLiteral("CSVデータ読込"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q(TCsvImportChoiceForm::kCaption), this));
    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    new_ = new QRadioButton(QStringLiteral("新規"), group);
    new_->setToolTip(Q(TCsvImportChoiceForm::kNew));
    groupLayout->addWidget(new_);
    groupLayout->addWidget(new QLabel(Q(TCsvImportChoiceForm::kNew), group));
    update_ = new QRadioButton(QStringLiteral("更新"), group);
    update_->setToolTip(Q(TCsvImportChoiceForm::kUpdate));
    groupLayout->addWidget(update_);
    groupLayout->addWidget(new QLabel(Q(TCsvImportChoiceForm::kUpdate), group));
    delete_ = new QCheckBox(Q(TCsvImportChoiceForm::kDelete), group);
    groupLayout->addWidget(delete_);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    (form_.Update() ? update_ : new_)->setChecked(true);
    delete_->setChecked(form_.DeleteChecked());
    // Both radio buttons share a parent and are therefore exclusive. Switching to "new" turns
    // update_ off, so listening to update_ alone sees every change.
    connect(update_, &QRadioButton::toggled, this, [this](bool on) {
        form_.SetUpdate(on);
        Sync();
    });
    connect(delete_, &QCheckBox::toggled, this, [this](bool on) { form_.SetDelete(on); });
    // This call brings the delete box into line with the form's start state.
    Sync();
}

// The form alone decides whether deleting unmatched lines can be offered.
void TFrmCsvImportChoice::Sync() {
    delete_->setEnabled(form_.DeleteEnabled());
}

namespace {

// Falls back to the home folder when the stored import folder is empty or no longer exists. A
// cancelled dialog gives nullopt.
std::optional<std::filesystem::path> ChooseCsv(QWidget* parent, TCoEditWorkspace& ws) {
    QString folder = Q(ws.ReloadOptions().defRenIOFolder.string());
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString file =
        QFileDialog::getOpenFileName(parent, QStringLiteral("工程計画情報参考資料CSVの読み込み"), folder,
                                     QStringLiteral("工程計画情報参考資料 (*.csv *.CSV)"));
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

} // namespace

// Returns false when the command is unavailable, a dialog is cancelled, or the current document
// may not be closed. Otherwise it returns the import's own result.
bool RunCsvImportCommand(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, TMDbCacheList& cache) {
    if (!CsvImportAvailable(ws)) return false;
    TCsvImportChoiceForm choice;
    // When the workspace does not ask, the choice keeps its default state and no dialog is shown.
    if (CsvImportAsks(ws)) {
        TFrmCsvImportChoice dialog(choice, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    const auto file = ChooseCsv(parent, ws);
    if (!file) return false;
    // A new document replaces the open one, so the same close question as elsewhere must be
    // answered first.
    if (!choice.Update()) {
        if (!ws.QueryClose()) return false;
        TContractPrompt contractPrompt(prompt);
        return ImportCsvAsNew(
            ws, *file, prompt,
            [&](TXMLTag& built) {
                return ShowContractDialog(parent, built, ws.Bureaus(), ws.ConstructionTypes(),
                                          ws.CalendarTables(), contractPrompt);
            },
            cache);
    }
    QProgressDialog progress(parent);
    progress.setWindowTitle(QStringLiteral("CSVデータ読込"));
    // With no cancel button the merge cannot be stopped. A range of 0 to 0 shows a busy bar
    // instead of a percentage, and a minimum duration of 0 shows the window at once.
    progress.setCancelButton(nullptr);
    progress.setRange(0, 0);
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::WindowModal);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool done = UpdateFromCsv(ws, *file, choice.DeleteUnmatched(), prompt, cache,
                                    [&](std::string_view phase, std::string_view line) {
                                        progress.setLabelText(Q(phase) + QStringLiteral("\n") + Q(line));
                                        // Processing events repaints the label while the merge
                                        // runs. User input is excluded so that nothing can be
                                        // edited halfway through.
                                        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                    });
    QApplication::restoreOverrideCursor();
    return done;
}

} // namespace kivora

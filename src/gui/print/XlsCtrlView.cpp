/*
 * Qt front ends for the workbook controller. A progress dialog is driven by the controller's
 * TXlsProgress through its onStep callback and forwards cancel clicks to it. A file dialog is
 * built from a TXlsFileDialog description.
 */
#include "gui/print/XlsCtrlView.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QStringList>

namespace kivora {

XlsProgressWindow::XlsProgressWindow(TXlsProgress& progress, QWidget* parent)
    : QProgressDialog(parent), progress_(progress) {
    setWindowTitle(QString::fromUtf8(TXlsProgress::kCaption));
    setCancelButtonText(QStringLiteral("キャンセル"));
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(0);
    // With automatic reset and close off, the window stays up between steps; the 0..0 range shows
    // a busy bar until a step gives a total.
    setAutoReset(false);
    setAutoClose(false);
    setRange(0, 0);
    connect(this, &QProgressDialog::canceled, this, [this] { progress_.Cancel(); });
    progress_.onStep = [this](const TXlsProgress& p) {
        setLabelText(QString::fromStdString(p.Text()));
        setRange(0, p.Total());
        setValue(p.Done());
        if (!isVisible()) show();
        // Processing events on each step keeps the window painted and lets a cancel click reach
        // progress_.Cancel.
        QCoreApplication::processEvents();
    };
}

XlsProgressWindow::~XlsProgressWindow() {
    // Clearing the callback stops the progress from calling into a destroyed window.
    progress_.onStep = nullptr;
}

std::optional<std::string> XlsAskFile(QWidget* parent, const TXlsFileDialog& spec) {
    QStringList filters;
    for (const std::string& d : spec.Descriptions())
        filters << QString::fromStdString(d);
    QFileDialog dialog(parent, QString::fromStdString(spec.title),
                       QString::fromStdString(spec.initialFolder));
    dialog.setNameFilters(filters);
    dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromStdString(spec.defaultExt));
    if (!spec.proposedName.empty()) dialog.selectFile(QString::fromStdString(spec.proposedName));
    // A cancelled dialog or an empty selection gives nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return spec.WithDefaultExt(dialog.selectedFiles().front().toStdString());
}

} // namespace kivora

/*
 * Runs the chart PDF export from the user's side. A modal dialog picks the paper and whether rows
 * are rolled up by work type, and a save dialog picks the file. The writing then runs under a
 * window-modal progress dialog whose 中止 button stops it between pages. ExportChartPdf calls these
 * in that order and returns a path only when WriteChartPdf reported true. Exceptions thrown by the
 * writer are shown through the prompt and do not propagate.
 */
#include "gui/chart/ChartPdfDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>

namespace kivora {

TChartPdfDialog::TChartPdfDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("PDF出力"));
    paper_ = new QComboBox(this);
    paper_->addItems({QStringLiteral("A3 横"), QStringLiteral("A4 横")});
    simple_ = new QCheckBox(QStringLiteral("工種毎にまとめる(簡易版)"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("用紙"), paper_);
    layout->addRow(simple_);
    layout->addRow(buttons);
}

TChartPdfOptions TChartPdfDialog::Options() const {
    // Index 1 is the second entry, "A4 横". Any other index, including -1 when nothing is selected,
    // gives A3. The checkbox becomes the rollup flag.
    return {paper_->currentIndex() == 1 ? TChartPaperSize::A4 : TChartPaperSize::A3, simple_->isChecked()};
}

bool WriteChartPdfWithProgress(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                               const std::filesystem::path& file, const TChartPdfOptions& options) {
    // The range 0..1 holds only until the first callback sets the real page count.
    QProgressDialog progress(QStringLiteral("PDFを作成しています..."), QStringLiteral("中止"), 0, 1, parent);
    progress.setWindowModality(Qt::WindowModal);
    // The window appears only if the writing is still running after half a second.
    progress.setMinimumDuration(500);
    const auto step = [&progress](int page, int pages) {
        progress.setMaximum(pages);
        // Shows the pages already finished, not the one about to be drawn: page 3 of 5 sets the
        // bar to 2/5.
        progress.setValue(page - 1);
        // The writing blocks this thread, so events are pumped here to let the cancel button be
        // clicked. Returning false makes WriteChartPdf stop without writing the file.
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    try {
        return WriteChartPdf(ws, file, options, step);
    } catch (const std::exception& error) {
        prompt.Error(error.what());
        return false;
    }
}

std::optional<std::filesystem::path> ExportChartPdf(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt) {
    if (!ws.HasDocument()) return std::nullopt;
    TChartPdfDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The suggested name uses the stem of the locked document's path while the lock is held, else
    // the default "工程表".
    const std::string stem = ws.Lock().Held() ? ws.Lock().Path().stem().string() : "工程表";
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString chosen = QFileDialog::getSaveFileName(
        parent, QStringLiteral("PDF出力"),
        folder + QLatin1Char('/') + QString::fromStdString(stem) + QStringLiteral(".pdf"),
        QStringLiteral("PDF (*.pdf)"));
    if (chosen.isEmpty()) return std::nullopt;
    // Converting through UTF-16 keeps non-ASCII file names intact in the path.
    const std::filesystem::path file(chosen.toStdU16String());
    if (!WriteChartPdfWithProgress(parent, ws, prompt, file, dialog.Options())) return std::nullopt;
    return file;
}

} // namespace kivora

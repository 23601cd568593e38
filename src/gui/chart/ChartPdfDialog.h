#pragma once
// "PDF出力": the paper and the rows of the printed chart, the file to write, and the pages written
// behind a progress window with 中止.
#include "core/common/Prompt.h"
#include "gui/chart/ChartPdf.h"

#include <QDialog>
#include <filesystem>
#include <optional>

class QCheckBox;
class QComboBox;

namespace kivora {

class TChartPdfDialog : public QDialog {
    Q_OBJECT
public:
    explicit TChartPdfDialog(QWidget* parent);
    TChartPdfOptions Options() const;
    QComboBox* PaperList() const { return paper_; }
    QCheckBox* SimpleBox() const { return simple_; }

private:
    QComboBox* paper_ = nullptr;
    QCheckBox* simple_ = nullptr;
};

// Writes the chart PDF to the file behind a progress window; false with the message shown when
// there is nothing to print, the writing was stopped or the file cannot be written.
bool WriteChartPdfWithProgress(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                               const std::filesystem::path& file, const TChartPdfOptions& options);

// The whole command: the options, the save dialog with the document's name, the writing. Returns
// the file written; none when cancelled or failed.
std::optional<std::filesystem::path> ExportChartPdf(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt);

} // namespace kivora

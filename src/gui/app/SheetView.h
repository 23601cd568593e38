#pragma once
#include "core/schedule/ChartLayout.h"
// A grid over a sheet table model: fixed row height (two rows per breakdown line), column widths
// from the sheet, multi-row selection, and the selected cells as sheet coordinates.
#include "gui/app/SheetTableModel.h"

#include <QTableView>
#include <vector>

namespace kivora {

struct TSheetCell {
    int column = 0;
    int row = 0;
};

class TSheetView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;
    // The row height that holds a bar with its name label above and its day labels below when each
    // sheet row is one row of the chart (both rows shown): never below kRowHeight.
    static int TwoRowChartHeight(QWidget* device);
    // As high as the chart's header, so that the lines of the sheets and the chart stand side by side.
    static constexpr int kHeaderHeight = TChartGeometry::kOriginY;

    explicit TSheetView(TSheetTableModel* model, QWidget* parent = nullptr);
    TSheetTableModel* SheetModel() const { return model_; }

    // Column widths from the sheet (after a layout).
    void ApplyColumnWidths(const TSheet& sheet);
    // The current cell in sheet coordinates, none without one.
    std::optional<TSheetCell> CurrentCell() const;
    // The selected cells in sheet coordinates, by column then row.
    std::vector<TSheetCell> SelectedCells() const;
    // The selection as tab-separated lines (rows of the selection's bounding box).
    QString SelectionText() const;
    void SelectCell(int sheetColumn, int sheetRow);
    // Height in pixels of every row.
    int RowHeight() const { return rowHeight_; }
    void SetRowHeight(int pixels);

signals:
    void currentCellChanged();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    TSheetTableModel* model_;
    int rowHeight_ = kRowHeight;
};

} // namespace kivora

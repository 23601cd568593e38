#pragma once
// A Qt table model over one sheet of the sheet grid model: the sheet's fixed rows become the
// column headers, every other row and column a table cell with the cell's text, fill, text colour
// and alignment. Input goes to the host, which stores it through its own rules and refills the
// sheet; the model then only reports that the data changed.
#include "core/sheet/Sheet.h"

#include <QAbstractTableModel>
#include <functional>

namespace kivora {

class TSheetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // sheet: gives the sheet shown (the host may replace it on a rebuild).
    explicit TSheetTableModel(std::function<TSheet&()> sheet, QObject* parent = nullptr);

    // Whether a cell (sheet column and row) accepts input, and the input itself.
    std::function<bool(int column, int row)> editable;
    std::function<bool(int column, int row, const QString& text)> enter;
    // Whether a sheet row is marked (shown with the mark's fill).
    std::function<bool(int row)> marked;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The sheet row and column of a table index, and back.
    int SheetRow(int tableRow) const { return tableRow + Sheet().FixedRows(); }
    int TableRow(int sheetRow) const { return sheetRow - Sheet().FixedRows(); }
    QString Text(int sheetColumn, int sheetRow) const;

    // After the sheet was laid out anew (rows or columns changed).
    void Reset();
    // After the cells were refilled.
    void Refresh();

private:
    TSheet& Sheet() const { return sheet_(); }
    std::function<TSheet&()> sheet_;
    int rows_ = 0;
    int columns_ = 0;
};

} // namespace kivora

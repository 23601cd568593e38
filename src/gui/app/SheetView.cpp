/*
 * A table view over a TSheetTableModel that keeps every row at one fixed height, takes its column
 * widths from the sheet, and reports the current and selected cells in sheet coordinates. Columns
 * pass through unchanged, while rows go through the model's SheetRow and TableRow, so a table row
 * and a sheet row may differ. SelectionText builds on SelectedCells, which falls back on
 * CurrentCell. currentChanged forwards every move of the current index as currentCellChanged.
 */
#include "gui/app/SheetView.h"

#include "gui/chart/ChartPainter.h"

#include <QHeaderView>
#include <algorithm>
#include <map>

namespace kivora {

TSheetView::TSheetView(TSheetTableModel* model, QWidget* parent) : QTableView(parent), model_(model) {
    setModel(model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Fixed sections, with a default and a minimum of kRowHeight, give each row the same height
    // until SetRowHeight changes it.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->hide();
    horizontalHeader()->setFixedHeight(kHeaderHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    // Many rows: the header must not measure every one of them.
    horizontalHeader()->setResizeContentsPrecision(0);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #b0b0b0; }"));
}

// For example, a label height of 14 gives max(24, 36) = 36, while a label height of 7 gives
// max(24, 22) = 24.
int TSheetView::TwoRowChartHeight(QWidget* device) {
    // The chart's half row puts the bar's centre at its middle; the name label ends 4 pixels above
    // it and the day labels start 5 below, each a label's height.
    return std::max(kRowHeight, 2 * ChartTextHeight(ChartLabelFont(), device) + 8);
}

void TSheetView::SetRowHeight(int pixels) {
    if (pixels == rowHeight_) return;
    rowHeight_ = pixels;
    // The minimum follows the new height only when it is below kRowHeight, so it never exceeds the
    // default: a height of 36 keeps a minimum of 24, and a height of 18 lowers it to 18.
    verticalHeader()->setMinimumSectionSize(std::min(pixels, kRowHeight));
    verticalHeader()->setDefaultSectionSize(pixels);
}

void TSheetView::ApplyColumnWidths(const TSheet& sheet) {
    for (int c = 0; c < sheet.ColumnCount(); ++c)
        setColumnWidth(c, sheet.ColumnWidth(c));
}

std::optional<TSheetCell> TSheetView::CurrentCell() const {
    const QModelIndex i = currentIndex();
    if (!i.isValid()) return std::nullopt;
    return TSheetCell{i.column(), model_->SheetRow(i.row())};
}

std::vector<TSheetCell> TSheetView::SelectedCells() const {
    std::vector<TSheetCell> cells;
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        cells.push_back({i.column(), model_->SheetRow(i.row())});
    // With nothing selected, the current cell stands for the selection; with neither, the result
    // is empty.
    if (cells.empty())
        if (auto current = CurrentCell()) cells.push_back(*current);
    // The order is by column first: (2,9) comes before (3,1), and rows ascend within a column.
    std::sort(cells.begin(), cells.end(), [](const TSheetCell& a, const TSheetCell& b) {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    });
    return cells;
}

QString TSheetView::SelectionText() const {
    const std::vector<TSheetCell> cells = SelectedCells();
    if (cells.empty()) return {};
    // Rows come out in ascending sheet order because std::map sorts its keys. Only rows that hold
    // a selected cell become lines, and every line spans the same columns, left to right, blank
    // where unselected. For example, cells (1,5), (3,5) and (2,7) give two lines of three fields:
    // row 5 with its middle field blank, and row 7 with only its middle field filled.
    std::map<int, std::map<int, QString>> byRow;
    int left = cells.front().column, right = left;
    for (const TSheetCell& c : cells) {
        byRow[c.row][c.column] = model_->Text(c.column, c.row);
        left = std::min(left, c.column);
        right = std::max(right, c.column);
    }
    QStringList lines;
    for (const auto& [row, columns] : byRow) {
        QStringList fields;
        for (int c = left; c <= right; ++c) {
            const auto found = columns.find(c);
            fields << (found == columns.end() ? QString() : found->second);
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void TSheetView::SelectCell(int sheetColumn, int sheetRow) {
    const QModelIndex i = model_->index(model_->TableRow(sheetRow), sheetColumn);
    // A sheet row or column the model cannot place gives an invalid index, and the call then does
    // nothing.
    if (!i.isValid()) return;
    setCurrentIndex(i);
    scrollTo(i);
}

void TSheetView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The base class runs first so that handlers of currentCellChanged already see the new index
    // through CurrentCell.
    QTableView::currentChanged(current, previous);
    emit currentCellChanged();
}

} // namespace kivora

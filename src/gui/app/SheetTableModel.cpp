/*
 * Serves one sheet to Qt views, looking the sheet up through the host's function on every call so
 * a replaced sheet is picked up without rebinding. Table rows are shifted by the sheet's fixed
 * rows, and those fixed rows are joined into multi-line column headers. Editability, input and
 * marking come from the host's callbacks. Reset records the row and column counts that Refresh
 * compares against to choose between a full reset and a change signal over every cell.
 */
#include "gui/app/SheetTableModel.h"

#include "core/app/BreakdownMark.h"
#include "gui/common/QtText.h"

#include <QBrush>
#include <QColor>

namespace kivora {
namespace {

// Splits a 0xRRGGBB value into its channels, e.g. 0x336699 gives red 0x33, green 0x66, blue 0x99.
QColor Colour(std::uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

TSheetTableModel::TSheetTableModel(std::function<TSheet&()> sheet, QObject* parent)
    : QAbstractTableModel(parent), sheet_(std::move(sheet)) {}

int TSheetTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // The max keeps a sheet with fewer rows than fixed rows at zero, e.g. 2 rows with 3 fixed
    // gives 0 rather than -1.
    return std::max(0, Sheet().RowCount() - Sheet().FixedRows());
}

int TSheetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Sheet().ColumnCount();
}

QString TSheetTableModel::Text(int sheetColumn, int sheetRow) const {
    const TCellObj* cell = Sheet().Find(sheetColumn, sheetRow);
    return cell ? Q(cell->DisplayText()) : QString();
}

QVariant TSheetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TCellObj* cell = Sheet().Find(index.column(), SheetRow(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell ? Q(cell->DisplayText()) : QString();
    case Qt::BackgroundRole:
        // The mark's fill wins over the cell's own colour and also covers positions that have no
        // cell.
        if (marked && marked(SheetRow(index.row()))) return QBrush(Colour(kBreakdownMarkColour));
        return cell ? QBrush(Colour(cell->attributes.color)) : QVariant();
    case Qt::ForegroundRole:
        return cell ? QBrush(Colour(cell->attributes.fontColor)) : QVariant();
    case Qt::TextAlignmentRole: {
        const int align = cell ? cell->attributes.align : 0;
        // Align 1 is right and 2 is centre; any other value, or no cell, is left.
        const Qt::Alignment h = align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant TSheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        if (role == Qt::DisplayRole) return section + 1;
        return {};
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    QStringList lines;
    for (int r = 0; r < Sheet().FixedRows(); ++r) {
        QString text = Text(section, r);
        // A group caption stands over the first column of its group only.
        if (r + 1 < Sheet().FixedRows() && section > 0 && text == Text(section - 1, r)) text.clear();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines << text;
    }
    return lines.join(QLatin1Char('\n'));
}

Qt::ItemFlags TSheetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable && editable(index.column(), SheetRow(index.row()))) f |= Qt::ItemIsEditable;
    return f;
}

bool TSheetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Without an enter callback all input is refused; otherwise the host's answer is returned.
    if (!index.isValid() || role != Qt::EditRole || !enter) return false;
    return enter(index.column(), SheetRow(index.row()), value.toString());
}

void TSheetTableModel::Reset() {
    beginResetModel();
    rows_ = rowCount();
    columns_ = columnCount();
    endResetModel();
}

void TSheetTableModel::Refresh() {
    // A refill that laid the sheet out anew is a reset for the views.
    if (rowCount() != rows_ || columnCount() != columns_) {
        Reset();
        return;
    }
    if (rowCount() == 0 || columnCount() == 0) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

} // namespace kivora

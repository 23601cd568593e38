/*
 * Shows a TUsageDaysForm as a grid. The model puts the form's fixed header rows above its item
 * rows, sends edits through form.Enter and allows editing by column. The window sizes the columns
 * in characters, merges the header cells and computes a preferred size, which it reapplies on the
 * first show if the window was shrunk. ShowUsageDaysWindow opens the form, runs the window, and
 * writes back only when the window was accepted and the form changed.
 */
#include "gui/schedule/UsageDaysWindow.h"

#include "core/app/CoEditWorkspace.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace kivora {
namespace {

constexpr int kHeaderRows = TUsageDaysForm::kHeaderRows;

// Dropping CR turns "a\r\nb" into "a\nb", which a word-wrapped cell shows as two lines.
QString Q(std::string_view text) {
    // The sheet's line breaks are CR LF; the grid breaks at LF.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).remove(QLatin1Char('\r'));
}

// These columns are drawn right-aligned.
bool NumberColumn(int column) {
    return column == 4 || column == 7 || (column >= 8 && column <= 10);
}

} // namespace

int TUsageDaysModel::rowCount(const QModelIndex& parent) const {
    // With kHeaderRows = 2 and 3 items, the grid has 5 rows; a child index has no rows.
    return parent.isValid() ? 0 : kHeaderRows + form_.RowCount();
}

int TUsageDaysModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TUsageDaysForm::kColumns;
}

QVariant TUsageDaysModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    const int column = index.column();
    const bool header = row < kHeaderRows;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Body rows are offset by kHeaderRows: with two header rows, grid row 2 is form row 0.
        return header ? Q(TUsageDaysForm::Header(row, column)) : Q(form_.Cell(row - kHeaderRows, column));
    case Qt::TextAlignmentRole:
        // Header cells and column 5 are centred. Other cells are centred vertically and aligned
        // right in number columns, left elsewhere.
        if (header || column == 5) return QVariant::fromValue(Qt::AlignCenter);
        return QVariant::fromValue((NumberColumn(column) ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (header) return QColor(230, 230, 230);
        // Body cells the user cannot edit get a tinted background; editable ones keep the default.
        if (!TUsageDaysForm::Editable(column)) return QColor(248, 248, 240);
        return {};
    default:
        return {};
    }
}

bool TUsageDaysModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Header rows and roles other than edit are refused. When Enter rejects the text, no change is
    // signalled and the cell keeps showing the form's text.
    if (role != Qt::EditRole || index.row() < kHeaderRows) return false;
    if (!form_.Enter(index.row() - kHeaderRows, index.column(), value.toString().toStdString())) return false;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TUsageDaysModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Header rows are never editable, whatever their column.
    if (index.row() >= kHeaderRows && TUsageDaysForm::Editable(index.column())) flags |= Qt::ItemIsEditable;
    return flags;
}

TFrmCoUDnEdit::TFrmCoUDnEdit(QWidget* parent, TUsageDaysForm& form)
    : TFormEx(parent, QStringLiteral("FrmCoUDnEdit")) {
    setWindowTitle(Q(kUsageDaysTitle));
    sheet_ = new QTableView(this);
    sheet_->setObjectName(Q(kUsageDaysSheetName));
    sheet_->setModel(new TUsageDaysModel(form, sheet_));
    sheet_->horizontalHeader()->hide();
    sheet_->verticalHeader()->hide();
    sheet_->setWordWrap(true);
    // AnyKeyPressed starts editing as soon as the user types in a selected cell.
    sheet_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    for (const TUsageHeaderSpan& span : TUsageDaysForm::HeaderSpans())
        sheet_->setSpan(span.row, span.column, span.rows, span.columns);
    // Column widths are in characters of the sheet's font.
    const int character = QFontMetrics(sheet_->font()).horizontalAdvance(QLatin1Char('0'));
    int width = 0;
    for (int c = 0; c < TUsageDaysForm::kColumns; ++c) {
        // The width is the column's character count times the width of '0', truncated, plus 8: 10
        // characters at 7 px gives 78 px.
        sheet_->setColumnWidth(c, static_cast<int>(TUsageDaysForm::ColumnWidth(c) * character) + 8);
        width += sheet_->columnWidth(c);
    }
    const int line = QFontMetrics(sheet_->font()).height();
    // The first header row is two lines high, the second one line, and each item row two lines,
    // each with 6 px added.
    sheet_->setRowHeight(0, line * 2 + 6);
    sheet_->setRowHeight(1, line + 6);
    for (int r = 0; r < form.RowCount(); ++r)
        sheet_->setRowHeight(kHeaderRows + r, line * 2 + 6);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sheet_);
    layout->addWidget(buttons);
    // The window opens at this size (the placement takes its size hint when none is stored).
    int height = 0;
    // Only the header rows and up to 6 item rows count toward the height, so a short sheet opens
    // smaller.
    for (int r = 0; r < std::min(sheet_->model()->rowCount(), kHeaderRows + 6); ++r)
        height += sheet_->rowHeight(r);
    QSize preferred(width + 2 * sheet_->frameWidth() + 40,
                    height + 2 * sheet_->frameWidth() + buttons->sizeHint().height() + 60);
    if (const QScreen* screen = this->screen())
        preferred = preferred.boundedTo(screen->availableGeometry().size() * 9 / 10);
    preferred_ = preferred;
    resize(preferred_);
}

void TFrmCoUDnEdit::showEvent(QShowEvent* event) {
    const bool first = !shown_;
    shown_ = true;
    TFormEx::showEvent(event);
    if (!first || !screen()) return;
    // Without a stored placement the window was fitted to its size hint, but to two thirds of the
    // screen at most: it takes its whole preferred size (itself within the screen).
    const QSize available = screen()->availableGeometry().size();
    // For example, on a 1600×900 screen a preferred size of 1200×700 fits to 1066×600. If the
    // window has exactly that size, it grows to 1200×700 and is centred again. When the preferred
    // size already fits within two thirds, fitted equals preferred and nothing changes.
    const QSize fitted = preferred_.boundedTo(QSize(available.width() * 2 / 3, available.height() * 2 / 3));
    if (size() != fitted || fitted == preferred_) return;
    resize(preferred_);
    CentreWindow(*this, parentWidget());
}

bool ShowUsageDaysWindow(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                         const std::function<int(QDialog&)>& run) {
    if (!ws.HasDocument()) return false;
    // An empty result means there is no usage item; the form takes the rate from the cover of the
    // document's summary.
    auto form = TUsageDaysForm::Open(ws.Model(), ws.Document(), ws.Summary().cover.rate);
    if (!form) {
        prompt.Inform(kNoUsageItems);
        return false;
    }
    TFrmCoUDnEdit window(parent, *form);
    // A given run replaces exec, so the window can be driven without a modal loop.
    const int result = run ? run(window) : window.exec();
    // Cancelling and accepting without changes both return false and write nothing.
    if (result != QDialog::Accepted || !form->Changed()) return false;
    // The form writes into the document first; only then is the workspace marked modified.
    form->WriteBack(ws.Document());
    ws.SetModified(true);
    return true;
}

} // namespace kivora

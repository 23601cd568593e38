/*
 * Paints print books, sheets of cell grids with lines and drawing objects, onto Qt paged devices:
 * the preview, a printer or a PDF writer. For each sheet, LayoutOf lays out the pages over its
 * used range and XlsPaintPages cuts them into blocks. GridBlockPainter paints each block: fills,
 * gridlines, borders and texts, then lines and shapes clipped to the block. XlsPrnSetPaper changes
 * the paper only when a sheet needs a different one, and the preview's print action is rerouted
 * through a check and the print dialog.
 */
#include "gui/print/XlsPrnPainter.h"

#include "core/workbook/QKXlsCtrl.h"
#include "core/workbook/XlsPages.h"
#include "gui/print/XlsSheetPainter.h"

#include <QAction>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>

namespace kivora {

namespace {

QColor Rgb(std::uint32_t rgb) {
    // The value is read as QRgb (0xAARRGGBB) with alpha forced full, so 0x0000FF becomes opaque
    // blue.
    return QColor::fromRgb(static_cast<QRgb>(rgb | 0xFF000000u));
}

QPen BorderPen(int kind, std::uint32_t color) {
    return XlsEdgePen(XlsBorderStyleName(kind, 2010), Rgb(color));
}

// Qt alignment of a cell: the print codes for horizontal (20 general ... 523 distributed) and
// vertical (0 top ... 4 distributed) alignment.
int Alignment(const TCellObj& cell, const std::string& text) {
    int flags = 0;
    switch (cell.attributes.horz) {
    case 22:
    case 25:
    case 522:
    case 523:
        flags = Qt::AlignHCenter;
        break;
    case 23:
    case 26:
        flags = Qt::AlignRight;
        break;
    case 20:
        // General alignment puts a non-text cell whose text reads as a number, with something
        // shown, on the right; everything else goes on the left.
        flags = cell.Kind() != kCellText && XlsReadsAsNumber(cell.Text()) && !text.empty() ? Qt::AlignRight
                                                                                           : Qt::AlignLeft;
        break;
    default:
        flags = Qt::AlignLeft;
        break;
    }
    switch (cell.attributes.vert) {
    case 0:
        return flags | Qt::AlignTop;
    case 2:
        return flags | Qt::AlignBottom;
    // Every vertical code other than 0 and 2, distributed included, centres.
    default:
        return flags | Qt::AlignVCenter;
    }
}

// Paints blocks of one grid sheet: fills, then borders and texts, then the lines over ranges.
class GridBlockPainter {
public:
    GridBlockPainter(QPainter& p, const TXlsPrnSheetInfo& sheet) : p_(p), sheet_(sheet), grid_(*sheet.grid) {}

    void Paint(double x, double y, int col1, int col2, int row1, int row2) {
        // The block's origin and first column and row are kept for ColumnX and RowY.
        x_ = x;
        y_ = y;
        col1_ = col1;
        row1_ = row1;
        std::vector<Placed> cells;
        for (int r = row1; r <= row2; ++r)
            for (int c = col1; c <= col2; ++c) {
                const auto merge = grid_.merges.At(c, r);
                // Cells covered by a merge are skipped, except where the merge starts before the
                // block: then the block's first column or row paints the visible part. For a merge
                // over columns 3 to 6 with the block starting at 5, cell 5 paints columns 5 and 6
                // with cell 3's content.
                if (merge && (merge->left != c || merge->top != r) && !(c == col1 && merge->left < col1) &&
                    !(r == row1 && merge->top < row1))
                    continue; // covered by its merged area's first cell
                QRectF rect = Span(c, r, c, r);
                if (merge)
                    rect = Span(std::max(merge->left, col1), std::max(merge->top, row1),
                                std::min(merge->right, col2), std::min(merge->bottom, row2));
                const TCellObj* cell = grid_.Find(merge ? merge->left : c, merge ? merge->top : r);
                // Merged areas keep their text inside the merge; other cells may overflow.
                if (cell && !rect.isEmpty())
                    cells.push_back({rect, cell, merge ? rect : Overflow(c, r, col1, col2, rect)});
            }
        // Fills come first and borders and texts after, so a neighbour's fill never covers a
        // border or a running text.
        for (const auto& [rect, cell, text] : cells)
            if (cell->attributes.filled) p_.fillRect(rect, Rgb(cell->attributes.color));
        if (sheet_.setup.gridlines) PaintGridlines(Span(col1, row1, col2, row2), col1, col2, row1, row2);
        for (const auto& [rect, cell, text] : cells)
            PaintCell(rect, text, *cell);
        p_.save();
        // Lines and shapes may reach past the block; clipping keeps each page to its own part, and
        // restore drops the clip.
        p_.setClipRect(Span(col1, row1, col2, row2));
        for (const TXlsPrnLine& line : sheet_.lines)
            PaintLine(line);
        for (const XlsShape& shape : sheet_.setup.shapes)
            PaintShape(shape);
        p_.restore();
    }

private:
    struct Placed {
        QRectF rect;
        const TCellObj* cell;
        QRectF textRect; // the cell and the empty cells its text may run into
    };

    bool Empty(int c, int r) const {
        const TCellObj* cell = grid_.Find(c, r);
        // A cell inside any merge never counts as empty, so overflow stops there.
        return (!cell || XlsPrnDisplayText(*cell).empty()) && !grid_.merges.At(c, r);
    }
    // A text that does not wrap runs on into the empty cells beside it, as Excel shows it: a
    // left-aligned one to the right, a right-aligned one to the left, a centred one both ways.
    QRectF Overflow(int c, int r, int col1, int col2, const QRectF& rect) const {
        const TCellObj* cell = grid_.Find(c, r);
        // Wrapped or vertical text stays within its cell.
        if (!cell || cell->attributes.wrap || cell->attributes.verticalText) return rect;
        const int h = cell->attributes.horz;
        // Numbers under general alignment never overflow.
        if (h == 20 && cell->Kind() != kCellText && XlsReadsAsNumber(cell->Text())) return rect;
        // Codes 20, 21 and 24 run right, 23 and 26 run left, and 22 and 25 run both ways; overflow
        // never leaves the block's columns.
        const bool toRight = h == 20 || h == 21 || h == 24 || h == 22 || h == 25;
        const bool toLeft = h == 23 || h == 26 || h == 22 || h == 25;
        int first = c, last = c;
        while (toRight && last < col2 && Empty(last + 1, r))
            ++last;
        while (toLeft && first > col1 && Empty(first - 1, r))
            --first;
        if (h == 22 || h == 25) { // centred: as far on each side
            // A centred text reaches equally on both sides: at column 5, with empty cells from 3
            // to 6, the reach is min(2, 1) = 1, giving columns 4 to 6.
            const int reach = std::min(c - first, last - c);
            first = c - reach;
            last = c + reach;
        }
        return rect.united(Span(first, r, last, r));
    }

    // The left edge of a column (or the top of a row) relative to the block, also outside it.
    double ColumnX(int c) const {
        // Adds widths from the block's first column, or subtracts them for columns before it: with
        // x_ 10, col1_ 3 and widths of 20, column 5 starts at 50 and column 2 at -10.
        double x = x_;
        for (int i = col1_; i < c; ++i)
            x += XlsColumnWidthPoints(sheet_.setup, i);
        for (int i = c; i < col1_; ++i)
            x -= XlsColumnWidthPoints(sheet_.setup, i);
        return x;
    }
    double RowY(int r) const {
        double y = y_;
        for (int i = row1_; i < r; ++i)
            y += XlsRowHeightPoints(sheet_.setup, i);
        for (int i = r; i < row1_; ++i)
            y -= XlsRowHeightPoints(sheet_.setup, i);
        return y;
    }
    QRectF Span(int c1, int r1, int c2, int r2) const {
        // Both ends are inclusive; the right and bottom edges are those of column c2+1 and row
        // r2+1.
        return QRectF(QPointF(ColumnX(c1), RowY(r1)), QPointF(ColumnX(c2 + 1), RowY(r2 + 1)));
    }

    void PaintGridlines(const QRectF& block, int col1, int col2, int row1, int row2) {
        p_.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0.25));
        // Grid lines sit on every boundary, including the ones after the last column and row.
        for (int c = col1; c <= col2 + 1; ++c)
            p_.drawLine(QPointF(ColumnX(c), block.top()), QPointF(ColumnX(c), block.bottom()));
        for (int r = row1; r <= row2 + 1; ++r)
            p_.drawLine(QPointF(block.left(), RowY(r)), QPointF(block.right(), RowY(r)));
    }

    void PaintCell(const QRectF& rect, const QRectF& textRect, const TCellObj& cell) {
        const TCellAttributes& a = cell.attributes;
        for (int side = 0; side < 4; ++side) {
            const TCellEdge& edge = a.edges[static_cast<std::size_t>(side)];
            // An edge of kind 0 draws nothing.
            if (edge.kind == 0) continue;
            p_.setPen(BorderPen(edge.kind, edge.color));
            XlsDrawEdge(p_, rect, side);
        }
        const std::string text = XlsPrnDisplayText(cell);
        if (text.empty()) return;
        XlsTextLook look;
        // The font family falls back from the cell to the sheet to the book's default, and the
        // size from the cell to the sheet to 11.
        const std::string& family = !a.fontName.empty()        ? a.fontName
                                    : !sheet_.fontName.empty() ? sheet_.fontName
                                                               : grid_.Book().defaultFont;
        look.font = QFont(QString::fromStdString(family));
        look.font.setPointSizeF(a.fontSize > 0 ? a.fontSize : sheet_.fontSize > 0 ? sheet_.fontSize : 11);
        look.font.setBold(a.bold);
        look.font.setItalic(a.italic);
        look.font.setStrikeOut(a.strike);
        look.font.setUnderline(a.underline != 0);
        look.color = Rgb(a.fontColor);
        look.flags = Alignment(cell, text);
        if (a.wrap) look.flags |= Qt::TextWordWrap;
        look.vertical = a.verticalText;
        // Each indent step moves the text 6 units right within its text area.
        XlsDrawCellText(p_, textRect.adjusted(a.indent * 6.0, 0, 0, 0), QString::fromStdString(text), look);
    }

    void PaintLine(const TXlsPrnLine& line) {
        const QRectF r = Span(line.rect.col1, line.rect.row1, line.rect.col2, line.rect.row2);
        p_.setPen(BorderPen(line.border, line.color));
        // Any other line kind draws nothing.
        switch (line.kind) {
        case TXlsPrnLine::kDiagonal:
            p_.drawLine(r.topLeft(), r.bottomRight());
            break;
        case TXlsPrnLine::kDiagonal2:
            p_.drawLine(r.bottomLeft(), r.topRight());
            break;
        case TXlsPrnLine::kBox:
            p_.drawRect(r);
            break;
        }
    }

    // Drawing objects kept with the sheet, back to front, at their cell anchors (offsets in EMU).
    void PaintShape(const XlsShape& shape) {
        // 12700 EMU make one point (914400 per inch, 72 points per inch).
        constexpr double kEmuPerPoint = 12700;
        const QPointF from(ColumnX(shape.col1) + shape.dx1 / kEmuPerPoint,
                           RowY(shape.row1) + shape.dy1 / kEmuPerPoint);
        const QPointF to(ColumnX(shape.col2) + shape.dx2 / kEmuPerPoint,
                         RowY(shape.row2) + shape.dy2 / kEmuPerPoint);
        // Normalising keeps the box valid when the end anchor lies before the start.
        const QRectF box = QRectF(from, to).normalized();
        // A group draws nothing itself; each child is placed by its own anchors.
        if (shape.kind == XlsShape::kGroup) {
            for (const XlsShape& child : shape.children)
                PaintShape(child);
            return;
        }
        QPen pen = shape.line ? QPen(Rgb(*shape.line), shape.lineWidth) : QPen(Qt::NoPen);
        if (!shape.dash.empty())
            pen.setStyle(shape.dash.find("ot") != std::string::npos ? Qt::DotLine : Qt::DashLine);
        p_.setPen(pen);
        if (shape.kind == XlsShape::kLine || shape.kind == XlsShape::kConnector) {
            PaintLineShape(shape, box);
            return;
        }
        p_.setBrush(shape.fill ? QBrush(Rgb(*shape.fill)) : QBrush(Qt::NoBrush));
        p_.drawRect(box);
        // The brush is cleared so that later drawing is not filled.
        p_.setBrush(Qt::NoBrush);
        if (!shape.text.empty()) PaintShapeText(shape, box);
    }

    // A line or connector from its start to its end corner; an elbow connector runs across to its
    // bend (the adjustment, a share of the width), down or up, and across to the end.
    void PaintLineShape(const XlsShape& shape, const QRectF& box) {
        // The flips choose which corners the line starts and ends at.
        const QPointF start(shape.flipH ? box.right() : box.left(), shape.flipV ? box.bottom() : box.top());
        const QPointF end(shape.flipH ? box.left() : box.right(), shape.flipV ? box.top() : box.bottom());
        // Any geometry not beginning with "bentConnector" is drawn straight.
        if (shape.geometry.rfind("bentConnector", 0) != 0) {
            p_.drawLine(start, end);
            return;
        }
        // The adjustment is in 1/100000 of the width, defaulting to half: from x 0 to x 200 with
        // 25000, the bend is at x 50.
        const double share = shape.adjust ? *shape.adjust / 100000.0 : 0.5;
        const double bend = start.x() + (end.x() - start.x()) * share;
        const QPointF path[] = {start, QPointF(bend, start.y()), QPointF(bend, end.y()), end};
        p_.drawPolyline(path, 4);
    }

    // A text box's text in its size and colour, aligned as set; an auto-fitting box keeps its text
    // on one line, running past the box's edge as Excel shows it.
    void PaintShapeText(const XlsShape& shape, const QRectF& box) {
        XlsTextLook look;
        look.font = QFont(
            QString::fromStdString(!sheet_.fontName.empty() ? sheet_.fontName : grid_.Book().defaultFont));
        // Defaults are size 11 and black.
        look.font.setPointSizeF(shape.textSize > 0 ? shape.textSize : 11);
        look.color = shape.textColor ? Rgb(*shape.textColor) : QColor(Qt::black);
        const int horizontal = shape.textAlign == "r"     ? Qt::AlignRight
                               : shape.textAlign == "ctr" ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
        const int vertical = shape.textAnchor == "ctr" ? Qt::AlignVCenter
                             : shape.textAnchor == "b" ? Qt::AlignBottom
                                                       : Qt::AlignTop;
        // An auto-fitting box uses the full box without clipping; any other wraps within a 2-unit
        // inset.
        look.flags = horizontal | vertical | (shape.autoFit ? Qt::TextDontClip : Qt::TextWordWrap);
        XlsDrawCellText(p_, shape.autoFit ? box : box.adjusted(2, 2, -2, -2),
                        QString::fromStdString(shape.text), look);
    }

    QPainter& p_;
    const TXlsPrnSheetInfo& sheet_;
    const TSheet& grid_;
    double x_ = 0, y_ = 0;
    int col1_ = 1, row1_ = 1;
};

XlsPageLayout LayoutOf(const TXlsPrnSheetInfo& sheet) {
    // The used range bounds the pages laid out for the sheet.
    const XlsRect used = XlsPrnUsedRect(sheet);
    return XlsLayoutPages(sheet.setup, &used);
}

bool PaintSheets(QPainter& p, QPagedPaintDevice& device, const TXlsPrnBookInfo& book, int only) {
    // only selects one sheet index, and -1 paints all. The caller sets the first sheet's paper;
    // each later sheet sets its own, and !first tells XlsPaintPages that a page came before. The
    // result is true when at least one sheet was painted.
    bool first = true;
    for (int i = 0; i < book.sheets->SheetCount(); ++i) {
        if (only >= 0 && i != only) continue;
        const TXlsPrnSheetInfo& sheet = book.sheets->SheetInfo(i);
        const XlsPageLayout layout = LayoutOf(sheet);
        if (!first) XlsPrnSetPaper(device, layout);
        GridBlockPainter cells(p, sheet);
        XlsPaintPages(
            p, device, sheet.setup, layout,
            [&](double x, double y, int col1, int col2, int row1, int row2) {
                cells.Paint(x, y, col1, col2, row1, row2);
            },
            !first);
        first = false;
    }
    return !first;
}

} // namespace

void XlsPrnSetPaper(QPagedPaintDevice& device, const XlsPageLayout& layout) {
    // The page size is given upright and the orientation carries the turn: a layout of 842 by 595
    // becomes a 595 by 842 page in landscape.
    const double w = std::min(layout.paperWidth, layout.paperHeight);
    const double h = std::max(layout.paperWidth, layout.paperHeight);
    const QPageLayout paper(QPageSize(QSizeF(w, h), QPageSize::Point),
                            layout.paperWidth > layout.paperHeight ? QPageLayout::Landscape
                                                                   : QPageLayout::Portrait,
                            QMarginsF(0, 0, 0, 0));
    // A printer that is painting takes no new paper; sheets on the same paper need none.
    if (!device.pageLayout().isEquivalentTo(paper)) device.setPageLayout(paper);
}

void XlsPrnPaintBook(QPainter& p, QPagedPaintDevice& device, const TXlsPrnBookInfo& book) {
    PaintSheets(p, device, book, -1);
}

bool XlsPrnWritePdf(const TXlsPrnBookInfo& book, const std::string& path, std::string& error) {
    QByteArray bytes;
    {
        // The PDF is written into memory first; the inner scope ends the painter and writer before
        // the bytes go to the file.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setResolution(300);
        pdf.setTitle(QString::fromStdString(book.name));
        // The first sheet's paper must be set before the painter begins; later sheets set theirs
        // in PaintSheets.
        if (book.sheets->SheetCount() > 0) XlsPrnSetPaper(pdf, LayoutOf(book.sheets->SheetInfo(0)));
        QPainter p(&pdf);
        XlsPrnPaintBook(p, pdf, book);
        if (!p.end()) {
            error = path + " を書き込めません。";
            return false;
        }
    }
    return XlsWritePdfFile(bytes, path, error);
}

void XlsPrnSetUpPrinter(QPrinter& printer, const TXlsPrnBookInfo& book) {
    // Full-page mode puts the origin at the paper's edge instead of the printable area.
    printer.setFullPage(true);
    printer.setDocName(QString::fromStdString(book.name));
    if (book.sheets->SheetCount() > 0) XlsPrnSetPaper(printer, LayoutOf(book.sheets->SheetInfo(0)));
}

bool XlsPrnPrintBook(QPrinter& printer, const TXlsPrnBookInfo& book) {
    // The preview's printer is already painting when it asks for the pages; its paper is set.
    if (book.sheets->SheetCount() > 0 && printer.printerState() != QPrinter::Active)
        XlsPrnSetPaper(printer, LayoutOf(book.sheets->SheetInfo(0)));
    QPainter p;
    // A printer that cannot begin yields false with nothing painted.
    if (!p.begin(&printer)) return false;
    XlsPrnPaintBook(p, printer, book);
    return p.end();
}

namespace {

// The preview window's print button asks first; then, as the window's own does, the print dialog
// chooses the printer and the pages go to it.
void AskBeforePrinting(QPrintPreviewDialog& preview, QPrinter& printer, const std::function<bool()>& ask) {
    // The preview's Print action is found by its translated text; without the preview widget
    // nothing changes.
    const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    auto* view = preview.findChild<QPrintPreviewWidget*>();
    for (QAction* action : preview.findChildren<QAction*>()) {
        if (action->text() != print || !view) continue;
        // The built-in handler is removed and replaced by: the check, the print dialog, printing
        // through the view, which repaints through paintRequested, and closing the preview.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        QObject::connect(action, &QAction::triggered, &preview, [&preview, &printer, view, ask] {
            if (!ask()) return;
            QPrintDialog dialog(&printer, &preview);
            if (dialog.exec() != QDialog::Accepted) return;
            view->print();
            preview.accept();
        });
    }
}

} // namespace

void XlsPrnShowPreview(QWidget* parent, const TXlsPrnBookInfo& book,
                       const std::function<bool()>& beforePrint) {
    // The printer starts with the first sheet's paper; the preview asks for the pages through
    // paintRequested each time it repaints.
    QPrinter printer(QPrinter::HighResolution);
    XlsPrnSetUpPrinter(printer, book);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("印刷プレビュー"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&book](QPrinter* target) { XlsPrnPrintBook(*target, book); });
    if (beforePrint) AskBeforePrinting(preview, printer, beforePrint);
    preview.exec();
}

std::function<bool(TXlsPrnBookInfo&, TXlsPrnSheetInfo&)>
XlsPrnSystemPrinter(std::function<std::string()> defaultPrinterName) {
    // The check runs before anything is printed. The printer takes the given sheet's paper and
    // prints only that sheet, found by address among the book's sheets; a sheet not in the book
    // prints nothing.
    return [name = std::move(defaultPrinterName)](TXlsPrnBookInfo& book, TXlsPrnSheetInfo& sheet) {
        XlsCheckDefaultPrinter(name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        printer.setDocName(QString::fromStdString(sheet.name));
        XlsPrnSetPaper(printer, LayoutOf(sheet));
        QPainter p(&printer);
        for (int i = 0; i < book.sheets->SheetCount(); ++i)
            if (&book.sheets->SheetInfo(i) == &sheet) PaintSheets(p, printer, book, i);
        return p.end();
    };
}

std::string XlsDefaultPrinterName() {
    // Gives an empty string when there is no default printer.
    return QPrinterInfo::defaultPrinterName().toStdString();
}

} // namespace kivora

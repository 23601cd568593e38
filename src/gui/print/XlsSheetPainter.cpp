/*
 * Paints a worksheet's pages on a paged Qt device and writes them out as PDF. XlsPaintPages walks
 * the layout's pages. For each one it sets a transform to points, draws the header and footer
 * texts with their page codes filled in, then shifts and scales to the body and passes each block
 * to a callback: corner titles, title rows, title columns, body. BlockPainter works out a block's
 * column and row edges, paints each visible cell with its fill, borders and text, then draws the
 * gridlines. XlsWriteSheetPdf lays the sheet out, paints into an in-memory PDF, and only then
 * hands the bytes to the file writer.
 */
#include "gui/print/XlsSheetPainter.h"

#include "core/document/XmlSafeFile.h"
#include "core/workbook/XlsxFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace kivora {

namespace {

// Header or footer text with its page codes replaced.
QString PageText(const std::string& text, int page, int pages) {
    QString out = QString::fromStdString(text);
    // "&P" becomes the page number and "&N" the page count, so "Page &P of &N" on page 2 of 5
    // reads "Page 2 of 5".
    out.replace(QStringLiteral("&P"), QString::number(page));
    out.replace(QStringLiteral("&N"), QString::number(pages));
    out.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return out;
}

} // namespace

QPen XlsEdgePen(const std::string& style, const QColor& color) {
    QPen pen(color);
    // Styles starting with "medium" (mediumDashed and the like) get 1 point, "thick" gets 1.5, and
    // every other style gets 0.5.
    pen.setWidthF(style == "medium" || style.rfind("medium", 0) == 0 ? 1.0 : style == "thick" ? 1.5 : 0.5);
    // "ash" matches every dashed variant: dashed, dashDot, mediumDashDotDot, slantDashDot and so
    // on.
    if (style.find("ash") != std::string::npos) pen.setStyle(Qt::DashLine);
    if (style == "dotted" || style == "hair") pen.setStyle(Qt::DotLine);
    // A double border is drawn as one 1.5-point line, not as two lines.
    if (style == "double") pen.setWidthF(1.5);
    return pen;
}

// Any side value other than left, right or top draws the bottom edge.
void XlsDrawEdge(QPainter& p, const QRectF& rect, int side) {
    switch (side) {
    case kEdgeLeft:
        p.drawLine(rect.topLeft(), rect.bottomLeft());
        break;
    case kEdgeRight:
        p.drawLine(rect.topRight(), rect.bottomRight());
        break;
    case kEdgeTop:
        p.drawLine(rect.topLeft(), rect.topRight());
        break;
    default:
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
        break;
    }
}

double XlsFontPoints(const QPainter& p, double points) {
    // The painter draws in points (scaled to the device), while QFont sizes its points by the
    // device's resolution: undo that, or the text comes out dpi / 72 times too large.
    const int dpi = p.device() ? p.device()->logicalDpiY() : 72;
    // With a 300 dpi device, 10 points becomes 2.4 for QFont, and the device scaling brings it
    // back to 10. A missing device or a non-positive dpi leaves the size unchanged.
    return points * 72.0 / (dpi > 0 ? dpi : 72);
}

void XlsDrawCellText(QPainter& p, const QRectF& rect, const QString& text, const XlsTextLook& look) {
    QFont font = look.font;
    font.setPointSizeF(XlsFontPoints(p, look.font.pointSizeF()));
    p.setFont(font);
    p.setPen(look.color);
    // A 1.5-point inset on the left and right keeps the text clear of the border lines.
    const QRectF inner = rect.adjusted(1.5, 0, -1.5, 0);
    if (!look.vertical) {
        p.drawText(inner, look.flags, text);
        return;
    }
    // Vertical text: one character under the other, centred in the column.
    QString stacked;
    // "ABC" becomes "A\nB\nC".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0) stacked += QLatin1Char('\n');
        stacked += text.at(i);
    }
    // The look's horizontal alignment is replaced by centring; only its vertical bits are kept.
    p.drawText(inner, Qt::AlignHCenter | (look.flags & Qt::AlignVertical_Mask), stacked);
}

namespace {

// RGB values are forced opaque and indexed colours go through the workbook's palette. Any other
// kind gives the fallback.
QColor ColorOf(const XlsWorkbook& book, const XlsColor& c, QColor fallback) {
    switch (c.kind) {
    case XlsColor::kRgb:
        return QColor::fromRgb(static_cast<QRgb>(c.value | 0xFF000000u));
    case XlsColor::kIndexed:
        return QColor::fromRgb(static_cast<QRgb>(book.PaletteRgb(static_cast<int>(c.value)) | 0xFF000000u));
    default:
        return fallback;
    }
}

// Searches every merge for each cell, and the first area containing the cell wins.
const XlsRect* MergeAt(const XlsSheetData& sheet, int col, int row) {
    for (const auto& m : sheet.merges)
        if (col >= m.col1 && col <= m.col2 && row >= m.row1 && row <= m.row2) return &m;
    return nullptr;
}

// Paints the cells of one block (columns and rows) with its top-left corner at (x, y) in points.
class BlockPainter {
public:
    BlockPainter(QPainter& p, const XlsWorkbook& book, const XlsSheetData& sheet)
        : p_(p), book_(book), sheet_(sheet) {}

    void Paint(double x, double y, int col1, int col2, int row1, int row2) {
        // xs and ys hold one more edge than there are columns or rows. For example, col1 = 3 and
        // col2 = 5 give four x edges, starting at x.
        std::vector<double> xs{x}, ys{y};
        for (int c = col1; c <= col2; ++c)
            xs.push_back(xs.back() + XlsColumnWidthPoints(sheet_, c));
        for (int r = row1; r <= row2; ++r)
            ys.push_back(ys.back() + XlsRowHeightPoints(sheet_, r));
        // Indices are relative to the block's first column and row, so c and r must lie inside the
        // block.
        auto cellRect = [&](int c, int r) {
            return QRectF(xs[c - col1], ys[r - row1], xs[c - col1 + 1] - xs[c - col1],
                          ys[r - row1 + 1] - ys[r - row1]);
        };
        for (int r = row1; r <= row2; ++r)
            for (int c = col1; c <= col2; ++c) {
                const XlsRect* merge = MergeAt(sheet_, c, r);
                // A cell inside a merged area is skipped unless it is the area's first cell, or
                // the area began before this block and the cell is on the block's first column or
                // row. This way an area cut by a page break still shows on the later page.
                if (merge && (merge->col1 != c || merge->row1 != r) && !(c == col1 && merge->col1 < col1) &&
                    !(r == row1 && merge->row1 < row1))
                    continue; // covered by its merged area's first cell
                QRectF rect = cellRect(c, r);
                // The area is clipped to the block. For example, a merge over rows 5..8 painted in
                // a block of rows 7..20 spans rows 7 to 8 only.
                if (merge)
                    rect = cellRect(std::max(merge->col1, col1), std::max(merge->row1, row1))
                               .united(cellRect(std::min(merge->col2, col2), std::min(merge->row2, row2)));
                // Value and style always come from the area's first cell, even when that cell lies
                // outside the block.
                const XlsCellData* cell = sheet_.Find(merge ? merge->col1 : c, merge ? merge->row1 : r);
                // Cells with no data, and rectangles of zero width or height, paint nothing.
                if (!cell || rect.isEmpty()) continue;
                PaintCell(rect, *cell);
            }
        // Gridlines are drawn after every cell, so they lie over fills and run through merged
        // areas too.
        if (sheet_.gridlines) {
            p_.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0.25));
            for (double gx : xs)
                p_.drawLine(QPointF(gx, ys.front()), QPointF(gx, ys.back()));
            for (double gy : ys)
                p_.drawLine(QPointF(xs.front(), gy), QPointF(xs.back(), gy));
        }
    }

private:
    void PaintCell(const QRectF& rect, const XlsCellData& cell) {
        // cell.style must be a valid index into the workbook's styles; it is used unchecked.
        const XlsStyle& style = book_.styles[static_cast<std::size_t>(cell.style)];
        if (style.fill) p_.fillRect(rect, ColorOf(book_, *style.fill, Qt::white));
        for (int side = 0; side < 4; ++side) {
            const XlsEdge& edge = style.edges[static_cast<std::size_t>(side)];
            if (edge.style.empty()) continue;
            p_.setPen(XlsEdgePen(edge.style, ColorOf(book_, edge.color, Qt::black)));
            XlsDrawEdge(p_, rect, side);
        }
        // Fill and borders are already drawn, so a cell with empty display text still shows them.
        const std::string text = XlsDisplayText(cell.value, style.numFormat);
        if (text.empty()) return;
        XlsTextLook look;
        look.font = QFont(QString::fromStdString(style.font.name));
        // A size of 0 or less falls back to 11 points.
        look.font.setPointSizeF(style.font.size > 0 ? style.font.size : 11);
        look.font.setBold(style.font.bold);
        look.font.setItalic(style.font.italic);
        look.font.setStrikeOut(style.font.strike);
        look.font.setUnderline(style.font.underline != 0);
        look.color = ColorOf(book_, style.font.color, Qt::black);
        look.flags = Qt::AlignVCenter;
        if (!style.vertical.empty())
            look.flags = style.vertical == "top"      ? Qt::AlignTop
                         : style.vertical == "bottom" ? Qt::AlignBottom
                                                      : Qt::AlignVCenter;
        // Without a horizontal alignment, numbers align right and everything else aligns left.
        const bool number = std::holds_alternative<double>(cell.value);
        if (style.horizontal == "center" || style.horizontal == "centerContinuous")
            look.flags |= Qt::AlignHCenter;
        else if (style.horizontal == "right" || (style.horizontal.empty() && number))
            look.flags |= Qt::AlignRight;
        else
            look.flags |= Qt::AlignLeft;
        if (style.wrap) look.flags |= Qt::TextWordWrap;
        // In SpreadsheetML, a text rotation of 255 means stacked vertical text.
        look.vertical = style.rotation == 255;
        XlsDrawCellText(p_, rect, QString::fromStdString(text), look);
    }

    QPainter& p_;
    const XlsWorkbook& book_;
    const XlsSheetData& sheet_;
};

} // namespace

void XlsPaintPages(QPainter& p, QPagedPaintDevice& device, const XlsSheetData& setupSheet,
                   const XlsPageLayout& layout, const XlsBlockPainter& paintBlock, bool newPageFirst) {
    const XlsPageSetup& setup = setupSheet.page;
    // The total page count fills the "&N" code.
    const int pages = static_cast<int>(layout.pages.size());
    // Points on the device: the page's full rectangle, with no device margins.
    const double toDevice = device.logicalDpiX() / 72.0;
    for (const XlsPage& page : layout.pages) {
        // The device opens with a page already started, so only later pages call newPage, unless
        // newPageFirst asks for one on the first page too.
        if (page.number > 1 || newPageFirst) device.newPage();
        // Reset on every page so the scales and translations don't compound from page to page.
        p.resetTransform();
        p.scale(toDevice, toDevice);
        QFont small(QStringLiteral("Noto Sans CJK JP"));
        small.setPointSizeF(XlsFontPoints(p, 9));
        p.setFont(small);
        p.setPen(Qt::black);
        // As used here, margins[0] and [1] are left and right, [2] is the body top, and [4] and
        // [5] place the 14-point header and footer strips.
        const QRectF header(setup.margins[0], setup.margins[4],
                            layout.paperWidth - setup.margins[0] - setup.margins[1], 14);
        const QRectF footer(setup.margins[0], layout.paperHeight - setup.margins[5] - 14,
                            layout.paperWidth - setup.margins[0] - setup.margins[1], 14);
        const int aligns[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        // The left, centre and right sections share one rectangle and differ only in alignment.
        for (int i = 0; i < 3; ++i) {
            p.drawText(header, aligns[i] | Qt::AlignTop, PageText(setup.header[i], page.number, pages));
            p.drawText(footer, aligns[i] | Qt::AlignBottom, PageText(setup.footer[i], page.number, pages));
        }
        // Headers and footers stay unscaled. The titles and body below are offset by the margins
        // and shrunk by layout.scale, so title sizes are in sheet points.
        p.translate(setup.margins[0], setup.margins[2]);
        p.scale(layout.scale, layout.scale);
        const bool titleRows = layout.RowTitlesOn(page);
        const bool titleCols = layout.ColTitlesOn(page);
        double titleW = 0, titleH = 0;
        for (int c = layout.titleCol1; titleCols && c <= layout.titleCol2; ++c)
            titleW += XlsColumnWidthPoints(setupSheet, c);
        for (int r = layout.titleRow1; titleRows && r <= layout.titleRow2; ++r)
            titleH += XlsRowHeightPoints(setupSheet, r);
        // The corner block is painted only when both title rows and title columns are on this
        // page.
        if (titleRows && titleCols)
            paintBlock(0, 0, layout.titleCol1, layout.titleCol2, layout.titleRow1, layout.titleRow2);
        if (titleRows) paintBlock(titleW, 0, page.col1, page.col2, layout.titleRow1, layout.titleRow2);
        if (titleCols) paintBlock(0, titleH, layout.titleCol1, layout.titleCol2, page.row1, page.row2);
        // For example, title rows 1..2 at 15 points each give titleH = 30, so the body starts 30
        // sheet points below the top margin.
        paintBlock(titleW, titleH, page.col1, page.col2, page.row1, page.row2);
    }
}

void XlsPaintSheet(QPagedPaintDevice& device, const XlsWorkbook& book, const XlsSheetData& sheet,
                   const XlsPageLayout& layout) {
    // The painter ends when it goes out of scope, which finishes the device's last page.
    QPainter p(&device);
    BlockPainter cells(p, book, sheet);
    XlsPaintPages(p, device, sheet, layout, [&](double x, double y, int col1, int col2, int row1, int row2) {
        cells.Paint(x, y, col1, col2, row1, row2);
    });
}

bool XlsWritePdfFile(const QByteArray& pdf, const std::string& path, std::string& error) {
    const TReplaceResult result =
        WriteReplacing(path, std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    if (!result.written) error = path + " を書き込めません。(" + result.error + ")";
    return result.written;
}

// The sheet is laid out here, so the page size and the painting use the same layout.
bool XlsWriteSheetPdf(const XlsWorkbook& book, const XlsSheetData& sheet, const std::string& path,
                      std::string& error) {
    const XlsPageLayout layout = XlsLayoutPages(sheet);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        // At 300 dpi, toDevice in XlsPaintPages is about 4.17.
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(QSizeF(layout.paperWidth, layout.paperHeight), QPageSize::Point));
        // Zero margins put device coordinates at the paper's corner, which the point transform in
        // XlsPaintPages assumes.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(QString::fromStdString(sheet.name));
        XlsPaintSheet(pdf, book, sheet, layout);
    }
    return XlsWritePdfFile(bytes, path, error);
}

} // namespace kivora

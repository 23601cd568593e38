#include "gui/print/XlsSheetPainter.h"

#include "core/workbook/XlsxFile.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace kivora {

namespace {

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

// Header or footer text with its page codes replaced.
QString PageText(const std::string& text, int page, int pages) {
    QString out = QString::fromStdString(text);
    out.replace(QStringLiteral("&P"), QString::number(page));
    out.replace(QStringLiteral("&N"), QString::number(pages));
    out.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return out;
}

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
        std::vector<double> xs{x}, ys{y};
        for (int c = col1; c <= col2; ++c)
            xs.push_back(xs.back() + XlsColumnWidthPoints(sheet_, c));
        for (int r = row1; r <= row2; ++r)
            ys.push_back(ys.back() + XlsRowHeightPoints(sheet_, r));
        auto cellRect = [&](int c, int r) {
            return QRectF(xs[c - col1], ys[r - row1], xs[c - col1 + 1] - xs[c - col1],
                          ys[r - row1 + 1] - ys[r - row1]);
        };
        for (int r = row1; r <= row2; ++r)
            for (int c = col1; c <= col2; ++c) {
                const XlsRect* merge = MergeAt(sheet_, c, r);
                if (merge && (merge->col1 != c || merge->row1 != r) && !(c == col1 && merge->col1 < col1) &&
                    !(r == row1 && merge->row1 < row1))
                    continue; // covered by its merged area's first cell
                QRectF rect = cellRect(c, r);
                if (merge)
                    rect = cellRect(std::max(merge->col1, col1), std::max(merge->row1, row1))
                               .united(cellRect(std::min(merge->col2, col2), std::min(merge->row2, row2)));
                const XlsCellData* cell = sheet_.Find(merge ? merge->col1 : c, merge ? merge->row1 : r);
                if (!cell || rect.isEmpty()) continue;
                PaintCell(rect, *cell);
            }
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
        const XlsStyle& style = book_.styles[static_cast<std::size_t>(cell.style)];
        if (style.fill) p_.fillRect(rect, ColorOf(book_, *style.fill, Qt::white));
        for (int side = 0; side < 4; ++side) {
            const XlsEdge& edge = style.edges[static_cast<std::size_t>(side)];
            if (edge.style.empty()) continue;
            QPen pen(ColorOf(book_, edge.color, Qt::black));
            pen.setWidthF(edge.style == "medium" || edge.style.rfind("medium", 0) == 0 ? 1.0
                          : edge.style == "thick"                                      ? 1.5
                                                                                       : 0.5);
            if (edge.style.find("ash") != std::string::npos) pen.setStyle(Qt::DashLine);
            if (edge.style == "dotted" || edge.style == "hair") pen.setStyle(Qt::DotLine);
            p_.setPen(pen);
            switch (side) {
            case kEdgeLeft:
                p_.drawLine(rect.topLeft(), rect.bottomLeft());
                break;
            case kEdgeRight:
                p_.drawLine(rect.topRight(), rect.bottomRight());
                break;
            case kEdgeTop:
                p_.drawLine(rect.topLeft(), rect.topRight());
                break;
            default:
                p_.drawLine(rect.bottomLeft(), rect.bottomRight());
                break;
            }
        }
        const std::string text = XlsDisplayText(cell.value, style.numFormat);
        if (text.empty()) return;
        QFont font(QString::fromStdString(style.font.name));
        font.setPointSizeF(style.font.size > 0 ? style.font.size : 11);
        font.setBold(style.font.bold);
        font.setItalic(style.font.italic);
        font.setStrikeOut(style.font.strike);
        font.setUnderline(style.font.underline != 0);
        p_.setFont(font);
        p_.setPen(ColorOf(book_, style.font.color, Qt::black));
        int flags = Qt::AlignVCenter;
        if (!style.vertical.empty())
            flags = style.vertical == "top"      ? Qt::AlignTop
                    : style.vertical == "bottom" ? Qt::AlignBottom
                                                 : Qt::AlignVCenter;
        const bool number = std::holds_alternative<double>(cell.value);
        if (style.horizontal == "center" || style.horizontal == "centerContinuous")
            flags |= Qt::AlignHCenter;
        else if (style.horizontal == "right" || (style.horizontal.empty() && number))
            flags |= Qt::AlignRight;
        else
            flags |= Qt::AlignLeft;
        if (style.wrap) flags |= Qt::TextWordWrap;
        p_.drawText(rect.adjusted(1.5, 0, -1.5, 0), flags, QString::fromStdString(text));
    }

    QPainter& p_;
    const XlsWorkbook& book_;
    const XlsSheetData& sheet_;
};

} // namespace

void XlsPaintSheet(QPagedPaintDevice& device, const XlsWorkbook& book, const XlsSheetData& sheet,
                   const XlsPageLayout& layout) {
    QPainter p(&device);
    const XlsPageSetup& setup = sheet.page;
    const int pages = static_cast<int>(layout.pages.size());
    // Points on the device: the page's full rectangle, with no device margins.
    const double toDevice = device.logicalDpiX() / 72.0;
    for (const XlsPage& page : layout.pages) {
        if (page.number > 1) device.newPage();
        p.resetTransform();
        p.scale(toDevice, toDevice);
        QFont small(QStringLiteral("Noto Sans CJK JP"));
        small.setPointSizeF(9);
        p.setFont(small);
        p.setPen(Qt::black);
        const QRectF header(setup.margins[0], setup.margins[4],
                            layout.paperWidth - setup.margins[0] - setup.margins[1], 14);
        const QRectF footer(setup.margins[0], layout.paperHeight - setup.margins[5] - 14,
                            layout.paperWidth - setup.margins[0] - setup.margins[1], 14);
        const int aligns[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        for (int i = 0; i < 3; ++i) {
            p.drawText(header, aligns[i] | Qt::AlignTop, PageText(setup.header[i], page.number, pages));
            p.drawText(footer, aligns[i] | Qt::AlignBottom, PageText(setup.footer[i], page.number, pages));
        }
        p.translate(setup.margins[0], setup.margins[2]);
        p.scale(layout.scale, layout.scale);
        BlockPainter cells(p, book, sheet);
        double titleW = 0, titleH = 0;
        for (int c = layout.titleCol1; c <= layout.titleCol2; ++c)
            titleW += XlsColumnWidthPoints(sheet, c);
        for (int r = layout.titleRow1; r <= layout.titleRow2; ++r)
            titleH += XlsRowHeightPoints(sheet, r);
        const bool titleRows = layout.titleRow2 >= layout.titleRow1 && layout.titleRow1 > 0;
        const bool titleCols = layout.titleCol2 >= layout.titleCol1 && layout.titleCol1 > 0;
        if (titleRows && titleCols)
            cells.Paint(0, 0, layout.titleCol1, layout.titleCol2, layout.titleRow1, layout.titleRow2);
        if (titleRows) cells.Paint(titleW, 0, page.col1, page.col2, layout.titleRow1, layout.titleRow2);
        if (titleCols) cells.Paint(0, titleH, layout.titleCol1, layout.titleCol2, page.row1, page.row2);
        cells.Paint(titleW, titleH, page.col1, page.col2, page.row1, page.row2);
    }
}

bool XlsWriteSheetPdf(const XlsWorkbook& book, const XlsSheetData& sheet, const std::string& path,
                      std::string& error) {
    const XlsPageLayout layout = XlsLayoutPages(sheet);
    QFile probe(QString::fromStdString(path));
    if (!probe.open(QIODevice::WriteOnly)) {
        error = path + " を書き込めません。";
        return false;
    }
    probe.close();
    QPdfWriter pdf(QString::fromStdString(path));
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QSizeF(layout.paperWidth, layout.paperHeight), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setTitle(QString::fromStdString(sheet.name));
    XlsPaintSheet(pdf, book, sheet, layout);
    return true;
}

} // namespace kivora

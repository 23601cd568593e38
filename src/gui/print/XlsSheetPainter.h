#pragma once
// Paints a worksheet on pages: values as the sheet shows them, fills, borders and merged cells,
// with the title rows and columns on every page and the headers and footers with page numbers.
// Draws on any paged device, so the same pages go to PDF and to a printer or preview.
#include "core/workbook/XlsModel.h"
#include "core/workbook/XlsPages.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <functional>
#include <string>

namespace kivora {

// Paints the cells of columns col1..col2 and rows row1..row2 with their top-left corner at (x, y),
// in points of the sheet.
using XlsBlockPainter = std::function<void(double x, double y, int col1, int col2, int row1, int row2)>;

// Paints every page of a layout: the headers and footers of the sheet's page setup with their page
// numbers, the title rows and columns and the page's body, the cells painted by paintBlock. With
// newPageFirst the first page starts a new page of the device (a further sheet of one document).
void XlsPaintPages(QPainter& p, QPagedPaintDevice& device, const XlsSheetData& setupSheet,
                   const XlsPageLayout& layout, const XlsBlockPainter& paintBlock, bool newPageFirst = false);

// The pen of a SpreadsheetML border style ("thin", "medium", "dashed", ...).
QPen XlsEdgePen(const std::string& style, const QColor& color);
// Draws one edge (kEdgeLeft ... kEdgeBottom) of a cell rectangle with the current pen.
void XlsDrawEdge(QPainter& p, const QRectF& rect, int side);

struct XlsTextLook {
    QFont font;
    QColor color = Qt::black;
    int flags = Qt::AlignLeft | Qt::AlignVCenter;
    bool vertical = false; // characters one under the other
};
// The point size to give a font so that it prints at `points` on the painter's device, whose
// coordinates are scaled to points.
double XlsFontPoints(const QPainter& p, double points);
// Draws a cell's text in its rectangle; the look's font size is in points of the sheet.
void XlsDrawCellText(QPainter& p, const QRectF& rect, const QString& text, const XlsTextLook& look);

// Paints every page of the sheet on the device, which must already be set to the layout's paper.
void XlsPaintSheet(QPagedPaintDevice& device, const XlsWorkbook& book, const XlsSheetData& sheet,
                   const XlsPageLayout& layout);

// Writes a PDF painted in memory to the file by the program's one file writer (the old content
// stays whole until the new one is complete; a link planted by another user in a shared folder is
// not followed); false with a message when the file cannot be written.
bool XlsWritePdfFile(const QByteArray& pdf, const std::string& path, std::string& error);

// Writes the sheet's pages to a PDF file; false with a message when the file cannot be written.
bool XlsWriteSheetPdf(const XlsWorkbook& book, const XlsSheetData& sheet, const std::string& path,
                      std::string& error);

} // namespace kivora

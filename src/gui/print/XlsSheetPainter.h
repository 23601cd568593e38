#pragma once
// Paints a worksheet on pages: values as the sheet shows them, fills, borders and merged cells,
// with the title rows and columns on every page and the headers and footers with page numbers.
// Draws on any paged device, so the same pages go to PDF and to a printer or preview.
#include "core/workbook/XlsModel.h"
#include "core/workbook/XlsPages.h"

#include <QPagedPaintDevice>
#include <string>

namespace kivora {

// Paints every page of the sheet on the device, which must already be set to the layout's paper.
void XlsPaintSheet(QPagedPaintDevice& device, const XlsWorkbook& book, const XlsSheetData& sheet,
                   const XlsPageLayout& layout);

// Writes the sheet's pages to a PDF file; false with a message when the file cannot be written.
bool XlsWriteSheetPdf(const XlsWorkbook& book, const XlsSheetData& sheet, const std::string& path,
                      std::string& error);

} // namespace kivora

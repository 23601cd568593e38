#pragma once
// The pages a worksheet prints on: its print area (or used area) cut into page spans by the paper,
// orientation, margins, zoom or fit-to-pages and the manual breaks, with the title rows and columns
// repeated on every page after the one they stand on, in the sheet's page order.
#include "core/workbook/XlsModel.h"

#include <vector>

namespace kivora {

struct XlsPage {
    int number = 1;
    int col1 = 1, row1 = 1, col2 = 1, row2 = 1; // the body cells of the page
};

struct XlsPageLayout {
    double paperWidth = 0, paperHeight = 0; // points, oriented
    double scale = 1;                       // zoom, or the fit-to-pages factor
    int titleCol1 = 0, titleCol2 = -1;      // repeated columns (empty when col2 < col1)
    int titleRow1 = 0, titleRow2 = -1;      // repeated rows
    // Whether a page has the title rows (columns) above (beside) its body: a page starting after them.
    bool RowTitlesOn(const XlsPage& page) const {
        return titleRow2 >= titleRow1 && titleRow1 > 0 && page.row1 > titleRow2;
    }
    bool ColTitlesOn(const XlsPage& page) const {
        return titleCol2 >= titleCol1 && titleCol1 > 0 && page.col1 > titleCol2;
    }
    std::vector<XlsPage> pages;
};

// Paper size in points (portrait) of an Excel paper code; A4 for an unknown code.
void XlsPaperPoints(int paper, double& width, double& height);
// Column width in points of a width in characters, and the sheet's sizes with hidden ones as 0.
double XlsColumnPoints(double chars);
double XlsColumnWidthPoints(const XlsSheetData& sheet, int col);
double XlsRowHeightPoints(const XlsSheetData& sheet, int row);

// usedArea stands for the sheet's own cells when they are kept elsewhere (a grid sheet of the
// print backend); the print area, when set, comes first either way.
XlsPageLayout XlsLayoutPages(const XlsSheetData& sheet, const XlsRect* usedArea = nullptr);

} // namespace kivora

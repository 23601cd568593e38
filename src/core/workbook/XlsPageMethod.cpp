/*
 * Stores a sheet's print settings in the sheet record that the subclass's PageData returns: header
 * and footer sections, print titles, print area, fit-to-pages, margins, page order, gridlines and
 * protection. Every setter does nothing when PageData returns nullptr, so a backend with no
 * selected sheet loses the call without error. Addresses are stored in absolute form and
 * millimetre margins as points. ApplyPageSetup is the common step that a backend's own page-setup
 * method runs before copying the values into its own objects.
 */
#include "core/workbook/XlsPageMethod.h"

#include "core/workbook/XlsAddress.h"

#include <algorithm>

namespace kivora {

void TXlsPageMethod::SetGridlines(bool on) {
    if (XlsSheetData* s = PageData()) s->gridlines = on;
}

void TXlsPageMethod::SetHeaderLeft(const std::string& text) {
    // Slots 0, 1 and 2 of header and footer hold the left, centre and right sections.
    if (XlsSheetData* s = PageData()) s->page.header[0] = text;
}
void TXlsPageMethod::SetHeaderCenter(const std::string& text) {
    if (XlsSheetData* s = PageData()) s->page.header[1] = text;
}
void TXlsPageMethod::SetHeaderRight(const std::string& text) {
    if (XlsSheetData* s = PageData()) s->page.header[2] = text;
}
void TXlsPageMethod::SetHeaders(const std::string& text) {
    // The same text goes into all three sections, each written through its own setter.
    SetHeaderLeft(text);
    SetHeaderCenter(text);
    SetHeaderRight(text);
}
void TXlsPageMethod::SetFooterLeft(const std::string& text) {
    if (XlsSheetData* s = PageData()) s->page.footer[0] = text;
}
void TXlsPageMethod::SetFooterCenter(const std::string& text) {
    if (XlsSheetData* s = PageData()) s->page.footer[1] = text;
}
void TXlsPageMethod::SetFooterRight(const std::string& text) {
    if (XlsSheetData* s = PageData()) s->page.footer[2] = text;
}
void TXlsPageMethod::SetFooters(const std::string& text) {
    SetFooterLeft(text);
    SetFooterCenter(text);
    SetFooterRight(text);
}

namespace {

// An address as an absolute reference, "$A$1:$D$9", "$1:$4" or "$A:$B"; empty for an empty text.
std::string AbsoluteAddress(const std::string& address) {
    // An empty address yields an empty result, so passing "" clears the stored title rows, title
    // columns or print area.
    if (address.empty()) return {};
    const XlsRangeRef ref = XlsParseRange(address);
    // The range is parsed and rebuilt with the absolute flag, so "a1:d9" is stored in the same
    // dollar form as "$A$1:$D$9".
    return XlsRangeText(ref.first.col, ref.first.row, ref.last.col, ref.last.row, true);
}

} // namespace

void TXlsPageMethod::SetPrintTitleRows(const std::string& address) {
    if (XlsSheetData* s = PageData()) s->printTitleRows = AbsoluteAddress(address);
}
void TXlsPageMethod::SetPrintTitleColumns(const std::string& address) {
    if (XlsSheetData* s = PageData()) s->printTitleCols = AbsoluteAddress(address);
}
void TXlsPageMethod::SetPrintArea(const std::string& address) {
    if (XlsSheetData* s = PageData()) s->printArea = AbsoluteAddress(address);
}

void TXlsPageMethod::SetFitToPages(int wide, int tall) {
    XlsSheetData* s = PageData();
    if (!s) return;
    // Negative counts become 0, and XlsLayoutPages applies a fit only for a count above 0, so 0
    // leaves that direction unconstrained.
    s->page.fitToPage = true;
    s->page.fitWide = std::max(wide, 0);
    s->page.fitTall = std::max(tall, 0);
}

void TXlsPageMethod::SetMargins(const double (&mm)[6], int count) {
    XlsSheetData* s = PageData();
    if (!s) return;
    // The loop runs to count inclusive and stops at the array size: count 0 sets only the left
    // margin, 5 or more sets all six, and a negative count sets none.
    for (int i = 0; i <= count && i < 6; ++i)
        s->page.margins[i] = XlsMmToPoints(mm[i]);
}

void TXlsPageMethod::SetPageOrder(int order) {
    if (XlsSheetData* s = PageData())
        s->page.order = order == 1 ? "downThenOver" : order == 2 ? "overThenDown" : "";
}

void TXlsPageMethod::ProtectSheet(bool objects, bool contents, bool scenarios, const std::string& password) {
    XlsSheetData* s = PageData();
    if (!s) return;
    // An empty password stores an empty hash rather than a hash of the empty text.
    s->protection = {true, objects, contents, scenarios, password.empty() ? "" : ExcelPasswordHash(password)};
}

void TXlsPageMethod::UnprotectSheet() {
    // Value-initialising the record clears the protected flag, the options and the hash together.
    if (XlsSheetData* s = PageData()) s->protection = {};
}

void TXlsPageMethod::ApplyPageSetup(int paper, int zoom, const char* orientation, double headerMargin,
                                    double footerMargin) {
    XlsSheetData* s = PageData();
    if (!s) return;
    s->page.paper = paper;
    // Zoom is kept in 10..400, so 5 becomes 10 and 500 becomes 400.
    s->page.zoom = std::clamp(zoom, 10, 400);
    // A page setup turns fit-to-pages off, so the zoom alone sets the print scale until
    // SetFitToPages is called again.
    s->page.fitToPage = false;
    // orientation is dereferenced and must not be null; an empty string keeps the current
    // orientation.
    if (*orientation) s->page.orientation = orientation;
    // A margin of 0 or less keeps the stored value; slots 4 and 5 are the header and footer
    // margins.
    if (headerMargin > 0) s->page.margins[4] = XlsMmToPoints(headerMargin);
    if (footerMargin > 0) s->page.margins[5] = XlsMmToPoints(footerMargin);
}

} // namespace kivora

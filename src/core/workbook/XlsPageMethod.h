#pragma once
// The sheet operations on headers, footers, print titles, the print area, the page setup and
// protection. Both backends keep them in the same sheet-level record, so their sheet methods
// share these.
#include "core/workbook/XlsModel.h"

#include <string>

namespace kivora {

class TXlsPageMethod {
public:
    virtual ~TXlsPageMethod() = default;
    void SetGridlines(bool on);
    void SetHeaderLeft(const std::string& text);
    void SetHeaderCenter(const std::string& text);
    void SetHeaderRight(const std::string& text);
    void SetHeaders(const std::string& text);
    void SetFooterLeft(const std::string& text);
    void SetFooterCenter(const std::string& text);
    void SetFooterRight(const std::string& text);
    void SetFooters(const std::string& text);
    void SetPrintTitleRows(const std::string& address);
    void SetPrintTitleColumns(const std::string& address);
    void SetPrintArea(const std::string& address);
    void SetFitToPages(int wide, int tall);
    // left, right, top, bottom, header, footer in millimetres; the first count + 1 are set.
    void SetMargins(const double (&mm)[6], int count);
    void SetPageOrder(int order);
    void SetTransitionEval() {}
    void ProtectSheet(bool objects, bool contents, bool scenarios, const std::string& password = {});
    void UnprotectSheet();

protected:
    // The record of the selected sheet; nullptr when none is selected.
    virtual XlsSheetData* PageData() = 0;
    // Paper, zoom and margins of SetPageSetup; orientation "landscape", "portrait" or empty to keep.
    void ApplyPageSetup(int paper, int zoom, const char* orientation, double headerMargin,
                        double footerMargin);
};

} // namespace kivora

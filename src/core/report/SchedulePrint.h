#pragma once
// The schedule workbook for the commands "印刷プレビュー..." and "印刷...": the sheets chosen in
// "対象シート設定", written as "Excel出力" writes them and taken into the controller's print book,
// so that the pages show what the Excel output shows.
#include "core/report/ScheduleWorkbook.h"
#include "core/workbook/QKXlsCtrl.h"

#include <string>

namespace kivora {

class TCoEditWorkspace;

struct TPrintBookResult {
    bool ready = false;  // the print book holds the pages
    std::string message; // what to show in an error box when it does not; empty when cancelled
};

// Writes the sheets into a book of the controller's file book kept in memory (never saved) and
// builds the print book from it, which becomes the print book's active one.
TPrintBookResult BuildSchedulePrintBook(TQKXlsCtrl& ctrl, const TRptInput& input,
                                        const TReportOptions& options);

// The same for the open document in the window's view mode, the full version, with the sheets of
// the setting.
TPrintBookResult BuildSchedulePrintBook(TQKXlsCtrl& ctrl, TCoEditWorkspace& ws);

} // namespace kivora

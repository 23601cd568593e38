#pragma once
// Schedules kept in Excel workbooks read back: "暫定版データ読み込み" builds a new document from a
// provisional workbook (*.xlsm), "工程表データ読み込み" takes the quantities and period 1 of the
// lines a schedule workbook (*.xlsx) names into the open document.
#include "core/app/CoEditWorkspace.h"
#include "core/exchange/books/SheetCells.h"

#include <functional>
#include <string>
#include <vector>

namespace kivora {

enum class TWorkbookKind { Provisional, Schedule };

// One table entry of a schedule workbook: the names it is keyed by, its occurrence among entries
// of the same key, its 数量 cell as a number text, and its level-4 line as read into the temporary
// document (which holds its periods).
struct TWorkbookEntry {
    std::string workType, kind, item;
    int occurrence = 0;
    std::string quantity;
    XmlNode line = nullptr;
    bool kindKnown = true; // false for a table of one row per line, which names no 種別 (kind empty)
};

// Reads the workbook of the kind into doc (a new document: cover, breakdown, periods, and for the
// provisional kind the chains, the counts and the suppression periods). Raises
// EWorkbookImportError for a file that cannot be read or lacks the kind's sheet. entries, when
// given, receives the table entries in order.
void ReadScheduleWorkbook(const std::string& path, TWorkbookKind kind, TXMLTag& doc,
                          std::vector<TWorkbookEntry>* entries = nullptr);

// The contract form shown on the built document; true when the user confirmed it.
using TWorkbookContractConfirm = std::function<bool(TXMLTag& built)>;

// 暫定版データ読み込み: reads the workbook, lets the user confirm the contract data and adopts the
// document. False when the form was cancelled (the open document stays as it was).
bool ImportProvisionalWorkbook(TCoEditWorkspace& ws, const std::string& path,
                               const TWorkbookContractConfirm& confirm);

// 工程表データ読み込み: quantities and period 1 values of the lines the workbook names, in the
// edited variant, read from the row that holds it (the lower row where the upper one compares);
// an empty cell, or a number equal to the stored one, keeps the stored text. A value cell that is
// not a number raises EWorkbookImportError before anything changes. Recomputed and marked
// modified. The count of lines whose values changed.
int ImportScheduleWorkbook(TCoEditWorkspace& ws, const std::string& path);

} // namespace kivora

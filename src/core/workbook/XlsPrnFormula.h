#pragma once
// The values of the formulas a written workbook holds, for the printed pages: the file keeps only
// the formula text and Excel computes it on opening, while a printed page must show the result.
// Covers what the program's own workbooks use: numbers, texts, cell references and ranges, the
// operators + - * / & and comparisons, and the functions SUM, SUMIF, ROUND, EDATE, TEXT and RIGHT.
// Anything else gives the error text Excel would show ("#NAME?", "#VALUE!", "#DIV/0!").
#include "core/workbook/XlsModel.h"

#include <string>

namespace kivora {

// The value of a formula (without "=") on the sheet. Relative references are moved by (dCol, dRow)
// first, as for a conditional format applied to a cell below or right of its range's first cell.
XlsValue XlsFormulaValue(const XlsWorkbook& book, const XlsSheetData& sheet, const std::string& formula,
                         int dCol = 0, int dRow = 0);

// Whether a value counts as true in a condition: TRUE, or a number not 0.
bool XlsIsTrue(const XlsValue& value);

} // namespace kivora

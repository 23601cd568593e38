#pragma once
// The DrawingML part of a worksheet: its shapes, lines, text boxes, connectors and groups.
#include "core/workbook/XlsModel.h"
#include "core/workbook/XlsxXml.h"

#include <string>
#include <vector>

namespace kivora::xlsx {

std::string DrawingPart(const XlsSheetData& sheet);
// Reads the shapes of a drawing part, back to front; the sheet's widths and heights place the
// members of groups.
std::vector<XlsShape> ReadDrawing(PartReader& reader, const XlsSheetData& sheet);

} // namespace kivora::xlsx

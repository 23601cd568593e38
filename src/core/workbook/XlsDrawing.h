#pragma once
// Drawing objects and conditional formats placed on the raw range a cell method hands out: shapes
// anchored on the range's cells, connectors between shapes, groups, names and z-order.
#include "core/workbook/XlsBook.h"

#include <string>
#include <vector>

namespace kivora {

// Places a shape over the range (a line runs from the range's top-left to its bottom-right
// corner; flipV makes it rise), on top of the others; returns its id, 0 without a sheet.
int XlsAddShape(const TXlsCellMethod::RawRange& range, XlsShape shape);
// Joins two shapes with a connector from the right side of the first to the left side of the
// second; the connector spans the range. Returns its id, 0 when a shape is unknown.
int XlsConnectShapes(const TXlsCellMethod::RawRange& range, int fromId, int toId, XlsShape style);
// Moves top-level shapes into a new group, keeping their order; the group takes the place of the
// topmost member. Returns the group's id, 0 when a shape is not at the top level.
int XlsGroupShapes(XlsSheetData& sheet, const std::vector<int>& ids, const std::string& name);
// A shape found by name at any depth, nullptr when none.
XlsShape* XlsFindShape(XlsSheetData& sheet, const std::string& name);
// Moves a top-level shape to the front or back; false when it is not found.
bool XlsBringToFront(XlsSheetData& sheet, const std::string& name);
bool XlsSendToBack(XlsSheetData& sheet, const std::string& name);
// Sheet positions in points from the top-left corner of A1, from the column widths and row heights
// the sheet has when it is constructed (set them first). Hidden columns and rows take no room.
class XlsSheetPoints {
public:
    explicit XlsSheetPoints(const XlsSheetData& sheet);
    // Left edge of a column, top edge of a row.
    double X(int column) const;
    double Y(int row) const;
    // Anchors the shape on a rectangle given in points.
    void Place(XlsShape& shape, double left, double top, double width, double height) const;

private:
    void Locate(double at, bool column, int& index, std::int64_t& offset) const;
    const XlsSheetData& sheet_;
    mutable std::vector<double> cols_, rows_; // start of index k + 1, grown on demand
    double Start(int index, bool column) const;
};
// Appends a shape, already anchored, on top of the others; returns its id: the given one, or with
// id 0 one above every id of the sheet (a caller placing thousands of shapes counts them itself).
int XlsAppendShape(XlsSheetData& sheet, XlsShape shape, int id = 0);

// Adds a conditional format over the range.
void XlsAddCondition(const TXlsCellMethod::RawRange& range, XlsConditionalFormat condition);

} // namespace kivora

#pragma once
// Paints the bar chart worked out by BuildChart on any QPainter (a widget, an image, a PDF page):
// the header and the column and row lines, then the eight layers in their order.
#include "core/app/CoEditWorkspace.h"
#include "core/schedule/ChartLayout.h"

#include <QFont>
#include <QRect>

class QPainter;
class QPaintDevice;

namespace kivora {

// The font of the bar labels (9 points, with a Japanese face).
QFont ChartLabelFont();
// Label widths as the painter will draw them on the device.
TTextWidth ChartTextWidth(const QFont& font, QPaintDevice* device);
// The height in pixels of a label's box on the device (the font's em), for TChartGeometry.
int ChartTextHeight(const QFont& font, QPaintDevice* device);

// Paints the scene into area (the chart's whole drawing area, origin at its top left).
void PaintChart(QPainter& painter, const TChartScene& scene, const QRect& area);

// The workspace's chart source: its model, summary, suppression list and the display settings.
TChartSource ChartSourceOf(TCoEditWorkspace& workspace);

} // namespace kivora

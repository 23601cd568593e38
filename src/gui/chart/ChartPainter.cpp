/*
 * Turns an already laid-out TChartScene into QPainter calls; every position comes from the scene
 * and its TChartGeometry. PaintChart paints the grid and header first, then the scene's layers in
 * a fixed order so that later layers cover earlier ones, and the marker lines and their header
 * labels last. The rect, polyline, text and arrow helpers skip any item whose bounds miss the clip
 * rectangle they are given. The public font, width and height helpers measure text on the target
 * device, so callers that pass them into BuildChart and TChartGeometry measure labels the same way
 * they are painted.
 */
#include "gui/chart/ChartPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kivora {
namespace {

// These fixed colours are used only for the grid and header; bars, curves, texts and markers take
// their colours from the scene.
constexpr QColor kBackground{255, 255, 255};
constexpr QColor kHeaderFill{240, 240, 240};
constexpr QColor kGridLine{200, 200, 200};
constexpr QColor kRowDivider{232, 232, 232};
constexpr QColor kHeaderText{0, 0, 0};

QColor ToQColor(TRGBColour c) {
    return {c.r, c.g, c.b};
}

// TChartRect's right and bottom are inclusive, as with QRect's two-point constructor: left 10 and
// right 19 give a width of 10.
QRect ToQRect(const TChartRect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
}

// The chart proper starts at the fixed origin, right of the left margin and below the header,
// whatever area's own top-left is.
QRect ChartArea(const QRect& area) {
    return QRect(QPoint(TChartGeometry::kOriginX, TChartGeometry::kOriginY), area.bottomRight());
}

// The header bands and the column and row lines that the grid draws in the original layout.
void PaintGrid(QPainter& p, const TChartScene& scene, const QRect& area, const QRect& chart) {
    const TChartGeometry& g = scene.geometry;
    const int band = TChartGeometry::kHeaderRowHeight;
    p.fillRect(area, kBackground);
    // The header band fill is kOriginY high, and the separating line sits on its last pixel row.
    p.fillRect(QRect(area.left(), area.top(), area.width(), TChartGeometry::kOriginY), kHeaderFill);
    p.setPen(kGridLine);
    p.drawLine(area.left(), TChartGeometry::kOriginY - 1, area.right(), TChartGeometry::kOriginY - 1);

    // Row lines of the visible line rows, with a faint divider between the upper and lower rows.
    p.save();
    p.setClipRect(chart);
    // firstVisibleRow also counts the header rows, so subtracting kFirstLineRow gives the first
    // line index; it is clamped to 0 when no line row is scrolled past.
    const int first = std::max(0, g.firstVisibleRow - TChartGeometry::kFirstLineRow);
    // Stops at lineCount or at the first row whose top lies below the area, so only visible rows
    // are drawn.
    for (int i = first; i < scene.lineCount && g.RowTop(i) <= area.bottom(); ++i) {
        const int bottom = g.RowTop(i) + g.rowHeight - 1;
        // In two-row mode the divider runs at half the row height, for example 34 pixels down in a
        // 68-pixel row.
        if (g.bothRows) {
            p.setPen(kRowDivider);
            p.drawLine(chart.left(), g.RowTop(i) + g.rowHeight / 2, area.right(),
                       g.RowTop(i) + g.rowHeight / 2);
        }
        p.setPen(kGridLine);
        p.drawLine(chart.left(), bottom, area.right(), bottom);
    }
    p.restore();

    // Column lines and the header labels of every second column.
    p.save();
    p.setClipRect(QRect(QPoint(TChartGeometry::kOriginX, area.top()), area.bottomRight()));
    p.setPen(kGridLine);
    // Using <= also draws the closing line after the last column, so n columns get n+1 lines, each
    // kColumnDays days apart from chartStart.
    for (int c = 0; c <= g.chartColumns; ++c) {
        const int x = g.X(g.chartStart + c * kColumnDays);
        // Lines more than a column left of the chart or past the right edge are skipped. Column
        // lines start below the top two header bands, which hold the title and the years.
        if (x < chart.left() - g.columnWidth || x > area.right()) continue;
        p.drawLine(x, band * 2, x, area.bottom());
    }
    p.setPen(kHeaderText);
    QFont font = ChartLabelFont();
    p.setFont(font);
    const QFontMetrics fm(font, p.device());
    const QString title = QString::fromUtf8(kChartTitle.data(), kChartTitle.size());
    // The title sits 4 pixels inside the first column, in the top band.
    const int titleX = g.X(g.chartStart) + 4;
    p.drawText(QPoint(titleX, band + fm.ascent()), title);
    // Narrow columns leave out a label that would run into the one drawn before it, or past the
    // area's right edge. The year stands over the first label shown and over each new year's.
    int free = std::numeric_limits<int>::min();
    // A year label may not start before the title's end plus 8 pixels, nor left of the chart
    // origin.
    int yearFree = std::max(titleX + fm.horizontalAdvance(title) + 8, TChartGeometry::kOriginX);
    int shownYear = 0;
    for (const TChartHeaderLabel& h : scene.header) {
        const int x = g.X(g.chartStart + h.column * kColumnDays) + 3;
        const QString date = QString::fromStdString(h.date);
        const QString day = QString::fromStdString(h.day);
        const int width = std::max(fm.horizontalAdvance(date), fm.horizontalAdvance(day));
        // The loop ends at the first label that would pass the right edge, so no later label is
        // drawn even if it is narrower.
        if (x + width > area.right()) break;
        if (x < free) continue;
        p.drawText(QPoint(x, band * 2 + fm.ascent()), date);
        if (!h.day.empty()) p.drawText(QPoint(x, band * 3 + fm.ascent()), day);
        // The next label must start at least 4 pixels after the wider of this label's two lines: a
        // label at x=100 that is 30 pixels wide blocks any label starting before 134.
        free = x + width + 4;
        const int year = (g.chartStart + h.column * kColumnDays).Year();
        const QString yearText = QStringLiteral("%1年").arg(year);
        // shownYear starts at 0, so the first label drawn also gets its year whenever there is
        // room.
        if (year != shownYear && x >= yearFree && x + fm.horizontalAdvance(yearText) <= area.right()) {
            p.drawText(QPoint(x, band + fm.ascent()), yearText);
            yearFree = x + fm.horizontalAdvance(yearText) + 8;
            shownYear = year;
        }
    }
    p.restore();
}

void PaintRects(QPainter& p, const std::vector<TChartRect>& rects, const QRect& clip) {
    for (const TChartRect& r : rects) {
        const QRect rect = ToQRect(r);
        if (!rect.intersects(clip)) continue;
        p.setPen(ToQColor(r.pen));
        p.setBrush(ToQColor(r.fill));
        // Shrinking by one keeps the 1-pixel outline within the rect's own pixels, since drawRect
        // extends one pixel right and down.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

QPolygon ToPolygon(const std::vector<TChartPoint>& points) {
    QPolygon polygon;
    polygon.reserve(static_cast<int>(points.size()));
    for (const TChartPoint& pt : points)
        polygon << QPoint(pt.x, pt.y);
    return polygon;
}

void PaintPolylines(QPainter& p, const std::vector<TChartPolyline>& lines, const QRect& clip) {
    p.setBrush(Qt::NoBrush);
    for (const TChartPolyline& line : lines) {
        const QPolygon polygon = ToPolygon(line.points);
        // The 2-pixel margin lets a line lying just outside the clip still be drawn with its pen
        // width.
        if (!polygon.boundingRect().adjusted(-2, -2, 2, 2).intersects(clip)) continue;
        p.setPen(QPen(ToQColor(line.colour), line.width, line.dotted ? Qt::DotLine : Qt::SolidLine));
        p.drawPolyline(polygon);
    }
}

void PaintTexts(QPainter& p, const std::vector<TChartText>& texts, const QRect& clip) {
    const QFontMetrics fm(p.font(), p.device());
    // The one-line margin keeps texts whose anchor lies just above or below the clip, so their
    // partly visible glyphs are still drawn.
    const int margin = fm.height();
    // A text with a row stands in a box one em high, the em split as the font's ascent and descent.
    const int em = ChartTextHeight(p.font(), p.device());
    // Scales the font's ascent to the em box: an em of 12, an ascent of 11 and a height of 14 give
    // 9. A zero height falls back to the whole em.
    const int emAscent = fm.height() > 0 ? qRound(double(em) * fm.ascent() / fm.height()) : em;
    for (const TChartText& t : texts) {
        if (t.at.y < clip.top() - margin || t.at.y > clip.bottom() + margin || t.at.x > clip.right())
            continue;
        const QString text = QString::fromStdString(t.text);
        int x = t.at.x;
        // A top-left anchor is the top of the text. Any other anchor is its bottom, with the
        // baseline raised by the descent. A bottom-right anchor also moves x left by the text's
        // width.
        int baseline = t.at.y + (t.band ? emAscent : fm.ascent());
        if (t.anchor != TextAnchor::TopLeft) baseline = t.at.y - (t.band ? em - emAscent : fm.descent());
        if (t.anchor == TextAnchor::BottomRight) x -= fm.horizontalAdvance(text);
        // A banded text is clipped to its band's vertical range, and the clip is then reset to
        // clip, which PaintChart has just set to the same rectangle.
        if (t.band)
            p.setClipRect(clip.intersected(
                QRect(QPoint(clip.left(), t.band->top), QPoint(clip.right(), t.band->bottom))));
        p.setPen(ToQColor(t.colour));
        p.drawText(QPoint(x, baseline), text);
        if (t.band) p.setClipRect(clip);
    }
}

// Blue filled head at the end of a shaft from a to b: 8 pixels long, sides at 40° to the shaft.
void PaintArrowHead(QPainter& p, QPointF a, QPointF b) {
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double length = std::hypot(dx, dy);
    // Identical points give no direction, so no head is drawn for them.
    if (length <= 0) return;
    const QPointF dir(dx / length, dy / length);
    const QPointF normal(-dir.y(), dir.x());
    // The half-width of the head's base is 8·tan 40°, about 6.7 pixels, so the base is about 13.4
    // pixels wide.
    const double side = 8.0 * std::tan(40.0 * M_PI / 180.0);
    const QPointF back = b - dir * 8.0;
    const QPointF head[3] = {b, back + normal * side, back - normal * side};
    p.drawPolygon(head, 3);
}

// The x ranges the document's suppression labels take in the header's lowest band.
std::vector<std::pair<int, int>> HeaderLabelSpans(const std::vector<TChartText>& texts,
                                                  const QFontMetrics& fm) {
    std::vector<std::pair<int, int>> spans;
    for (const TChartText& t : texts) {
        // Only texts anchored above the chart origin lie in the header and can collide with marker
        // labels.
        if (t.at.y >= TChartGeometry::kOriginY) continue;
        const int width = fm.horizontalAdvance(QString::fromStdString(t.text));
        // A bottom-right anchor is where the text ends, so its span starts one text width to the
        // left.
        const int left = t.anchor == TextAnchor::BottomRight ? t.at.x - width : t.at.x;
        spans.emplace_back(left, left + width);
    }
    return spans;
}

// The contract's end and today: a dashed line down the line rows, its label in the header's
// lowest band beside the suppression labels, or in the top band when that one is full there.
void PaintMarkers(QPainter& p, const TChartScene& scene, const QRect& area, const QRect& chart) {
    const QFontMetrics fm(p.font(), p.device());
    const int band = TChartGeometry::kHeaderRowHeight;
    std::vector<TChartMarker> shown;
    // Markers outside the chart's x range are dropped before placement, so places lines up index
    // by index with shown.
    for (const TChartMarker& m : scene.markers)
        if (m.x >= chart.left() && m.x <= area.right()) shown.push_back(m);
    const std::vector<TMarkerLabelPlace> places =
        PlaceMarkerLabels(shown, HeaderLabelSpans(scene.suppressionLabels, fm),
                          ChartTextWidth(p.font(), p.device()), chart.left(), area.right());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const TChartMarker& m = shown[i];
        const QColor colour = ToQColor(m.colour);
        p.setPen(QPen(colour, 2, Qt::DashLine));
        // The dashed line starts below the four header bands and runs to the area's bottom.
        p.drawLine(m.x, band * 4, m.x, area.bottom());
        p.setPen(colour);
        p.drawText(QPoint(places[i].x, band * places[i].band + fm.ascent()), QString::fromStdString(m.label));
    }
}

void PaintArrows(QPainter& p, const std::vector<TChartArrow>& arrows, const QRect& clip) {
    const QColor blue = ToQColor(kArrowColour);
    QPen shaft(blue, 3, Qt::DotLine, Qt::FlatCap, Qt::MiterJoin);
    for (const TChartArrow& arrow : arrows) {
        const QPolygon polygon = ToPolygon(arrow.points);
        // At least two points are needed for a shaft and for the head's direction. The 8-pixel
        // margin covers a head that pokes past the clip.
        if (polygon.size() < 2 || !polygon.boundingRect().adjusted(-8, -8, 8, 8).intersects(clip)) continue;
        p.setPen(shaft);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(polygon);
        if (!arrow.head) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        // The head points along the last segment, from the second-to-last point to the last one.
        PaintArrowHead(p, polygon[polygon.size() - 2], polygon.back());
    }
}

} // namespace

QFont ChartLabelFont() {
    QFont font;
    // Families are tried in order, with a generic sans-serif face as the last fallback.
    font.setFamilies(
        {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"), QStringLiteral("sans-serif")});
    font.setPointSize(kLabelFontSize);
    return font;
}

TTextWidth ChartTextWidth(const QFont& font, QPaintDevice* device) {
    return [fm = QFontMetrics(font, device)](std::string_view text) {
        // The text is read as UTF-8 and measured with the metrics captured when the function was
        // made.
        return fm.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
}

int ChartTextHeight(const QFont& font, QPaintDevice* device) {
    // Point size × dpi ÷ 72: 9 points at 96 dpi gives 12 pixels. Without a device, 96 dpi is
    // assumed, and the result is never below 1.
    const double dpi = device ? device->logicalDpiY() : 96.0;
    return std::max(1, qRound(font.pointSizeF() * dpi / 72.0));
}

TChartSource ChartSourceOf(TCoEditWorkspace& workspace) {
    return {workspace.Model(), workspace.Summary(), workspace.Suppressions(), workspace.Display()};
}

void PaintChart(QPainter& p, const TChartScene& scene, const QRect& area) {
    // The save and restore leave the painter's clip, font and hints as the caller set them.
    p.save();
    const QRect chart = ChartArea(area);
    PaintGrid(p, scene, area, chart);
    p.setFont(ChartLabelFont());

    // Each layer is clipped to the chart area; the document's suppression labels stand above it.
    const QRect labelsArea(QPoint(TChartGeometry::kOriginX, area.top()), area.bottomRight());
    p.setClipRect(chart);
    PaintRects(p, scene.subjectBars, chart);
    PaintRects(p, scene.suppressionBlocks, chart);
    p.setClipRect(labelsArea);
    // Transparent background mode keeps the label text from painting a box over the blocks
    // underneath.
    p.setBackgroundMode(Qt::TransparentMode);
    PaintTexts(p, scene.suppressionLabels, labelsArea);
    p.setClipRect(chart);
    // Antialiasing is switched on only for the curves and the arrows; bars and connectors stay
    // crisp on pixel edges.
    p.setRenderHint(QPainter::Antialiasing, true);
    PaintPolylines(p, scene.curves, chart);
    p.setRenderHint(QPainter::Antialiasing, false);
    PaintRects(p, scene.otherBars, chart);
    PaintPolylines(p, scene.connectors, chart);
    PaintTexts(p, scene.labels, chart);
    PaintRects(p, scene.preview, chart);
    p.setRenderHint(QPainter::Antialiasing, true);
    PaintArrows(p, scene.arrows, chart);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Markers are clipped to the wider labels area because their labels stand in the header above
    // the chart.
    p.setClipRect(labelsArea);
    PaintMarkers(p, scene, area, chart);
    p.restore();
}

} // namespace kivora

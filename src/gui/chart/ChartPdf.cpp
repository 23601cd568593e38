/*
 * Writes the bar chart as a landscape PDF. LayoutOf fixes one layout for every page from the
 * paper, the breakdown rows and the summary's column count, and ChartPages splits the columns and
 * lines into pages. PaintPage then draws each page's title, legend, footer, chart section and
 * breakdown table. Pages are laid out at 96 logical pixels per inch and scaled by 0.75 onto the
 * paper. The whole PDF is built in memory and handed to WriteReplacing only after every page is
 * painted, so a run cancelled through the progress callback writes nothing.
 */
#include "gui/chart/ChartPdf.h"

#include "core/app/ViewModeTexts.h"
#include "core/document/XmlSafeFile.h"
#include "gui/chart/ChartPainter.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <array>
#include <numeric>
#include <stdexcept>

namespace kivora {
namespace {

// The page is laid out at screen pixels (96 per inch) and printed at three quarters of that size,
// so that the chart keeps the screen's proportions and its 9-point labels print at about 7 points.
constexpr int kDpi = 96;
constexpr double kScale = 0.75;
constexpr double kMarginMm = 10;
// Layout pixels reserved above the chart for the title and legend, and below it for the page
// number.
constexpr int kTitleHeight = 40;
constexpr int kFooterHeight = 28;
// Ten-day columns are as wide as the page allows between these, so that a chart of a year or two
// stays on one page across where it can.
constexpr int kMinColumnWidth = 16;
constexpr int kMaxColumnWidth = 40;
// Row heights for two-row mode and for one-row mode.
constexpr int kRowHeightBoth = 68;
constexpr int kRowHeightSingle = 40;

// A breakdown column: its caption, its base width in layout pixels, and the horizontal alignment
// of its cells.
struct TBreakdownColumn {
    const char* caption;
    int width;
    Qt::Alignment align;
};
const std::vector<TBreakdownColumn> kLineColumns{{"工種", 110, Qt::AlignLeft},
                                                 {"種別", 110, Qt::AlignLeft},
                                                 {"細別・規格", 190, Qt::AlignLeft},
                                                 {"数量", 70, Qt::AlignRight},
                                                 {"単位", 40, Qt::AlignHCenter}};
// The rollup table has a single column, which never widens.
const std::vector<TBreakdownColumn> kRollupColumns{{"工種", 240, Qt::AlignLeft}};

const std::vector<TBreakdownColumn>& Columns(bool rollup) {
    return rollup ? kRollupColumns : kLineColumns;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The texts of a row, in the order of the line columns.
std::array<const std::string*, 5> RowTexts(const TBreakdownRow& row) {
    return {&row.workType, &row.kind, &row.item, &row.quantity, &row.unit};
}

// Columns that take the room the chart leaves on the page: 種別 and 細別・規格.
bool Widens(const std::vector<TBreakdownColumn>& columns, std::size_t c) {
    // Compares the table's address, so only the line-column table widens, at its second and third
    // columns.
    return &columns == &kLineColumns && (c == 1 || c == 2);
}

// The column widths: their own, 種別 and 細別・規格 widened up to their longest text as far as spare
// pixels go (shared in proportion to what each lacks).
std::vector<int> ColumnWidths(bool rollup, const std::vector<TBreakdownRow>& rows, int spare) {
    // Example: the two widening columns lack 60 and 40 pixels and spare is 50. min(50, 100) = 50
    // is shared as 30 and 20. With a spare of at least 100, each column gets its whole lack.
    // Integer division can leave a pixel or two of spare unused.
    const auto& columns = Columns(rollup);
    std::vector<int> widths;
    std::vector<int> lacking(columns.size(), 0);
    const QFontMetrics fm(ChartLabelFont());
    int lackingTotal = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        widths.push_back(columns[c].width);
        if (!Widens(columns, c)) continue;
        int longest = 0;
        for (const TBreakdownRow& row : rows)
            longest = std::max(longest, fm.horizontalAdvance(Q(*RowTexts(row)[c])) + 12);
        lacking[c] = std::max(0, longest - columns[c].width);
        lackingTotal += lacking[c];
    }
    // A spare of 0, as in LayoutOf's first pass, gives the base widths.
    if (spare <= 0 || lackingTotal <= 0) return widths;
    for (std::size_t c = 0; c < columns.size(); ++c)
        widths[c] += static_cast<int>(static_cast<long long>(lacking[c]) * std::min(spare, lackingTotal) /
                                      lackingTotal);
    return widths;
}

// The text broken into as many lines as fit the cell (at any character, as Japanese is), the last
// line cut with "…" only when the text needs still more.
QString FitCell(const QFontMetrics& fm, const QString& text, int width, int maxLines) {
    QStringList lines;
    QString rest = text;
    // Lines are split off while the rest is still too wide and more than one line of the budget is
    // left; the last line is left for the elided remainder.
    while (!rest.isEmpty() && lines.size() + 1 < maxLines && fm.horizontalAdvance(rest) > width) {
        int n = 1;
        // n starts at 1, so each line takes at least one character even when a single character is
        // too wide, and the loop always advances.
        while (n < rest.size() && fm.horizontalAdvance(rest.left(n + 1)) <= width)
            ++n;
        lines << rest.left(n);
        rest = rest.mid(n);
    }
    // elidedText returns the rest unchanged when it fits, so "…" appears only when text is cut.
    lines << fm.elidedText(rest, Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

// Everything one page needs besides its page record.
struct TPdfLayout {
    QSizeF page; // logical pixels of the printable area
    std::vector<int> breakdownColumns;
    int breakdownWidth = 0;
    int columnWidth = 0;
    int rowHeight = 0;
    bool bothRows = false;
    // columns is the chart's column count across all pages, and lines is the number of breakdown
    // rows.
    int columns = 0;
    int lines = 0;
    TChartPaper paper;
};

// Any paper other than A4 is A3.
QPageSize PageSizeOf(TChartPaperSize paper) {
    return QPageSize(paper == TChartPaperSize::A4 ? QPageSize::A4 : QPageSize::A3);
}

QPageLayout PageLayoutOf(TChartPaperSize paper) {
    return QPageLayout(PageSizeOf(paper), QPageLayout::Landscape,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

std::vector<TBreakdownRow> BreakdownOf(TCoEditWorkspace& ws, bool rollup) {
    return rollup ? RollupBreakdownRows(ws.Model().Rows(), ws.Model().PeriodCount())
                  : BreakdownRows(ws.Model().Rows(), EditedSlot(ws.Model().View()));
}

TPdfLayout LayoutOf(TCoEditWorkspace& ws, const TChartPdfOptions& options,
                    const std::vector<TBreakdownRow>& breakdown) {
    TPdfLayout l;
    const QRect paint = PageLayoutOf(options.paper).paintRectPixels(kDpi);
    // The printable area in layout pixels is larger than on paper by 1/0.75: 900 printed pixels
    // give 1200 layout pixels.
    l.page = QSizeF(paint.width() / kScale, paint.height() / kScale);
    l.breakdownColumns = ColumnWidths(options.rollup, breakdown, 0);
    l.breakdownWidth = std::accumulate(l.breakdownColumns.begin(), l.breakdownColumns.end(), 0);
    // A nonzero view mode shows the upper and lower rows together.
    l.bothRows = ws.Model().View().mode != 0;
    l.rowHeight = l.bothRows ? kRowHeightBoth : kRowHeightSingle;
    // 0 when the summary's range has no chart columns.
    l.columns = ws.Summary().range.chartColumns.value_or(0);
    l.lines = options.rollup
                  ? static_cast<int>(RollupBreakdownRows(ws.Model().Rows(), ws.Model().PeriodCount()).size())
                  : static_cast<int>(ws.Model().Rows().size());
    // The 1 pixel is left for the chart's closing column line.
    int chartWidth = static_cast<int>(l.page.width()) - l.breakdownWidth - 1;
    // Example: a chart width of 1000 with 36 columns gives 27. With 10 columns, the 100 is clamped
    // to 40. With no columns, 40 is used.
    l.columnWidth = std::clamp(l.columns > 0 ? chartWidth / l.columns : kMaxColumnWidth, kMinColumnWidth,
                               kMaxColumnWidth);
    // A chart narrower than the page at its widest columns leaves room for the breakdown's texts.
    const int spare = chartWidth - l.columns * l.columnWidth;
    if (l.columns > 0 && spare > 0) {
        l.breakdownColumns = ColumnWidths(options.rollup, breakdown, spare);
        l.breakdownWidth = std::accumulate(l.breakdownColumns.begin(), l.breakdownColumns.end(), 0);
        // The chart width shrinks by what the breakdown gained, and columnWidth stays as chosen.
        chartWidth = static_cast<int>(l.page.width()) - l.breakdownWidth - 1;
    }
    // Per-page room: the chart width, and the height left after the title, the footer and the date
    // header; ChartPages splits by these.
    l.paper = {chartWidth,
               static_cast<int>(l.page.height()) - kTitleHeight - kFooterHeight - TChartGeometry::kOriginY,
               l.columnWidth, l.rowHeight};
    return l;
}

void PaintTitle(QPainter& p, const TPdfLayout& l, const std::string& contract) {
    QFont font = ChartLabelFont();
    font.setPointSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, l.page.width(), kTitleHeight - 8), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("工事名　") + Q(contract));
}

// What the bar colours stand for, at the title's right: a bar in each row's colour and the row's
// label ("上段 ： 当初", "下段 ： 今回"; the one row alone when only one is shown).
void PaintLegend(QPainter& p, const TPdfLayout& l, TCoEditWorkspace& ws) {
    const std::uint8_t mode = ws.Model().View().mode;
    std::vector<std::pair<TRGBColour, QString>> entries;
    if (l.bothRows)
        entries.emplace_back(ws.Display().ColourInForce(DisplayColour::UpperBar),
                             QString::fromUtf8(UpperRowLabel(mode).data(), UpperRowLabel(mode).size()));
    entries.emplace_back(ws.Display().ColourInForce(DisplayColour::LowerBar),
                         QString::fromUtf8(LowerRowLabel(mode).data(), LowerRowLabel(mode).size()));
    p.setFont(ChartLabelFont());
    const QFontMetrics fm(p.font(), p.device());
    constexpr int kBar = 36;
    const int y = (kTitleHeight - 8) / 2;
    int x = static_cast<int>(l.page.width());
    // Entries are laid out leftward from the page's right edge and taken in reverse, so the first
    // entry ends up leftmost. Each entry is its text, a 6-pixel gap, the 36-pixel bar, and 24
    // pixels before the next entry.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        x -= fm.horizontalAdvance(it->second);
        p.setPen(Qt::black);
        // Half the ascent below y roughly centres the text on the bar's middle line.
        p.drawText(QPoint(x, y + fm.ascent() / 2), it->second);
        x -= kBar + 6;
        const QColor colour(it->first.r, it->first.g, it->first.b);
        p.fillRect(QRect(x, y - 3, kBar, 6), colour);
        x -= 24;
    }
}

void PaintFooter(QPainter& p, const TPdfLayout& l, const TChartPage& page, int pages) {
    p.setFont(ChartLabelFont());
    p.setPen(Qt::black);
    p.drawText(QRectF(0, l.page.height() - kFooterHeight, l.page.width(), kFooterHeight), Qt::AlignCenter,
               Q(PageNumberText(page.number, pages)));
}

// The breakdown table left of the chart, over the chart's left margin: captions beside the date
// header, one row per line of the page.
void PaintBreakdown(QPainter& p, const TPdfLayout& l, const std::vector<TBreakdownRow>& rows, bool rollup) {
    const int header = TChartGeometry::kOriginY;
    const int height = header + static_cast<int>(rows.size()) * l.rowHeight;
    p.fillRect(QRect(0, 0, l.breakdownWidth, height), Qt::white);
    p.fillRect(QRect(0, 0, l.breakdownWidth, header), QColor(240, 240, 240));
    p.setFont(ChartLabelFont());
    const QFontMetrics fm(p.font(), p.device());
    // As many text lines as fit a row after 4 pixels of padding: a 68-pixel row with 15-pixel line
    // spacing gives 4. Never fewer than 1.
    const int maxLines = std::max(1, (l.rowHeight - 4) / std::max(1, fm.lineSpacing()));
    int x = 0;
    const auto& columns = Columns(rollup);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const TBreakdownColumn& column = columns[c];
        const int width = l.breakdownColumns[c];
        p.setPen(Qt::black);
        p.drawText(QRect(x, 0, width, header), Qt::AlignCenter, QString::fromUtf8(column.caption));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Cells are inset 4 pixels on each side of their column.
            const QRect cell(x + 4, header + static_cast<int>(r) * l.rowHeight, width - 8, l.rowHeight);
            p.drawText(cell, static_cast<int>(column.align | Qt::AlignVCenter),
                       FitCell(fm, Q(*RowTexts(rows[r])[c]), cell.width(), maxLines));
        }
        x += width;
        p.setPen(QColor(160, 160, 160));
        p.drawLine(x, 0, x, height);
    }
    p.setPen(QColor(200, 200, 200));
    // Draws n+1 lines, each on a row's last pixel row, lined up with the chart's row lines and the
    // header's bottom line.
    for (std::size_t r = 0; r <= rows.size(); ++r) {
        const int y = header - 1 + static_cast<int>(r) * l.rowHeight;
        p.drawLine(0, y, l.breakdownWidth, y);
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The outer frame is one pixel shorter, so its bottom edge lies on the last row line.
    p.drawRect(QRect(0, 0, l.breakdownWidth, height - 1));
}

void PaintPage(QPainter& p, TCoEditWorkspace& ws, const TPdfLayout& l, const TChartPage& page, int pages,
               const std::vector<TBreakdownRow>& breakdown, bool rollup) {
    p.save();
    // Everything below is drawn in layout pixels and printed at three quarters of that size.
    p.scale(kScale, kScale);
    PaintTitle(p, l, ws.Model().Tree().Root() ? ws.Model().Tree().Root()->name : std::string());
    PaintLegend(p, l, ws);
    PaintFooter(p, l, page, pages);

    // Shifts the chart left by its own left margin, so its first column starts where the breakdown
    // ends; the breakdown painted afterwards covers the margin.
    p.translate(l.breakdownWidth - TChartGeometry::kOriginX, kTitleHeight);
    // The extra pixel of width holds the closing column line.
    const QRect area(0, 0, TChartGeometry::kOriginX + page.columnCount * l.columnWidth + 1,
                     TChartGeometry::kOriginY + page.lineCount * l.rowHeight);
    TChartGeometry g =
        ChartGeometryFor(ws.Summary(), l.columnWidth, l.rowHeight, area.width(), area.height());
    g.bothRows = l.bothRows;
    // The horizontal scroll and the first visible row turn this page's slice of columns and lines
    // into the geometry's visible window.
    g.horizontalScroll = page.firstColumn * l.columnWidth;
    g.firstVisibleRow = TChartGeometry::kFirstLineRow + page.firstLine;
    g.labelHeight = ChartTextHeight(ChartLabelFont(), p.device());
    TChartSource source = ChartSourceOf(ws);
    source.rollup = rollup;
    // The scene is built for each page, with labels measured on the PDF device.
    const TChartScene scene = BuildChart(source, g, ChartTextWidth(ChartLabelFont(), p.device()));
    PaintChart(p, scene, area);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(area.adjusted(0, 0, -1, -1));

    // Moves back to the page's left edge, still below the title.
    p.translate(-(l.breakdownWidth - TChartGeometry::kOriginX), 0);
    PaintBreakdown(p, l, PageBreakdown(breakdown, page), rollup);
    p.restore();
}

} // namespace

// Uses the same layout as WriteChartPdf, so the reported pages match those written.
std::vector<TChartPage> ChartPdfPages(TCoEditWorkspace& ws, const TChartPdfOptions& options) {
    const TPdfLayout l = LayoutOf(ws, options, BreakdownOf(ws, options.rollup));
    return ChartPages(l.columns, l.lines, l.paper);
}

bool WriteChartPdf(TCoEditWorkspace& ws, const std::filesystem::path& out, const TChartPdfOptions& options,
                   const TChartPdfProgress& progress) {
    // Throws when there is no document or no chart columns to lay out.
    if (!ws.HasDocument() || ws.Summary().range.chartColumns.value_or(0) <= 0)
        throw std::runtime_error("工程表の表示期間がありません。工期と期間を設定してください。");
    const std::vector<TBreakdownRow> breakdown = BreakdownOf(ws, options.rollup);
    const TPdfLayout l = LayoutOf(ws, options, breakdown);
    const std::vector<TChartPage> pages = ChartPages(l.columns, l.lines, l.paper);

    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        writer.setPageLayout(PageLayoutOf(options.paper));
        writer.setCreator(QStringLiteral("Kivora"));
        writer.setTitle(Q(ws.Model().Tree().Root() ? ws.Model().Tree().Root()->name : std::string()));
        // The inner block destroys painter, writer and buffer in that order, so the PDF is
        // finished into bytes before they are written out.
        QPainter painter(&writer);
        const int count = static_cast<int>(pages.size());
        for (const TChartPage& page : pages) {
            // A progress callback that returns false stops the run; nothing is written and false
            // is returned.
            if (progress && !progress(page.number, count)) return false;
            // The painter opened the first page, so a new page is started only from the second
            // page on.
            if (page.number > 1) writer.newPage();
            PaintPage(painter, ws, l, page, count, breakdown, options.rollup);
        }
    }
    const TReplaceResult result =
        WriteReplacing(out, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // A failed replace is reported by throwing with the error text it returned.
    if (!result.written) throw std::runtime_error(result.error);
    return true;
}

} // namespace kivora

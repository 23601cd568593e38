#include "gui/chart/ChartPdf.h"

#include "core/document/XmlSafeFile.h"
#include "gui/chart/ChartPainter.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>

namespace kivora {
namespace {

// The page is laid out at screen pixels (96 per inch) and printed at three quarters of that size,
// so that the chart keeps the screen's proportions and its 9-point labels print at about 7 points.
constexpr int kDpi = 96;
constexpr double kScale = 0.75;
constexpr double kMarginMm = 10;
constexpr int kTitleHeight = 40;
constexpr int kFooterHeight = 28;
// Ten-day columns are as wide as the page allows between these, so that a chart of a year or two
// stays on one page across where it can.
constexpr int kMinColumnWidth = 16;
constexpr int kMaxColumnWidth = 40;
constexpr int kRowHeightBoth = 68;
constexpr int kRowHeightSingle = 40;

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
const std::vector<TBreakdownColumn> kRollupColumns{{"工種", 240, Qt::AlignLeft}};

const std::vector<TBreakdownColumn>& Columns(bool rollup) {
    return rollup ? kRollupColumns : kLineColumns;
}

int BreakdownWidth(bool rollup) {
    int width = 0;
    for (const TBreakdownColumn& c : Columns(rollup))
        width += c.width;
    return width;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Everything one page needs besides its page record.
struct TPdfLayout {
    QSizeF page; // logical pixels of the printable area
    int breakdownWidth = 0;
    int columnWidth = 0;
    int rowHeight = 0;
    bool bothRows = false;
    int columns = 0;
    int lines = 0;
    TChartPaper paper;
};

QPageSize PageSizeOf(TChartPaperSize paper) {
    return QPageSize(paper == TChartPaperSize::A4 ? QPageSize::A4 : QPageSize::A3);
}

QPageLayout PageLayoutOf(TChartPaperSize paper) {
    return QPageLayout(PageSizeOf(paper), QPageLayout::Landscape,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

TPdfLayout LayoutOf(TCoEditWorkspace& ws, const TChartPdfOptions& options) {
    TPdfLayout l;
    const QRect paint = PageLayoutOf(options.paper).paintRectPixels(kDpi);
    l.page = QSizeF(paint.width() / kScale, paint.height() / kScale);
    l.breakdownWidth = BreakdownWidth(options.rollup);
    l.bothRows = ws.Model().View().mode != 0;
    l.rowHeight = l.bothRows ? kRowHeightBoth : kRowHeightSingle;
    l.columns = ws.Summary().range.chartColumns.value_or(0);
    l.lines = options.rollup
                  ? static_cast<int>(RollupBreakdownRows(ws.Model().Rows(), ws.Model().PeriodCount()).size())
                  : static_cast<int>(ws.Model().Rows().size());
    const int chartWidth = static_cast<int>(l.page.width()) - l.breakdownWidth - 1;
    l.columnWidth = std::clamp(l.columns > 0 ? chartWidth / l.columns : kMaxColumnWidth, kMinColumnWidth,
                               kMaxColumnWidth);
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
    int x = 0;
    const auto& columns = Columns(rollup);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const TBreakdownColumn& column = columns[c];
        p.setPen(Qt::black);
        p.drawText(QRect(x, 0, column.width, header), Qt::AlignCenter, QString::fromUtf8(column.caption));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const TBreakdownRow& row = rows[r];
            const std::string* texts[] = {&row.workType, &row.kind, &row.item, &row.quantity, &row.unit};
            const QRect cell(x + 4, header + static_cast<int>(r) * l.rowHeight, column.width - 8,
                             l.rowHeight);
            p.drawText(cell, static_cast<int>(column.align | Qt::AlignVCenter),
                       fm.elidedText(Q(*texts[c]), Qt::ElideRight, cell.width()));
        }
        x += column.width;
        p.setPen(QColor(160, 160, 160));
        p.drawLine(x, 0, x, height);
    }
    p.setPen(QColor(200, 200, 200));
    for (std::size_t r = 0; r <= rows.size(); ++r) {
        const int y = header - 1 + static_cast<int>(r) * l.rowHeight;
        p.drawLine(0, y, l.breakdownWidth, y);
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, l.breakdownWidth, height - 1));
}

void PaintPage(QPainter& p, TCoEditWorkspace& ws, const TPdfLayout& l, const TChartPage& page, int pages,
               const std::vector<TBreakdownRow>& breakdown, bool rollup) {
    p.save();
    p.scale(kScale, kScale);
    PaintTitle(p, l, ws.Model().Tree().Root() ? ws.Model().Tree().Root()->name : std::string());
    PaintFooter(p, l, page, pages);

    p.translate(l.breakdownWidth - TChartGeometry::kOriginX, kTitleHeight);
    const QRect area(0, 0, TChartGeometry::kOriginX + page.columnCount * l.columnWidth + 1,
                     TChartGeometry::kOriginY + page.lineCount * l.rowHeight);
    TChartGeometry g =
        ChartGeometryFor(ws.Summary(), l.columnWidth, l.rowHeight, area.width(), area.height());
    g.bothRows = l.bothRows;
    g.horizontalScroll = page.firstColumn * l.columnWidth;
    g.firstVisibleRow = TChartGeometry::kFirstLineRow + page.firstLine;
    g.labelHeight = ChartTextHeight(ChartLabelFont(), p.device());
    TChartSource source = ChartSourceOf(ws);
    source.rollup = rollup;
    const TChartScene scene = BuildChart(source, g, ChartTextWidth(ChartLabelFont(), p.device()));
    PaintChart(p, scene, area);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(area.adjusted(0, 0, -1, -1));

    p.translate(-(l.breakdownWidth - TChartGeometry::kOriginX), 0);
    PaintBreakdown(p, l, PageBreakdown(breakdown, page), rollup);
    p.restore();
}

} // namespace

std::vector<TChartPage> ChartPdfPages(TCoEditWorkspace& ws, const TChartPdfOptions& options) {
    const TPdfLayout l = LayoutOf(ws, options);
    return ChartPages(l.columns, l.lines, l.paper);
}

bool WriteChartPdf(TCoEditWorkspace& ws, const std::filesystem::path& out, const TChartPdfOptions& options,
                   const TChartPdfProgress& progress) {
    if (!ws.HasDocument() || ws.Summary().range.chartColumns.value_or(0) <= 0)
        throw std::runtime_error("工程表の表示期間がありません。工期と期間を設定してください。");
    const TPdfLayout l = LayoutOf(ws, options);
    const std::vector<TChartPage> pages = ChartPages(l.columns, l.lines, l.paper);
    const std::vector<TBreakdownRow> breakdown =
        options.rollup ? RollupBreakdownRows(ws.Model().Rows(), ws.Model().PeriodCount())
                       : BreakdownRows(ws.Model().Rows(), EditedSlot(ws.Model().View()));

    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        writer.setPageLayout(PageLayoutOf(options.paper));
        writer.setCreator(QStringLiteral("Kivora"));
        writer.setTitle(Q(ws.Model().Tree().Root() ? ws.Model().Tree().Root()->name : std::string()));
        QPainter painter(&writer);
        const int count = static_cast<int>(pages.size());
        for (const TChartPage& page : pages) {
            if (progress && !progress(page.number, count)) return false;
            if (page.number > 1) writer.newPage();
            PaintPage(painter, ws, l, page, count, breakdown, options.rollup);
        }
    }
    const TReplaceResult result =
        WriteReplacing(out, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!result.written) throw std::runtime_error(result.error);
    return true;
}

} // namespace kivora

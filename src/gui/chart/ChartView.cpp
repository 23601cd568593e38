/*
 * Keeps a TChartScene rebuilt from the workspace model and paints only that scene. Rebuild reads
 * the scroll bars and viewport into the geometry, builds the scene, then resizes the scroll ranges
 * and repaints. ScheduleRedraw folds a burst of requests into one Rebuild through the single-shot
 * timer. Mouse handlers hit-test scene_.bars. A press on a lower bar marked 1 starts a drag that
 * only previews; on release, a move beyond the slop becomes days applied to the model, which is
 * then recomputed. Saving paints the same scene, with the breakdown widget, into PNG or PDF bytes
 * that replace the file.
 */
#include "gui/chart/ChartView.h"

#include "core/document/XmlSafeFile.h"
#include "core/schedule/PeriodCalc.h"
#include "gui/chart/ChartPainter.h"

#include <QAction>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <exception>

namespace kivora {
namespace {
// A press and release closer than this is a click, not a drag.
constexpr int kClickSlop = 2;
// Extra pixels added to the scrollable width after the last column.
constexpr int kRightMargin = 60;
} // namespace

TChartView::TChartView(TCoEditWorkspace& workspace, QWidget* parent)
    : QAbstractScrollArea(parent), workspace_(workspace) {
    // Each ScheduleRedraw restarts the timer, so calls arriving less than 100 ms apart end in a
    // single Rebuild.
    redrawTimer_.setSingleShot(true);
    redrawTimer_.setInterval(kRedrawDelayMs);
    connect(&redrawTimer_, &QTimer::timeout, this, &TChartView::Rebuild);
    // Move events also arrive with no button held, so UpdateCursor can change the cursor over
    // draggable bars.
    viewport()->setMouseTracking(true);
    // Qt does not erase the viewport before each paintEvent.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(columnWidth_);
    // The vertical value counts lines, not pixels, so one step is one line.
    verticalScrollBar()->setSingleStep(1);

    zoomIn_ = new QAction(QStringLiteral("拡大"), this);
    zoomIn_->setShortcut(QKeySequence::ZoomIn);
    // The shortcuts act only while focus is inside this view.
    zoomIn_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    zoomOut_ = new QAction(QStringLiteral("縮小"), this);
    zoomOut_->setShortcut(QKeySequence::ZoomOut);
    zoomOut_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    saveImage_ = new QAction(QStringLiteral("画像として保存"), this);
    for (QAction* action : {zoomIn_, zoomOut_, saveImage_})
        addAction(action);
    connect(zoomIn_, &QAction::triggered, this, &TChartView::ZoomIn);
    connect(zoomOut_, &QAction::triggered, this, &TChartView::ZoomOut);
    connect(saveImage_, &QAction::triggered, this, &TChartView::SaveImageClicked);
    zoom_.SetColumnWidth(columnWidth_);
    UpdateZoomActions();
    // The first drawing waits for the timer, like any other scheduled redraw.
    ScheduleRedraw();
}

QList<QAction*> TChartView::ToolActions() const {
    return {zoomIn_, zoomOut_, saveImage_};
}

void TChartView::SetToday(std::optional<TDate> today) {
    today_ = today;
    ScheduleRedraw();
}

int TChartView::FirstVisibleLine() const {
    return verticalScrollBar()->value();
}

void TChartView::ScheduleRedraw() {
    redrawTimer_.start();
}

void TChartView::RedrawNow() {
    redrawTimer_.stop();
    Rebuild();
}

// following_ is set around setValue so that scrollContentsBy does not send the grid's own position
// back to it as firstVisibleLineChanged. The explicit Rebuild still runs when the value did not
// change but the row height did.
void TChartView::FollowGrid(int firstVisibleLine, int rowHeight) {
    following_ = true;
    if (rowHeight > 0 && rowHeight != rowHeight_) {
        rowHeight_ = rowHeight;
        UpdateScrollBars();
    }
    verticalScrollBar()->setValue(firstVisibleLine);
    following_ = false;
    Rebuild();
}

void TChartView::SetColumnWidth(int pixels) {
    // Clamped to at least 1 because ApplyZoom divides by the column width.
    columnWidth_ = std::max(1, pixels);
    zoom_.SetColumnWidth(columnWidth_);
    UpdateZoomActions();
    horizontalScrollBar()->setSingleStep(columnWidth_);
    Rebuild();
}

void TChartView::ZoomIn() {
    if (zoom_.ZoomIn()) ApplyZoom();
}

void TChartView::ZoomOut() {
    if (zoom_.ZoomOut()) ApplyZoom();
}

void TChartView::ApplyZoom() {
    // Keeps the viewport's middle at the same chart position. The middle's pixel offset past the
    // chart origin is turned into fractional columns, then back into pixels at the new width. For
    // example, 600 px at 40 px per column is 15 columns; at 60 px per column that is 900 px, and
    // the scroll value is set so the viewport's centre lands there.
    const int middle = horizontalScrollBar()->value() + viewport()->width() / 2 - TChartGeometry::kOriginX;
    const double columns = static_cast<double>(std::max(0, middle)) / columnWidth_;
    columnWidth_ = zoom_.ColumnWidth();
    horizontalScrollBar()->setSingleStep(columnWidth_);
    UpdateZoomActions();
    // The range is widened for the new column width before the new value is set, so setValue is
    // not clamped to the old range.
    UpdateScrollBars();
    const int value =
        static_cast<int>(columns * columnWidth_) + TChartGeometry::kOriginX - viewport()->width() / 2;
    // Blocking the signal avoids a scroll-triggered Rebuild; the single Rebuild below follows
    // instead.
    const QSignalBlocker block(horizontalScrollBar());
    horizontalScrollBar()->setValue(std::max(0, value));
    Rebuild();
}

// Every tool action is disabled without a document. The zoom actions also stop at the zoom limits.
void TChartView::UpdateZoomActions() {
    const bool doc = workspace_.HasDocument();
    zoomIn_->setEnabled(doc && zoom_.CanZoomIn());
    zoomOut_->setEnabled(doc && zoom_.CanZoomOut());
    saveImage_->setEnabled(doc);
    const QString tip = QStringLiteral("表示倍率 %1%").arg(zoom_.Percent());
    zoomIn_->setToolTip(tip);
    zoomOut_->setToolTip(tip);
}

void TChartView::wheelEvent(QWheelEvent* event) {
    // Without Ctrl the wheel scrolls as usual. With Ctrl it zooms, and the event is accepted so it
    // does not also scroll.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    if (zoom_.Wheel(event->angleDelta().y())) ApplyZoom();
    event->accept();
}

void TChartView::SaveImageClicked() {
    if (!workspace_.HasDocument()) return;
    std::optional<std::filesystem::path> file;
    // A chooser set for tests replaces the file dialog.
    if (chooseImage_) {
        file = chooseImage_();
    } else {
        QString filter;
        const QString chosen =
            QFileDialog::getSaveFileName(this, QStringLiteral("画像として保存"), QStringLiteral("工程表.png"),
                                         QStringLiteral("PNG画像 (*.png);;PDF (*.pdf)"), &filter);
        if (!chosen.isEmpty()) {
            QString name = chosen;
            // The chosen filter decides the extension only when the name lacks one. "plan" with
            // the PDF filter becomes "plan.pdf", while "plan.png" stays PNG whatever the filter.
            const QString suffix =
                filter.contains(QStringLiteral("pdf")) ? QStringLiteral(".pdf") : QStringLiteral(".png");
            if (!name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
                !name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
                name += suffix;
            file = std::filesystem::path(name.toStdU16String());
        }
    }
    if (file) SaveImage(*file);
}

namespace {

// The breakdown sheet at the left, the chart beside it.
void PaintPicture(QPainter& painter, const TChartScene& scene, QSize chart, QWidget* breakdown) {
    // The breakdown is clipped to the chart's height, and the painter is shifted so the chart
    // starts at the breakdown's right edge.
    const int left = breakdown ? breakdown->width() : 0;
    painter.fillRect(QRect(0, 0, left + chart.width(), chart.height()), Qt::white);
    if (breakdown)
        breakdown->render(&painter, QPoint(0, 0),
                          QRegion(0, 0, left, std::min(chart.height(), breakdown->height())));
    painter.translate(left, 0);
    PaintChart(painter, scene, QRect(QPoint(0, 0), chart));
}

QByteArray PngOf(const TChartScene& scene, QSize chart, QWidget* breakdown) {
    const int left = breakdown ? breakdown->width() : 0;
    // The painter is scoped so it finishes painting before the image is encoded.
    QImage image(QSize(left + chart.width(), chart.height()), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        PaintPicture(painter, scene, chart, breakdown);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One page as large as the picture, at the screen's resolution, so the page shows what the window
// does.
QByteArray PdfOf(const TChartScene& scene, QSize chart, QWidget* breakdown, int dpi) {
    const QSize size(chart.width() + (breakdown ? breakdown->width() : 0), chart.height());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(dpi);
    // Page size in points is pixels × 72 / dpi: 960 px at 96 dpi is 720 pt. With zero margins,
    // painter coordinates match screen pixels.
    writer.setPageSize(
        QPageSize(QSizeF(size.width() * 72.0 / dpi, size.height() * 72.0 / dpi), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Kivora"));
    {
        // Ending the painter finishes the PDF into the buffer before the bytes are returned.
        QPainter painter(&writer);
        PaintPicture(painter, scene, chart, breakdown);
    }
    return bytes;
}

} // namespace

bool TChartView::SaveImage(const std::filesystem::path& file) {
    // Flushes any pending timer redraw so the saved picture is built from the current model and
    // scroll position.
    RedrawNow();
    const bool pdf = QString::fromStdU16String(file.extension().u16string())
                         .compare(QStringLiteral(".pdf"), Qt::CaseInsensitive) == 0;
    const QSize size = viewport()->size();
    // The breakdown is included only when it is set and visible; the QPointer reads null once that
    // widget is deleted.
    QWidget* breakdown = breakdownView_ && breakdownView_->isVisible() ? breakdownView_.data() : nullptr;
    const QByteArray bytes =
        pdf ? PdfOf(scene_, size, breakdown, viewport()->logicalDpiX()) : PngOf(scene_, size, breakdown);
    // Without a prompt, a failed write only returns false.
    const TReplaceResult result =
        WriteReplacing(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (result.written) return true;
    if (prompt_) prompt_->Error(result.error);
    return false;
}

void TChartView::SetRollup(bool on) {
    // Returns early when the flag is unchanged, so no redraw is scheduled.
    if (rollup_ == on) return;
    rollup_ = on;
    ScheduleRedraw();
}

void TChartView::ClearSelection() {
    // The view rebuilds and emits only when some mark was actually cleared. The last-click state
    // is reset in every case, so the next click starts fresh.
    if (ClearBarMarks(workspace_.Model())) {
        Rebuild();
        NotifySelection();
    }
    lastClick_ = {};
}

void TChartView::Rebuild() {
    TChartGeometry g = ChartGeometryFor(workspace_.Summary(), columnWidth_, rowHeight_, viewport()->width(),
                                        viewport()->height());
    g.horizontalScroll = horizontalScrollBar()->value();
    // The scroll value counts lines from 0, while the geometry wants the drawing row of the first
    // shown line.
    g.firstVisibleRow = TChartGeometry::kFirstLineRow + verticalScrollBar()->value();
    g.bothRows = workspace_.Model().View().mode != 0;
    g.labelHeight = ChartTextHeight(ChartLabelFont(), viewport());
    TChartSource source = ChartSourceOf(workspace_);
    source.rollup = rollup_;
    // A day set through SetToday overrides the machine's date.
    source.today = today_ ? *today_ : TDate::Today();
    scene_ = BuildChart(source, g, ChartTextWidth(ChartLabelFont(), viewport()));
    // The preview is rebuilt because the new scene replaced the one that held it.
    if (drag_) scene_.preview = DragPreview(scene_.bars, drag_->dx, drag_->kind);
    UpdateZoomActions();
    // Must follow BuildChart: the ranges read lineCount and chartColumns from the new scene.
    UpdateScrollBars();
    viewport()->update();
}

void TChartView::UpdateScrollBars() {
    const int lines = scene_.lineCount;
    // Lines per page step are the rows that fit below the header, at least 1: 612 px at 68 px per
    // row gives 9.
    const int visible =
        std::max(1, (viewport()->height() - TChartGeometry::kOriginY) / std::max(1, rowHeight_));
    const int chartWidth =
        TChartGeometry::kOriginX + scene_.geometry.chartColumns * columnWidth_ + kRightMargin;
    // Changing a range can move the value, which scrolls and rebuilds; the ranges are set quietly.
    const QSignalBlocker blockV(verticalScrollBar());
    const QSignalBlocker blockH(horizontalScrollBar());
    // Any line may be the first one shown, as in the grid that the chart follows.
    verticalScrollBar()->setRange(0, std::max(0, lines - 1));
    verticalScrollBar()->setPageStep(visible);
    // The range is 0 when the whole chart fits in the viewport.
    horizontalScrollBar()->setRange(0, std::max(0, chartWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void TChartView::paintEvent(QPaintEvent*) {
    // Paints the last built scene only; all rebuilding happens elsewhere.
    QPainter painter(viewport());
    PaintChart(painter, scene_, viewport()->rect());
}

void TChartView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The geometry depends on the viewport's size, so a resize rebuilds the scene.
    Rebuild();
}

void TChartView::scrollContentsBy(int, int dy) {
    // Scrolling is drawn by rebuilding at the new scroll values, not by moving pixels. The grid is
    // told only of vertical moves it did not cause.
    Rebuild();
    if (dy != 0 && !following_) emit firstVisibleLineChanged(FirstVisibleLine());
}

void TChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const TDrawBar* bar = scene_.bars.At(at.x(), at.y());
    // Only lower-row bars already marked 1 can be dragged; any other press is handled as a click
    // at once.
    if (bar && bar->kind == RowKind::Lower && bar->item && bar->item->barMark == 1) {
        // Line and period are kept so the bar can be found again at release, since the scene may
        // be rebuilt meanwhile.
        drag_ = Drag{at.x(), DragKindAt(*bar, at.x()), bar->line, bar->period, 0};
        return;
    }
    Click(bar, event->modifiers() & Qt::ShiftModifier);
}

void TChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Without an active drag and the left button held, a move only updates the cursor.
    if (!drag_ || !(event->buttons() & Qt::LeftButton)) {
        UpdateCursor(at);
        return;
    }
    const int dx = at.x() - drag_->startX;
    // Skips the repaint when only the vertical position changed.
    if (dx == drag_->dx) return;
    drag_->dx = dx;
    scene_.preview = DragPreview(scene_.bars, dx, drag_->kind);
    viewport()->update();
}

void TChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !drag_) return;
    // The drag is copied and cleared first, so Click or FinishDrag run with no drag active and a
    // Rebuild adds no preview.
    const Drag drag = *drag_;
    drag_.reset();
    scene_.preview.clear();
    // A move of at most 2 px either way counts as a click.
    if (std::abs(drag.dx) <= kClickSlop) {
        // A click on a selected bar toggles it like any other click.
        Click(scene_.bars.Find(RowKind::Lower, drag.line, drag.period),
              event->modifiers() & Qt::ShiftModifier);
        return;
    }
    FinishDrag(drag);
}

void TChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const TDrawBar* bar = scene_.bars.At(at.x(), at.y());
    if (!bar || bar->kind != RowKind::Lower || !bar->item) return;
    const std::int32_t line = bar->line;
    const std::int32_t period = bar->period;
    // The line and period are copied before Rebuild, which replaces scene_ and with it the bar
    // this pointer refers to. Mark 2 is set on the item directly.
    bar->item->barMark = 2;
    Rebuild();
    NotifySelection();
    emit periodDoubleClicked(line, period);
}

void TChartView::UpdateCursor(QPoint at) {
    const TDrawBar* bar = scene_.bars.At(at.x(), at.y());
    if (!bar || bar->kind != RowKind::Lower || !bar->item || bar->item->barMark != 1) {
        viewport()->unsetCursor();
        return;
    }
    // The DragKind decides the cursor: a horizontal-resize cursor for Resize, a move cursor
    // otherwise.
    viewport()->setCursor(DragKindAt(*bar, at.x()) == DragKind::Resize ? Qt::SizeHorCursor
                                                                       : Qt::SizeAllCursor);
}

void TChartView::Click(const TDrawBar* bar, bool shift) {
    // ClickBar returns false when the selection did not change; nothing is redrawn then.
    if (!ClickBar(workspace_.Model(), bar, shift, lastClick_)) return;
    Rebuild();
    NotifySelection();
}

void TChartView::FinishDrag(const Drag& drag) {
    // The geometry turns the pixel offset into a number of days.
    const int days = scene_.geometry.DaysOfDistance(drag.dx);
    const std::vector<TDtObj*> changed = ApplyDrag(workspace_.Model(), days, drag.kind);
    // Nothing was changed: the repaint only removes the preview.
    if (changed.empty()) {
        viewport()->update();
        return;
    }
    // The alignment question comes before recomputing, so any alignment it makes is included in
    // the recompute.
    AskAlignment(changed);
    workspace_.SetModified(true);
    try {
        // A failed recompute is only reported: the model was already changed, so modelChanged is
        // still emitted.
        workspace_.Recompute();
    } catch (const std::exception& e) {
        if (prompt_) prompt_->Error(e.what());
    }
    emit modelChanged();
    // The immediate repaint drops the preview. The scheduled rebuild then draws the recomputed
    // model.
    viewport()->update();
    ScheduleRedraw();
}

void TChartView::AskAlignment(const std::vector<TDtObj*>& changed) {
    // With no prompt, nothing is asked here.
    if (!prompt_) return;
    TScheduleModel& model = workspace_.Model();
    // The question is asked once, if any changed period belongs to a preparation line; periods
    // without a line are ignored.
    const bool preparation = std::any_of(changed.begin(), changed.end(), [&](const TDtObj* p) {
        return p->line && IsPreparationLine(model, *p->line);
    });
    if (preparation) AskAlignToPreparation(model, *prompt_);
}

void TChartView::NotifySelection() {
    emit selectionChanged(static_cast<int>(SelectedPeriods(workspace_.Model()).size()));
}

} // namespace kivora

#include "gui/chart/ChartView.h"

#include "core/schedule/PeriodCalc.h"
#include "gui/chart/ChartPainter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <exception>

namespace kivora {
namespace {
// A press and release closer than this is a click, not a drag.
constexpr int kClickSlop = 2;
constexpr int kRightMargin = 60;
} // namespace

TChartView::TChartView(TCoEditWorkspace& workspace, QWidget* parent)
    : QAbstractScrollArea(parent), workspace_(workspace) {
    redrawTimer_.setSingleShot(true);
    redrawTimer_.setInterval(kRedrawDelayMs);
    connect(&redrawTimer_, &QTimer::timeout, this, &TChartView::Rebuild);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(columnWidth_);
    verticalScrollBar()->setSingleStep(1);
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
    columnWidth_ = std::max(1, pixels);
    horizontalScrollBar()->setSingleStep(columnWidth_);
    Rebuild();
}

void TChartView::SetRollup(bool on) {
    if (rollup_ == on) return;
    rollup_ = on;
    ScheduleRedraw();
}

void TChartView::ClearSelection() {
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
    g.firstVisibleRow = TChartGeometry::kFirstLineRow + verticalScrollBar()->value();
    g.bothRows = workspace_.Model().View().mode != 0;
    g.labelHeight = ChartTextHeight(ChartLabelFont(), viewport());
    TChartSource source = ChartSourceOf(workspace_);
    source.rollup = rollup_;
    scene_ = BuildChart(source, g, ChartTextWidth(ChartLabelFont(), viewport()));
    if (drag_) scene_.preview = DragPreview(scene_.bars, drag_->dx, drag_->kind);
    UpdateScrollBars();
    viewport()->update();
}

void TChartView::UpdateScrollBars() {
    const int lines = scene_.lineCount;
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
    horizontalScrollBar()->setRange(0, std::max(0, chartWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void TChartView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    PaintChart(painter, scene_, viewport()->rect());
}

void TChartView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Rebuild();
}

void TChartView::scrollContentsBy(int, int dy) {
    Rebuild();
    if (dy != 0 && !following_) emit firstVisibleLineChanged(FirstVisibleLine());
}

void TChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const TDrawBar* bar = scene_.bars.At(at.x(), at.y());
    if (bar && bar->kind == RowKind::Lower && bar->item && bar->item->barMark == 1) {
        drag_ = Drag{at.x(), DragKindAt(*bar, at.x()), bar->line, bar->period, 0};
        return;
    }
    Click(bar, event->modifiers() & Qt::ShiftModifier);
}

void TChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!drag_ || !(event->buttons() & Qt::LeftButton)) {
        UpdateCursor(at);
        return;
    }
    const int dx = at.x() - drag_->startX;
    if (dx == drag_->dx) return;
    drag_->dx = dx;
    scene_.preview = DragPreview(scene_.bars, dx, drag_->kind);
    viewport()->update();
}

void TChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !drag_) return;
    const Drag drag = *drag_;
    drag_.reset();
    scene_.preview.clear();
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
    viewport()->setCursor(DragKindAt(*bar, at.x()) == DragKind::Resize ? Qt::SizeHorCursor
                                                                       : Qt::SizeAllCursor);
}

void TChartView::Click(const TDrawBar* bar, bool shift) {
    if (!ClickBar(workspace_.Model(), bar, shift, lastClick_)) return;
    Rebuild();
    NotifySelection();
}

void TChartView::FinishDrag(const Drag& drag) {
    const int days = scene_.geometry.DaysOfDistance(drag.dx);
    const std::vector<TDtObj*> changed = ApplyDrag(workspace_.Model(), days, drag.kind);
    if (changed.empty()) {
        viewport()->update();
        return;
    }
    AskAlignment(changed);
    workspace_.SetModified(true);
    try {
        workspace_.Recompute();
    } catch (const std::exception& e) {
        if (prompt_) prompt_->Error(e.what());
    }
    emit modelChanged();
    viewport()->update();
    ScheduleRedraw();
}

void TChartView::AskAlignment(const std::vector<TDtObj*>& changed) {
    if (!prompt_) return;
    TScheduleModel& model = workspace_.Model();
    const bool preparation = std::any_of(changed.begin(), changed.end(), [&](const TDtObj* p) {
        return p->line && IsPreparationLine(model, *p->line);
    });
    if (preparation) AskAlignToPreparation(model, *prompt_);
}

void TChartView::NotifySelection() {
    emit selectionChanged(static_cast<int>(SelectedPeriods(workspace_.Model()).size()));
}

} // namespace kivora

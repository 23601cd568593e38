#pragma once
// The bar chart tab of the schedule sheet: paints the workspace's schedule through a 100 ms
// one-shot redraw timer, follows the grid's vertical scrolling, and does the mouse work on the
// bars (select, shift-select, drag to move or resize with a preview, double click). Zooms by
// steps of the column width (toolbar actions, Ctrl+wheel), marks the contract's end and today, and
// saves the visible chart as a PNG image or a PDF page.
#include "core/app/CoEditWorkspace.h"
#include "core/common/Prompt.h"
#include "core/schedule/ChartLayout.h"
#include "core/schedule/ChartPages.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>

class QAction;

namespace kivora {

class TChartView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kRedrawDelayMs = 100;

    explicit TChartView(TCoEditWorkspace& workspace, QWidget* parent = nullptr);

    // Questions (the alignment after a preparation period moved) and errors go through it; without
    // one the questions take their default answers.
    void SetPrompt(IPrompt* prompt) { prompt_ = prompt; }

    // The last drawing: its geometry, shapes and the bars the mouse finds.
    const TChartScene& Scene() const { return scene_; }
    bool RedrawPending() const { return redrawTimer_.isActive(); }
    int ColumnWidth() const { return columnWidth_; }
    int RowHeight() const { return rowHeight_; }
    int FirstVisibleLine() const;
    const TChartZoom& Zoom() const { return zoom_; }

    // "拡大", "縮小" and "画像として保存", for the window's tool bar.
    QList<QAction*> ToolActions() const;
    QAction* ZoomInAction() const { return zoomIn_; }
    QAction* ZoomOutAction() const { return zoomOut_; }
    QAction* SaveImageAction() const { return saveImage_; }
    // Zoom and save act only on a document: enables them after a document was opened or closed.
    void UpdateToolActions() { UpdateZoomActions(); }
    // The day the today line marks (tests); the machine's date when none is set.
    void SetToday(std::optional<TDate> today);
    // The file dialog stand-in (tests) of "画像として保存"; nothing chosen when it returns none.
    void SetImageChooser(std::function<std::optional<std::filesystem::path>()> chooser) {
        chooseImage_ = std::move(chooser);
    }
    // The breakdown sheet beside the chart (its header as high as the chart's, its rows in step):
    // a saved picture shows it left of the chart so that the bars can be told by their lines.
    void SetBreakdownView(QWidget* view) { breakdownView_ = view; }
    // Writes the visible chart with the breakdown sheet beside it: a PDF page when the name ends in
    // ".pdf", else a PNG image. False with the message shown when the file cannot be written.
    bool SaveImage(const std::filesystem::path& file);

public slots:
    // Starts the one-shot redraw timer (after a change of the model, the settings or the view mode).
    void ScheduleRedraw();
    // Rebuilds the drawing from the model and repaints at once.
    void RedrawNow();
    // Follows the grid: its first visible line row (0-based) and its row height in pixels.
    void FollowGrid(int firstVisibleLine, int rowHeight);
    // Pixels per ten-day column.
    void SetColumnWidth(int pixels);
    // One zoom step wider or narrower, keeping the day at the middle of the view in place.
    void ZoomIn();
    void ZoomOut();
    // "画像として保存": asks for the file and writes it.
    void SaveImageClicked();
    // Clears the selection marks of every bar (marks 1 and 2).
    void ClearSelection();
    // Draws the work-type groups of the breakdown sheet's roll-up instead of the lines.
    void SetRollup(bool on);
    bool Rollup() const { return rollup_; }

signals:
    // The model was changed by a drag and recomputed: update the grid and the summary and mark the
    // document modified (the workspace is already marked).
    void modelChanged();
    // A bar of the edited schedule was double clicked: open the link dialog of that period.
    void periodDoubleClicked(int lineNumber, int periodNumber);
    // The number of selected bars changed (enables "期間の調整").
    void selectionChanged(int selectedCount);
    // The chart was scrolled vertically by itself (wheel, scroll bar): the grid may follow.
    void firstVisibleLineChanged(int firstVisibleLine);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Drag {
        int startX = 0;
        DragKind kind = DragKind::Move;
        std::int32_t line = 0;
        std::int32_t period = 0;
        int dx = 0;
    };

    void Rebuild();
    void UpdateScrollBars();
    void UpdateCursor(QPoint at);
    void Click(const TDrawBar* bar, bool shift);
    void FinishDrag(const Drag& drag);
    void AskAlignment(const std::vector<TDtObj*>& changed);
    void NotifySelection();
    // Sets the column width of the zoom step, keeping the middle day in place.
    void ApplyZoom();
    void UpdateZoomActions();

    TCoEditWorkspace& workspace_;
    IPrompt* prompt_ = nullptr;
    QTimer redrawTimer_;
    TChartScene scene_;
    int columnWidth_ = 40;
    int rowHeight_ = 68; // the grid's row height; FollowGrid sets it
    bool following_ = false;
    bool rollup_ = false;
    TClickState lastClick_;
    std::optional<Drag> drag_;
    TChartZoom zoom_;
    QAction* zoomIn_ = nullptr;
    QAction* zoomOut_ = nullptr;
    QAction* saveImage_ = nullptr;
    std::optional<TDate> today_;
    QPointer<QWidget> breakdownView_;
    std::function<std::optional<std::filesystem::path>()> chooseImage_;
};

} // namespace kivora

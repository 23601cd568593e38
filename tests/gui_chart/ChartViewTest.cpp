// The chart widget on the sample document: selecting and dragging a bar, the double click, and
// following the grid's scrolling.
#include "gui/chart/ChartView.h"

#include "core/common/NumberText.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

class ChartViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path file = dir.path() / "sample.xml";
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", file);
        ASSERT_TRUE(ws.OpenDocument(file));
        // The mode is selected and the model recomputed before the view is shown, so the first
        // redraw sees the final schedule.
        ws.Model().SelectMode(2);
        ws.Recompute();
        view.SetPrompt(&prompt);
        view.resize(1200, 700);
        view.show();
        // Builds the scene at once, so bars can be looked up without waiting for the redraw timer.
        view.RedrawNow();
    }

    QWidget* Port() { return view.viewport(); }
    // The bar's horizontal middle at its vertical centre, where a click hits the bar.
    static QPoint Centre(const TDrawBar& bar) { return {(bar.left + bar.right) / 2, bar.CentreY()}; }
    const TDrawBar* LowerBar(std::int32_t line, std::int32_t period) {
        // Returns nullptr when the scene has no such bar; the tests look bars up again after
        // actions that may rebuild the scene.
        return view.Scene().bars.Find(RowKind::Lower, line, period);
    }
    void Move(QPoint at) {
        // QTest::mouseMove reports no pressed button, so a drag is built by hand with LeftButton
        // among the held buttons.
        QMouseEvent move(QEvent::MouseMove, at, Port()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Port(), &move);
    }
    // Saves a screenshot for review when KIVORA_SHOTS names a folder.
    void Shot(const char* name) {
        // Saves only when the variable is set, so normal runs write no pictures.
        if (const char* shots = std::getenv("KIVORA_SHOTS")) view.grab().save(QString(shots) + "/" + name);
    }

    test::TempFolder dir;
    testing::ScriptedPrompt prompt;
    TCoEditWorkspace ws{prompt, dir / "config"};
    TChartView view{ws};
};

TEST_F(ChartViewTest, DragMovesTheSelectedStart) {
    Shot("chart_view.png");
    // The preparation line's first period (the first row) has no predecessors.
    TSlObj* line = ws.Model().Rows().front();
    const TDrawBar* bar = LowerBar(line->number, 1);
    ASSERT_NE(bar, nullptr);
    TDtObj* period = bar->item;
    // A period without predecessors can be dragged freely; one with predecessors would follow them
    // instead.
    ASSERT_TRUE(period->predecessors.Empty());
    const std::int64_t start = ReadInteger(period->start);

    QSignalSpy changed(&view, &TChartView::modelChanged);
    QSignalSpy selection(&view, &TChartView::selectionChanged);
    QTest::mouseClick(Port(), Qt::LeftButton, {}, Centre(*bar));
    // A single click marks the bar with 1 and reports one selected bar.
    EXPECT_EQ(period->barMark, 1);
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(selection.at(0).at(0).toInt(), 1);

    // 40 px a column of ten days: 41 px right is ten days.
    bar = LowerBar(line->number, 1);
    const int left = bar->left;
    const QPoint from = Centre(*bar);
    QTest::mousePress(Port(), Qt::LeftButton, {}, from);
    // 41 px at 40 px per ten-day column is 10.25 days; the preview follows the mouse exactly,
    // while the model gets the whole 10 days.
    Move(from + QPoint(41, 0));
    ASSERT_EQ(view.Scene().preview.size(), 1u);
    EXPECT_EQ(view.Scene().preview[0].left, left + 41);
    Shot("chart_drag_preview.png");
    // The answer is queued before the release, because the release asks whether to align the other
    // work types' starts.
    prompt.answers.push_back(Answer::No); // the alignment question after the preparation period moved
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, from + QPoint(41, 0));

    EXPECT_EQ(ReadInteger(period->start), start + 10);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(ws.Modified());
    EXPECT_TRUE(view.Scene().preview.empty());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "各工種体系の開始日を準備工の工期で調整しますか？");
    // The bars follow through the redraw timer.
    EXPECT_TRUE(view.RedrawPending());
    QTRY_VERIFY(!view.RedrawPending());
    // After the timer fires the bar stands 40 px right, the pixel width of the ten days actually
    // moved.
    EXPECT_EQ(LowerBar(line->number, 1)->left, left + 40);
}

TEST_F(ChartViewTest, ClickOutsideClearsAndShortDragIsAClick) {
    TSlObj* line = ws.Model().Rows().front();
    const QPoint at = Centre(*LowerBar(line->number, 1));
    QTest::mouseClick(Port(), Qt::LeftButton, {}, at);
    // A click on empty chart area clears the mark.
    QTest::mouseClick(Port(), Qt::LeftButton, {}, QPoint(1100, 650));
    EXPECT_EQ(LowerBar(line->number, 1)->item->barMark, 0);
    QTest::mouseClick(Port(), Qt::LeftButton, {}, at);
    QSignalSpy changed(&view, &TChartView::modelChanged);
    QTest::mousePress(Port(), Qt::LeftButton, {}, at);
    // A 1 px move stays below the drag threshold, so press and release act as a click that toggles
    // the mark off.
    Move(at + QPoint(1, 0));
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, at + QPoint(1, 0));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(LowerBar(line->number, 1)->item->barMark, 0); // toggled off, nothing moved
    EXPECT_FALSE(ws.Modified());
}

TEST_F(ChartViewTest, DoubleClickAsksForTheLinkDialog) {
    TSlObj* line = ws.Model().Rows().at(2);
    const TDrawBar* bar = LowerBar(line->number, 1);
    ASSERT_NE(bar, nullptr);
    QSignalSpy spy(&view, &TChartView::periodDoubleClicked);
    // A double click reports the line number and period and marks the bar with 2.
    QTest::mouseDClick(Port(), Qt::LeftButton, {}, Centre(*bar));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), line->number);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 1);
    EXPECT_EQ(LowerBar(line->number, 1)->item->barMark, 2);
}

TEST_F(ChartViewTest, FollowsTheGridsRows) {
    TSlObj* line = ws.Model().Rows().at(3);
    const int before = LowerBar(line->number, 1)->top;
    // Scrolls so line index 2 is first and each row is 50 px high.
    view.FollowGrid(2, 50);
    EXPECT_EQ(view.FirstVisibleLine(), 2);
    // Row 3 is now the second visible row at 50 px: its lower bar at 3/4 of the row.
    EXPECT_EQ(LowerBar(line->number, 1)->top, 85 + 50 + 37 - 1 - 3);
    EXPECT_NE(LowerBar(line->number, 1)->top, before);
}

void Wheel(QWidget* port, int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at(400, 300);
    // angleDelta (0, delta); -120 is one notch towards the user.
    QWheelEvent event(at, port->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &event);
}

TEST_F(ChartViewTest, ZoomsFromTheToolBarAndCtrlWheelKeepingTheMiddleDay) {
    TSlObj* line = ws.Model().Rows().front();
    const auto width = [&] { return LowerBar(line->number, 1)->right - LowerBar(line->number, 1)->left; };
    const int at40 = width();
    view.horizontalScrollBar()->setValue(200);
    const auto middleDay = [&] {
        const TChartGeometry& g = view.Scene().geometry;
        // Converts the viewport's middle pixel, offset by the scroll and the chart origin, into
        // days from the chart start.
        return g.DaysOfDistance(g.horizontalScroll + Port()->width() / 2 - TChartGeometry::kOriginX);
    };
    const int middle = middleDay();

    view.ZoomInAction()->trigger();
    // One step in goes from 40 to 60 px, so bars grow by half and the middle day stays within a
    // day.
    EXPECT_EQ(view.ColumnWidth(), 60);
    EXPECT_NEAR(width(), at40 * 3 / 2, 1);
    EXPECT_NEAR(middleDay(), middle, 1);
    // A plain wheel scrolls; with Ctrl a notch towards the user zooms out.
    Wheel(Port(), -120, Qt::NoModifier);
    EXPECT_EQ(view.ColumnWidth(), 60);
    // Only with Ctrl does the wheel zoom; one notch back restores 40 px and the exact bar width.
    Wheel(Port(), -120, Qt::ControlModifier);
    EXPECT_EQ(view.ColumnWidth(), 40);
    EXPECT_EQ(width(), at40);

    // Ten steps out pass the smallest width, which then stays at kSteps[0] and disables zoom out.
    for (int i = 0; i < 10; ++i)
        view.ZoomOutAction()->trigger();
    EXPECT_EQ(view.ColumnWidth(), TChartZoom::kSteps[0]);
    EXPECT_FALSE(view.ZoomOutAction()->isEnabled());
    EXPECT_TRUE(view.ZoomInAction()->isEnabled());
    EXPECT_EQ(view.ToolActions().size(), 3);
}

TEST_F(ChartViewTest, LinesAtTheContractEndAndToday) {
    const TChartGeometry& g = view.Scene().geometry;
    // Twenty-five days after the chart start lies inside the visible range.
    const TDate today = g.chartStart + 25;
    view.SetToday(today);
    view.RedrawNow();
    const auto& markers = view.Scene().markers;
    ASSERT_EQ(markers.size(), 2U);
    const TDate end = *ws.Summary().cover.contractEnd;
    // The contract-end line stands at the start of the day after the last contract day; its label
    // gives month and day.
    EXPECT_EQ(markers[0].x, view.Scene().geometry.X(end + 1));
    EXPECT_EQ(markers[0].label, fmt::format("工期至 {}/{}", end.Month(), end.Day()));
    EXPECT_EQ(markers[1].x, view.Scene().geometry.X(today));
    // Painted (dashed, two pixels wide) from the header's lowest band down, in their colours.
    const QImage shot = view.viewport()->grab().toImage();
    const auto paintedAt = [&](int x, TRGBColour colour) {
        const int y = 4 * TChartGeometry::kHeaderRowHeight + 2;
        // The lines are two pixels wide, so x-1 to x+1 is searched for the colour.
        for (int dx : {-1, 0, 1})
            if (shot.pixelColor(x + dx, y) == QColor(colour.r, colour.g, colour.b)) return true;
        return false;
    };
    EXPECT_TRUE(paintedAt(markers[1].x, kTodayColour));
    // The contract end may lie beyond the visible width, so its paint is checked only inside the
    // image.
    if (markers[0].x < shot.width() - 1) {
        EXPECT_TRUE(paintedAt(markers[0].x, kContractEndColour));
    }
}

// Zoom and save wait for a document; they follow when one is opened.
TEST(ChartViewTools, WaitForADocument) {
    test::TempFolder dir;
    testing::ScriptedPrompt prompt;
    TCoEditWorkspace ws{prompt, dir / "config"};
    TChartView view{ws};
    for (QAction* action : view.ToolActions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    ASSERT_TRUE(ws.OpenDocument(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml"));
    // The view does not enable its tools by itself on opening; UpdateToolActions has to be called.
    view.UpdateToolActions();
    for (QAction* action : view.ToolActions())
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
}

// The picture shows the breakdown sheet at the left of the chart, so that it can be read alone.
TEST_F(ChartViewTest, SavedPictureShowsTheBreakdownBeside) {
    QWidget breakdown;
    breakdown.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    breakdown.setPalette(palette);
    breakdown.resize(150, Port()->height());
    breakdown.show();
    view.SetBreakdownView(&breakdown);
    const fs::path file = dir.path() / "with-breakdown.png";
    ASSERT_TRUE(view.SaveImage(file));
    const QImage image(QString::fromStdString(file.string()));
    // The picture is the breakdown's width plus the viewport's, at the viewport's height.
    ASSERT_EQ(image.size(), QSize(150 + Port()->width(), Port()->height()));
    EXPECT_EQ(image.pixelColor(75, 200), QColor(10, 20, 30));
    // The chart follows unchanged: its header band at the left edge of its part.
    const QImage chart = Port()->grab().toImage();
    // The chart part starts at x 150 and matches a plain grab of the viewport.
    EXPECT_EQ(image.pixelColor(150 + 5, 5), chart.pixelColor(5, 5));
}

TEST_F(ChartViewTest, SavesTheVisibleChartAsPngOrPdf) {
    std::optional<fs::path> chosen;
    // The chooser returns the chosen path, or nothing when cancelled.
    view.SetImageChooser([&] { return chosen; });
    chosen = dir.path() / "chart.png";
    view.SaveImageAction()->trigger();
    const QImage image(QString::fromStdString(chosen->string()));
    EXPECT_EQ(image.size(), Port()->size());
    // The extension decides the format regardless of case, so ".PDF" writes a PDF.
    chosen = dir.path() / "chart.PDF";
    view.SaveImageAction()->trigger();
    std::ifstream pdf(*chosen, std::ios::binary);
    std::string head(5, '\0');
    pdf.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    // Cancelled: nothing; unwritable: the reason is shown.
    chosen.reset();
    view.SaveImageAction()->trigger();
    EXPECT_TRUE(prompt.messages.empty());
    // An unwritable path returns false and shows exactly one message.
    EXPECT_FALSE(view.SaveImage(dir.path() / "no-such-folder" / "chart.png"));
    EXPECT_EQ(prompt.messages.size(), 1U);
}

} // namespace
} // namespace kivora

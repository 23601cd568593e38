/*
 * Checks two things as plain functions of their inputs: CommandStateOf, which maps a command and a
 * TCommandContext to visibility, enabled state and caption, and THistoryForm, which turns a
 * TCoHisLst into captions, rows and remark edits. The command cases are table-driven; each context
 * is copied from an earlier one and changes a field or two, so each case isolates the settings
 * that decide it. The history form reads a list with entries 0 and 2 filled, lets the remarks of
 * present rows be edited and cut to length, and writes them back into a list through ApplyRemarks.
 */
#include "core/app/CommandTable.h"
#include "core/app/HistoryForm.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(CommandStates, FollowDocumentModeTabAndSettings) {
    TCommandContext none;
    TCommandContext order;
    order.hasDocument = true;
    order.view = {1, 2};
    // Each later context copies one above, so, for example, actualRow has a document, a selected
    // cell, a breakdown row and mode 4.
    TCommandContext actual = order;
    actual.view.mode = 4;
    TCommandContext chart = actual;
    // chart differs from actual in two fields: the data tab is off and actual import is turned on
    // in the settings.
    chart.dataTab = false;
    chart.settings.actualImport = true;
    TCommandContext twoPeriods = order;
    twoPeriods.periodCount = 2;
    TCommandContext modified = order;
    modified.modified = true;
    TCommandContext cell = order;
    cell.cellSelected = true;
    TCommandContext breakdownRow = cell;
    breakdownRow.breakdownRow = true;
    TCommandContext marked = breakdownRow;
    marked.breakdownOnClipboard = true;
    TCommandContext actualRow = breakdownRow;
    actualRow.view.mode = 4;
    TCommandContext undoable = order;
    undoable.canUndo = true;

    // ctx is a reference to the local contexts above, which outlive the loop over the cases.
    struct Case {
        const char* name;
        Command id;
        const TCommandContext& ctx;
        bool visible;
        bool enabled;
    } cases[] = {
        {"open without document", Command::Open, none, true, true},
        {"save-as needs a document", Command::SaveAs, none, true, false},
        {"save needs changes", Command::Save, order, true, false},
        {"save when modified", Command::Save, modified, true, true},
        {"change design in order mode", Command::ChangeDesign, order, true, true},
        {"change design not in actual mode", Command::ChangeDesign, actual, true, false},
        {"reference copy hidden in order mode", Command::ReferenceCopy, order, false, false},
        {"reference copy in actual mode", Command::ReferenceCopy, actual, true, true},
        {"mail hidden by default", Command::SendMail, order, false, false},
        {"actual import needs the chart", Command::ImportActual, actual, false, false},
        {"actual import on the chart", Command::ImportActual, chart, true, true},
        {"period delete with one column", Command::PeriodDelete, order, true, false},
        {"period delete with two", Command::PeriodDelete, twoPeriods, true, true},
        {"period add not on the chart", Command::PeriodAdd, chart, true, false},
        {"input sheet import outside order modes", Command::InputSheetImport, actual, true, true},
        {"input sheet import not in order modes", Command::InputSheetImport, order, true, false},
        // On the breakdown sheet cut, copy, paste and delete work on lines, in the order schedules.
        {"delete on a data cell", Command::Delete, cell, true, true},
        {"delete on a breakdown row", Command::Delete, breakdownRow, true, true},
        {"delete on a breakdown row of an actual schedule", Command::Delete, actualRow, true, false},
        {"cut on a breakdown row", Command::Cut, breakdownRow, true, true},
        {"paste on a breakdown row without a mark", Command::Paste, breakdownRow, true, false},
        {"paste on a breakdown row with a mark", Command::Paste, marked, true, true},
        {"copy on a breakdown row", Command::Copy, breakdownRow, true, true},
        {"new without document", Command::New, none, true, true},
        {"undo without a step", Command::Undo, order, true, false},
        {"undo with a step", Command::Undo, undoable, true, true},
        {"redo without a step", Command::Redo, undoable, true, false},
    };
    for (const Case& c : cases) {
        // Both flags are checked for every case, and the case name labels a failure.
        const TCommandState state = CommandStateOf(c.id, c.ctx);
        EXPECT_EQ(state.visible, c.visible) << c.name;
        EXPECT_EQ(state.enabled, c.enabled) << c.name;
    }
}

TEST(CommandStates, CaptionsFollowModeAndPeriod) {
    TCommandContext ctx;
    ctx.hasDocument = true;
    ctx.view = {0, 3};
    EXPECT_EQ(CommandStateOf(Command::ReferenceCopy, ctx).caption, "発注工程から実施工程への参考複製");
    // Only the mode changes between the two captions, and with it the word for the target
    // schedule.
    ctx.view.mode = 6;
    EXPECT_EQ(CommandStateOf(Command::ReferenceCopy, ctx).caption, "発注工程から実績工程への参考複製");
    // Link is disabled while no current period is set; once one is set, the caption names it.
    EXPECT_FALSE(CommandStateOf(Command::Link, ctx).enabled);
    ctx.currentPeriod = 2;
    EXPECT_EQ(CommandStateOf(Command::Link, ctx).caption, "工程の接続(&L) [期間2]");
    EXPECT_TRUE(CommandStateOf(Command::Link, ctx).enabled);
}

TCoHisLst ListWithEntry2() {
    TCoHisLst list;
    // Entry 0 supplies the edited period shown by CurrentText; entry 2 is the only numbered entry
    // with data.
    list.Entry(0) = {true, 0, "20260401", "20261130", "", 3};
    list.Entry(2) = {true, 2, "20260401", "20261031", "当初設計", 3};
    return list;
}

TEST(HistoryForm, ShowsEntriesOneToFiveAndTheCurrentPeriod) {
    const THistoryForm form(ListWithEntry2(), false);
    EXPECT_EQ(form.Caption(), "履歴を開く");
    EXPECT_EQ(form.OkCaption(), "開　く");
    // 244 counts both ends: April 1 to November 30 is 30+31+30+31+31+30+31+30 days.
    EXPECT_EQ(form.CurrentText(), "編集中の工期：2026年04月01日 ～ 2026年11月30日 (244日)");
    const auto rows = form.Rows();
    // Five rows, one for each of entries 1 to 5; row 0 is entry 1, which has no data.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].number, "   1");
    EXPECT_EQ(rows[0].period, "<履歴データはありません>");
    // Ending on October 31 gives 30 days fewer than the current period: 214.
    EXPECT_EQ(rows[1].period, "2026年04月01日 ～ 2026年10月31日 (214日)");
    EXPECT_EQ(rows[1].remark, "当初設計");
    // Row 1 maps to entry number 2, and no row chosen gives no entry.
    EXPECT_EQ(form.Choose(1), 2);
    EXPECT_EQ(form.Choose(std::nullopt), std::nullopt);
    EXPECT_EQ(THistoryForm(ListWithEntry2(), true).Caption(), "履歴保存");
}

TEST(HistoryForm, RemarksOfPresentEntriesAreEditedAndCut) {
    THistoryForm form(ListWithEntry2(), true);
    // Row 0 has no data, so its remark cannot be edited.
    EXPECT_FALSE(form.CanEditRemark(0));
    EXPECT_FALSE(form.SetRemark(0, "x"));
    std::string longRemark;
    // 95 "工" characters of 3 UTF-8 bytes each are cut to 90 characters, that is 270 bytes.
    for (int i = 0; i < 95; ++i)
        longRemark += "工";
    ASSERT_TRUE(form.SetRemark(1, longRemark));
    EXPECT_EQ(form.Remark(1).size(), 90u * 3);
    TCoHisLst list = ListWithEntry2();
    // The first apply changes entry 2 and returns true; the second finds nothing different and
    // returns false.
    EXPECT_TRUE(form.ApplyRemarks(list));
    EXPECT_EQ(list.Entry(2).remark, form.Remark(1));
    EXPECT_FALSE(form.ApplyRemarks(list));
}

} // namespace
} // namespace kivora

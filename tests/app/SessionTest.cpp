#include "core/app/CoEditSession.h"
#include "core/app/ViewModeTexts.h"
#include "core/common/NumberText.h"
#include "core/document/ScheduleSchema.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";
constexpr std::int32_t kExcavation = 8; // 掘削: 3500 m3, three period columns, change count 1
constexpr std::string_view kAskDays = "期間１の日数も変更しますか？";
constexpr std::string_view kDaysByHand = "期間が複数あるため、期間欄の日数は手動で更新する必要があります。";

// A history window that picks a fixed entry and takes a fixed remark.
struct PickEntry : IHistoryView {
    int entry = 0;
    std::string remark = "変更前";
    std::optional<int> Run(THistoryForm& form) override {
        ++runs;
        saveMode = form.SaveMode();
        return entry;
    }
    std::optional<std::string> EditRemark(const std::string&) override { return remark; }
    int runs = 0;
    bool saveMode = false;
};

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kivora_session_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "工程.xml";
        fs::copy_file(kSample, file);
        ASSERT_TRUE(session.Open(file));
    }
    void TearDown() override { fs::remove_all(dir); }

    TSlObj& Line(std::int32_t number) { return *session.Model().FindLine(number); }
    TTlObj& Edited(std::int32_t number) { return Line(number).Variant(EditedSlot(session.Model().View())); }
    int Row(std::int32_t number) { return session.Sheets().RowOfLine(number); }
    std::string DataText(int column, int row) {
        const TCellObj* cell = session.Sheets().DataSheet().Find(column, row);
        return cell ? cell->Text() : std::string();
    }
    bool Enter(std::int32_t number, int column, std::string_view text) {
        const int rows[] = {Row(number)};
        return session.EnterCell(rows, column, text);
    }
    // The schedule reduced to one period column, as after "期間の削除" on a file without later data.
    void OnePeriodColumn() {
        session.Model().SetPeriodCount(1);
        session.Rebuild();
    }

    fs::path dir;
    fs::path file;
    ScriptedPrompt prompt;
    test::TempFolder config;
    TCoEditWorkspace ws{prompt, config.path()};
    TCoEditSession session{ws, prompt};
};

TEST_F(Session, SheetsShowTwoRowsPerLineWithThePeriodColumns) {
    TScheduleSheets& sheets = session.Sheets();
    EXPECT_EQ(sheets.DataSheet().ColumnCount(), RemarksColumn(3) + 1);
    EXPECT_EQ(sheets.DataSheet().RowCount(), kSheetHeaderRows + 2 * sheets.LineCount());
    EXPECT_EQ(sheets.TreeSheet().RowCount(), sheets.DataSheet().RowCount());
    const int row = Row(kExcavation);
    ASSERT_GT(row, 0);
    EXPECT_FALSE(TScheduleSheets::IsUpperRow(row));
    EXPECT_EQ(sheets.TreeSheet().Find(2, row - 1)->Text(), "掘削");
    EXPECT_EQ(sheets.TreeSheet().Find(2, row)->Text(), "土砂　オープンカット");
    EXPECT_EQ(sheets.TreeSheet().Find(1, row - 1)->Text(), "河川土工"); // first line of its work type
    EXPECT_EQ(sheets.LineCount(), static_cast<int>(session.Model().Rows().size()));
    // Mode 2 compares with 当初: the upper row shows the initial quantity beside the current one.
    EXPECT_EQ(DataText(kColQuantity, row), "3500");
    EXPECT_EQ(DataText(kColQuantity, row - 1), "3200");
    EXPECT_EQ(DataText(kColRowLabel, row - 1), "当初");
    EXPECT_EQ(DataText(RemarksColumn(3), 1), "摘　　　要");
}

TEST_F(Session, OnlyTheLowerRowOfEnterableColumnsTakesInput) {
    TScheduleSheets& sheets = session.Sheets();
    TScheduleModel& model = session.Model();
    const int row = Row(kExcavation);
    struct Case {
        int column;
        int row;
        bool editable;
    } cases[] = {
        {kColDailyWork, row, true},
        {kColDailyWork, row - 1, false},
        {kColQuantity, row, true},
        {kColStandardDays, row, false},
        {kColRainTotal, row, false},
        {kColClosure, row, true},
        {kColFirstPeriod + 1, row, true},
        {kColFirstPeriod + 5, row, false},
        {kColFirstPeriod + 8, row, false},
        {RemarksColumn(3), row, true},
        {kColUnit, row, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheets.IsEditable(model, c.column, c.row), c.editable) << c.column << "," << c.row;
    // A start linked to a predecessor is derived.
    EXPECT_FALSE(sheets.IsEditable(model, kColFirstPeriod, row));
}

TEST_F(Session, DailyWorkWithSeveralPeriodColumnsGivesTheNoticeAndKeepsPeriodOne) {
    const std::string daysBefore = Edited(kExcavation).periods.FindPeriod(1, false)->days;
    ASSERT_TRUE(Enter(kExcavation, kColDailyWork, "２５０"));
    EXPECT_EQ(prompt.messages, std::vector<std::string>{std::string(kDaysByHand)});
    EXPECT_EQ(Edited(kExcavation).dailyWork, "250");
    EXPECT_EQ(Edited(kExcavation).standardDays, "14");
    EXPECT_EQ(Edited(kExcavation).periods.FindPeriod(1, false)->days, daysBefore);
    EXPECT_EQ(DataText(kColStandardDays, Row(kExcavation)), "14");
    EXPECT_TRUE(ws.Modified());
}

TEST_F(Session, DailyWorkQuestionAnsweredYesSetsPeriodOneAndRecomputes) {
    OnePeriodColumn();
    const std::string endBefore = Edited(kExcavation).periods.FindPeriod(1, false)->end;
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(Enter(kExcavation, kColDailyWork, "250"));
    EXPECT_EQ(prompt.messages, std::vector<std::string>{std::string(kAskDays)});
    const TDtObj& first = *Edited(kExcavation).periods.FindPeriod(1, false);
    EXPECT_EQ(first.days, "14");
    EXPECT_EQ(DataText(kColFirstPeriod + 1, Row(kExcavation)), "14");
    // The period got shorter, so its end moved up and the sheet shows the new end.
    EXPECT_LT(ReadNumber(first.end), ReadNumber(endBefore));
    EXPECT_EQ(DataText(kColFirstPeriod + 8, Row(kExcavation)), first.end);
}

TEST_F(Session, MultiRowEditAsksOnceAndSkipsRowsThatAreNotLines) {
    OnePeriodColumn();
    prompt.answers = {Answer::No};
    std::vector<int> rows;
    for (const TSlObj* line : session.Model().Rows())
        if (line->node->unit == "m3") rows.push_back(Row(line->number));
    ASSERT_GE(rows.size(), 2u);
    rows.push_back(1);                // a header row
    rows.push_back(rows.front() - 1); // an upper row
    ASSERT_TRUE(session.EnterCell(rows, kColDailyWork, "100"));
    EXPECT_EQ(prompt.messages.size(), 1u);
    for (const TSlObj* line : session.Model().Rows())
        if (line->node->unit == "m3") {
            EXPECT_EQ(Edited(line->number).dailyWork, "100");
        }
}

TEST_F(Session, NothingStoredInAReadOnlyCell) {
    EXPECT_FALSE(Enter(kExcavation, kColStandardDays, "1"));
    EXPECT_FALSE(ws.Modified());
}

TEST_F(Session, QuantityEntryRecomputesTheStandardDaysAndIsSaved) {
    OnePeriodColumn();
    const double daysBefore = ReadNumber(Edited(kExcavation).standardDays);
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(Enter(kExcavation, kColQuantity, "7,000"));
    EXPECT_EQ(prompt.messages, std::vector<std::string>{std::string(kAskDays)});
    EXPECT_EQ(Edited(kExcavation).quantity, "7000");
    EXPECT_GT(ReadNumber(Edited(kExcavation).standardDays), daysBefore);
    EXPECT_NEAR(ReadNumber(Edited(kExcavation).periods.FindPeriod(1, false)->days),
                ReadNumber(Edited(kExcavation).standardDays), 0.01);
    ws.Model().WriteLines(0);
    EXPECT_EQ(ws.Document().ReadText(ws.Model().FindLine(kExcavation)->Element(), tag::Quantity), "7000");
}

TEST_F(Session, PasteTakesOneValueIntoTheSelectionOrABlockFromTheCurrentCell) {
    const int row = Row(kExcavation);
    // One value, with the line end a spreadsheet copies, into every selected cell.
    const TSheetPos selected[] = {{kColClosure, row}, {kColDailyWork, row}};
    ASSERT_TRUE(session.Paste(" 12\r\n", selected[0], selected));
    EXPECT_EQ(DataText(kColClosure, row), "12");
    EXPECT_EQ(Edited(kExcavation).dailyWork, "12");
    // A block: its lines go to the lower rows of the lines below, its fields to the columns on
    // the right; cells that take no input (here 率日数) are passed over.
    const std::string rateDays = DataText(kColRateDays, row);
    ASSERT_TRUE(session.Paste("1\t5\r\n1\t6\r\n", {kColRateDays, row}, selected));
    EXPECT_EQ(DataText(kColRateDays, row), rateDays);
    EXPECT_EQ(DataText(kColClosure, row), "5");
    EXPECT_EQ(DataText(kColClosure, row + 2), "6");
    EXPECT_FALSE(session.Paste("1\t2", {kColStandardDays, row}, selected)); // no cell takes input
}

TEST_F(Session, FindLooksAtEveryCellIgnoringCaseAndWrapsRound) {
    const TSheet& data = session.Sheets().DataSheet();
    const auto unit = FindInSheet(data, "M3", std::nullopt);
    ASSERT_TRUE(unit);
    EXPECT_GE(unit->row, data.FixedRows());
    EXPECT_EQ(data.Find(unit->column, unit->row)->DisplayText(), "m3");
    const auto next = FindInSheet(data, "M3", unit);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->row > unit->row || (next->row == unit->row && next->column > unit->column));
    // A text in one cell only is found again from that cell, after the search went round.
    const TSheet& tree = session.Sheets().TreeSheet();
    const TSheetPos only{2, Row(kExcavation)};
    EXPECT_EQ(FindInSheet(tree, "土砂　オープンカット", only), only);
    EXPECT_FALSE(FindInSheet(tree, "見当たらない文字列", std::nullopt));
}

TEST_F(Session, ViewModeSwitchRebuildsWithoutMarkingModified) {
    EXPECT_EQ(session.Model().View().mode, 2);
    EXPECT_FALSE(session.SelectViewMode(1)) << "mode 1 needs two change designs";
    prompt.choices = {-1};
    ASSERT_TRUE(session.SelectViewMode(4));
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"実績工程の参考複製元を選択してください。"});
    EXPECT_EQ(session.Model().View().mode, 4);
    EXPECT_FALSE(ws.Modified());
    EXPECT_EQ(DataText(kColRowLabel, Row(kExcavation)), "実績");
    // The offer is made once per opening.
    ASSERT_TRUE(session.SelectViewMode(2));
    ASSERT_TRUE(session.SelectViewMode(5));
    EXPECT_EQ(prompt.messages.size(), 1u);
}

TEST_F(Session, EditsSurviveAModeSwitch) {
    ASSERT_TRUE(Enter(kExcavation, RemarksColumn(3), "夜間施工"));
    prompt.answers = {Answer::No};
    ASSERT_TRUE(session.SelectViewMode(3));
    ASSERT_TRUE(session.SelectViewMode(2));
    EXPECT_EQ(Edited(kExcavation).remarks, "夜間施工");
    EXPECT_TRUE(ws.Modified());
}

TEST_F(Session, AcceptedReferenceCopyFillsTheActualSchedule) {
    prompt.choices = {0};
    ASSERT_TRUE(session.SelectViewMode(4));
    EXPECT_TRUE(ws.Modified());
    EXPECT_TRUE(session.Model().HasVariantData(Slot::Actual));
    EXPECT_FALSE(Edited(kExcavation).periods.FindPeriod(1, false)->days.empty());
}

TEST_F(Session, HistorySavedAndReopenedRestoresTheSchedule) {
    PickEntry view;
    view.entry = 3;
    const std::string saved = Edited(kExcavation).remarks;
    ASSERT_TRUE(session.SaveHistory(view));
    EXPECT_TRUE(view.saveMode);
    EXPECT_TRUE(session.Model().HistoryList().Entry(3).present);
    EXPECT_EQ(session.Model().HistoryList().Entry(3).remark, "変更前");

    ASSERT_TRUE(Enter(kExcavation, RemarksColumn(3), "変更後"));
    prompt.answers = {Answer::No}; // the document is modified: go on without saving
    ASSERT_TRUE(session.OpenHistory(view));
    EXPECT_FALSE(view.saveMode);
    EXPECT_EQ(Edited(kExcavation).remarks, saved);
    EXPECT_TRUE(ws.Modified());
    EXPECT_EQ(DataText(RemarksColumn(3), Row(kExcavation)), saved);
}

// Yes to the save question before a history command saves the file; the document is no longer
// modified only because the file holds the edit, and a failed save stops the command.
TEST_F(Session, SavingBeforeHistoryWritesTheFile) {
    PickEntry cancelled;
    cancelled.entry = -1;
    ASSERT_TRUE(Enter(kExcavation, RemarksColumn(3), "保存前"));
    prompt.answers = {Answer::Yes}; // save: the file is written without a second question
    EXPECT_FALSE(session.OpenHistory(cancelled));
    EXPECT_EQ(prompt.messages.size(), 1u);
    EXPECT_FALSE(ws.Modified());
    ScriptedPrompt otherPrompt;
    TCoEditWorkspace other{otherPrompt, config.path()};
    TCoEditSession reread{other, otherPrompt};
    ASSERT_TRUE(reread.Open(file, 0));
    EXPECT_EQ(reread.Model().FindLine(kExcavation)->Variant(EditedSlot(reread.Model().View())).remarks,
              "保存前");

    // A save that cannot happen (the file is gone and there is no save dialog) stops the command.
    ASSERT_TRUE(Enter(kExcavation, RemarksColumn(3), "保存せず"));
    fs::remove(file);
    prompt.answers = {Answer::Yes};
    EXPECT_FALSE(session.SaveHistory(cancelled));
    EXPECT_EQ(cancelled.runs, 1);
    EXPECT_TRUE(ws.Modified());
}

TEST_F(Session, ChangeDesignMovesToTheNextDesignAndItsMode) {
    bool contractShown = false;
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(session.CreateChangeDesign([&] { return contractShown = true; }));
    EXPECT_TRUE(contractShown);
    EXPECT_EQ(ws.ChangeCount(), 2);
    EXPECT_EQ(session.Model().View().mode, 1);
    EXPECT_TRUE(ws.Modified());
    // The upper row now shows 前回, which equals 今回 right after the design.
    EXPECT_EQ(DataText(kColQuantity, Row(kExcavation) - 1), "");
}

TEST_F(Session, StandardDailyWorkComesBackOrIsMissing) {
    // The current schedule of 掘削 has no standard daily output of its own in the sample.
    Edited(kExcavation).dailyWorkStandard = "";
    EXPECT_FALSE(session.TakeStandardDailyWork(Row(kExcavation)));
    EXPECT_EQ(prompt.messages.back(), kNoStandardDailyWork);
    Edited(kExcavation).dailyWorkStandard = "220";
    Edited(kExcavation).dailyWork = "300";
    EXPECT_TRUE(session.TakeStandardDailyWork(Row(kExcavation)));
    EXPECT_EQ(Edited(kExcavation).dailyWork, "220");
}

TEST_F(Session, PeriodColumnsAddAndDelete) {
    session.AddPeriod();
    EXPECT_EQ(session.Model().PeriodCount(), 4);
    EXPECT_EQ(session.Sheets().DataSheet().ColumnCount(), RemarksColumn(4) + 1);
    EXPECT_TRUE(session.DeletePeriod());
    EXPECT_EQ(session.Sheets().DataSheet().ColumnCount(), RemarksColumn(3) + 1);

    // Deleting a period with data and adding a column again gives an empty period, not the old one.
    std::int32_t withThird = 0;
    for (const TSlObj* line : session.Model().Rows())
        if (const TDtObj* p = Line(line->number).Variant(Slot::Current).periods.FindPeriod(3, false);
            p && !p->days.empty())
            withThird = line->number;
    ASSERT_NE(withThird, 0);
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(session.DeletePeriod()) << (prompt.messages.empty() ? "" : prompt.messages.back());
    EXPECT_EQ(Edited(withThird).periods.FindPeriod(3, false), nullptr);
    session.AddPeriod();
    const TDtObj* added = Edited(withThird).periods.FindPeriod(3, false);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->start, "");
    EXPECT_EQ(added->days, "");
}

TEST_F(Session, BreakdownMarkFollowsItsLinesThroughInsertUndoAndDelete) {
    const TScheduleSheets& sheets = session.Sheets();
    TBreakdownMark& mark = session.Mark();
    const auto lineOfIndex = [&](int i) { return sheets.LineAt(kSheetHeaderRows + 2 * i)->line; };
    TSlObj* first = lineOfIndex(1);
    TSlObj* second = lineOfIndex(3);
    const std::int32_t firstNumber = first->number;
    const std::int32_t secondNumber = second->number;

    // Rows given out of order, with a header row and both rows of one line: each line once.
    const int rows[] = {Row(secondNumber), 0, Row(firstNumber) - 1, Row(firstNumber)};
    ASSERT_TRUE(mark.Mark(TrEditMode::Move, sheets, rows));
    EXPECT_EQ(mark.Kind(), TrEditMode::Move);
    EXPECT_EQ(mark.Source(sheets), first);
    const std::vector<int> marked{Row(firstNumber) - 1, Row(firstNumber), Row(secondNumber) - 1,
                                  Row(secondNumber)};
    EXPECT_EQ(mark.Rows(sheets), marked);
    EXPECT_FALSE(mark.IsMarked(sheets, Row(firstNumber) + 1));

    // A selection without lines leaves the mark as it was.
    const int headers[] = {0, 1};
    EXPECT_FALSE(mark.Mark(TrEditMode::Copy, sheets, headers));
    EXPECT_EQ(mark.Kind(), TrEditMode::Move);

    // A line added above moves the marked rows down; its undo moves them back.
    ASSERT_TRUE(session.Apply("工種体系の追加", [&] {
        TCoTrEditForm form(session.Model(), TrEditMode::Add, *lineOfIndex(0));
        form.Fields().detail = "追加";
        return form.Ok(session.Model(), prompt);
    }));
    EXPECT_EQ(mark.Rows(sheets).front(), marked.front() + 2);
    EXPECT_EQ(mark.Source(sheets)->number, firstNumber);

    // Another mark replaces it; a marked line that an undo takes away is no longer the source.
    const int addedAndSecond[] = {Row(lineOfIndex(0)->number), Row(secondNumber)};
    ASSERT_TRUE(mark.Mark(TrEditMode::Copy, sheets, addedAndSecond));
    EXPECT_EQ(mark.Source(sheets), lineOfIndex(0));
    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(mark.Source(sheets)->number, secondNumber);
    EXPECT_EQ(mark.Rows(sheets), std::vector<int>(marked.begin() + 2, marked.end()));
    mark.Clear();
    EXPECT_EQ(mark.Source(sheets), nullptr);
    EXPECT_TRUE(mark.Rows(sheets).empty());
}

TEST(ViewModeTexts, OfferedModesFollowTheChangeCount) {
    EXPECT_EQ(OfferedModes(0), (std::vector<std::uint8_t>{0, 3, 5, 6}));
    EXPECT_EQ(OfferedModes(1), (std::vector<std::uint8_t>{2, 3, 4, 5, 6}));
    EXPECT_EQ(OfferedModes(7), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(UpperRowLabel(0), "");
    EXPECT_EQ(LowerRowLabel(3), "下段 ： 計画");
    EXPECT_EQ(ViewModeMenuCaption(6), "実績工程(上段に計画を表示)");
}

TEST(DataColumns, PeriodColumnsFollowTheLineColumns) {
    EXPECT_EQ(DataColumnRef(kColDailyWork, 2).line, LineColumn::DailyWork);
    EXPECT_FALSE(DataColumnRef(kColRainTotal, 2).line.has_value());
    const TDataColumnRef second = DataColumnRef(kColFirstPeriod + kPeriodColumnWidth + 3, 2);
    EXPECT_EQ(second.period, 2);
    EXPECT_EQ(second.periodColumn, PeriodColumn::Crews);
    EXPECT_FALSE(DataColumnRef(kColFirstPeriod + 7, 2).periodColumn.has_value()); // 他
    EXPECT_EQ(DataColumnRef(RemarksColumn(2), 2).line, LineColumn::Remarks);
    EXPECT_FALSE(DataColumnRef(RemarksColumn(2) + 1, 2).line.has_value());
}

} // namespace
} // namespace kivora

/*
 * Drives the calendar and period dialogs through their Show entry points with a scripted runner.
 * Each test stores a lambda in run; the Show function builds its dialog over the workspace and
 * hands it to that lambda, which types with Activate and Type, then clicks OK or returns Rejected.
 * Nested dialogs such as link targets and list entries are driven the same way, through runners
 * set on the outer dialog before the action that opens them. The CalendarDialogs fixture copies
 * the sample into a folder of its own and opens it, so a test may change the document freely.
 * Afterwards the tests check the model, ws.Modified() and the messages the ScriptedPrompt
 * collected.
 */
#include "core/app/CoEditWorkspace.h"
#include "core/calendar/CalendarData.h"
#include "core/common/NumberText.h"
#include "core/schedule/Links.h"
#include "gui/calendar/CalendarDialogs.h"
#include "gui/calendar/CalendarView.h"
#include "gui/calendar/CorrectionDialog.h"
#include "gui/calendar/DatePicker.h"
#include "gui/calendar/LinkDialog.h"
#include "gui/calendar/ListDialogs.h"
#include "gui/calendar/PeriodAdjustDialog.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

// KIVORA_DATA_DIR comes from the build; the fixture works on a copy, so the file here is never
// written.
const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";

// Makes the dialog the active window so that focus moves as the user would see it.
void Activate(QDialog& dialog) {
    // show() alone does not make the dialog active, and keyboard focus and Enter handling need an
    // active window.
    dialog.show();
    dialog.activateWindow();
    // An ASSERT in a void helper returns only from Activate, so the calling test goes on even if
    // the window never became active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// Types a text into a field as the user does: focus, replace, Enter.
void Type(QLineEdit* edit, const QString& text) {
    // Processing events here lets the focus change be delivered before the text is selected.
    edit->setFocus();
    QApplication::processEvents();
    edit->selectAll();
    // Select-all plus Delete empties the field, so an empty text leaves it blank (the restriction
    // test clears Days this way).
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    // Return makes the field commit, which is when the dialogs recompute or reformat; the tests
    // read the reformatted text (such as "06" or "1,500.00") only after this.
    QTest::keyClick(edit, Qt::Key_Return);
}

// The sample document opened in a workspace of the test's own; the dialogs' runner is restored
// after each test.
class CalendarDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and different tests from sharing a
        // folder.
        dir = fs::temp_directory_path() / ("kivora_guical_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers from an earlier run that stopped before TearDown; without this,
        // copy_file below would throw because the target already exists.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(kSample, dir / "sample.xml");
        // An ASSERT failing in SetUp skips the test body, so tests may assume an open document.
        ASSERT_TRUE(ws.OpenDocument(dir / "sample.xml"));
    }
    void TearDown() override { fs::remove_all(dir); }
    // The first period of the edited variant that has predecessors, and one that has days.
    TDtObj* LinkedPeriod() {
        // Scans rows in model order over the Current variant and returns the first period with
        // predecessors whose number lies within the model's period count; nullptr when there is
        // none, which the tests assert against.
        for (TSlObj* line : ws.Model().Rows())
            for (const auto& p : line->Variant(Slot::Current).periods)
                if (!p->predecessors.Empty() && p->number <= ws.Model().PeriodCount()) return p.get();
        return nullptr;
    }
    TDtObj* PeriodWithDays(const TDtObj* other = nullptr) {
        // Same scan, but the period's days must read as a number above zero and it must not be
        // other; with the default nullptr no period is excluded.
        for (TSlObj* line : ws.Model().Rows())
            for (const auto& p : line->Variant(Slot::Current).periods)
                if (p.get() != other && ReadNumber(p->days) > 0 && p->number <= ws.Model().PeriodCount())
                    return p.get();
        return nullptr;
    }

    // Members are built in declaration order, so prompt and config must come before ws, which is
    // constructed from them.
    fs::path dir;
    ScriptedPrompt prompt;
    test::TempFolder config;
    TCoEditWorkspace ws{prompt, config.path()};
    // Each test assigns its lambda here before calling a Show function; it receives the dialog and
    // returns the result code.
    TDialogRunner run; // drives the command's dialog
};

TEST_F(CalendarDialogs, LinkDialogMovesTheStartWithTheOffset) {
    TDtObj* target = LinkedPeriod();
    ASSERT_NE(target, nullptr);
    // Captured before the dialog runs, because the dialog writes its new start into the same
    // period object.
    const std::int64_t start = ReadInteger(target->start);
    const std::int32_t line = target->line->number;
    run = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TFrmCoLnkZTR&>(d);
        Activate(dialog);
        EXPECT_EQ(dialog.Field(TLinkField::Start)->text().toLongLong(), start);
        EXPECT_TRUE(dialog.LinkPoint()->isEnabled());
        // Raising the link days by 3 must move the start by 3 at once, as soon as Return commits
        // the field.
        Type(dialog.Field(TLinkField::LinkDays), QString::number(target->linkDays + 3));
        EXPECT_EQ(dialog.Field(TLinkField::Start)->text().toLongLong(), start + 3);
        dialog.OkButton()->click();
        return dialog.result();
    };
    ASSERT_TRUE(ShowLinkDialog(nullptr, ws, prompt, line, target->number, {}, run));
    // The pointer taken before the dialog still names the line's first period, so the change was
    // applied to the existing object.
    TDtObj* after = FindLinkedPeriod(ws.Model(), line, 1);
    EXPECT_EQ(ReadInteger(target->start), start + 3);
    EXPECT_EQ(after, target);
    EXPECT_TRUE(ws.Modified());
}

TEST_F(CalendarDialogs, LinkDialogAddsAPredecessorThroughTheSelection) {
    // In the sample, 大型土のう (line 16) follows 準備工; the second period of 掘削 (line 8) is
    // linked to nothing.
    TDtObj* target = FindLinkedPeriod(ws.Model(), 16, 1);
    ASSERT_NE(target, nullptr);
    run = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TFrmCoLnkZTR&>(d);
        // Must be set before AddPredecessor, which opens the target tree; that tree dialog is then
        // handed to this lambda.
        dialog.SetTargetRunner([&](QDialog& t) {
            auto& tree = dynamic_cast<TFrmCoTreeZTR&>(t);
            // The tree opens on the target's own line, and choosing stays disabled until a period
            // row is selected.
            EXPECT_TRUE(tree.Tree()->currentItem()->text(0).startsWith(QStringLiteral("大型土のう")));
            EXPECT_FALSE(tree.ChooseButton()->isEnabled());
            EXPECT_TRUE(tree.FindNext(QStringLiteral("掘削"), false, false));
            EXPECT_EQ(tree.Periods()->count(), 2);
            // Row 1 is the second of the two periods listed for the found line.
            tree.Periods()->setCurrentRow(1);
            EXPECT_TRUE(tree.ChooseButton()->isEnabled());
            tree.ChooseButton()->click();
            return tree.result();
        });
        dialog.AddPredecessor();
        EXPECT_EQ(dialog.Predecessors()->count(), 2);
        EXPECT_EQ(dialog.Field(TLinkField::Start)->text(), "156"); // after 掘削's second period
        dialog.OkButton()->click();
        return dialog.result();
    };
    ASSERT_TRUE(ShowLinkDialog(nullptr, ws, prompt, 16, 1, {}, run));
    EXPECT_EQ(target->predecessors.Count(), 2);
    EXPECT_EQ(target->start, "156");
    EXPECT_TRUE(prompt.messages.empty());
}

// Detail lines without ancestors of levels 1 to 3 stand at the top of the tree, where they can be
// seen and chosen.
TEST(LinkTargetDialog, ShowsDetailLinesWithoutAncestors) {
    // Builds a minimal document in memory: two level-4 detail lines with no level 1 to 3 lines
    // above them, and one period.
    TXMLTag doc;
    const auto line = [](int n, const char* name) {
        return "<体系><レベル>4</レベル><番号>" + std::to_string(n) + "</番号><名称>" + name +
               "</名称><単位>m3</単位></体系>";
    };
    doc.LoadFromString("<ROOT><鏡ブロック><ファイル名>x.xml</ファイル名><工程履歴 番号=\"0\"><期間数>1</期間数>"
                       "</工程履歴></鏡ブロック><体系ブロック>" +
                       line(1, "掘削") + line(2, "盛土") + "</体系ブロック></ROOT>");
    TScheduleModel model(doc);
    model.BuildTree();
    model.BuildLines(0);
    TDocumentLists lists;
    // The calculator gets the built lines, a view of {0, 0}, a base date of 1 April 2024, one
    // period and empty lists.
    TPeriodCalc calc(model.Lines(), {0, 0}, TDate::FromYmd(2024, 4, 1), 1, lists);
    TLinkForm link(model, calc, *model.FindLine(2)->Variant(Slot::Current).periods.FindPeriod(1, true));
    TLinkTargetForm form(link);
    ScriptedPrompt prompt;
    TFrmCoTreeZTR dialog(nullptr, form, prompt);
    ASSERT_EQ(dialog.Tree()->topLevelItemCount(), 2);
    EXPECT_TRUE(dialog.Tree()->topLevelItem(0)->text(0).startsWith(QStringLiteral("掘削")));
    EXPECT_TRUE(dialog.Tree()->currentItem()->text(0).startsWith(QStringLiteral("盛土")));
}

TEST_F(CalendarDialogs, LinkDialogKeepsThePriorityWhenAFieldIsLeft) {
    TDtObj* target = LinkedPeriod();
    ASSERT_NE(target, nullptr);
    // priority is numeric, so it is reduced to a bool to compare with the checkbox.
    const bool before = target->priority != 0;
    run = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TFrmCoLnkZTR&>(d);
        Activate(dialog);
        dialog.Priority()->click();
        Type(dialog.Field(TLinkField::LinkDays), QString::number(target->linkDays + 1));
        // Moving focus to Days is the leaving of a field that recomputes the dialog; the toggled
        // checkbox must survive it.
        dialog.Field(TLinkField::Days)->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(dialog.Priority()->isChecked(), !before);
        dialog.OkButton()->click();
        return dialog.result();
    };
    ASSERT_TRUE(ShowLinkDialog(nullptr, ws, prompt, target->line->number, target->number, {}, run));
    EXPECT_EQ(target->priority != 0, !before);
}

TEST_F(CalendarDialogs, CancelledLinkDialogChangesNothing) {
    TDtObj* target = LinkedPeriod();
    ASSERT_NE(target, nullptr);
    const std::string start = target->start;
    run = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TFrmCoLnkZTR&>(d);
        Activate(dialog);
        // The typed value changes the dialog's fields, but the runner returns Rejected without
        // clicking OK.
        Type(dialog.Field(TLinkField::LinkDays), "9");
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(ShowLinkDialog(nullptr, ws, prompt, target->line->number, target->number, {}, run));
    // Compared as the stored text, so even a reformatting of the same number would fail the test.
    EXPECT_EQ(target->start, start);
    EXPECT_FALSE(ws.Modified());
}

TEST_F(CalendarDialogs, PeriodAdjustmentSplitsTheLine) {
    TDtObj* period = PeriodWithDays();
    ASSERT_NE(period, nullptr);
    TSlObj& line = *period->line;
    const std::int32_t number = line.number;
    run = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TFrmCoDtEdt&>(d);
        Activate(dialog);
        // A count of 2 splits the line's days into two periods, and the range label must at once
        // read periods 1 to 2.
        Type(dialog.Field(TAdjustField::Count), "2");
        EXPECT_TRUE(dialog.Range()->text().startsWith(QStringLiteral("期間1～2")));
        dialog.OkButton()->click();
        return dialog.result();
    };
    ASSERT_TRUE(ShowPeriodAdjustDialog(nullptr, ws, prompt, number, run));
    // The line is looked up again by its number once the dialog is done.
    TSlObj* after = ws.Model().FindLine(number);
    int withDays = 0;
    for (const auto& p : after->Variant(Slot::Current).periods)
        if (ReadNumber(p->days) > 0 && !p->end.empty()) ++withDays;
    EXPECT_EQ(withDays, 2);
    // Splitting may raise the model's period count, so at least 2 is required rather than an exact
    // value.
    EXPECT_GE(ws.Model().PeriodCount(), 2);
    EXPECT_TRUE(ws.Modified());
}

TEST_F(CalendarDialogs, PeriodAdjustmentRefusesTooShortParts) {
    TDtObj* period = PeriodWithDays();
    ASSERT_NE(period, nullptr);
    run = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TFrmCoDtEdt&>(d);
        Activate(dialog);
        // One day over three periods is about 0.33 day each, below the 0.5 minimum the warning
        // names; Days is typed before Count so the check sees both values.
        Type(dialog.Field(TAdjustField::Days), "1");
        Type(dialog.Field(TAdjustField::Count), "3");
        dialog.OkButton()->click();
        // OK shows the warning through the prompt and leaves the dialog open; the runner then
        // returns Rejected, so Show returns false.
        EXPECT_TRUE(dialog.isVisible()); // stays open after the warning
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(ShowPeriodAdjustDialog(nullptr, ws, prompt, period->line->number, run));
    EXPECT_EQ(prompt.messages.back(), "１期間当りの日数は0.5以上となるように調整してください。");
}

TEST_F(CalendarDialogs, SuppressionListAddsAnEntry) {
    const int before = ws.Suppressions().Count();
    run = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TFrmHolidayList&>(d);
        // Set before AddEntry, which opens the entry dialog and passes it to this lambda.
        dialog.SetEntryRunner([&](QDialog& e) {
            auto& entry = dynamic_cast<TFrmHolidayEntry&>(e);
            Activate(entry);
            entry.Kind()->setCurrentText(QStringLiteral("河川の出水期"));
            Type(entry.Field(THolidayField::StartMonth), "6");
            Type(entry.Field(THolidayField::StartDay), "1");
            Type(entry.Field(THolidayField::EndMonth), "10");
            Type(entry.Field(THolidayField::EndDay), "31");
            Type(entry.Field(THolidayField::FirstYear), "2024");
            // The start month is read back only after all fields are committed; typed "6" must
            // show as "06".
            Type(entry.Field(THolidayField::LastYear), "9999");
            EXPECT_EQ(entry.Field(THolidayField::StartMonth)->text(), "06");
            entry.OkButton()->click();
            return entry.result();
        });
        dialog.AddEntry();
        EXPECT_EQ(dialog.List()->topLevelItemCount(), before + 1);
        dialog.OkButton()->click();
        return dialog.result();
    };
    ASSERT_TRUE(ShowHolidayListDialog(nullptr, ws, prompt, run));
    EXPECT_EQ(ws.Suppressions().Count(), before + 1);
    EXPECT_TRUE(ws.Modified());
}

TEST_F(CalendarDialogs, RestrictionEntryChecksBeforeRegistering) {
    const int before = ws.Restrictions().Count();
    run = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TFrmRestdayList&>(d);
        dialog.SetEntryRunner([&](QDialog& e) {
            auto& entry = dynamic_cast<TFrmRestdayEntry&>(e);
            Activate(entry);
            entry.Kind()->setCurrentText(QStringLiteral("道路の荷重制限"));
            Type(entry.Rate(), "0.1");
            Type(entry.Days(), "1500");
            // Committing Days reformats 1500 with a thousands separator and two decimals.
            EXPECT_EQ(entry.Days()->text(), "1,500.00");
            // Rate and days are both given here, so OK is refused with the message below and the
            // entry dialog stays in use.
            entry.OkButton()->click(); // both given: refused
            EXPECT_EQ(prompt.messages.back(), "補正率と補正日数は、いずれか一方に入力してください。");
            Type(entry.Days(), "");
            entry.OkButton()->click();
            return entry.result();
        });
        dialog.AddEntry();
        // After the added entry the list shows a non-empty sum of rates.
        EXPECT_FALSE(dialog.RateSum()->text().isEmpty());
        dialog.OkButton()->click();
        return dialog.result();
    };
    ASSERT_TRUE(ShowRestdayListDialog(nullptr, ws, prompt, run));
    EXPECT_EQ(ws.Restrictions().Count(), before + 1);
}

TEST_F(CalendarDialogs, CorrectionDialogGivesThePeriodItsOwnLists) {
    TDtObj* period = PeriodWithDays();
    ASSERT_NE(period, nullptr);
    // Needs at least one restriction or suppression in the sample, or the copied lists below would
    // be empty and prove nothing.
    ASSERT_GT(ws.Restrictions().Count() + ws.Suppressions().Count(), 0);
    run = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TFrmCorrection&>(d);
        // With all settings checked the period follows the workspace lists and its own list is
        // disabled; unchecking enables it.
        EXPECT_EQ(dialog.AllSettings()->checkState(), Qt::Checked);
        EXPECT_FALSE(dialog.Restrictions()->isEnabled());
        dialog.AllSettings()->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(dialog.Restrictions()->isEnabled());
        dialog.OkButton()->click();
        return dialog.result();
    };
    ASSERT_TRUE(ShowCorrectionDialog(nullptr, ws, prompt, {period}, run));
    // After OK the period has its own lists, copied row for row from the workspace's current ones.
    EXPECT_EQ(period->allSettings, 0);
    EXPECT_EQ(period->restrictions, ws.Restrictions().Rows());
    EXPECT_EQ(period->suppressions, ws.Suppressions().Rows());
}

TEST_F(CalendarDialogs, CorrectionDialogNeedsAPeriodWithDays) {
    // A default-built period has no days, so Show refuses before any dialog opens; no runner is
    // passed.
    TDtObj empty;
    EXPECT_FALSE(ShowCorrectionDialog(nullptr, ws, prompt, {&empty}));
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"日数補正の設定を行う期間を選択してください。"});
}

TEST(DatePicker, MovesByMonthAndYearAndShowsHolidays) {
    TCalendarTables tables;
    TXMLTag parameters;
    // The holiday and six-day tables come from the packed resource file; loading must succeed
    // before the picker is built.
    parameters.LoadPackedFile(fs::path(KIVORA_DATA_DIR) / "QKZTR.res");
    ASSERT_TRUE(LoadCalendarTables(parameters, tables));
    TFrmCalendar dialog(nullptr, &tables.Holidays, &tables.Sixdays, TDate::FromYmd(2024, 1, 31));
    const auto click = [&](const char* text) {
        // Clicks every button whose text matches, which expects a single match.
        for (auto* b : dialog.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(text)) b->click();
    };
    click("翌月");
    // 31 January plus a month is clamped to 29 February, as 2024 is a leap year; the next year
    // gives 28 February, as 2025 is not.
    EXPECT_EQ(dialog.Date(), TDate::FromYmd(2024, 2, 29));
    click("翌年");
    EXPECT_EQ(dialog.Date(), TDate::FromYmd(2025, 2, 28));
    bool fullWidthCaption = false;
    for (auto* l : dialog.findChildren<QLabel*>())
        fullWidthCaption |= l->text() == QStringLiteral("２０２５年２月");
    EXPECT_TRUE(fullWidthCaption);
    dialog.Calendar()->SetDate(TDate::FromYmd(2025, 2, 11));
    // The calendar names the holiday for 11 February 2025 from the loaded tables.
    EXPECT_EQ(dialog.Calendar()->HolidayNames(dialog.Calendar()->Date()), "建国記念の日");
}

} // namespace
} // namespace kivora

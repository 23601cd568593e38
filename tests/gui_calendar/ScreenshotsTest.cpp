// Renders every calendar and period dialog over the sample document into the folder named by
// KIVORA_SHOTS_DIR, for review by eye; skipped when the variable is not set.
#include "core/app/CoEditWorkspace.h"
#include "core/calendar/CalendarData.h"
#include "core/calendar/HolidayListForm.h"
#include "core/calendar/RestdayListForm.h"
#include "core/schedule/CorrectionForm.h"
#include "core/schedule/LinkForm.h"
#include "core/schedule/Links.h"
#include "core/schedule/PeriodAdjustForm.h"
#include "core/schedule/ScheduleSummary.h"
#include "gui/calendar/CorrectionDialog.h"
#include "gui/calendar/DatePicker.h"
#include "gui/calendar/LinkDialog.h"
#include "gui/calendar/ListDialogs.h"
#include "gui/calendar/PeriodAdjustDialog.h"
#include "support/ScriptedPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPixmap>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// show, processing events and a 50 ms wait let layout and painting settle before grab() renders
// the dialog into a pixmap.
void Shoot(QDialog& dialog, const fs::path& folder, const char* name) {
    dialog.show();
    QApplication::processEvents();
    QTest::qWait(50);
    // EXPECT rather than ASSERT, so one failed save still leaves the other pictures to be written.
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString((folder / name).string())));
    // Hiding the dialog keeps the next one from being shown on top of it.
    dialog.hide();
}

TEST(Screenshots, EveryDialogOverTheSample) {
    const char* shots = std::getenv("KIVORA_SHOTS_DIR");
    // GTEST_SKIP returns from the test, so nothing below runs without the variable.
    if (!shots) GTEST_SKIP() << "KIVORA_SHOTS_DIR not set";
    const fs::path folder(shots);
    fs::create_directories(folder);
    const fs::path dir = fs::temp_directory_path() / ("kivora_shots_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // overwrite_existing is needed because this folder is not cleared beforehand and may hold a
    // copy from an earlier run.
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml", dir / "sample.xml",
                  fs::copy_options::overwrite_existing);
    testing::ScriptedPrompt prompt;
    TCoEditWorkspace ws(prompt, dir / "config");
    ASSERT_TRUE(ws.OpenDocument(dir / "sample.xml"));
    TCalendarTables tables;
    TXMLTag parameters;
    parameters.LoadPackedFile(fs::path(KIVORA_DATA_DIR) / "QKZTR.res");
    LoadCalendarTables(parameters, tables);

    {
        TFrmCalendar picker(nullptr, &tables.Holidays, &tables.Sixdays, TDate::FromYmd(2025, 5, 5));
        Shoot(picker, folder, "date_picker.png");
    }
    TScheduleModel& model = ws.Model();
    // One calculator over the model's lines, view, base date from the cover values, period count
    // and lists serves the link and adjust forms.
    TPeriodCalc calc(model.Lines(), model.View(), BaseDate(ReadCoverValues(ws.Document())),
                     model.PeriodCount(), ws.Lists());
    {
        TLinkForm form(model, calc, *FindLinkedPeriod(model, 13, 3));
        TFrmCoLnkZTR link(nullptr, form, prompt, &tables);
        Shoot(link, folder, "link.png");
        // The same form switched to date mode backs a second dialog, so both picture variants come
        // from one form.
        form.SetDateMode(true);
        TFrmCoLnkZTR dateMode(nullptr, form, prompt, &tables);
        Shoot(dateMode, folder, "link_date_mode.png");
        TLinkTargetForm targetForm(form);
        TFrmCoTreeZTR target(nullptr, targetForm, prompt);
        // Selects the first period row so the picture shows a chosen target.
        target.Periods()->setCurrentRow(0);
        Shoot(target, folder, "link_target.png");
    }
    {
        TPeriodAdjustForm form(model, calc, *model.FindLine(13));
        TFrmCoDtEdt adjust(nullptr, form, prompt);
        Shoot(adjust, folder, "period_adjust.png");
        TPeriodAdjustForm lump(model, calc, *model.FindLine(4));
        TFrmCoDtEdt lumpSum(nullptr, lump, prompt);
        Shoot(lumpSum, folder, "period_adjust_lump_sum.png");
    }
    // Two suppressions are added so the list and entry pictures have rows to show.
    ws.Suppressions().Add("夏季休暇", 8, 13, 8, 16, 2024, 9999, true);
    ws.Suppressions().Add("年末年始休暇", 12, 29, 1, 3, 2024, 9999, true);
    {
        THolidayListForm form(ws.Suppressions());
        form.Select(0);
        TFrmHolidayList list(nullptr, form, prompt);
        Shoot(list, folder, "holiday_list.png");
        THolidayEntryForm entryForm = form.EditEntry();
        // The callback here accepts any entry, as the dialog is only shown and never confirmed.
        TFrmHolidayEntry entry(nullptr, entryForm, prompt, [](THolidayEntryForm&, IPrompt&) { return true; });
        Shoot(entry, folder, "holiday_entry.png");
    }
    ws.Restrictions().Add("荷揚げ設備による制約", "", "2", true);
    {
        TRestdayListForm form(ws.Restrictions());
        TFrmRestdayList list(nullptr, form, prompt);
        Shoot(list, folder, "restday_list.png");
        TRestdayEntryForm entryForm = form.EditEntry();
        entryForm.Kind = "車両の山積制限や搬出入時間の制限";
        entryForm.Days = "1,500.00";
        TFrmRestdayEntry entry(nullptr, entryForm, prompt, [](TRestdayEntryForm&, IPrompt&) { return true; });
        Shoot(entry, folder, "restday_entry.png");
    }
    {
        // Two periods get their own lists, which differ only in the second field of the first row,
        // so the correction picture covers a two-period selection whose lists disagree.
        TDtObj* a = FindLinkedPeriod(model, 8, 1);
        TDtObj* b = FindLinkedPeriod(model, 10, 1);
        // Clearing allSettings makes both periods use their own lists instead of the workspace's.
        a->allSettings = b->allSettings = 0;
        a->restrictions = {"出水期の河道内作業制限,0.2,,,,,,1", "荷揚げ設備による制約,,2,,,,,1"};
        b->restrictions = {"出水期の河道内作業制限,0.3,,,,,,1", "荷揚げ設備による制約,,2,,,,,1"};
        a->suppressions = b->suppressions = ws.Suppressions().Rows();
        TCorrectionForm form(ws.Restrictions(), ws.Suppressions(), {a, b});
        TFrmCorrection correction(nullptr, form, prompt);
        Shoot(correction, folder, "correction.png");
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace kivora

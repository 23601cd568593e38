/*
 * Tests the contract-attributes dialog TFrmCoAtrb, and the ShowContractDialog command that runs
 * it, over the sample schedule. The fixture copies the data files into a folder of the process and
 * test, initialises a workspace there, and Open writes an optionally altered copy of the sample,
 * opens it and clears the modified flag. Tests either build a TContractForm over the workspace's
 * document, model and tables and show the dialog themselves, or arm WhenModal before
 * ShowContractDialog so that the scripted steps run once the dialog is modal. ScriptedPrompt
 * records each message and supplies the answers, so tests check the last message, the focus and
 * the document bytes.
 */
#include "gui/schedule/ContractDialog.h"

#include "core/app/CoEditWorkspace.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/ScheduleModel.h"
#include "gui/calendar/DatePicker.h"
#include "support/ModalDriver.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;
using F = ContractField;

// Every document the tests open is a copy of this sample, written out by Open.
const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";

// The sample schedule opened in a workspace over a program folder of the test's own. first: a
// change to the document before it is opened (by default it becomes an order schedule without
// change designs, so that nothing is locked).
class ContractDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs and successive tests out of each other's
        // folders; a folder left by an earlier crashed run is removed first.
        dir = fs::temp_directory_path() / ("kivora_contract_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path data(KIVORA_DATA_DIR);
        // Puts the three data files beside the path that is later given to Initialise.
        for (const char* name : {"QKZTR.res", "工事区分Ab.dat", "整備局コード.dat"})
            fs::copy_file(data / name, dir / name);
        // Only the file's existence is provided here; its content is the single byte 'x'.
        std::ofstream(dir / "SekouNichi.db").put('x');
        // A failed ASSERT in SetUp stops the test, and the prompt's messages say why initialising
        // failed.
        ASSERT_TRUE(ws.Initialise(dir / "kivora")) << Messages();
    }
    void TearDown() override { fs::remove_all(dir); }

    void Open(const std::function<void(TXMLTag&, XmlNode cover)>& change = {}, bool firstDesign = true) {
        TXMLTag doc;
        doc.LoadFromFile(kSample);
        XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
        // The change runs after the count is written, so a case may still alter the count.
        if (firstDesign) doc.WriteText(cover, "0", "変更回数");
        if (change) change(doc, cover);
        doc.SaveToFile(dir / "工程.xml");
        ASSERT_TRUE(ws.OpenDocument(dir / "工程.xml")) << Messages();
        // Clearing the flag after opening lets a test see whether the dialog, and nothing else,
        // marked the document.
        ws.SetModified(false);
    }
    std::string Messages() const {
        std::string all;
        // One message per line, for the failure output of the ASSERTs.
        for (const auto& m : prompt.messages)
            all += m + "\n";
        return all;
    }
    std::string Cover(std::string_view name) {
        return ws.Document().ReadText(ws.Document().FindTag(ws.Document().RootTag(), tag::Cover), name);
    }
    TSlObj* ChainLine(std::string_view name) {
        for (TSlObj* line : ws.Model().Rows())
            if (IsScheduleLine(line) && line->node->level == 4 && line->node->name == name) return line;
        return nullptr;
    }

    fs::path dir;
    ScriptedPrompt prompt;
    test::TempFolder config;
    TCoEditWorkspace ws{prompt, config.path()};
};

// Types into an edit as the user would, then leaves it with Tab.
void TypeAndLeave(QLineEdit* edit, const QString& text) {
    // Selecting all first makes the committed text replace what the edit held instead of being
    // inserted into it.
    edit->setFocus();
    edit->selectAll();
    // Japanese text arrives through the input method, as it does when typed.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
    // Tab moves the focus out, which is what sets off the dialog's handling on leaving, as the
    // date check and the rate rounding below rely on.
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Each case removes or spoils one cover field; OK must then show that field's message, focus its
// editor, keep the dialog open and leave the document bytes unchanged.
TEST_F(ContractDialogTest, EachMissingFieldWarnsAndTakesTheFocus) {
    const struct {
        const char* name;
        std::function<void(TXMLTag&, XmlNode)> change;
        const char* message;
        F field;
    } cases[] = {
        {"no dates", [](TXMLTag& d, XmlNode c) { d.DeleteTag(c, "開始日"), d.DeleteTag(c, "工期自"); },
         "工程表開始日を入力してください。", F::ChartStart},
        {"no start", [](TXMLTag& d, XmlNode c) { d.DeleteTag(c, "工期自"); }, "工期(自)を入力してください。",
         F::Start},
        {"no end", [](TXMLTag& d, XmlNode c) { d.DeleteTag(c, "工期至"); }, "工期(至)を入力してください。",
         F::End},
        {"unknown bureau", [](TXMLTag& d, XmlNode c) { d.WriteText(d.FindTag(c, "整備局"), "99", "コード"); },
         "整備局を選択してください。", F::Bureau},
        {"unknown type",
         [](TXMLTag& d, XmlNode c) { d.WriteText(d.FindTag(c, "対象工事区分"), "該当なし", "名称"); },
         "対象工事区分を選択してください。", F::Type},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.change);
        // Bytes of the whole document before the dialog, compared once OK has been refused.
        const std::string before = ws.Document().SaveToBytes();
        TContractForm form(ws.Document(), ws.Model().View(), ws.Bureaus(), ws.ConstructionTypes(),
                           &ws.Model().Lines());
        TFrmCoAtrb dialog(nullptr, form, ws.CalendarTables(), prompt);
        dialog.show();
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        ASSERT_FALSE(prompt.messages.empty());
        EXPECT_EQ(prompt.messages.back(), c.message);
        // Editor covers the list fields as well as the edits, since bureau and type are combo
        // boxes.
        EXPECT_EQ(dialog.focusWidget(), dialog.Editor(c.field));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(ws.Document().SaveToBytes(), before); // nothing written
    }
}

TEST_F(ContractDialogTest, AnUnreadableEndIsEmptiedOnLeavingAndRefusedOnOk) {
    Open();
    TContractForm form(ws.Document(), ws.Model().View(), ws.Bureaus(), ws.ConstructionTypes(),
                       &ws.Model().Lines());
    TFrmCoAtrb dialog(nullptr, form, ws.CalendarTables(), prompt);
    dialog.show();
    // Making the dialog the active window lets setFocus and the Tab key take effect under the
    // test.
    QApplication::setActiveWindow(&dialog);
    // Month 13 and day 45 cannot be read as a date.
    TypeAndLeave(dialog.Edit(F::End), QStringLiteral("2026/13/45"));
    EXPECT_EQ(dialog.Edit(F::End)->text(), QString());
    // Days is emptied together with the end.
    EXPECT_EQ(dialog.Edit(F::Days)->text(), QString());
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    // The end emptied on leaving then counts as missing.
    EXPECT_EQ(prompt.messages.back(), "工期(至)を入力してください。");
    EXPECT_EQ(dialog.focusWidget(), dialog.Edit(F::End));
}

TEST_F(ContractDialogTest, CalendarButtonPutsThePickedDateIntoItsField) {
    Open([](TXMLTag& d, XmlNode c) { d.DeleteTag(c, "工期至"); });
    TContractForm form(ws.Document(), ws.Model().View(), ws.Bureaus(), ws.ConstructionTypes(),
                       &ws.Model().Lines());
    TFrmCoAtrb dialog(nullptr, form, ws.CalendarTables(), prompt);
    dialog.show();
    // The picker opens at today, as no date is set; the date it shows is read from it, so that a run
    // across midnight compares with the day the picker took.
    std::optional<TDate> shown;
    // The action fires for whichever QDialog becomes modal; only the calendar's date is recorded,
    // and accepting takes the date it shows.
    const auto picker = testing::WhenModal<QDialog>([&](QDialog& dialog) {
        if (const auto* calendar = dynamic_cast<const TFrmCalendar*>(&dialog)) shown = calendar->Date();
        dialog.accept();
    });
    const TDate before = TDate::Today();
    QTest::mouseClick(dialog.DateButton(F::End), Qt::LeftButton);
    ASSERT_TRUE(shown);
    // Today read before the click and again after it covers a run that crosses midnight.
    EXPECT_TRUE(*shown == before || *shown == TDate::Today());
    // The picked date goes into the edit as YYYY/MM/DD and the focus returns to that edit.
    EXPECT_EQ(dialog.Edit(F::End)->text().toStdString(), FormatDate(*shown, "YYYY/MM/DD"));
    EXPECT_EQ(dialog.focusWidget(), dialog.Edit(F::End));
}

TEST_F(ContractDialogTest, EditsAreWrittenBackAndTheChainLinesReloaded) {
    Open();
    const TTAbList& types = ws.ConstructionTypes();
    ASSERT_GE(types.Count(), 2);
    int other = -1;
    // These steps run inside ShowContractDialog's modal loop, once the dialog is active.
    const auto contract = testing::WhenModal<TFrmCoAtrb>([&](TFrmCoAtrb& dialog) {
        QApplication::setActiveWindow(&dialog);
        TypeAndLeave(dialog.Edit(F::Name), QStringLiteral("令和８年度　新しい工事"));
        TypeAndLeave(dialog.Edit(F::Days), QStringLiteral("100")); // 2026/04/01 + 99 days
        // Leaving Days sets the end: 99 days past 2026/04/01 are 29 to 4/30, 31 to 5/31, 30 to
        // 6/30 and 9 more to 7/09.
        EXPECT_EQ(dialog.Edit(F::End)->text(), QStringLiteral("2026/07/09"));
        QComboBox* list = dialog.List(F::Type);
        // Takes whichever of the first two types is not selected, so the choice is a real change.
        other = list->currentIndex() == 0 ? 1 : 0;
        list->setFocus();
        list->setCurrentIndex(other);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // by hand.
        emit list->activated(other);
        QTest::keyClick(list, Qt::Key_Tab); // leaving the list takes the row's days
        TypeAndLeave(dialog.Edit(F::Rate), QStringLiteral("0.555"));
        // The rate is kept to two decimals: 0.555 is shown as 0.56.
        EXPECT_EQ(dialog.Edit(F::Rate)->text(), QStringLiteral("0.56"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    // Choice 1 answers the rate question that OK raises.
    prompt.choices = {1}; // 部分変更を行う
    ASSERT_TRUE(ShowContractDialog(nullptr, ws, prompt)) << Messages();

    EXPECT_EQ(Cover("工事名"), "令和８年度　新しい工事");
    // The cover keeps the end without separators, as YYYYMMDD.
    EXPECT_EQ(Cover("工期至"), "20260709");
    EXPECT_EQ(Cover("日数"), "100");
    EXPECT_EQ(Cover("雨休率"), "0.56");
    const XmlNode type =
        ws.Document().FindTag(ws.Document().FindTag(ws.Document().RootTag(), tag::Cover), "対象工事区分");
    EXPECT_EQ(ws.Document().ReadText(type, "名称"), types[other]->name);
    // The rate question went out with the notes under its choices.
    EXPECT_NE(std::find(prompt.messages.begin(), prompt.messages.end(), TContractForm::kRateQuestion),
              prompt.messages.end());
    // The chain lines carry the type's days in the document and in the model.
    TSlObj* preparation = ChainLine(kPreparationLineName);
    ASSERT_NE(preparation, nullptr);
    // The chosen type's preparation days, as the text the document holds.
    const std::string days = std::to_string(types[other]->preparationDays);
    EXPECT_EQ(ws.Document().ReadText(FindLineByName(ws.Document(), kPreparationLineName, 4), tag::WorkDays),
              days);
    // The model's preparation line carries the same days in the variant of the edited slot.
    EXPECT_EQ(preparation->Variant(EditedSlot(ws.Model().View())).standardDays, days);
    EXPECT_TRUE(ws.Modified());
}

TEST_F(ContractDialogTest, CancelLeavesTheDocumentAlone) {
    Open();
    const std::string before = ws.Document().SaveToBytes();
    const auto contract = testing::WhenModal<TFrmCoAtrb>([](TFrmCoAtrb& dialog) {
        TypeAndLeave(dialog.Edit(F::Name), QStringLiteral("変えた名前"));
        dialog.reject();
    });
    // A rejected dialog makes the command return false, with the document bytes and the modified
    // flag untouched.
    EXPECT_FALSE(ShowContractDialog(nullptr, ws, prompt));
    EXPECT_EQ(ws.Document().SaveToBytes(), before);
    EXPECT_FALSE(ws.Modified());
}

TEST_F(ContractDialogTest, ChangeDesignShowsThePreviousEndAndLocksTheType) {
    // Passing false keeps the sample's own change count instead of writing 0.
    Open({}, false); // the sample is in its first change design
    TContractForm form(ws.Document(), ws.Model().View(), ws.Bureaus(), ws.ConstructionTypes(),
                       &ws.Model().Lines());
    TFrmCoAtrb dialog(nullptr, form, ws.CalendarTables(), prompt);
    dialog.show();
    EXPECT_TRUE(dialog.Edit(F::PreviousEnd)->isVisible());
    EXPECT_TRUE(dialog.Edit(F::PreviousEnd)->isReadOnly());
    EXPECT_FALSE(dialog.DateButton(F::PreviousEnd)->isEnabled());
    // The change number appears as a full-width digit.
    EXPECT_EQ(dialog.ChangeCountLabel()->text(), QStringLiteral("（変更　第１回）"));
    EXPECT_TRUE(dialog.CostComparisonLabel()->isVisible());
    EXPECT_FALSE(dialog.List(F::Type)->isEnabled());
    EXPECT_FALSE(dialog.List(F::Bureau)->isEnabled());
    // Each field locked in a change design is read-only and left out of the focus chain.
    for (F field : {F::Preparation, F::ClearingUp, F::Rate, F::Business}) {
        EXPECT_TRUE(dialog.Edit(field)->isReadOnly()) << static_cast<int>(field);
        EXPECT_EQ(dialog.Edit(field)->focusPolicy(), Qt::NoFocus); // skipped by Tab and Enter
    }
    // Enter moves on, over the locked fields.
    QApplication::setActiveWindow(&dialog);
    dialog.Edit(F::Site)->setFocus();
    // Return goes to the edit that has the focus; the dialog treats it as a move to the next field
    // that takes focus.
    QTest::keyClick(dialog.Edit(F::Site), Qt::Key_Return);
    EXPECT_EQ(dialog.focusWidget(), dialog.Edit(F::Start));
    EXPECT_FALSE(dialog.isHidden()); // Enter did not press 設　定
}

} // namespace
} // namespace kivora

namespace kivora {
namespace {

// Not a check: renders the dialog for review (run with --gtest_also_run_disabled_tests; the
// pictures go to $KIVORA_SHOTS_DIR).
TEST_F(ContractDialogTest, DISABLED_Screenshots) {
    // Without the folder variable the run fails instead of writing pictures elsewhere.
    const char* shots = std::getenv("KIVORA_SHOTS_DIR");
    ASSERT_NE(shots, nullptr);
    // true opens with the sample's own change count, giving a change design; false writes 0 for a
    // first design.
    for (const bool change : {true, false}) {
        Open({}, !change);
        TContractForm form(ws.Document(), ws.Model().View(), ws.Bureaus(), ws.ConstructionTypes(),
                           &ws.Model().Lines());
        TFrmCoAtrb dialog(nullptr, form, ws.CalendarTables(), prompt);
        dialog.show();
        // Processing events lets the shown dialog lay itself out before grab takes the picture.
        QApplication::processEvents();
        const fs::path file = fs::path(shots) / (change ? "contract_change.png" : "contract_first.png");
        EXPECT_TRUE(dialog.grab().save(QString::fromStdString(file.string())));
    }
}

} // namespace
} // namespace kivora

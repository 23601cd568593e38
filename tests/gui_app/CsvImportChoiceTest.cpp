// The choice dialog of CSVデータ読込 writes the user's clicks into its form.
#include "gui/app/CsvImportDialog.h"
#include "gui/common/QtText.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kivora {
namespace {

// Clicks a button on its indicator, where a click always lands on the button itself.
void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

TEST(CsvImportChoice, DeleteCountsOnlyWithUpdate) {
    TCsvImportChoiceForm form;
    TFrmCsvImportChoice dialog(form);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), Q("CSVデータ読込"));
    bool captionShown = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        captionShown = captionShown || label->text() == Q(TCsvImportChoiceForm::kCaption);
    EXPECT_TRUE(captionShown);
    EXPECT_TRUE(dialog.NewButton()->isChecked());
    EXPECT_FALSE(dialog.DeleteBox()->isEnabled());

    Click(dialog.UpdateButton());
    EXPECT_TRUE(form.Update());
    ASSERT_TRUE(dialog.DeleteBox()->isEnabled());
    Click(dialog.DeleteBox());
    EXPECT_TRUE(form.DeleteUnmatched());

    // Back to 新規: the box keeps its tick but is disabled and no longer counts.
    Click(dialog.NewButton());
    EXPECT_FALSE(form.Update());
    EXPECT_FALSE(dialog.DeleteBox()->isEnabled());
    EXPECT_TRUE(dialog.DeleteBox()->isChecked());
    EXPECT_FALSE(form.DeleteUnmatched());
}

TEST(CsvImportChoice, OpensWithTheFormsState) {
    TCsvImportChoiceForm form;
    form.SetUpdate(true);
    form.SetDelete(true);
    TFrmCsvImportChoice dialog(form);
    EXPECT_TRUE(dialog.UpdateButton()->isChecked());
    EXPECT_TRUE(dialog.DeleteBox()->isEnabled());
    EXPECT_TRUE(dialog.DeleteBox()->isChecked());
}

} // namespace
} // namespace kivora

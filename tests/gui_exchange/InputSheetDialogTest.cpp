// The sheet dialog of the input-sheet import: OK needs a sheet and the schedule kind.
#include "gui/exchange/ExchangeCommands.h"
#include "support/RecordingPrompt.h"

#include <QCheckBox>
#include <QListWidget>
#include <gtest/gtest.h>

namespace kivora {
namespace {

// Warnings go to the recording prompt, not to message boxes. The first accept has no sheet
// selected and the second has no kind checked, so two warnings are recorded in that order and the
// dialog stays unaccepted.
TEST(InputSheetDialog, OkWarnsUntilASheetAndTheKindAreChosen) {
    TCoESheetDlgForm form({"工程表データ入力シート(期間)", "工程表データ入力シート(バーチャート)"},
                          TInputSheetTarget::Actual);
    test::RecordingPrompt prompt;
    TFrmCoESheetDlg dialog(nullptr, form, prompt);
    // The checkbox caption follows the Actual target passed to the form.
    EXPECT_EQ(dialog.Choice()->text(), QStringLiteral("実績工程(下段から取得)"));
    // Each list row is the two-digit position counted from one, a tab, then the sheet name, so row
    // 1 reads "02".
    EXPECT_EQ(dialog.SheetList()->item(1)->text(),
              QStringLiteral("02\t工程表データ入力シート(バーチャート)"));

    dialog.accept();
    dialog.SheetList()->item(1)->setSelected(true);
    dialog.accept();
    EXPECT_EQ(prompt.warnings,
              (std::vector<std::string>{"取り込みを行うシートを選択してください。",
                                        "取り込みを行う実施工程の種類を選択してください。"}));
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    dialog.Choice()->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Selected gives the list row picked, so choosing item(1) gives 1.
    EXPECT_EQ(form.Selected(), 1);
}

} // namespace
} // namespace kivora

/*
 * Tests the question dialogs and the Qt prompt. Each modal dialog is answered through WhenModal,
 * which runs the given action on the next dialog of the named type while exec blocks. The driver
 * is therefore created before the call that opens the dialog and lives to the end of its scope.
 * The checks run inside the action, while the dialog is open, or on the value returned once it
 * closes.
 */
#include "gui/settings/QtPrompt.h"
#include "gui/settings/QuestionDialogs.h"
#include "support/ModalDriver.h"

#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(QuestionDialog, StyleChoosesIconAndButtons) {
    TFrmCoQsnDlg1 dialog;
    dialog.SetMessage(QStringLiteral("変更設計を行いますか？"));
    dialog.show();
    // The gap between the dialog's right edge and cancel's right edge, taken while cancel shows,
    // is the reference that the OK-only layout must reproduce.
    const int cancelGap = dialog.width() - dialog.CancelButton()->geometry().right();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("確認"));
    EXPECT_TRUE(dialog.CancelButton()->isVisible());

    dialog.SetStyle(kStyleOk | kStyleIconInformation);
    EXPECT_FALSE(dialog.CancelButton()->isVisible());
    EXPECT_TRUE(dialog.OkButton()->isVisible());
    // OK alone stands where cancel stood: at the right end of the button row.
    dialog.layout()->activate();
    EXPECT_EQ(dialog.width() - dialog.OkButton()->geometry().right(), cancelGap);
}

TEST(QuestionDialog, ChoiceDialogReturnsTheCheckedChoiceOrMinusOne) {
    // The action checks the dialog state first, then selects the second choice and confirms, so
    // the AskChoice call below, given default 0, returns 1.
    const auto choice = testing::WhenModal<TFrmCoQsnDlg2>([](TFrmCoQsnDlg2& dialog) {
        EXPECT_TRUE(dialog.Choice(0)->isChecked()); // the default
        EXPECT_EQ(dialog.Choice(1)->text(), QStringLiteral("部分変更を行う"));
        EXPECT_FALSE(dialog.Choice(2)->isVisible());
        dialog.Choice(1)->setChecked(true);
        dialog.OkButton()->click();
    });
    // Each choice text has a second line after \n; only the first line is expected as the button
    // text, and with two choices the third button stays hidden.
    const std::vector<std::string> choices{"一括変更を行う\n全ての雨休率を変更する",
                                           "部分変更を行う\n現在の雨休率と同じ場合に変更する"};
    EXPECT_EQ(AskChoice(nullptr, "雨休率の変更方法を指定してください。", choices, 0), 1);

    // A second driver answers the second call; cancelling makes AskChoice return -1 whatever
    // choice is checked.
    const auto cancel =
        testing::WhenModal<TFrmCoQsnDlg2>([](TFrmCoQsnDlg2& dialog) { dialog.CancelButton()->click(); });
    EXPECT_EQ(AskChoice(nullptr, "雨休率の変更方法を指定してください。", choices, 0), -1);
}

TEST(QuestionDialog, PromptChoicesGoThroughTheChoiceDialog) {
    // The default index 1 given to Choose checks the second button; OK with no change returns it.
    const auto choice = testing::WhenModal<TFrmCoQsnDlg2>([](TFrmCoQsnDlg2& dialog) {
        EXPECT_TRUE(dialog.Choice(1)->isChecked());
        EXPECT_EQ(dialog.MessageLabel()->text(), QStringLiteral("実施工程の参考複製元を選択してください。"));
        dialog.OkButton()->click();
    });
    TQtPrompt prompt;
    EXPECT_EQ(
        prompt.Choose("実施工程の参考複製元を選択してください。", {"発注工程(今回)", "発注工程(当初)"}, 1),
        1);
}

TEST(QuestionDialog, EveryMessageShowsUnderTheCaptionOfItsKind) {
    struct Seen {
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    // The returned driver copies the box's title and icon into seen, then clicks the first button
    // so the prompt call can return.
    const auto answerFirst = [](Seen& seen) {
        return testing::WhenModal<QMessageBox>([&seen](QMessageBox& box) {
            seen = {box.windowTitle(), box.icon()};
            box.buttons().first()->click();
        });
    };
    TQtPrompt prompt;
    const struct {
        std::function<void()> show;
        const char* caption;
        QMessageBox::Icon icon;
    } cases[] = {
        {[&] { prompt.Ask("上書きしますか？", Answer::No); }, "確認", QMessageBox::Question},
        {[&] { prompt.Ask("保存せずに終了しますか？", Answer::No, false, MessageKind::Warning); }, "警告",
         QMessageBox::Warning},
        {[&] { prompt.Inform("終了しました。"); }, "情報", QMessageBox::Information},
        {[&] { prompt.Warn("書き込めません。"); }, "警告", QMessageBox::Warning},
        {[&] { prompt.Error("読み込めません。"); }, "エラー", QMessageBox::Critical},
    };
    // Each case gets a fresh Seen and its own driver, made before show so that the box show opens
    // is answered; the driver ends with the iteration.
    for (const auto& c : cases) {
        Seen seen;
        const auto box = answerFirst(seen);
        c.show();
        // Streaming the caption names the failing case.
        EXPECT_EQ(seen.title, QString::fromUtf8(c.caption)) << c.caption;
        EXPECT_EQ(seen.icon, c.icon) << c.caption;
    }
}

} // namespace
} // namespace kivora

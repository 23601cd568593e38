// Standard texts shown whole and in Japanese: the version dialog wide enough for its title, the
// settings' password note within its field, and Qt's file dialog with Japanese column titles and
// types ("フォルダ", not "Folder") in columns wide enough for them.
#include "core/app/CoEditWorkspace.h"
#include "core/app/CommandTable.h"
#include "core/common/Cp932.h"
#include "gui/app/MainWindow.h"
#include "gui/app/QtTranslations.h"
#include "gui/settings/ConfigDialog.h"
#include "support/ModalDriver.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// The room a window's title needs on a title bar: its text in the title bar's font, and the
// window icon and the buttons (minimise, maximise, close) of a usual desktop.
int TitleRoom(const QWidget& window) {
    const QFont font = QApplication::font("QMdiSubWindowTitleBar");
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + 4 * 32;
}

TEST(CutOffTexts, VersionDialogIsWideEnoughForItsTitle) {
    testing::ScriptedPrompt prompt;
    test::TempFolder config;
    TFrmCoEditZTR window{&prompt, config.path()};
    QString title;
    int width = 0, room = 0;
    const auto wait = testing::WhenModal<QMessageBox>([&](QMessageBox& box) {
        title = box.windowTitle();
        width = box.width();
        room = TitleRoom(box);
        box.accept();
    });
    window.Action(Command::Version)->trigger();
    EXPECT_EQ(title, QStringLiteral("バージョン情報"));
    EXPECT_GE(width, room);
}

// The note stands in the empty password field when there is no secret store.
TEST(CutOffTexts, PasswordNoteFitsItsField) {
    testing::ScriptedPrompt prompt;
    test::TempFolder dir;
    TCoEditWorkspace ws{prompt, dir / "config"};
    const auto ini = dir.Write("QKZTR.ini", Utf8ToCp932("[基本設定]\r\n日数表示=0\r\n"));
    QString note;
    int need = 0, have = 0;
    const auto config = testing::WhenModal<TFrmCoConfig>([&](TFrmCoConfig& dialog) {
        QLineEdit* field = dialog.PasswordField();
        dialog.findChild<QTabWidget*>()->setCurrentWidget(field->parentWidget());
        QTest::qWait(20);
        note = field->placeholderText();
        need = field->fontMetrics().horizontalAdvance(note);
        QStyleOptionFrame option;
        option.initFrom(field);
        have = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width() - 4;
        dialog.reject();
    });
    ShowSettingsDialog(nullptr, ws, prompt, ini, nullptr);
    EXPECT_FALSE(note.isEmpty());
    EXPECT_LE(need, have) << note.toStdString();
}

TEST(CutOffTexts, FileDialogSpeaksJapaneseInColumnsThatFit) {
    if (!LoadQtTranslations(*QCoreApplication::instance()))
        GTEST_SKIP() << "Qt's Japanese translations (qt6-translations-l10n) are not installed";
    test::TempFolder dir;
    fs::create_directories(dir / "工程表");
    dir.Write("鳴瀬川.xml", "<ROOT/>");
    QFileDialog dialog(nullptr, QStringLiteral("開く"), QString::fromStdString(dir.path().string()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(QString::fromStdString((dir / "工程表").string()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->data(folder.siblingAtColumn(2)).isValid(); }, 5000));
    QTest::qWait(50);
    QHeaderView* header = view->header();
    QStringList titles;
    for (int c = 0; c < header->count(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles.join(u','), QStringLiteral("名前,サイズ,タイプ,更新日"));
    EXPECT_EQ(model->data(folder.siblingAtColumn(2)).toString(), QStringLiteral("フォルダ"));
    const QFontMetrics fm(header->font());
    for (int c = 1; c < header->count(); ++c) {
        EXPECT_GE(header->sectionSize(c), fm.horizontalAdvance(titles.at(c)) + 12)
            << titles.at(c).toStdString();
        // Every row's text of the column fits too.
        for (const QModelIndex& row :
             {folder, model->index(QString::fromStdString((dir / "鳴瀬川.xml").string()))}) {
            const QString text = model->data(row.siblingAtColumn(c)).toString();
            EXPECT_GE(header->sectionSize(c), view->fontMetrics().horizontalAdvance(text) + 8)
                << text.toStdString();
        }
    }
    dialog.close();
}

} // namespace
} // namespace kivora

// The start-up offer of recovery copies: an editor killed while its document was modified leaves a
// copy that the next start offers, with the time it was written, and takes as the document; a copy
// of a document saved after it is not offered.
#include "core/app/CoEditSession.h"
#include "core/app/RecoveryCopy.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SheetTableModel.h"
#include "gui/app/SheetView.h"
#include "support/ModalDriver.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";
constexpr std::int32_t kExcavation = 8;

// The editor's part, in a process of its own: start as the window does, open the file, enter a
// daily work quantity, let the autosave interval pass, say so, and wait to be killed. Only core
// code runs here, never Qt.
[[noreturn]] void EditAndWait(const fs::path& program, const fs::path& config, const fs::path& file,
                              const fs::path& ready) {
    ScriptedPrompt prompt;
    TCoEditWorkspace ws(prompt, config);
    TCoEditSession session(ws, prompt);
    bool ok = ws.Initialise(program) && session.Open(file);
    const int rows[] = {session.Sheets().RowOfLine(kExcavation)};
    ok = ok && session.EnterCell(rows, kColDailyWork, "250");
    TAutosave autosave(ws, TRecoveryStore(TRecoveryStore::FolderOf(ws), ::getpid()));
    const auto start = TAutosave::Clock::now();
    ok = ok && !autosave.Tick(start) && autosave.Tick(start + autosave.Interval());
    const fs::path partial = fs::path(ready) += ".part";
    std::ofstream(partial) << (ok ? "ok" : "failed");
    fs::rename(partial, ready);
    for (;;)
        ::pause();
}

class RecoveryOffer : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path data(KIVORA_DATA_DIR);
        for (const char* name : {"QKZTR.res", "工事区分Ab.dat", "整備局コード.dat"})
            fs::copy_file(data / name, dir / name);
        dir.Write("SekouNichi.db", "x");
        file = dir / "工程.xml";
        fs::copy_file(kSample, file);
        program = dir / "kivora";
    }
    void KillEditorAfterCopy() {
        const fs::path ready = dir / "ready";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) EditAndWait(program, config.path(), file, ready);
        for (int i = 0; i < 2400 && !fs::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        std::string text;
        std::ifstream(ready) >> text;
        ASSERT_EQ(text, "ok");
    }

    test::TempFolder dir;
    test::TempFolder config;
    fs::path file;
    fs::path program;
};

TEST_F(RecoveryOffer, TheNextStartOffersTheCopyWithItsTimeAndTakesIt) {
    KillEditorAfterCopy();
    // A window with its own message boxes, as the program starts it.
    TFrmCoEditZTR window(nullptr, config.path());
    ASSERT_TRUE(window.Initialise(program));
    window.show();
    const TRecoveryStore store(TRecoveryStore::FolderOf(window.Workspace()), ::getpid());
    const std::vector<TRecoveryCopy> left = store.Left();
    ASSERT_EQ(left.size(), 1U);
    const QString written = QString::fromStdString(TRecoveryStore::WrittenText(left[0]));

    bool taken = false;
    {
        const auto offer = testing::WhenModal<QMessageBox>([&](QMessageBox& box) {
            EXPECT_TRUE(box.text().contains(written)) << box.text().toStdString();
            EXPECT_TRUE(box.text().contains(QString::fromStdString(file.string())));
            for (QAbstractButton* button : box.buttons())
                if (box.buttonRole(button) == QMessageBox::YesRole) button->click();
        });
        taken = window.OfferRecovery();
    }
    ASSERT_TRUE(taken);
    // The edit is back on the sheet, unsaved, with nothing to undo; the copy has gone.
    const int row = window.Session().Sheets().RowOfLine(kExcavation);
    const QModelIndex cell =
        window.DataView().model()->index(window.DataView().SheetModel()->TableRow(row), kColDailyWork);
    EXPECT_EQ(cell.data().toString(), QStringLiteral("250"));
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_FALSE(window.Session().History().CanUndo());
    EXPECT_TRUE(store.Left().empty());
    window.Workspace().SetModified(false);
}

TEST_F(RecoveryOffer, ACopyOfADocumentSavedLaterIsNotOffered) {
    KillEditorAfterCopy();
    const auto later = std::time(nullptr) + 60;
    const utimbuf times{later, later};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);

    TFrmCoEditZTR window(nullptr, config.path());
    ASSERT_TRUE(window.Initialise(program));
    window.show();
    // Any box that comes up is closed again and fails the test.
    bool offered = false;
    QTimer guard;
    guard.setInterval(50);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (!QApplication::activeModalWidget()) return;
        offered = true;
        testing::CloseModals();
    });
    guard.start();
    EXPECT_FALSE(window.OfferRecovery());
    EXPECT_FALSE(offered);
    EXPECT_FALSE(window.Workspace().HasDocument());
    EXPECT_TRUE(fs::is_empty(TRecoveryStore::FolderOf(window.Workspace())));
}

} // namespace
} // namespace kivora

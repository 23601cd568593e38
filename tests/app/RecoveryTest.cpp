// Recovery copies: an editor process killed while its document is modified leaves a copy that the
// next start offers and restores; a copy goes after a save, and one older than its document's last
// save is not offered.
#include "core/app/CoEditSession.h"
#include "core/app/RecoveryCopy.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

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

// The editor's part, in the child: open, enter a daily work quantity, let the timer pass, say so,
// and wait to be killed.
[[noreturn]] void EditAndWait(const fs::path& file, const fs::path& config, const fs::path& folder,
                              const fs::path& ready) {
    ScriptedPrompt prompt;
    TCoEditWorkspace ws(prompt, config);
    TCoEditSession session(ws, prompt);
    bool ok = session.Open(file);
    const int rows[] = {session.Sheets().RowOfLine(kExcavation)};
    ok = ok && session.EnterCell(rows, kColDailyWork, "250");
    TAutosave autosave(ws, TRecoveryStore(folder, ::getpid()));
    const auto start = TAutosave::Clock::now();
    ok = ok && !autosave.Tick(start) && autosave.Tick(start + autosave.Interval());
    // Written aside and renamed, so the parent never reads a file that is still empty.
    const fs::path partial = fs::path(ready) += ".part";
    std::ofstream(partial) << (ok ? "ok" : "failed");
    fs::rename(partial, ready);
    for (;;)
        ::pause();
}

class Recovery : public ::testing::Test {
protected:
    void SetUp() override {
        file = config.path() / "工程.xml";
        fs::copy_file(kSample, file);
        folder = config.path() / "recovery";
    }
    // Runs the editor in a process of its own and kills it once the copy is written.
    void KillEditorAfterCopy() {
        const fs::path ready = config.path() / "ready";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) EditAndWait(file, config.path(), folder, ready);
        for (int i = 0; i < 2400 && !fs::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        std::ifstream in(ready);
        std::string text;
        in >> text;
        ASSERT_EQ(text, "ok");
    }

    test::TempFolder config;
    fs::path file;
    fs::path folder;
    ScriptedPrompt prompt;
};

TEST_F(Recovery, KilledEditorLeavesACopyThatTheNextStartOffersAndRestores) {
    KillEditorAfterCopy();
    const TRecoveryStore store(folder, ::getpid());
    const std::vector<TRecoveryCopy> left = store.Left();
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left[0].document, file);
    EXPECT_EQ(TRecoveryStore::WrittenText(left[0]).size(), 16U); // yyyy/mm/dd hh:mm

    // The next start adopts the copy: the edit is back, the file on disk is as it was.
    TXMLTag copy;
    copy.LoadFromFile(left[0].copy);
    TCoEditWorkspace ws(prompt, config.path());
    ws.AdoptDocument(copy);
    EXPECT_EQ(ws.Model().FindLine(kExcavation)->Variant(Slot::Current).dailyWork, "250");
    EXPECT_TRUE(ws.Modified());
    TCoEditWorkspace onDisk(prompt, config.path());
    ASSERT_TRUE(onDisk.OpenDocument(file));
    EXPECT_NE(onDisk.Model().FindLine(kExcavation)->Variant(Slot::Current).dailyWork, "250");
    TRecoveryStore::Discard(left[0]);
    EXPECT_TRUE(store.Left().empty());
}

TEST_F(Recovery, ACopyOlderThanItsDocumentsSaveIsNotOffered) {
    KillEditorAfterCopy();
    const TRecoveryStore store(folder, ::getpid());
    ASSERT_EQ(store.Left().size(), 1U);
    // The document was saved later (by another run).
    const auto later = std::time(nullptr) + 60;
    const utimbuf times{later, later};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    EXPECT_TRUE(store.Left().empty());
    EXPECT_TRUE(fs::is_empty(folder)); // and it is removed
}

TEST_F(Recovery, ACopyIsKeptOnlyWhileTheDocumentIsModified) {
    TCoEditWorkspace ws(prompt, config.path());
    TCoEditSession session(ws, prompt);
    ASSERT_TRUE(session.Open(file));
    TAutosave autosave(ws, TRecoveryStore(folder, 4242));
    const auto t0 = TAutosave::Clock::now();
    EXPECT_FALSE(autosave.Tick(t0 + std::chrono::hours(1))); // not modified: nothing written
    const int rows[] = {session.Sheets().RowOfLine(kExcavation)};
    ASSERT_TRUE(session.EnterCell(rows, kColDailyWork, "300"));
    EXPECT_FALSE(autosave.Tick(t0));
    EXPECT_FALSE(autosave.Tick(t0 + std::chrono::minutes(1)));
    EXPECT_TRUE(autosave.Tick(t0 + autosave.Interval()));
    EXPECT_TRUE(fs::exists(folder / "4242.xml"));
    ws.SaveDocument(false);
    autosave.Clean();
    EXPECT_FALSE(fs::exists(folder / "4242.xml"));
}

} // namespace
} // namespace kivora

// Closing the editor compacts the databases written during the run behind the wait window.
#include "core/plandb/UnitDbMDB.h"
#include "gui/app/MainWindow.h"
#include "gui/common/QtText.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

// A database that held many rows and lost them: compaction makes it much smaller.
void MakeHollowDatabase(const fs::path& file) {
    // Fills the table with 400 rows of 2000 repeated 'x' characters each, since SQLite's printf
    // repeats the %c argument to the given precision. It then deletes every row, so the file keeps
    // its size while almost none of its pages hold data.
    TDbMDB::Create(file);
    auto db = TDbMDB::OpenReadWrite(file);
    TDbMDB::Execute(*db, "create table tPlanData (dNo integer, dText text)", {});
    TDbMDB::Execute(*db,
                    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
                    "insert into tPlanData select i, printf('%.2000c', 'x') from n",
                    {});
    TDbMDB::Execute(*db, "delete from tPlanData", {});
}

// Members are built in declaration order, so prompt and config already exist when the window that
// takes them is built.
struct Closing : ::testing::Test {
    ScriptedPrompt prompt;
    test::TempFolder config;
    test::TempFolder folder;
    TFrmCoEditZTR window{&prompt, config.path()};
};

TEST_F(Closing, CompactsTheWrittenDatabasesBehindTheWaitWindow) {
    const fs::path plans = folder.path() / "工程表アシスト.db";
    const fs::path cases = folder.path() / "工程事例データ.db";
    MakeHollowDatabase(plans);
    MakeHollowDatabase(cases);
    // Both files are made in the same way, so the size of one before compaction serves as the
    // yardstick for both.
    const auto before = fs::file_size(plans);
    window.Workspace().WrittenDatabases().Add(plans);
    window.Workspace().WrittenDatabases().Add(cases);

    // Another instance holds the compaction lock of one file for a moment: the wait window shows
    // meanwhile, then the compaction goes on.
    TDbMDB other;
    ASSERT_TRUE(other.Lock(plans));
    QString title;
    QString text;
    // The timer can only fire while close() lets events run as it waits for the held lock. It
    // records the texts of the visible wait window, then releases the lock so the compaction can
    // finish.
    QTimer::singleShot(200, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != QStringLiteral("waitWindow") || !widget->isVisible()) continue;
            title = widget->windowTitle();
            text = widget->findChild<QLabel*>()->text();
        }
        other.Unlock();
    });
    window.show();
    window.close();

    EXPECT_EQ(title, Q("工程表アシストデータの最適化"));
    EXPECT_EQ(text, Q("データベースを最適化しています。\nしばらくお待ちください。"));
    EXPECT_LT(fs::file_size(plans), before / 4);
    EXPECT_LT(fs::file_size(cases), before / 4);
    // No message means both compactions succeeded, and the list of written files is emptied
    // afterwards.
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(window.Workspace().WrittenDatabases().Empty());
}

TEST_F(Closing, AnErrorIsShownAndTheRestStaysAsItIs) {
    const fs::path broken = folder.path() / "a.db";
    const fs::path later = folder.path() / "b.db";
    std::ofstream(broken) << "not a database";
    MakeHollowDatabase(later);
    const auto before = fs::file_size(later);
    window.Workspace().WrittenDatabases().Add(later);
    window.Workspace().WrittenDatabases().Add(broken);

    window.show();
    window.close();

    // Exactly one message, naming the broken file. b.db keeps its size although it was added
    // before a.db, and the broken file is left in place.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].find("a.db"), std::string::npos);
    EXPECT_EQ(fs::file_size(later), before);
    EXPECT_TRUE(fs::exists(broken));
}

} // namespace
} // namespace kivora

// "Microsoft Project XML出力" in the editor writes the open schedule and never its own file.
#include "core/app/CommandTable.h"
#include "gui/app/MainWindow.h"
#include "gui/common/QtText.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QAction>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

// Reads the whole file as raw bytes, so the test can search the export and compare the document
// before and after. A file that cannot be opened gives an empty string.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(MspdiMenu, WritesTheScheduleAndRefusesTheOpenDocument) {
    ScriptedPrompt prompt;
    test::TempFolder config;
    test::TempFolder folder;
    const fs::path doc = folder.path() / "工程.xml";
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml", doc);
    TFrmCoEditZTR window{&prompt, config.path()};
    ASSERT_TRUE(window.OpenFile(doc));

    bool listed = false;
    // The command is looked up by its caption from the command table, across every QAction under
    // the window. It counts only if that action is also enabled while a document is open.
    for (QAction* action : window.findChildren<QAction*>())
        listed =
            listed || (action->text() == Q(CommandInfo(Command::ExportMspdi).caption) && action->isEnabled());
    EXPECT_TRUE(listed);

    // This name differs from the open document, so the export goes through and no message should
    // appear.
    const fs::path out = folder.path() / "工程_Project.xml";
    ASSERT_TRUE(window.ExportMspdiTo(out));
    EXPECT_NE(Bytes(out).find("<Project xmlns=\"http://schemas.microsoft.com/project\">"), std::string::npos);
    EXPECT_TRUE(prompt.messages.empty());

    // These bytes are taken before the refused export, so the last check can prove the open
    // document was left untouched.
    const std::string before = Bytes(doc);
    EXPECT_FALSE(window.ExportMspdiTo(doc));
    // The refusal produces exactly one message. It must contain the phrase checked next, and the
    // export must return false.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].find("別の名前"), std::string::npos);
    EXPECT_EQ(Bytes(doc), before);
}

} // namespace
} // namespace kivora

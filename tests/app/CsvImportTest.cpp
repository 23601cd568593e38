// The CSV command on a started workspace: the choice form, a cancelled contract form that leaves the
// open document alone, and an adopted document that takes its daily outputs from the database.
#include "core/app/CsvImport.h"

#include "core/schedule/ScheduleModel.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

TEST(CsvImportChoice, DeleteCountsOnlyWithUpdate) {
    TCsvImportChoiceForm form;
    EXPECT_FALSE(form.Update()); // 新規 is preselected
    EXPECT_FALSE(form.DeleteEnabled());
    form.SetDelete(true);
    EXPECT_FALSE(form.DeleteUnmatched());
    form.SetUpdate(true);
    EXPECT_TRUE(form.DeleteEnabled());
    EXPECT_TRUE(form.DeleteUnmatched());
}

class CsvImport : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path data(KIVORA_DATA_DIR);
        for (const char* name : {"QKZTR.res", "工事区分Ab.dat", "整備局コード.dat"})
            fs::copy_file(data / name, dir / name);
        // The database the build makes beside the test programs.
        fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "SekouNichi.db",
                      dir / "SekouNichi.db");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ASSERT_TRUE(ws.Initialise(dir / "kivora"));
        // A copy of the sample: opening the bundled file would lock it, and a suite running beside
        // this one that holds it would make the workspace read-only.
        fs::copy_file(data / "sample" / "鳴瀬川下流河川改修工事.xml", dir / "工程.xml");
        ASSERT_TRUE(ws.OpenDocument(dir / "工程.xml"));
    }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    test::TempFolder dir;
    testing::ScriptedPrompt prompt;
    TCoEditWorkspace ws{prompt, dir / "config"};
    TMDbCacheList cache;
    const fs::path csv = fs::path(KIVORA_DATA_DIR) / ".." / "tests" / "exchange" / "fixtures" / "layout1.csv";
};

TEST_F(CsvImport, CancelledContractFormKeepsTheOpenDocument) {
    const std::string before =
        ws.Document().ReadText(ws.Document().FindTag(ws.Document().RootTag(), "鏡ブロック"), "工事名");
    ASSERT_TRUE(fs::exists(csv));
    EXPECT_TRUE(CsvImportAsks(ws));
    EXPECT_FALSE(ImportCsvAsNew(
        ws, csv, prompt, [](TXMLTag&) { return false; }, cache));
    EXPECT_EQ(ws.Document().ReadText(ws.Document().FindTag(ws.Document().RootTag(), "鏡ブロック"), "工事名"),
              before);
    EXPECT_FALSE(ws.Modified());
}

TEST_F(CsvImport, AdoptedDocumentHasItsDailyOutputsAndIsUnsaved) {
    ASSERT_TRUE(ImportCsvAsNew(
        ws, csv, prompt, [](TXMLTag&) { return true; }, cache))
        << (prompt.messages.empty() ? "" : prompt.messages.back());
    TXMLTag& doc = ws.Document();
    EXPECT_EQ(doc.ReadText(doc.FindTag(doc.RootTag(), "鏡ブロック"), "工事名"), "鳴瀬川改修工事");
    XmlNode element = FindLineByName(doc, "バックホウ掘削", 6);
    EXPECT_EQ(doc.ReadText(element, "日当り施工量"), "220");
    EXPECT_TRUE(ws.Modified());
    EXPECT_FALSE(ws.Lock().Held());
    EXPECT_EQ(cache.Queries(), 2u); // KA110010 once for both its elements, KC210020 once
}

} // namespace
} // namespace kivora

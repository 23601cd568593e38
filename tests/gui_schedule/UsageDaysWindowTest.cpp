// The usage-days window over the sample schedule, whose lines name usage items 1 and 2.
#include "gui/schedule/UsageDaysWindow.h"

#include "core/app/CoEditWorkspace.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/ScheduleModel.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// The sample is copied into a temporary folder, opened and recomputed before each test; ItemText
// reads one field of a usage item from the document.
class UsageDaysWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path file = dir.path() / "sample.xml";
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", file);
        ASSERT_TRUE(ws.OpenDocument(file));
        ws.Recompute();
    }
    std::string ItemText(int number, std::string_view name) {
        TXMLTag& doc = ws.Document();
        const XmlNode block = doc.FindTag(doc.RootTag(), tag::UsageBlock);
        for (XmlNode e = doc.FindTag(block, tag::UsageItem); e; e = TXMLTag::NextSameTag(e))
            if (TXMLTag::ReadAttrInt(e, tag::AttrNumber, 0) == number) return doc.ReadText(e, name);
        return "<none>";
    }

    test::TempFolder dir;
    testing::ScriptedPrompt prompt;
    TCoEditWorkspace ws{prompt, dir / "config"};
};

TEST_F(UsageDaysWindowTest, TypedTextsAreKeptWithOk) {
    // The callback gets the built window and returns the result code the window ends with; the
    // command's return then tells whether the document changed.
    const bool changed = ShowUsageDaysWindow(nullptr, ws, prompt, [](QDialog& dialog) {
        auto& window = static_cast<TFrmCoUDnEdit&>(dialog);
        EXPECT_EQ(window.windowTitle(), "供用日数算出シート");
        QTableView* sheet = window.Sheet();
        QAbstractItemModel* model = sheet->model();
        // Data rows start at row 2: row 2 is item 1, row 3 item 2.
        EXPECT_EQ(model->rowCount(), 2 + 2); // two header rows, items 1 and 2
        EXPECT_EQ(model->index(0, 0).data().toString(), "項目");
        EXPECT_EQ(model->index(0, 10).data().toString(), "実作業日数\n（参考）");
        // In the headers, the first row's column 3 spans five columns and column 8 spans both
        // header rows.
        EXPECT_EQ(sheet->columnSpan(0, 3), 5);
        EXPECT_EQ(sheet->rowSpan(0, 8), 2);
        EXPECT_TRUE(model->index(2, 8).data().toString().endsWith("日間"));
        // Header rows and computed cells cannot be typed into.
        EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
        EXPECT_FALSE(model->flags(model->index(2, 8)) & Qt::ItemIsEditable);
        // The model itself refuses a computed cell, not only the editing in the view.
        EXPECT_FALSE(model->setData(model->index(2, 8), "1", Qt::EditRole));
        EXPECT_TRUE(model->setData(model->index(2, 0), "鋼矢板Ⅲ型", Qt::EditRole));
        EXPECT_TRUE(model->setData(model->index(3, 11), "撤去含む", Qt::EditRole));
        EXPECT_EQ(model->index(2, 0).data().toString(), "鋼矢板Ⅲ型");
        window.OkButton()->click();
        // After the click, result() gives Accepted.
        return window.result();
    });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(ws.Modified());
    EXPECT_EQ(ItemText(1, tag::UsageName), "鋼矢板Ⅲ型");
    EXPECT_EQ(ItemText(2, tag::UsageRemark), "撤去含む");
}

TEST_F(UsageDaysWindowTest, CancelOrNoChangeLeavesTheDocument) {
    const std::string before = ItemText(1, tag::UsageName);
    // An edit followed by Rejected keeps nothing and returns false.
    EXPECT_FALSE(ShowUsageDaysWindow(nullptr, ws, prompt, [](QDialog& dialog) {
        dialog.findChild<QTableView*>()->model()->setData(
            dialog.findChild<QTableView*>()->model()->index(2, 0), "x", Qt::EditRole);
        return int(QDialog::Rejected);
    }));
    // Accepted with nothing edited also returns false, as nothing changed.
    EXPECT_FALSE(ShowUsageDaysWindow(nullptr, ws, prompt, [](QDialog&) { return int(QDialog::Accepted); }));
    EXPECT_EQ(ItemText(1, tag::UsageName), before);
    EXPECT_FALSE(ws.Modified());
}

TEST_F(UsageDaysWindowTest, WithoutUsageItemsOnlyTheMessage) {
    // Empties all three usage fields in every slot of every line, so that no line names a usage
    // item.
    for (TSlObj* line : ws.Model().Rows())
        for (int slot = 0; slot < kSlotCount; ++slot)
            line->Variant(static_cast<Slot>(slot)).usage = {"", "", ""};
    bool shown = false;
    EXPECT_FALSE(ShowUsageDaysWindow(nullptr, ws, prompt, [&](QDialog&) {
        shown = true;
        return int(QDialog::Accepted);
    }));
    // The window is never built: only the message is shown.
    EXPECT_FALSE(shown);
    ASSERT_EQ(prompt.messages.size(), 1U);
    EXPECT_EQ(prompt.messages[0], "供用①～③を設定してください。");
}

} // namespace
} // namespace kivora

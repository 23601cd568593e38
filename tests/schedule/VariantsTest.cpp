/*
 * Checks how the schedule model keeps several variants of each line and of the cover values: which
 * slot each view mode edits and shows, how a change design snapshots current values into 当初 and 前回
 * copies, how a reference copy fills the implementation or actual variant, and how history entries
 * are saved and reopened. Each fixture test loads kDocument, sets the view to mode 0 and rebuilds
 * the model's lines first. ScriptedPrompt hands out answers and choices in order and records each
 * message, so tests check both the question and what a decline leaves behind.
 */
#include "core/schedule/ScheduleModel.h"
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::ScriptedPrompt;

constexpr const char* kDocument =
    "<ROOT><鏡ブロック><ファイル名>x.xml</ファイル名><工期自>20260401</工期自><工期至>20260630</工期至>"
    "<日数>91</日数></鏡ブロック><体系ブロック>"
    "<体系><レベル>1</レベル><番号>1</番号><名称>区分</名称>"
    "<体系><レベル>4</レベル><番号>2</番号><名称>掘削</名称><単位>m3</単位><数量>100</数量>"
    "<工程履歴 番号='0'><金額>500</金額><標準作業日数>4</標準作業日数><雨休率>0.7</雨休率>"
    "<期間 番号='1'><開始>5</開始><日数>3</日数><加算>1</加算><終了>12</終了></期間></工程履歴></体系>"
    "<体系><レベル>4</レベル><番号>3</番号><名称>盛土</名称><単位>m3</単位><数量>40</数量>"
    "<工程履歴><期間 番号='1'><日数>10</日数><雨休>3</雨休><班数>2</班数></期間></工程履歴></体系>"
    "<体系><レベル>4</レベル><番号>4</番号><名称>新設</名称><単位>m</単位><数量>7</数量></体系>"
    "</体系></体系ブロック></ROOT>";

class Variants : public ::testing::Test {
protected:
    // The document is loaded before the view is reset and Rebuild(0) runs, so the rebuilt lines
    // come from kDocument.
    void SetUp() override {
        doc.LoadFromString(kDocument);
        model.ResetView({0, 0});
        model.Rebuild(0);
    }
    XmlNode LineElement(int number) {
        for (XmlNode e : AllLineElements(doc))
            if (doc.ReadTextInt(e, "番号") == number) return e;
        return nullptr;
    }
    // Declared before model, so it is constructed first; model is built from it.
    TXMLTag doc;
    TScheduleModel model{doc};
    ScriptedPrompt prompt;
};

// ChooseEntry answers entry whatever list and flag it gets, and EditRemark returns remark; an
// entry of -1 is how the tests cancel the choice.
struct HistoryScript : IHistoryDialog {
    int entry = 1;
    std::string remark = "履歴";
    int ChooseEntry(const TCoHisLst&, bool) override { return entry; }
    std::optional<std::string> EditRemark(const std::string&) override { return remark; }
};

// The second member of TViewMode is the mode. Modes 0 to 2 edit the current slot, mode 3 the
// implementation slot and modes 4 to 6 the actual slot. The shown name is empty in each case where
// the current slot is shown.
TEST_F(Variants, ViewModeRules) {
    struct Case {
        TViewMode view;
        Slot edited;
        Slot shown;
        std::string_view name;
    };
    const Case cases[] = {
        {{0, 0}, Slot::Current, Slot::Current, ""},
        {{1, 0}, Slot::Current, Slot::Initial, "当初"},
        {{2, 1}, Slot::Current, Slot::Previous, "前回"},
        {{1, 2}, Slot::Current, Slot::Initial, "当初"},
        {{0, 3}, Slot::Implementation, Slot::Current, ""},
        {{1, 4}, Slot::Actual, Slot::Current, ""},
        {{1, 5}, Slot::Actual, Slot::Initial, "当初"},
        {{1, 6}, Slot::Actual, Slot::Implementation, "実施"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditedSlot(c.view), c.edited) << int(c.view.mode);
        EXPECT_EQ(ShownSlot(c.view), c.shown) << int(c.view.mode);
        EXPECT_EQ(ShownVariantName(c.view), c.name) << int(c.view.mode);
    }
    EXPECT_EQ(OpeningMode(0, 0), 0);
    EXPECT_EQ(OpeningMode(0, 1), 2);
    EXPECT_EQ(OpeningMode(0, 5), 1);
    EXPECT_EQ(OpeningMode(3, 0), 3);
    EXPECT_EQ(OpeningMode(4, 0), 5);
    EXPECT_EQ(OpeningMode(4, 2), 4);
}

// A first change design, answered Yes, raises 変更回数 to 1, switches to mode 2 and marks the model
// modified. It copies current values into 当初: as attributes on the cover and quantity elements,
// and as a 工程当初 element holding the line's 工程履歴 content without its 番号 attribute.
TEST_F(Variants, FirstAndSecondChangeDesign) {
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(model.CreateChangeDesign(prompt, [] { return true; }));
    EXPECT_EQ(prompt.messages[0], "変更設計書を作成しますか？\r\n\r\n変更　第０回　→　第１回");
    EXPECT_EQ(doc.ReadText(doc.FindTag(doc.RootTag(), "鏡ブロック"), "変更回数"), "1");
    EXPECT_EQ(model.View().mode, 2);
    EXPECT_EQ(model.View().changeCount, 1);
    EXPECT_TRUE(model.Modified());
    XmlNode cover = doc.FindTag(doc.RootTag(), "鏡ブロック");
    EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(cover, "工期至"), "当初"), "20260630");
    EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(cover, "直接工事費"), "当初"), "");
    for (XmlNode e : AllLineElements(doc))
        EXPECT_EQ(TXMLTag::ReadAttr(e, "変更フラグ"), "1");
    EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(LineElement(2), "数量"), "当初"), "100");
    XmlNode initial = doc.FindTag(LineElement(2), "工程当初");
    ASSERT_NE(initial, nullptr);
    EXPECT_FALSE(TXMLTag::FindAttr(initial, "番号"));
    EXPECT_EQ(doc.ReadText(initial, "金額"), "500");
    // The write-back before the change gave the new line its current schedule.
    EXPECT_NE(doc.FindTag(LineElement(4), "工程当初"), nullptr);
    EXPECT_EQ(model.FindLine(2)->Variant(Slot::Initial).amount, "500");

    // The second change design replaces 前回 and leaves 当初 alone.
    model.FindLine(2)->Variant(Slot::Current).amount = "650";
    // These edits exist only in the model, yet they reach the snapshot because the change writes
    // lines back first: 650 and 120 land in the 前回 copies, while 当初 keeps 500 and 100.
    model.FindLine(2)->Variant(Slot::Current).quantity = "120";
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(model.CreateChangeDesign(prompt, [] { return true; }));
    // After the second change the view is mode 1, which shows the 前回 slot.
    EXPECT_EQ(model.View().mode, 1);
    EXPECT_EQ(doc.ReadText(doc.FindTag(LineElement(2), "工程当初"), "金額"), "500");
    EXPECT_EQ(doc.ReadText(doc.FindTag(LineElement(2), "工程前回"), "金額"), "650");
    EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(LineElement(2), "数量"), "前回"), "120");
    EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(LineElement(2), "数量"), "当初"), "100");
}

TEST_F(Variants, LineWithoutCurrentScheduleGetsNoSnapshot) {
    model.ResetView({0, 3}); // 今回 is not written back in the implementation mode
    XmlNode stale = doc.AddTag(LineElement(4), "工程当初");
    ASSERT_NE(stale, nullptr);
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(model.CreateChangeDesign(prompt, [] { return true; }));
    EXPECT_EQ(doc.FindTag(LineElement(4), "工程当初"), nullptr); // the old snapshot is deleted all the same
    EXPECT_EQ(model.View().mode, 3);
}

// Declining returns false. A second call whose callback returns false also returns false. Neither
// call leaves 変更回数 on the cover or sets the modified flag.
TEST_F(Variants, ChangeDesignStopsWhenDeclined) {
    prompt.answers = {Answer::No};
    EXPECT_FALSE(model.CreateChangeDesign(prompt, [] { return true; }));
    EXPECT_FALSE(model.CreateChangeDesign(prompt, [] { return false; }));
    EXPECT_EQ(doc.FindTag(doc.RootTag(), {"鏡ブロック", "変更回数"}), nullptr);
    EXPECT_FALSE(model.Modified());
}

TEST_F(Variants, ReferenceCopyComputesActualDays) {
    prompt.answers = {Answer::Yes};
    model.SelectMode(4);
    ASSERT_TRUE(model.ReferenceCopy(prompt, Slot::Actual));
    EXPECT_EQ(prompt.messages[0], "発注工程から実績工程へ参考複製します。\r\n\r\nよろしいですか？");
    XmlNode actual = doc.FindTag(LineElement(2), "工程実績");
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(doc.ReadText(actual, "標準作業日数"), "");
    EXPECT_EQ(doc.ReadText(actual, "雨休率"), "");
    EXPECT_EQ(doc.ReadText(doc.FindTag(actual, "期間"), "日数"), "7"); // 12 - 5 - 1 - 0 + 1
    EXPECT_EQ(doc.ReadText(doc.FindTag(LineElement(3), {"工程実績", "期間"}), "日数"),
              "7"); // (3 + 10) / 2 up
    EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(LineElement(2), "数量"), "実績"), "100");
    EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(LineElement(4), "数量"), "実績"), "7");
    EXPECT_EQ(model.FindLine(2)->Variant(Slot::Actual).periods[0]->days, "7");
}

// Once a change design exists, copying into the implementation slot first asks for the source.
// Choice 1 gives 500, the 当初 amount, rather than the edited current 900. Choice -1 cancels, and
// the copy returns false.
TEST_F(Variants, ReferenceCopyAfterAChangeOffersTheInitialDesign) {
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(model.CreateChangeDesign(prompt, [] { return true; }));
    model.FindLine(2)->Variant(Slot::Current).amount = "900";
    prompt.choices = {1};
    model.SelectMode(3);
    ASSERT_TRUE(model.ReferenceCopy(prompt, Slot::Implementation));
    EXPECT_EQ(prompt.messages.back(), "実施工程の参考複製元を選択してください。");
    EXPECT_EQ(doc.ReadText(doc.FindTag(LineElement(2), "工程実施"), "金額"), "500");
    prompt.choices = {-1};
    EXPECT_FALSE(model.ReferenceCopy(prompt, Slot::Implementation));
}

// SaveHistory stores the current schedule in the entry the dialog picks, here 3, with the dialog's
// remark and the cover's start date. It asks nothing while the model is unmodified.
TEST_F(Variants, SavedHistoryReopensAsTheCurrentSchedule) {
    HistoryScript dialog;
    dialog.entry = 3;
    model.FindLine(2)->Variant(Slot::Current).amount = "777";
    ASSERT_TRUE(model.SaveHistory(prompt, dialog)); // not modified: no question
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(model.HistoryList().Entry(3).present);
    EXPECT_EQ(model.HistoryList().Entry(3).remark, "履歴");
    EXPECT_EQ(model.HistoryList().Entry(3).startDate, "20260401");

    model.FindLine(2)->Variant(Slot::Current).amount = "111";
    // Writing back and then clearing the modified flag keeps OpenHistory from asking to save
    // first, so opening entry 3 brings back 777 over 111.
    model.WriteLines(0);
    model.SetModified(false);
    ASSERT_TRUE(model.OpenHistory(prompt, dialog));
    EXPECT_EQ(model.FindLine(2)->Variant(Slot::Current).amount, "777");
    model.WriteLines(0);
    XmlNode current = doc.FindTag(LineElement(2), "工程履歴");
    EXPECT_EQ(doc.ReadText(current, "金額"), "777");

    // Replacing a present entry asks first.
    model.SetModified(false);
    // Entry 3 is now present, so saving over it asks, quoting the entry's period text as
    // HistoryPeriodText builds it; answering No returns false.
    prompt.answers = {Answer::No};
    EXPECT_FALSE(model.SaveHistory(prompt, dialog));
    EXPECT_EQ(prompt.messages.back(), "既存の「2026年04月01日 ～ 2026年06月30日 (91日)」を置き換えますか？");
}

// Answering Yes to the save-first question writes the lines into the document, but the modified
// flag stays set because no file was written. With entry -1, the open and the later save both
// return false.
TEST_F(Variants, YesToSaveFirstKeepsTheDocumentModifiedUntilTheFileIsWritten) {
    HistoryScript cancelled;
    cancelled.entry = -1;
    model.FindLine(2)->Variant(Slot::Current).amount = "555";
    model.SetModified(true);
    prompt.answers = {Answer::Yes};
    EXPECT_FALSE(model.OpenHistory(prompt, cancelled));
    EXPECT_TRUE(model.Modified());
    EXPECT_EQ(doc.ReadText(doc.FindTag(LineElement(2), "工程履歴"), "金額"), "555"); // written back

    int saves = 0;
    prompt.answers = {Answer::Yes};
    // The comma expression counts the call and returns false; the callback runs once and the model
    // stays modified.
    EXPECT_FALSE(model.SaveHistory(prompt, cancelled, [&] { return ++saves, false; }));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(model.Modified());
}

// Cancel to the save-first question stops OpenHistory, while No goes on without saving. Entry 5
// was never saved, so opening it empties the current amount and periods; the line's quantity of
// 100 stays.
TEST_F(Variants, OpeningAnAbsentEntryEmptiesTheCurrentSchedule) {
    HistoryScript dialog;
    dialog.entry = 5;
    model.SetModified(true);
    prompt.answers = {Answer::Cancel};
    EXPECT_FALSE(model.OpenHistory(prompt, dialog));
    prompt.answers = {Answer::No};
    ASSERT_TRUE(model.OpenHistory(prompt, dialog));
    EXPECT_EQ(model.FindLine(2)->Variant(Slot::Current).amount, "");
    EXPECT_EQ(model.FindLine(2)->Variant(Slot::Current).periods.Count(), 0);
    EXPECT_EQ(model.FindLine(2)->Variant(Slot::Current).quantity, "100");
}

TEST_F(Variants, FirstEntryIntoAnActualModeOffersTheCopyOnce) {
    model.ArmOffers();
    prompt.answers = {Answer::No};
    model.EnterMode(prompt, 4);
    EXPECT_EQ(prompt.messages.size(), 1u); // declined, and disarmed all the same
    model.EnterMode(prompt, 5);
    EXPECT_EQ(prompt.messages.size(), 1u);
    // Mode 4 edits the actual slot and mode 5 shows the initial one, so after entering both,
    // current, initial and actual data are loaded.
    EXPECT_EQ(model.LoadedFlags(), kLoadedCurrent | kLoadedInitial | kLoadedActual);
    // The implementation mode has its own offer; nothing is offered when 実施 data exists.
    TXMLTag::WriteAttr(doc.FindTag(LineElement(2), "数量"), "5", "実施");
    model.EnterMode(prompt, 3);
    EXPECT_EQ(prompt.messages.size(), 1u);
}

// An absent entry reads as no history data. A present entry gives zero-padded dates and an
// inclusive day count: 1 to 30 April is 30 days, and 1 April to 30 June is 91. The end date may
// use slashes and unpadded numbers, and an impossible date such as 31 February gives <不明>.
TEST(HistoryList, EntryTextsOfTheHistoryWindow) {
    TCoHisFld entry;
    EXPECT_EQ(HistoryPeriodText(entry), "<履歴データはありません>");
    entry.present = true;
    entry.startDate = "20260401";
    entry.endDate = "2026/4/30";
    EXPECT_EQ(HistoryPeriodText(entry), "2026年04月01日 ～ 2026年04月30日 (30日)");
    entry.endDate = "20260231";
    EXPECT_EQ(HistoryPeriodText(entry), "<不明>");
}

// The current slot reads the element text, and other slots read the attribute named after the
// shown slot. With first member 0, mode 5 still reads the text even though a 当初 attribute exists,
// whereas ViewModeRules shows the initial slot for {1, 5}.
TEST(VariantValue, CoverValueShownAboveTheEditedOne) {
    TXMLTag doc;
    doc.LoadFromString(
        "<ROOT><工期至 当初='20260101' 前回='20260201' 実施='20260301'>20260401</工期至></ROOT>");
    XmlNode e = doc.FindTag(doc.RootTag(), "工期至");
    const std::pair<TViewMode, std::string> cases[] = {
        {{0, 0}, "20260401"}, {{1, 0}, "20260101"}, {{2, 1}, "20260201"}, {{2, 2}, "20260101"},
        {{2, 4}, "20260401"}, {{0, 5}, "20260401"}, {{2, 6}, "20260301"},
    };
    for (const auto& [view, value] : cases)
        EXPECT_EQ(ReadShownValue(doc, e, view), value) << int(view.mode);
}

} // namespace
} // namespace kivora

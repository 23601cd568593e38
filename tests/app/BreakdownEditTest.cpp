// Breakdown editing: the placement options offered, where add, move and copy put a line, the
// removal that climbs through emptied items, the numbering, the period question and the refusals.
#include "core/app/CoTrEdit.h"
#include "core/document/ScheduleSchema.h"
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::ScriptedPrompt;

// Opens one 体系 element with its level, number, name and any extra children, and leaves it open so
// callers can nest lines in it and close it with "</体系>" themselves. For example, Item(4, 10,
// "掘削", "<単位>m3</単位>") gives an unclosed level-4 line numbered 10.
std::string Item(int level, int number, const std::string& name, const std::string& extra = "") {
    return "<体系><レベル>" + std::to_string(level) + "</レベル><番号>" + std::to_string(number) +
           "</番号><名称>" + name + "</名称>" + extra;
}

// 工事 > 土工 > (掘削工 > 掘削 10, 床掘 11), (盛土工 > 盛土 12); 舗装 > 舗装工 > 舗装 13.
// 盛土 12 carries exchange numbers and a sub-item; 舗装 13 a period with a successor.
class BreakdownEdit : public ::testing::Test {
protected:
    void SetUp() override { Load(""); }

    void Load(const std::string& flag13) {
        const std::string body =
            Item(1, 1, "工事") + Item(2, 2, "土工") + Item(3, 3, "掘削工") +
            Item(4, 10, "掘削", "<単位>m3</単位><数量>100</数量>") + "</体系>" +
            Item(4, 11, "床掘", "<単位>m3</単位>") + "</体系></体系>" + Item(3, 4, "盛土工") +
            Item(4, 12, "盛土",
                 "<単位>m3</単位><工期設定番号>77</工期設定番号><日報管理番号>88</日報管理番号>" +
                     Item(6, 20, "敷均し") + "</体系>") +
            "</体系></体系></体系>" + Item(2, 5, "舗装") + Item(3, 6, "舗装工") + "<体系" + flag13 +
            "><レベル>4</レベル><番号>13</番号><名称>舗装</名称><単位>m2</単位>"
            "<工程履歴 番号=\"0\"><期間 "
            "番号=\"1\"><開始>1</開始><日数>5</日数><接続子>10,1</接続子></期間></工程履歴>"
            "</体系></体系></体系></体系>";
        // The cover block gives the document's 雨休率 of 0.5 and one period column, which new lines
        // are expected to inherit.
        doc.LoadFromString(
            "<ROOT><鏡ブロック><工事名>試験工事</工事名><雨休率>0.5</雨休率><工程履歴 番号=\"0\">"
            "<期間数>1</期間数></工程履歴></鏡ブロック><体系ブロック>" +
            body + "</体系ブロック></ROOT>");
        // Rebuilds the rows from the freshly loaded document; a test that writes to doc directly
        // must call it again before reading the model.
        model.Rebuild(0);
    }

    // Pairs each row's name with its parent's, in row order, so a placement check also shows which
    // 種別 the line landed in.
    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        for (TSlObj* line : model.Rows())
            names.push_back(line->node->name + "/" + line->node->parent->name);
        return names;
    }
    // Looks a line up by its 番号 and dereferences it without a check, so the number must exist in
    // the current model.
    TSlObj& Line(int number) { return *model.FindLine(number); }
    // Returns the first row with that name, or nullptr, so it is exact only while the name is
    // unique.
    TSlObj* Named(const std::string& name) {
        for (TSlObj* line : model.Rows())
            if (line->node->name == name) return line;
        return nullptr;
    }
    // Fills 工種 and 種別 only where the chosen placement leaves them editable, that is, on the
    // new-item placements. It then sets the 細別 name and returns what OK returns.
    bool Add(int target, TrPlace place, const std::string& name, ScriptedPrompt& prompt) {
        TCoTrEditForm form(model, TrEditMode::Add, Line(target));
        form.Choose(place);
        if (!form.ReadOnly(TrField::WorkType)) form.Fields().workType = "新工種";
        if (!form.ReadOnly(TrField::Kind)) form.Fields().kind = "新種別";
        form.Fields().detail = name;
        return form.Ok(model, prompt);
    }
    // The source line goes to the form as its fourth argument; the target and the placement decide
    // where the moved or copied line goes.
    bool Paste(TrEditMode mode, int source, int target, TrPlace place, ScriptedPrompt& prompt) {
        TCoTrEditForm form(model, mode, Line(target), &Line(source));
        form.Choose(place);
        return form.Ok(model, prompt);
    }

    // doc is declared before model because model is built from it and members are initialised in
    // declaration order.
    TXMLTag doc;
    TScheduleModel model{doc};
};

TEST_F(BreakdownEdit, OffersTheNewItemOptionsOnlyOnFirstLines) {
    using P = TrPlace;
    // 工種 is offered only on the first line of a 工種's first 種別, and 種別 only on the first line of a
    // 種別. Thus 10 and 13 get both, 12 (first in 盛土工) gets 種別 only, and 11 gets neither.
    const std::vector<std::pair<int, std::vector<P>>> cases = {
        {10, {P::WorkType, P::Kind, P::Detail, P::DetailBelow}}, // first line of the first 種別
        {11, {P::Detail, P::DetailBelow}},                       // second line of its 種別
        {12, {P::Kind, P::Detail, P::DetailBelow}},              // first line of the second 種別
        {13, {P::WorkType, P::Kind, P::Detail, P::DetailBelow}},
    };
    // The line number is streamed into a failure so the failing case can be seen.
    for (const auto& [line, offered] : cases)
        EXPECT_EQ(TCoTrEditForm(model, TrEditMode::Add, Line(line)).Offered(), offered) << line;
    // Move and copy offer only the two line placements, with the verb in the captions.
    TCoTrEditForm copy(model, TrEditMode::Copy, Line(10), &Line(12));
    EXPECT_EQ(copy.Offered(), (std::vector<P>{P::Detail, P::DetailBelow}));
    EXPECT_EQ(copy.PlaceCaption(P::DetailBelow), "細別を直下に複写する");
    EXPECT_EQ(copy.OkCaption(), "複　写");
    // The copy form preselects the placement above the target.
    EXPECT_EQ(copy.Placement(), P::Detail);
    EXPECT_EQ(copy.Fields().detail, "盛土");
    EXPECT_EQ(copy.Fields().kind, "掘削工");
}

TEST_F(BreakdownEdit, AddPlacesTheLineAboveOrBelowTheTargetInsideItsKind) {
    ScriptedPrompt prompt;
    ASSERT_TRUE(Add(10, TrPlace::Detail, "前", prompt));
    ASSERT_TRUE(Add(11, TrPlace::DetailBelow, "後", prompt));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"前/掘削工", "掘削/掘削工", "床掘/掘削工", "後/掘削工",
                                                    "盛土/盛土工", "舗装/舗装工"}));
    // New lines are numbered above the largest 番号 in the document (the sub-item's 20).
    EXPECT_EQ(Named("前")->number, 21);
    // The numbering follows the order of adding: 前 took 21, then 後 took 22.
    EXPECT_EQ(Named("後")->number, 22);
    // The new line takes the document's rate in its edited schedule.
    EXPECT_EQ(Named("前")->Variant(Slot::Current).rate, "0.5");
    // A successful Add marks the model modified.
    EXPECT_TRUE(model.Modified());
}

TEST_F(BreakdownEdit, AddWithNewWorkTypeAndKindBuildsTheItemsAboveTheTarget) {
    ScriptedPrompt prompt;
    // The WorkType placement on 13 creates a new 工種 and 種別 under 工事 and puts the line in them.
    ASSERT_TRUE(Add(13, TrPlace::WorkType, "路盤", prompt));
    TSlObj* added = Named("路盤");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->node->parent->name, "新種別");
    EXPECT_EQ(added->node->parent->parent->name, "新工種");
    EXPECT_EQ(added->node->parent->parent->parent->name, "工事");
    // Two ParentTag steps from the line element reach the new 工種 element.
    XmlNode workType = TXMLTag::ParentTag(TXMLTag::ParentTag(added->Element()));
    // A new 工種 gets 単位 式 and 数量 1.
    EXPECT_EQ(doc.ReadText(workType, tag::Unit), "式");
    EXPECT_EQ(doc.ReadText(workType, tag::Quantity), "1");
    // The old 舗装 工種 follows as the next sibling, so the new item is inserted before the target's.
    EXPECT_EQ(doc.ReadText(TXMLTag::NextSiblingTag(workType), tag::LineName), "舗装");

    ASSERT_TRUE(Add(12, TrPlace::Kind, "締固め", prompt));
    // The new 種別 sits in 土工 ahead of 盛土工, so its line comes right after 掘削 and 床掘 at row index 2.
    EXPECT_EQ(RowNames()[2], "締固め/新種別");
    EXPECT_EQ(Named("締固め")->node->parent->parent->name, "土工");
}

TEST_F(BreakdownEdit, FieldsAreWrittenAsTheDialogReadsThem) {
    ScriptedPrompt prompt;
    // Only the Add's period question gets this No; any later question finds no scripted answer
    // and, as noted below, counts as Yes.
    prompt.answers = {Answer::No};
    TCoTrEditForm form(model, TrEditMode::Add, Line(10));
    // An empty 細別 writes no 名称 tag at all.
    form.Fields().detail = "";
    form.Fields().quantity = "1,234.5";
    // Leaving the field reformats it to three decimals with grouping: "1,234.5" becomes
    // "1,234.500".
    form.Leave(TrField::Quantity);
    EXPECT_EQ(form.Fields().quantity, "1,234.500");
    ASSERT_TRUE(form.Ok(model, prompt));
    TSlObj& added = *model.Rows().front();
    EXPECT_EQ(doc.FindTag(added.Element(), tag::LineName), nullptr);
    // The stored text drops the grouping and the trailing zeros.
    EXPECT_EQ(doc.ReadText(added.Element(), tag::Quantity), "1234.5");
    EXPECT_EQ(added.Variant(Slot::Current).periods.Count(), 0); // answered No

    TCoTrEditForm edit(model, TrEditMode::Edit, Line(10));
    // An empty quantity is stored as "0".
    edit.Fields().quantity = "";
    edit.Fields().dailyWork = "12.3456";
    edit.Leave(TrField::DailyWork);
    ASSERT_TRUE(edit.Ok(model, prompt)); // the period question answered Yes by default
    EXPECT_EQ(doc.ReadText(Line(10).Element(), tag::Quantity), "0");
    // The daily output is cut to three decimals, not rounded: "12.3456" becomes "12.345".
    EXPECT_EQ(Line(10).Variant(Slot::Current).dailyWork, "12.345");
    // A value that cuts to zero loses its sign: "-0.0004" becomes "0.000".
    EXPECT_EQ(LeaveNumberField("-0.0004"), "0.000");
    // The digits after the full-width ones are kept and truncated: "4567.8999" becomes
    // "4,567.899".
    EXPECT_EQ(LeaveNumberField("１２３4567.8999"), "4,567.899"); // full-width digits are dropped
}

// The dialog shows 数量 with the line's rounding and 日当り作業量 to three decimals; a field the user
// does not change keeps the stored value exactly, whatever else the edit changes.
TEST_F(BreakdownEdit, FieldsLeftAsShownKeepTheirStoredValues) {
    XmlNode quantity = doc.FindTag(Line(10).Element(), tag::Quantity);
    doc.WriteText(quantity, "2800.6");
    TXMLTag::WriteAttr(quantity, "1", tag::AttrRoundKind);
    TXMLTag::WriteAttr(quantity, "0", tag::AttrRoundDigits);
    model.Rebuild(0);
    // The daily output is set on the model's variant, so the stored value has more decimals than
    // the dialog shows.
    Line(10).Variant(Slot::Current).dailyWork = "1234.5678";
    ScriptedPrompt prompt;
    TCoTrEditForm edit(model, TrEditMode::Edit, Line(10));
    EXPECT_EQ(edit.Fields().quantity, "2800"); // 区 1: rounded down
    // 1234.5678 is shown cut to three decimals with grouping.
    EXPECT_EQ(edit.Fields().dailyWork, "1,234.567");
    edit.Fields().detail = "掘削X";
    edit.Leave(TrField::Detail);
    edit.Leave(TrField::Quantity); // entered and left without a change, as OK does
    edit.Leave(TrField::DailyWork);
    // Only the name was changed, so OK must write back the stored 2800.6 and 1234.5678 rather than
    // the rounded text.
    ASSERT_TRUE(edit.Ok(model, prompt));
    EXPECT_EQ(doc.ReadText(Line(10).Element(), tag::Quantity), "2800.6");
    EXPECT_EQ(Line(10).Variant(Slot::Current).dailyWork, "1234.5678");
    EXPECT_EQ(Line(10).node->name, "掘削X");
    EXPECT_TRUE(prompt.messages.empty()); // unchanged values ask no period question

    // A copy takes the source's values as stored, too.
    Line(10).Variant(Slot::Current).dailyWork = "222.22222";
    ASSERT_TRUE(Paste(TrEditMode::Copy, 10, 12, TrPlace::Detail, prompt));
    const TSlObj* copy = nullptr;
    for (TSlObj* line : model.Rows())
        if (line->node->name == "掘削X" && line->node->parent->name == "盛土工") copy = line;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(doc.ReadText(copy->Element(), tag::Quantity), "2800.6");
    EXPECT_EQ(copy->Variant(Slot::Current).dailyWork, "222.22222");

    // A field the user changes is read from its text.
    TCoTrEditForm typed(model, TrEditMode::Edit, Line(10));
    // Changed text is parsed without its grouping and stored as typed.
    typed.Fields().quantity = "2,800.64";
    typed.Leave(TrField::Quantity);
    ASSERT_TRUE(typed.Ok(model, prompt));
    EXPECT_EQ(doc.ReadText(Line(10).Element(), tag::Quantity), "2800.64");
}

TEST_F(BreakdownEdit, NumberFieldsThatAreNoNumberOrNegativeAreRefused) {
    const std::vector<std::tuple<TrField, std::string, std::string>> cases = {
        {TrField::Quantity, "abc", "数量「abc」: 数値を入力してください。"},
        {TrField::Quantity, "-5", "数量「-5」: 負の値は入力できません。"},
        {TrField::DailyWork, "x", "日当り作業量「x」: 数値を入力してください。"},
        {TrField::DailyWork, "1.2.3", "日当り作業量「1.2.3」: 数値を入力してください。"},
    };
    // The saved bytes are kept so that each refused OK can be shown to leave the document
    // untouched.
    const std::string before = doc.SaveToBytes();
    for (const auto& [field, text, message] : cases) {
        SCOPED_TRACE(text);
        // Edit and Add refuse alike. Each run gets its own prompt, so messages holds exactly the
        // one refusal.
        for (TrEditMode mode : {TrEditMode::Edit, TrEditMode::Add}) {
            ScriptedPrompt prompt;
            TCoTrEditForm form(model, mode, Line(10));
            (field == TrField::Quantity ? form.Fields().quantity : form.Fields().dailyWork) = text;
            form.Leave(field);
            EXPECT_FALSE(form.Ok(model, prompt));
            EXPECT_EQ(prompt.messages, std::vector<std::string>{message});
            EXPECT_EQ(doc.SaveToBytes(), before);
            EXPECT_FALSE(model.Modified());
        }
    }
}

TEST_F(BreakdownEdit, AddAnsweredYesPlacesPeriodOneAtTheStartUnplaced) {
    ScriptedPrompt prompt;
    // With no scripted answers, the period question counts as Yes.
    TCoTrEditForm form(model, TrEditMode::Add, Line(10));
    form.Fields().detail = "新";
    ASSERT_TRUE(form.Ok(model, prompt));
    // The new line's period 1 starts at day 1 and is marked unplaced.
    const TDtObj* first = Named("新")->Variant(Slot::Current).periods.FindPeriod(1, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->start, "1");
    EXPECT_TRUE(first->unplaced);
    // The period question is the last message the OK asks.
    EXPECT_EQ(prompt.messages.back(), "期間１の日数も変更しますか？");
}

TEST_F(BreakdownEdit, DeleteRemovesTheItemsItLeavesEmpty) {
    ScriptedPrompt prompt;
    // The first delete is declined; the second one is accepted.
    prompt.answers = {Answer::No, Answer::Yes};
    const std::string before = doc.SaveToBytes();
    // A declined delete returns false and leaves the saved bytes unchanged.
    EXPECT_FALSE(TBreakdownDelete{13}.Run(model, prompt));
    EXPECT_EQ(doc.SaveToBytes(), before);
    // 舗装 has a successor: the question warns.
    EXPECT_EQ(prompt.messages.back(),
              "[舗装]を削除します、よろしいですか？\r\n設定されている工程の情報を失います。");
    // Removing 13 also removes 舗装工 and 舗装, which it leaves empty, but 工事 stays because 土工 still
    // has lines.
    ASSERT_TRUE(TBreakdownDelete{13}.Run(model, prompt));
    EXPECT_EQ(FindLineByName(doc, "舗装", 2), nullptr);
    EXPECT_EQ(FindLineByName(doc, "舗装工", 3), nullptr);
    EXPECT_NE(FindLineByName(doc, "工事", 1), nullptr);

    // The last line of the whole breakdown takes its level-1 item with it.
    for (int line : {10, 11, 12}) {
        // Each delete gets a fresh Yes, since each one asks its own question.
        prompt.answers = {Answer::Yes};
        ASSERT_TRUE(TBreakdownDelete{line}.Run(model, prompt)) << line;
    }
    EXPECT_EQ(AllLineElements(doc).size(), 0u);
    EXPECT_EQ(model.Tree().Size(), 1u); // the root stays
}

TEST_F(BreakdownEdit, LinesOfAChangeDesignCannotBeDeletedOrMovedButCanBeCopied) {
    Load(" 変更フラグ=\"1\"");
    ScriptedPrompt prompt;
    const std::string before = doc.SaveToBytes();
    EXPECT_FALSE(TBreakdownDelete{13}.Run(model, prompt));
    EXPECT_EQ(prompt.messages.back(), "\"舗装\"は更新済みのため削除することは出来ません。");
    EXPECT_FALSE(Paste(TrEditMode::Move, 13, 10, TrPlace::Detail, prompt));
    EXPECT_EQ(prompt.messages.back(), "\"舗装\"は更新済みのため移動することは出来ません。");
    // Both refusals left the document byte for byte as before.
    EXPECT_EQ(doc.SaveToBytes(), before);
    // In the edit dialog its names are locked, its quantity is not.
    TCoTrEditForm edit(model, TrEditMode::Edit, Line(13));
    EXPECT_TRUE(edit.ReadOnly(TrField::Detail));
    EXPECT_FALSE(edit.ReadOnly(TrField::Quantity));

    ASSERT_TRUE(Paste(TrEditMode::Copy, 13, 10, TrPlace::Detail, prompt));
    EXPECT_FALSE(model.Rows().front()->node->changeFlag);
}

TEST_F(BreakdownEdit, MoveKeepsTheNumbersAndCopyGetsNewOnes) {
    ScriptedPrompt prompt;
    ASSERT_TRUE(Paste(TrEditMode::Move, 12, 10, TrPlace::Detail, prompt));
    EXPECT_EQ(RowNames(),
              (std::vector<std::string>{"盛土/掘削工", "掘削/掘削工", "床掘/掘削工", "舗装/舗装工"}));
    // The moved line is still found under its old 番号 12.
    XmlNode moved = Line(12).Element();
    EXPECT_EQ(doc.ReadText(moved, tag::ExchangeNumber), "77");
    EXPECT_EQ(doc.ReadText(moved, tag::DailyReportNumber), "88");
    EXPECT_EQ(FindLineByName(doc, "盛土工", 3), nullptr); // its emptied 種別 went with it

    // The copy goes below 13, so it is the last row.
    ASSERT_TRUE(Paste(TrEditMode::Copy, 12, 13, TrPlace::DetailBelow, prompt));
    TSlObj& copy = *model.Rows().back();
    EXPECT_EQ(copy.node->name, "盛土");
    EXPECT_EQ(copy.number, 21); // one above the sub-item's 20
    // The copy does not carry the exchange numbers 77 and 88.
    EXPECT_EQ(doc.ReadText(copy.Element(), tag::ExchangeNumber), "");
    EXPECT_EQ(doc.ReadText(copy.Element(), tag::DailyReportNumber), "");
    XmlNode sub = doc.FindTag(copy.Element(), tag::Line);
    // The copied sub-item also gets a new number, the next one after the copy's 21.
    EXPECT_EQ(doc.ReadText(sub, tag::Number), "22");

    // A moved line keeps its periods with their links.
    ASSERT_TRUE(Paste(TrEditMode::Move, 13, 10, TrPlace::DetailBelow, prompt));
    // Moving 13 below 10 keeps its period 1 with 5 days and its one successor.
    const TDtObj* period = Line(13).Variant(Slot::Current).periods.FindPeriod(1, false);
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->days, "5");
    EXPECT_EQ(period->successors.Count(), 1);
}

TEST_F(BreakdownEdit, OkWithoutPlacementWarnsAndChangesNothing) {
    ScriptedPrompt prompt;
    // This edit has a mode and a target but no placement, so Run warns and writes nothing.
    TBreakdownEdit edit;
    edit.mode = TrEditMode::Add;
    edit.target = 10;
    const std::string before = doc.SaveToBytes();
    EXPECT_FALSE(edit.Run(model, prompt));
    EXPECT_EQ(prompt.messages.back(), kChoosePlacement);
    EXPECT_EQ(doc.SaveToBytes(), before);
}

} // namespace
} // namespace kivora

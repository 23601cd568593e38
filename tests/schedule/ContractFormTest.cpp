/*
 * Tests the contract form, which loads a schedule document's cover block into editable fields,
 * reformats and cross-fills them when a field is left, and checks them on Confirm before writing
 * the cover, the two chain lines' days and, after a question, the rain rate of the lines. Each
 * test starts from a fixture document with five lines and the kCover text, fills the bureau and
 * type lists, and builds the form through Form(). The ScriptedPrompt records each message the form
 * shows and supplies scripted choices. The tests follow the order SetText or a Select call, then
 * Leave on that field, then Confirm.
 */
#include "core/schedule/ContractForm.h"

#include "ScheduleFixture.h"
#include "core/common/NumberText.h"
#include "core/document/ScheduleSchema.h"
#include "support/ScriptedPrompt.h"

#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace kivora {
namespace {

using testing::Lines;
using testing::ScheduleFixture;
using testing::ScriptedPrompt;
using F = ContractField;

// Handed to every form built here, so no expected text depends on the real clock.
const TDate kToday = TDate::FromYmd(2024, 6, 15);

// Cover values the form reads on opening: the period's start and end, 183 days, a fractional
// direct cost, bureau code 02 (the second bureau, index 1), rain rate 0.35 and target type 河川 (the
// first type, index 0).
const std::string kCover =
    "<工期自>20240401</工期自><工期至>20240930</工期至><日数>183</日数>"
    "<直接工事費>12345678.5</直接工事費><整備局><コード>02</コード><名称>東北</名称></整備局>"
    "<雨休率>0.35</雨休率><対象工事区分><名称>河川</名称></対象工事区分>";

// Three ordinary lines and the two chain lines, whose rates the rate change must never touch.
const Lines kLines{{1, "準備工", "式", "準備工"},
                   {2, "掘削", "m3", "土工"},
                   {3, "盛土", "m3", "土工"},
                   {4, "法面整形", "m2", "土工"},
                   {5, "後片付け工", "式", "後片付け工"}};

// Fixture for the TEST_F cases: a document built from kLines and a cover, two bureaus and two
// construction types, and work days on the two chain lines so the form has values to show for
// Preparation and ClearingUp.
class ContractFormTest : public ::testing::Test {
protected:
    // For 道路, the later tests show that the third and fourth numbers of a type row (45, 20) become
    // the preparation and clearing-up days on Leave, and the first (2.25) is written to the cover
    // as TypeA.
    explicit ContractFormTest(const std::string& cover = kCover) : fx(kLines, cover) {
        bureaus.Add(std::make_unique<TSbkItem>(TSbkItem{"01", "北海道"}));
        bureaus.Add(std::make_unique<TSbkItem>(TSbkItem{"02", "東北"}));
        types.Add(std::make_unique<TTAbItem>(TTAbItem{"河川", 1.5, 20, 30, 15}));
        types.Add(std::make_unique<TTAbItem>(TTAbItem{"道路", 2.25, 40, 45, 20}));
        // These work days are what the form opens with as Preparation 30 and ClearingUp 15.
        fx.doc.WriteText(Chain(kPreparationLineName), "30", tag::WorkDays);
        fx.doc.WriteText(Chain(kClearingUpLineName), "15", tag::WorkDays);
    }

    // Finds a chain line by name; the result compares equal to nullptr when no such line exists,
    // as the test on an empty breakdown checks.
    XmlNode Chain(std::string_view name) { return FindLineByName(fx.doc, name, 4); }
    XmlNode Cover() { return fx.doc.FindTag(fx.doc.RootTag(), tag::Cover); }
    std::string CoverText(std::string_view name) { return fx.doc.ReadText(Cover(), name); }

    // When withLines is false no line list is passed, and Confirm then changes the rate without a
    // question; preset, when given, replaces the shown rate while OldRate keeps the cover's.
    TContractForm Form(TViewMode view = {}, std::optional<std::string> preset = std::nullopt,
                       bool withLines = true) {
        return TContractForm(fx.doc, view, bureaus, types, withLines ? &fx.model.Lines() : nullptr,
                             std::move(preset), kToday);
    }

    // prompt is a member, so it keeps its messages across the cases of a loop; the loops clear
    // them before each Confirm.
    ScheduleFixture fx;
    TSbkList bureaus;
    TTAbList types;
    ScriptedPrompt prompt;
};

// The start is rewritten in slashed form, yet it opens zero-padded like the compact end. The cost
// 12345678.5 rounds up to 12,345,679 with separators, code 02 selects bureau index 1, bureau items
// show their codes in full-width digits, and with the dates present focus goes to Cost.
TEST_F(ContractFormTest, OpeningFillsTheFieldsFromTheCover) {
    fx.doc.WriteText(Cover(), "2024/4/1", tag::PeriodFrom);
    TContractForm form = Form();
    EXPECT_EQ(form.Text(F::Start), "2024/04/01");
    EXPECT_EQ(form.Text(F::End), "2024/09/30");
    EXPECT_EQ(form.Text(F::Days), "183");
    EXPECT_EQ(form.Text(F::Cost), "12,345,679");
    EXPECT_EQ(form.Text(F::ChartStart), "2024/04/01"); // no 開始日: the start date
    EXPECT_EQ(form.Text(F::Preparation), "30");
    EXPECT_EQ(form.Text(F::ClearingUp), "15");
    EXPECT_EQ(form.Text(F::Rate), "0.35");
    EXPECT_EQ(form.OldRate(), "0.35");
    EXPECT_EQ(form.BureauIndex(), 1);
    EXPECT_EQ(form.TypeIndex(), 0);
    EXPECT_EQ(form.BureauItems().front(), "０１：北海道");
    EXPECT_EQ(form.Focus(), F::Cost);
    EXPECT_FALSE(form.Visible(F::PreviousEnd));
    EXPECT_EQ(form.ChangeCountLabel(), "");
}

// LoadFromString replaces the whole document, so the chain lines and their days are gone too. A
// bureau code and a type name found in no list give index -1, an unreadable start gives empty date
// and day fields, and the missing cost and rate open as 0 and 0.00; with no start, focus goes to
// Start.
TEST_F(ContractFormTest, UnknownCodesAndMissingValuesGiveEmptyFields) {
    fx.doc.LoadFromString(
        "<ROOT><鏡ブロック><整備局><コード>99</コード></整備局><工期自>abc</工期自>"
        "<対象工事区分><名称>港湾</名称></対象工事区分></鏡ブロック><体系ブロック/></ROOT>");
    TContractForm form = TContractForm(fx.doc, {}, bureaus, types, nullptr, std::nullopt, kToday);
    EXPECT_EQ(form.Text(F::Start), "");
    EXPECT_EQ(form.Text(F::Days), "");
    EXPECT_EQ(form.Text(F::Cost), "0");
    EXPECT_EQ(form.Text(F::Rate), "0.00");
    EXPECT_EQ(form.Text(F::Preparation), "");
    EXPECT_EQ(form.BureauIndex(), -1);
    EXPECT_EQ(form.TypeIndex(), -1);
    EXPECT_EQ(form.Focus(), F::Start);
}

// A field typed, then left; the texts of the period fields afterwards.
struct PeriodCase {
    const char* name;
    F field;
    const char* typed;
    const char* start;
    const char* end;
    const char* days;
    const char* chartStart;
};

TEST_F(ContractFormTest, PeriodFieldsFollowEachOther) {
    const PeriodCase cases[] = {
        {"days from dates", F::End, "2024/09/30", "2024/04/01", "2024/09/30", "183", "2024/04/01"},
        {"end from days", F::Days, "100", "2024/04/01", "2024/07/09", "100", "2024/04/01"},
        {"start after end", F::Start, "2024/10/10", "2024/10/10", "2024/09/30", "", "2024/04/01"},
        {"compact date", F::Start, "20240501", "2024/05/01", "2024/09/30", "153", "2024/04/01"},
        {"no date", F::End, "2024/02/30", "2024/04/01", "", "", "2024/04/01"},
        {"days zero", F::Days, "0", "2024/04/01", "2024/09/30", "", "2024/04/01"},
        {"days negative", F::Days, "-5", "2024/04/01", "2024/09/30", "", "2024/04/01"},
        {"days real", F::Days, "10.9", "2024/04/01", "2024/04/10", "10", "2024/04/01"},
        {"days full-width", F::Days, "１０", "2024/04/01", "2024/09/30", "", "2024/04/01"},
        {"days huge", F::Days, "99999999", "2024/04/01", "", "99999999", "2024/04/01"},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is shared by the cases. Writing 開始日 each time keeps ChartStart at the
        // document value, so edits to Start never reach it here.
        fx.doc.WriteText(Cover(), "20240401", tag::StartDate);
        TContractForm form = Form();
        form.SetText(c.field, c.typed);
        form.Leave(c.field);
        EXPECT_EQ(form.Text(F::Start), c.start);
        EXPECT_EQ(form.Text(F::End), c.end);
        EXPECT_EQ(form.Text(F::Days), c.days);
        EXPECT_EQ(form.Text(F::ChartStart), c.chartStart);
    }
}

// Without 開始日 on the cover, ChartStart opens as the start date. The test empties it so that
// leaving Start copies the new start there; 153 is the inclusive count from the new start to the
// unchanged end.
TEST_F(ContractFormTest, StartFillsAnEmptyChartStart) {
    TContractForm form = Form();
    form.SetText(F::ChartStart, "");
    form.SetText(F::Start, "20240501");
    form.Leave(F::Start);
    EXPECT_EQ(form.Text(F::Start), "2024/05/01");
    EXPECT_EQ(form.Text(F::ChartStart), "2024/05/01");
    EXPECT_EQ(form.Text(F::Days), "153");
}

// Rate rounds half up to two decimals; 1.005 must give 1.01, which a plain binary round would
// miss. Negatives and non-numbers show 0.00. Cost rounds to whole units with separators, and empty
// shows 0; day fields round to whole days, 12.5 up to 13.
TEST_F(ContractFormTest, NumberFieldsAreRoundedOnLeaving) {
    const std::tuple<F, const char*, const char*> cases[] = {
        {F::Rate, "0.355", "0.36"}, {F::Rate, "-0.1", "0.00"},           {F::Rate, "abc", "0.00"},
        {F::Rate, "1.005", "1.01"}, {F::Cost, "1234567.5", "1,234,568"}, {F::Cost, "1,000", "1,000"},
        {F::Cost, "", "0"},         {F::Preparation, "12.5", "13"},      {F::ClearingUp, "2.4", "2"},
    };
    for (const auto& [field, typed, shown] : cases) {
        SCOPED_TRACE(typed);
        TContractForm form = Form();
        form.SetText(field, typed);
        form.Leave(field);
        EXPECT_EQ(form.Text(field), shown);
    }
}

// SetText cuts the text to the field's length. Name keeps 120 characters, 360 bytes because each 工
// takes three bytes in UTF-8, and Preparation keeps four characters; SetText on Business returns
// false.
TEST_F(ContractFormTest, FieldsKeepTheirLengths) {
    TContractForm form = Form();
    std::string longName;
    for (int i = 0; i < 130; ++i)
        longName += "工";
    form.SetText(F::Name, longName);
    EXPECT_EQ(form.Text(F::Name).size(), 120u * 3);
    form.SetText(F::Preparation, "123456");
    EXPECT_EQ(form.Text(F::Preparation), "1234");
    EXPECT_FALSE(form.SetText(F::Business, "x"));
}

// Leaving Type after a new selection copies that type's days into Preparation and ClearingUp. A
// later Leave with no new selection keeps the typed 7.
TEST_F(ContractFormTest, AnotherTypeTakesItsDaysButLeavingAgainKeepsTypedDays) {
    TContractForm form = Form();
    ASSERT_TRUE(form.SelectType(1));
    form.Leave(F::Type);
    EXPECT_EQ(form.Text(F::Preparation), "45");
    EXPECT_EQ(form.Text(F::ClearingUp), "20");
    form.SetText(F::Preparation, "7");
    form.Leave(F::Bureau);
    form.Leave(F::Type);
    EXPECT_EQ(form.Text(F::Preparation), "7");
}

// message is the single warning expected, focus the field Confirm must move to, and edit how the
// otherwise valid form is broken.
struct CheckCase {
    const char* message;
    F focus;
    std::function<void(TContractForm&)> edit;
};

// Each case breaks the form; Confirm must return false, show that one warning, move focus there,
// and leave the cover's contract name as the fixture wrote it, so nothing was written. In the
// first case Start is empty too, yet only the ChartStart warning shows. In the bureau case the
// type is cleared too, yet only the bureau warning shows, so checking stops at the first failure.
TEST_F(ContractFormTest, ChecksOnOkWarnAndWriteNothing) {
    const CheckCase cases[] = {
        {"工程表開始日を入力してください。", F::ChartStart,
         [](TContractForm& f) {
             f.SetText(F::ChartStart, "");
             f.SetText(F::Start, "");
         }},
        {"工期(自)を入力してください。", F::Start, [](TContractForm& f) { f.SetText(F::Start, ""); }},
        {"工期(至)を入力してください。", F::End, [](TContractForm& f) { f.SetText(F::End, ""); }},
        {"整備局を選択してください。", F::Bureau,
         [](TContractForm& f) {
             f.SelectBureau(-1);
             f.SelectType(-1);
         }},
        {"対象工事区分を選択してください。", F::Type, [](TContractForm& f) { f.SelectType(-1); }},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.message);
        // Rewriting 開始日 keeps ChartStart filled in each case except the first, which empties it on
        // the form.
        fx.doc.WriteText(Cover(), "20240401", tag::StartDate);
        TContractForm form = Form();
        form.SetText(F::Name, "変更後");
        c.edit(form);
        prompt.messages.clear();
        EXPECT_FALSE(form.Confirm(prompt));
        EXPECT_EQ(prompt.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(form.Focus(), c.focus);
        EXPECT_EQ(CoverText(tag::ContractName), "試験工事");
    }
}

// Confirm writes dates as compact text and the cost without separators. Days were typed but never
// left, yet End is still derived from the 100 days when written. The type's stored preparation
// days come from its row, not from the typed 12.
TEST_F(ContractFormTest, OkWritesTheCover) {
    TContractForm form = Form();
    form.SetText(F::Name, "新工事");
    form.SetText(F::Site, "仙台市");
    form.SetText(F::Days, "100");
    form.SetText(F::Cost, "2,500,000");
    form.SetText(F::ChartStart, "2024/03/25");
    form.SelectBureau(0);
    form.SelectType(1);
    // The Leave copies 道路's days; the Preparation typed afterwards overrides them for the chain
    // line only.
    form.Leave(F::Type);
    form.SetText(F::Preparation, "12");
    ASSERT_TRUE(form.Confirm(prompt));

    EXPECT_EQ(CoverText(tag::ContractName), "新工事");
    EXPECT_EQ(CoverText(tag::SiteLocation), "仙台市");
    EXPECT_EQ(CoverText(tag::PeriodFrom), "20240401");
    EXPECT_EQ(CoverText(tag::PeriodTo), "20240709");
    EXPECT_EQ(CoverText(tag::PeriodDays), "100");
    EXPECT_EQ(CoverText(tag::DirectCost), "2500000");
    EXPECT_EQ(CoverText(tag::StartDate), "20240325");
    EXPECT_EQ(CoverText(tag::RainRate), "0.35");
    XmlNode bureau = fx.doc.FindTag(Cover(), tag::Bureau);
    EXPECT_EQ(fx.doc.ReadText(bureau, tag::Code), "01");
    EXPECT_EQ(fx.doc.ReadText(bureau, tag::ItemName), "北海道");
    XmlNode type = fx.doc.FindTag(Cover(), tag::TargetType);
    EXPECT_EQ(fx.doc.ReadText(type, tag::ItemName), "道路");
    EXPECT_EQ(fx.doc.ReadText(type, tag::TypeA), "2.25");
    EXPECT_EQ(fx.doc.ReadText(type, tag::Preparation), "45"); // from the row, not the typed days

    // The chain line's days, also as its standard days in the edited slot.
    EXPECT_EQ(fx.doc.ReadText(Chain(kPreparationLineName), tag::WorkDays), "12");
    // The variant entry checked is numbered 0; -1 is only the fallback if the attribute is
    // missing.
    XmlNode variant = fx.doc.FindTag(Chain(kPreparationLineName), tag::VariantHistory);
    EXPECT_EQ(TXMLTag::ReadAttrInt(variant, tag::AttrNumber, -1), 0);
    EXPECT_EQ(fx.doc.ReadText(variant, tag::StandardDays), "12");
    // ClearingUp was never retyped, so the chain line gets the 20 copied from the type on Leave.
    EXPECT_EQ(fx.doc.ReadText(Chain(kClearingUpLineName), tag::WorkDays), "20");
    EXPECT_EQ(form.AppliedRateChange(), RateChange::None);
    EXPECT_TRUE(prompt.messages.empty()); // the rate is unchanged: no question
}

// An empty breakdown block and no line list: Confirm still succeeds with typed preparation days,
// and no chain line is added to hold them.
TEST_F(ContractFormTest, EmptyDatesAreWrittenEmptyAndMissingChainLinesAreNotCreated) {
    fx.doc.DeleteTag(fx.doc.RootTag(), tag::Breakdown);
    fx.doc.FindOrAddTag(fx.doc.RootTag(), tag::Breakdown);
    TContractForm form = Form({}, std::nullopt, false);
    form.SetText(F::Preparation, "9");
    ASSERT_TRUE(form.Confirm(prompt));
    EXPECT_EQ(FindLineByName(fx.doc, kPreparationLineName, 4), nullptr);
}

struct RateCase {
    const char* name;
    int choice; // index chosen in the question, -1 cancels it
    // The RateChange that AppliedRateChange must report after Confirm.
    RateChange method;
    const char* rates[3]; // lines 2, 3, 4 afterwards
};

TEST_F(ContractFormTest, ChangedRateIsCarriedToTheLines) {
    const RateCase cases[] = {
        {"all", 0, RateChange::All, {"0.40", "0.40", "0.40"}},
        {"partial", 1, RateChange::Partial, {"0.40", "0.2", "0.40"}},
        {"cancelled", -1, RateChange::None, {"0.35", "0.2", "0.35"}},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixture of its own per case, because the rates are changed in its model and document.
        ScheduleFixture local(kLines, kCover);
        for (int n : {1, 2, 4, 5})
            local.Values(n).rate = "0.35";
        local.Values(3).rate = "0.2";
        TContractForm form(local.doc, {}, bureaus, types, &local.model.Lines(), std::nullopt, kToday);
        form.SetText(F::Rate, "0.4");
        form.Leave(F::Rate);
        // The index the prompt answers to the one rate question Confirm asks.
        prompt.choices = {c.choice};
        prompt.messages.clear();
        ASSERT_TRUE(form.Confirm(prompt));
        EXPECT_EQ(prompt.messages, std::vector<std::string>{std::string(TContractForm::kRateQuestion)});
        EXPECT_EQ(form.AppliedRateChange(), c.method);
        EXPECT_EQ(local.Values(2).rate, c.rates[0]);
        EXPECT_EQ(local.Values(3).rate, c.rates[1]);
        EXPECT_EQ(local.Values(4).rate, c.rates[2]);
        EXPECT_EQ(local.Values(1).rate, "0.35"); // 準備工
        EXPECT_EQ(local.Values(5).rate, "0.35"); // 後片付け工
        EXPECT_EQ(local.doc.ReadText(local.doc.FindTag(local.doc.RootTag(), tag::Cover), tag::RainRate),
                  "0.4");
    }
}

// The preset differs from the cover's rate, so Confirm asks even though Rate was never edited;
// with no choice scripted, the outcome is All.
TEST_F(ContractFormTest, PresetRateAsksEvenWhenNothingWasTouched) {
    TContractForm form = Form({}, std::string("0.42"));
    EXPECT_EQ(form.Text(F::Rate), "0.42");
    EXPECT_EQ(form.OldRate(), "0.35");
    ASSERT_TRUE(form.Confirm(prompt));
    EXPECT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(form.AppliedRateChange(), RateChange::All);
}

// With no line list there are no lines to carry the rate to, so the preset goes straight to the
// cover and nothing is asked.
TEST_F(ContractFormTest, WithoutLinesTheRateChangesWithoutAQuestion) {
    TContractForm form = Form({}, std::string("0.42"), false);
    ASSERT_TRUE(form.Confirm(prompt));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(CoverText(tag::RainRate), "0.42");
}

// Attributes on the end and cost tags hold the initial values. A view mode whose first value is 2
// shows them as PreviousEnd and the cost label, and names change number 2 in full-width digits. It
// locks bureau, type, both day fields, rate and PreviousEnd, so SelectType and SetText on Rate
// return false while Name stays editable.
TEST_F(ContractFormTest, ChangeDesignLocksTheChosenTypeAndBureau) {
    XmlNode end = fx.doc.FindTag(Cover(), tag::PeriodTo);
    TXMLTag::WriteAttr(end, "20240831", tag::AttrInitial);
    TXMLTag::WriteAttr(fx.doc.FindTag(Cover(), tag::DirectCost), "10000000", tag::AttrInitial);
    TContractForm form = Form({2, 0});
    EXPECT_TRUE(form.Visible(F::PreviousEnd));
    EXPECT_EQ(form.Text(F::PreviousEnd), "2024/08/31");
    EXPECT_EQ(form.ChangeCountLabel(), "（変更　第２回）");
    EXPECT_EQ(form.CostComparisonLabel(), "(当初：10,000,000 円)");
    for (F locked : {F::Bureau, F::Type, F::Preparation, F::ClearingUp, F::Rate, F::PreviousEnd})
        EXPECT_FALSE(form.Editable(locked));
    EXPECT_FALSE(form.SelectType(1));
    EXPECT_FALSE(form.SetText(F::Rate, "0.5"));
    EXPECT_TRUE(form.SetText(F::Name, "変更"));
}

// With no target type on the cover, the same mode leaves Type and Rate editable but still locks
// Bureau.
TEST_F(ContractFormTest, ChangeDesignWithoutATypeLeavesItOpen) {
    fx.doc.DeleteTag(Cover(), tag::TargetType);
    TContractForm form = Form({1, 0});
    EXPECT_TRUE(form.Editable(F::Type));
    EXPECT_TRUE(form.Editable(F::Rate));
    EXPECT_FALSE(form.Editable(F::Bureau));
}

} // namespace
} // namespace kivora

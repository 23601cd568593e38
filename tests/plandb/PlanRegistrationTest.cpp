// Registering a schedule as a plan: the rows collected from the schedule, the header and rows
// written in one transaction with the overwrite question, the registration form's fields and
// checks, and the making of the plan database from its template. Database tests run on every engine.
#include "core/plandb/PlanRegistration.h"

#include "PlanFixture.h"
#include "support/DbEngines.h"
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::PlanDocument;
using testing::ScriptedPrompt;

// Cover for the schedules here: 2024/04/01 to 2024/09/30 inclusive is 30+31+30+31+31+30 = 183
// days, which the form shows as its day count; the target type 道路改良 is the one the forms should
// find in their type lists.
const std::string kCover = "<工期自>20240401</工期自><工期至>20240930</工期至><日数>183</日数>"
                           "<事業区分>道路</事業区分><工事区分>改良</工事区分>"
                           "<対象工事区分><名称>道路改良</名称></対象工事区分>";

// Registration dates passed to RegisterPlan: they come back as "20261201" and "20261214" in the
// header's cNYMD/cUYMD and each row's cNYMD.
const TDate kFirstDay = TDate::FromYmd(2026, 12, 1);
const TDate kLaterDay = TDate::FromYmd(2026, 12, 14);

// Only the name, occurrence number and dPDay are set; every other field keeps its default. Because
// PlanRows compares whole rows, an unlinked row in the expectation must match exactly.
TtPDItem Unlinked(TNamePath name, std::int64_t seq, std::int64_t start) {
    TtPDItem r;
    r.myName = std::move(name);
    r.dMySeq = seq;
    r.dPDay = start;
    return r;
}

// Line 1 (A) with three placed periods, the second following line 2's period 1 from its end, and
// a fourth without 終了; line 2 (B) placed once.
struct Schedule : PlanDocument {
    Schedule() : PlanDocument({{1, "J", "K", "L", "A"}, {2, "J", "K", "L", "B"}}, 4, kCover) {
        Place(1, 1, 1, 5);
        TDtObj& second = Place(1, 2, 10, 12);
        second.predecessors.AddEnd(2, 1);
        second.predecessors.AddEnd(9, 1); // a deleted line
        second.priority = 1;
        second.linkPoint = 1;
        second.linkDays = 3;
        Place(1, 3, 20, 25);
        Period(1, 4).start = "30";
        Place(2, 1, 2, 6);
    }
};

TEST(PlanRows, OneRowPerPlacedPeriodAndExistingPredecessor) {
    Schedule s;
    const TNamePath a{"J", "K", "L", "A"}, b{"J", "K", "L", "B"};
    TtPDItem linked;
    linked.myName = a;
    linked.dMyDtNo = 2;
    linked.lnkName = b;
    linked.dLnkDtNo = 1;
    linked.dPTop = 1;
    linked.dPKbm = 1;
    linked.dPDay = 3;
    EXPECT_EQ(CollectPlanRows(s.model),
              (std::vector<TtPDItem>{Unlinked(a, 0, 1), linked, Unlinked(a, 0, 20), Unlinked(b, 0, 2)}));
}

TEST(PlanRows, LinesWithTheSamePathAreCountedInSheetOrder) {
    PlanDocument d({{5, "J", "K", "L", "A"}, {3, "J", "K", "L", "A"}, {4, "J", "K", "L2", "A"}});
    d.Place(5, 1, 1, 2);
    d.Place(3, 1, 3, 4).predecessors.AddEnd(5, 1);
    d.Place(4, 1, 5, 6);
    const auto rows = CollectPlanRows(d.model);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].dMySeq, 0);
    EXPECT_EQ(rows[1].dMySeq, 1);
    EXPECT_EQ(rows[1].dLnkSeq, 0);
    EXPECT_EQ(rows[2].dMySeq, 0);
}

// Runs once per engine name and is skipped where that engine is not available. Plans and Rows each
// open their own connection, so they read what RegisterPlan left in the database.
class PlanRegistration : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
    }
    std::vector<TtPLItem> Plans() {
        auto d = db.Place().Open(TAssistDb::PlanAssist, true);
        return ReadPlanList(*d);
    }
    std::vector<TtPDItem> Rows(std::int64_t dNo) {
        auto d = db.Place().Open(TAssistDb::PlanAssist, true);
        return ReadPlanRows(*d, dNo);
    }
    test::TestDbPlace db{GetParam()};
};

// These six values are what a later registration compares to decide whether to ask the overwrite
// question; tests change only the name to make a header new.
TtPLItem Header(std::string name) {
    TtPLItem h;
    h.cSYMD = "20240401";
    h.cEYMD = "20240930";
    h.cJigoKubn = "道路";
    h.cKojiKubn = "改良";
    h.cTAbKubn = "道路改良";
    h.cName = std::move(name);
    return h;
}

// Different names raise no question, so plans are numbered 1 and 2. Each written row gets the plan
// number, a dSeq counted from 1 in the given order and the registration date.
TEST_P(PlanRegistration, WritesHeaderAndNumberedRows) {
    Schedule s;
    ScriptedPrompt prompt;
    const auto rows = CollectPlanRows(s.model);
    ASSERT_EQ(RegisterPlan(db.Place(), Header("工事 \"一号\""), rows, prompt, kFirstDay), 1);
    EXPECT_EQ(RegisterPlan(db.Place(), Header("別の工事"), {}, prompt, kFirstDay), 2);
    EXPECT_TRUE(prompt.messages.empty());

    const auto plans = Plans();
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].cName, "工事 \"一号\"");
    EXPECT_EQ(plans[0].cNYMD, "20261201");
    EXPECT_EQ(plans[0].cUYMD, "20261201");
    const auto written = Rows(1);
    ASSERT_EQ(written.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(written[i].dNo, 1);
        EXPECT_EQ(written[i].dSeq, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(written[i].myName, rows[i].myName);
        EXPECT_EQ(written[i].lnkName, rows[i].lnkName);
        EXPECT_EQ(written[i].dPDay, rows[i].dPDay);
        EXPECT_EQ(written[i].cNYMD, "20261201");
    }
}

// The same six header values ask first; Yes keeps the number and the first date and replaces the
// rows, No writes nothing. A name with a double quote is found like any other.
TEST_P(PlanRegistration, OverwriteKeepsNumberAndFirstDate) {
    ScriptedPrompt prompt;
    const std::string name = "a\"b";
    // Registering "other" first puts the quoted name at plan number 2, so the checks below read
    // Rows(2).
    RegisterPlan(db.Place(), Header("other"), {}, prompt, kFirstDay);
    RegisterPlan(db.Place(), Header(name), {Unlinked({"J", "", "", "A"}, 0, 1)}, prompt, kFirstDay);

    prompt.answers = {Answer::No};
    // No gives nullopt and leaves the single earlier row in place.
    EXPECT_EQ(RegisterPlan(db.Place(), Header(name), {}, prompt, kLaterDay), std::nullopt);
    EXPECT_EQ(Rows(2).size(), 1u);

    prompt.answers = {Answer::Yes};
    const std::vector<TtPDItem> rows{Unlinked({"J", "", "", "B"}, 0, 4), Unlinked({"J", "", "", "C"}, 0, 5)};
    EXPECT_EQ(RegisterPlan(db.Place(), Header(name), rows, prompt, kLaterDay), 2);
    // One question for each of the two registrations, the refused one and the accepted one.
    EXPECT_EQ(prompt.messages, (std::vector<std::string>(2, OverwriteQuestion(name))));
    const auto plans = Plans();
    ASSERT_EQ(plans.size(), 2u);
    // Picks the plan by its number rather than relying on list order.
    const TtPLItem& plan = plans[0].dNo == 2 ? plans[0] : plans[1];
    EXPECT_EQ(plan.cNYMD, "20261201");
    EXPECT_EQ(plan.cUYMD, "20261214");
    const auto written = Rows(2);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].myName[3], "B");
    EXPECT_EQ(written[1].myName[3], "C");
}

// An empty classification is stored as Null and still matched.
TEST_P(PlanRegistration, EmptyClassificationIsStillMatched) {
    ScriptedPrompt prompt;
    TtPLItem h = Header("x");
    // With the business cleared, the second registration still finds the first: exactly one
    // question is asked, and Yes returns number 1.
    h.cJigoKubn.clear();
    RegisterPlan(db.Place(), h, {}, prompt, kFirstDay);
    prompt.answers = {Answer::Yes};
    EXPECT_EQ(RegisterPlan(db.Place(), h, {}, prompt, kLaterDay), 1);
    EXPECT_EQ(prompt.messages.size(), 1u);
}

// A row that cannot be written takes the header with it.
TEST_P(PlanRegistration, AFailureLeavesNothingWritten) {
    {
        // Opened with false so the table can be dropped; the replacement has only dNo, so
        // inserting a full row throws.
        auto d = db.Place().Open(TAssistDb::PlanAssist, false);
        // A table of rows that takes none of the plan's columns.
        TDbMDB::Execute(*d, "drop table tPlanData", {});
        TDbMDB::Execute(*d, "create table tPlanData (dNo integer)", {});
    }
    ScriptedPrompt prompt;
    EXPECT_THROW(
        RegisterPlan(db.Place(), Header("x"), {Unlinked({"J", "K", "L", "A"}, 0, 1)}, prompt, kFirstDay),
        std::exception);
    // The header written before the failing row is not left behind.
    EXPECT_TRUE(Plans().empty());
}

TEST_P(PlanRegistration, FormRegistersTheOpenSchedule) {
    Schedule s;
    TTAbList types;
    types.Add(std::make_unique<TTAbItem>(TTAbItem{"道路改良"}));
    // The form takes its name from the document's 工事名, its dates from the cover and its type from
    // the one-entry list; the four rows are the ones Schedule collects.
    TPlanRegisterForm form(s.doc, types, kFirstDay);
    ScriptedPrompt prompt;
    ASSERT_TRUE(form.Register(prompt, s.model, db.Place()));
    EXPECT_EQ(form.PlanNumber(), 1);
    const auto plans = Plans();
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].cName, "試験工事");
    EXPECT_EQ(plans[0].cSYMD, "20240401");
    EXPECT_EQ(plans[0].cEYMD, "20240930");
    EXPECT_EQ(plans[0].cTAbKubn, "道路改良");
    EXPECT_EQ(Rows(1).size(), 4u);

    EXPECT_FALSE(form.Register(prompt, s.model, db.Place())); // No to the overwrite question
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{OverwriteQuestion("試験工事")}));
}

TEST_P(PlanRegistration, EnsurePlanDatabase) {
    const TAssistDbPlace& place = db.Place();
    EXPECT_TRUE(EnsurePlanDatabase(place)); // already there
    if (place.IsServer()) return;
    std::filesystem::remove(place.File(TAssistDb::PlanAssist));
    {
        auto d = place.Open(TAssistDb::StandardPlans, false);
        // A row put in the template's plan list; the empty list below shows the new database
        // starts without it.
        TDbMDB::Execute(*d, "insert into tPlanList (dNo, cName) values (1, 'template row')", {});
    }
    ASSERT_TRUE(EnsurePlanDatabase(place));
    EXPECT_TRUE(Plans().empty());

    std::filesystem::remove(place.File(TAssistDb::PlanAssist));
    std::filesystem::remove(place.File(TAssistDb::StandardPlans));
    // With neither the plan file nor the template, nothing can be made.
    EXPECT_FALSE(EnsurePlanDatabase(place));
}

INSTANTIATE_TEST_SUITE_P(Engines, PlanRegistration, ::testing::ValuesIn(test::DbEngineNames()));

// --- the form ---

struct FormFixture {
    FormFixture(const std::string& cover = kCover) : s({{1, "J", "K", "L", "A"}}, 1, cover) {
        // 河川 sits at index 0 and 道路改良 at 1, so a cover naming 道路改良 selects index 1.
        types.Add(std::make_unique<TTAbItem>(TTAbItem{"河川"}));
        types.Add(std::make_unique<TTAbItem>(TTAbItem{"道路改良"}));
    }
    PlanDocument s;
    TTAbList types;
};

TEST(PlanRegisterForm, FieldsFromTheCover) {
    FormFixture f;
    TPlanRegisterForm form(f.s.doc, f.types, kFirstDay);
    EXPECT_EQ(form.Text(PlanField::Name), "試験工事");
    EXPECT_EQ(form.Text(PlanField::Business), "道路");
    EXPECT_EQ(form.Text(PlanField::Start), "2024/04/01");
    EXPECT_EQ(form.Text(PlanField::End), "2024/09/30");
    EXPECT_EQ(form.Text(PlanField::Days), "183");
    EXPECT_EQ(form.TypeIndex(), 1);
    // The business field refuses edits. The 130-character name is cut to 120.
    EXPECT_FALSE(form.SetText(PlanField::Business, "x"));
    EXPECT_TRUE(form.SetText(PlanField::Name, std::string(130, 'x')));
    EXPECT_EQ(form.Text(PlanField::Name).size(), 120u);

    // A cover type that the list lacks selects no entry (-1).
    TPlanRegisterForm unknown(FormFixture("<対象工事区分><名称>なし</名称></対象工事区分>").s.doc, f.types,
                              kFirstDay);
    EXPECT_EQ(unknown.TypeIndex(), -1);
}

TEST(PlanRegisterForm, DatesAndDays) {
    FormFixture f;
    TPlanRegisterForm form(f.s.doc, f.types, kFirstDay);
    // Leave reformats the typed date. From 2024/05/01 to the cover's 2024/09/30 is 31+30+31+31+30
    // = 153 days.
    form.SetText(PlanField::Start, "2024-5-1");
    form.Leave(PlanField::Start);
    EXPECT_EQ(form.Text(PlanField::Start), "2024/05/01");
    EXPECT_EQ(form.Text(PlanField::Days), "153");
    form.SetText(PlanField::Days, "１０"); // double-byte digits are no number
    EXPECT_EQ(form.Text(PlanField::Days), "");
    // The end follows as start + days − 1: May 1 with 10 days gives May 10.
    form.SetText(PlanField::Days, "10");
    EXPECT_EQ(form.Text(PlanField::End), "2024/05/10");
    // Zero is not a day count: the field empties, but the end stays as it was.
    form.SetText(PlanField::Days, "0");
    EXPECT_EQ(form.Text(PlanField::Days), "");
    EXPECT_EQ(form.Text(PlanField::End), "2024/05/10");
    // A start after the end gives no day count.
    form.SetText(PlanField::End, "20240420");
    form.SetText(PlanField::Start, "20240501");
    form.Leave(PlanField::End);
    EXPECT_EQ(form.Text(PlanField::End), "2024/04/20");
    EXPECT_EQ(form.Text(PlanField::Days), "");
}

TEST(PlanRegisterForm, ChecksInOrderWithFocus) {
    // A cover with no dates and an unknown type, so the checks fail one at a time. Each failure
    // shows its message and moves focus to the first empty field: Start, then End, then Type.
    FormFixture f("<対象工事区分><名称>なし</名称></対象工事区分>");
    TPlanRegisterForm form(f.s.doc, f.types, kFirstDay);
    ScriptedPrompt prompt;
    EXPECT_FALSE(form.Check(prompt));
    EXPECT_EQ(form.Focus(), PlanField::Start);
    form.SetText(PlanField::Start, "2024/04/01");
    EXPECT_FALSE(form.Check(prompt));
    EXPECT_EQ(form.Focus(), PlanField::End);
    form.SetText(PlanField::End, "2024/04/10");
    EXPECT_FALSE(form.Check(prompt));
    EXPECT_EQ(form.Focus(), PlanField::Type);
    form.SelectType(0);
    EXPECT_TRUE(form.Check(prompt));
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{std::string(TPlanRegisterForm::kNoStart),
                                                         std::string(TPlanRegisterForm::kNoEnd),
                                                         std::string(TPlanRegisterForm::kNoType)}));
    // The header turns slashed dates back into yyyymmdd and takes the type of the selected entry,
    // index 0.
    const TtPLItem h = form.Header();
    EXPECT_EQ(h.cSYMD, "20240401");
    EXPECT_EQ(h.cTAbKubn, "河川");
}

} // namespace
} // namespace kivora

/*
 * Tests the correction form, which edits at once the restriction and suppression lists of several
 * schedule periods, each holding its own rows or using the document's lists. MakeOwn gives a
 * period its own copy of the document lists with one rate replaced. RowOf finds a restriction by
 * name rather than assuming the form keeps the document's row order. The form marks rows whose
 * values differ between periods, unifies a row after an edit, and Apply writes the result back
 * into each period.
 */
#include "core/schedule/CorrectionForm.h"

#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::ScriptedPrompt;

struct Lists {
    Lists() {
        restrictions.Add("道路の荷重制限", "0.1", "", true);
        restrictions.Add("荷揚げ設備による制約", "", "2", true);
        suppressions.Add("夏季休暇", 8, 13, 8, 16, 2024, 9999, true);
    }
    TCoRestday_List restrictions;
    TCoHoliday_List suppressions;
};

// A period with its own lists: the document rows with the load restriction's rate replaced.
void MakeOwn(TDtObj& p, const Lists& lists, const char* rate) {
    p.days = "10";
    // allSettings 0 means the period carries its own lists; Apply sets it to 1 and empties both
    // lists when the document lists are used instead.
    p.allSettings = 0;
    for (const auto& item : lists.restrictions) {
        TCoRestday_Item own = *item;
        // Only restrictions with a rate get the new one, so the other restriction stays the same
        // in every period.
        if (!own.Rate.empty()) own.Rate = rate;
        p.restrictions.push_back(own.RowText());
    }
    p.suppressions = lists.suppressions.Rows();
}

int RowOf(const TCoRestday_List& list, std::string_view name) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i)->Name == name) return i;
    return -1;
}

// The periods differ only on the load row, which shows the first period's value with a trailing
// space. Once an edit sets 0.25 the row no longer differs, and Apply gives both periods the same
// rows.
TEST(CorrectionForm, DifferingValuesAreMarkedAndAChangeUnifiesThem) {
    Lists doc;
    TDtObj a, b;
    MakeOwn(a, doc, "0.2");
    MakeOwn(b, doc, "0.3");
    TCorrectionForm form(doc.restrictions, doc.suppressions, {&a, &b});
    EXPECT_EQ(form.AllSettings(), TAllSettings::Unchecked);
    const int load = RowOf(form.Restrictions(), "道路の荷重制限");
    const int lift = RowOf(form.Restrictions(), "荷揚げ設備による制約");
    EXPECT_TRUE(form.RestrictionDiffers(load));
    EXPECT_FALSE(form.RestrictionDiffers(lift));
    EXPECT_FALSE(form.SuppressionDiffers(0));
    EXPECT_EQ(form.RestrictionRow(load)[1], "0.2 "); // the first period's value

    TRestdayEntryForm entry = form.EditRestriction(load);
    EXPECT_FALSE(entry.KindShown);
    entry.Rate = "0.25";
    entry.LeaveField(TRestdayField::Rate);
    ScriptedPrompt prompt;
    ASSERT_TRUE(form.ChangeRestriction(load, entry, prompt));
    // The row is looked up again after the change rather than reusing the old index.
    const int changed = RowOf(form.Restrictions(), "道路の荷重制限");
    EXPECT_FALSE(form.RestrictionDiffers(changed));
    form.Apply();
    EXPECT_EQ(a.restrictions, b.restrictions);
    EXPECT_EQ(a.allSettings, 0);
    TCoRestday_List own;
    for (const auto& row : a.restrictions)
        own.AddRow(row);
    EXPECT_EQ(own.Item(RowOf(own, "道路の荷重制限"))->Rate, "0.25");
}

// A period with days but no rows of its own counts as using the document lists: all such gives
// Checked, a mix gives Partial, none gives Unchecked.
TEST(CorrectionForm, AllSettingsState) {
    Lists doc;
    TDtObj own;
    MakeOwn(own, doc, "0.2");
    TDtObj shared;
    shared.days = "5";
    struct Case {
        std::vector<TDtObj*> periods;
        TAllSettings state;
    };
    const Case cases[] = {
        {{&shared}, TAllSettings::Checked},
        {{&own, &shared}, TAllSettings::Partial},
        {{&own}, TAllSettings::Unchecked},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCorrectionForm(doc.restrictions, doc.suppressions, c.periods).AllSettings(), c.state);
}

// In the Partial state the lists are disabled and show the document's values, and Apply moves each
// period to the document lists. After Unchecked, asking for Partial yields Checked and
// PartialAllowed turns false.
TEST(CorrectionForm, GrayedAllSettingsGivesEveryPeriodTheDocumentLists) {
    Lists doc;
    TDtObj own;
    MakeOwn(own, doc, "0.2");
    TDtObj shared;
    shared.days = "5";
    TCorrectionForm form(doc.restrictions, doc.suppressions, {&own, &shared});
    EXPECT_FALSE(form.ListsEnabled());
    EXPECT_EQ(form.RestrictionRow(RowOf(form.Restrictions(), "道路の荷重制限"))[1], "0.1 "); // document's
    form.Apply();
    EXPECT_EQ(own.allSettings, 1);
    EXPECT_TRUE(own.restrictions.empty());
    EXPECT_TRUE(own.suppressions.empty());

    // Once unchecked, the grayed state cannot come back.
    form.SetAllSettings(TAllSettings::Unchecked);
    form.SetAllSettings(TAllSettings::Partial);
    EXPECT_EQ(form.AllSettings(), TAllSettings::Checked);
    EXPECT_FALSE(form.PartialAllowed());
}

// Only periods whose days are a number above zero are kept: empty, zero and null entries drop out,
// and 0.5 stays.
TEST(CorrectionForm, OnlyPeriodsWithDaysAreSet) {
    TDtObj empty, zero, some;
    zero.days = "0";
    some.days = "0.5";
    EXPECT_EQ(TCorrectionForm::PeriodsWithDays({&empty, &zero, &some, nullptr}), std::vector<TDtObj*>{&some});
}

} // namespace
} // namespace kivora

/*
 * Exercises the restriction list that adjusts working days. DayCorrection totals enabled entries
 * into a correction, and rows parse and write back as CSV. The list shows entries in its own order
 * and merges own lists by name and occurrence. Lists round-trip through document XML and registry
 * defaults, and the entry and list forms format numbers, check input and register.
 */
#include "core/calendar/CoRestdayList.h"

#include "support/TempFolder.h"
#include "support/RecordingPrompt.h"
#include "core/calendar/CoHolidayList.h"
#include "core/calendar/RestdayListForm.h"
#include "core/settings/Options.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

constexpr std::string_view kRoot = "Software\\OrvexSystem\\QKZTR";

// One entry as typed: rate and days stay text, so the list's number rule is what reads them.
struct Entry {
    const char* rate;
    const char* days;
    bool enabled;
};

TEST(DayCorrection, SumsRatesAndDaysRoundedToTwoDecimals) {
    struct Case {
        std::vector<Entry> entries;
        double workingDays;
        double correction;
        double shown;
    };
    // Each enabled entry adds rate × working days when a rate is given, otherwise its days. The
    // total is rounded to two decimals, turning 0.15 × 20 into exactly 3 and 1.005 into 1.01. The
    // shown value rounds away from zero to a whole day: 2.6 to 3, 0.7 to 1, -0.5 to -1.
    const Case cases[] = {
        {{{"0.10", "", true}, {"", "2", true}}, 20, 4.0, 4},
        {{{"0.15", "", true}}, 20, 3.0, 3}, // 20 × 0.15 is 3.0000000000000004 in binary
        {{{"0.13", "", true}}, 20, 2.6, 3},
        {{{"0.13", "", false}, {"", "", true}}, 20, 0, 0},
        {{{"0.1", "5", true}}, 7, 0.7, 1}, // a rate wins over days
        {{{"", "1.005", true}}, 7, 1.01, 2},
        {{{"", "-0.5", true}}, 7, -0.5, -1},
        {{{"０.5", "", true}}, 10, 5, 5}, // the number rule drops the double-byte digit: ".5"
        {{}, 10, 0, 0},
    };
    for (const Case& c : cases) {
        TCoRestday_List list;
        for (const Entry& e : c.entries)
            list.Add("制約", e.rate, e.days, e.enabled);
        const double correction = DayCorrection(list, c.workingDays);
        EXPECT_DOUBLE_EQ(correction, c.correction);
        EXPECT_DOUBLE_EQ(DayCorrectionShown(correction), c.shown);
    }
}

TEST(CoRestdayRows, ReadAndWrite) {
    // Rows hold name, rate, days, four further fields, then enabled. A missing enabled field
    // writes as 1, names are trimmed of ASCII and full-width spaces, and quoted fields containing
    // commas stay quoted.
    const std::pair<const char*, const char*> cases[] = {
        {"道路の荷重制限,0.1,,,,,,1", "道路の荷重制限,0.1,,,,,,1"},
        {"道路の荷重制限,,2", "道路の荷重制限,,2,,,,,1"},
        {" 荷揚げ設備による制約　,,2,,,,,0", "荷揚げ設備による制約,,2,,,,,0"},
        {"\"a, b\",\"1,500.00\",,,,,,", "\"a, b\",\"1,500.00\",,,,,,1"},
    };
    for (const auto& [row, written] : cases) {
        TCoRestday_List list;
        EXPECT_EQ(list.AddRow(row).RowText(), written);
    }
}

TEST(CoRestdayList, DisplayOrderAndMergeByNameAndOccurrence) {
    TCoRestday_List document;
    document.Add("b", "", "10", true);
    document.Add("a", "", "2", true);
    document.Add("b", "0.5", "", true);
    document.Add("a", "", "1", true);
    std::vector<std::string> order;
    for (const auto& item : document)
        order.push_back(item->Name + ":" + item->Rate + item->Days);
    // Display order is not insertion order: a:1, added last, shows before a:2.
    EXPECT_EQ(order, (std::vector<std::string>{"a:1", "a:2", "b:10", "b:0.5"}));

    TCoRestday_List own;
    own.CopyFrom(document);
    own.Update(*own.Item(1), "a", "0.2", "", false); // a, created second: occurrence 1
    TCoRestday_List working;
    working.CopyFrom(document);
    // MergeFrom matches by name and occurrence in display order, so the own change lands on Id 2,
    // the second entry added, and disables it.
    working.MergeFrom(own);
    const TCoRestday_Item* changed = nullptr;
    for (const auto& item : working)
        if (item->Name == "a" && item->Rate == "0.2") changed = item.get();
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->Id, 2);
    EXPECT_FALSE(changed->Enabled);

    TCoRestday_List compared;
    compared.CopyFrom(document);
    compared.MergeFrom(document, false);
    // Merging the document itself and then own leaves Agree 2 on every entry except Id 2, where
    // own differs.
    compared.MergeFrom(own, true);
    for (const auto& item : compared)
        EXPECT_EQ(item->Agree, item->Id == 2 ? 1 : 2) << item->Name << item->Id;
}

struct Settings {
    test::TempFolder dir;
    TRegistryStore store{dir.path()};
    TCoListDefaults defaults{&store, std::string(kRoot)};
};

TEST(CoRestdayStorage, DocumentAndDefaultsRoundTrip) {
    Settings settings;
    TCoRestday_List list;
    list.Add("道路の荷重制限", "0.1", "", true);
    list.Add("荷揚げ設備による制約", "", "3", false);

    TXMLTag doc;
    doc.NewDocument();
    XmlNode block = doc.FindOrAddTag(doc.RootTag(), "制限制約ブロック");
    list.WriteToNode(doc, block);
    list.WriteToNode(doc, block); // rewritten, not doubled
    TXMLTag reread;
    reread.LoadFromBytes(doc.SaveToBytes());
    TCoRestday_List loaded;
    loaded.LoadFromNode(reread, reread.FindTag(reread.RootTag(), "制限制約ブロック"), settings.defaults);
    EXPECT_EQ(loaded.Rows(), list.Rows());

    list.SaveDefaults(settings.defaults);
    TCoRestday_List defaults;
    // A null node makes LoadFromNode fall back to the defaults just saved, which are stored per
    // entry as CoRestday0001 onward.
    defaults.LoadFromNode(reread, nullptr, settings.defaults);
    EXPECT_EQ(defaults.Rows(), list.Rows());
    EXPECT_EQ(settings.store.LoadKey(RestdayListKey(kRoot)).ReadString("CoRestday0001"), list.Rows()[0]);
}

// The restriction defaults are read first when a schedule window opens, so they take the old key.
TEST(CoRestdayStorage, OldKeyMovesToTheListReadFirst) {
    Settings settings;
    const std::string oldKey = std::string(kRoot) + "\\BlenvCoEdit";
    TRegKey old;
    old.WriteString("CoRestday0001", "道路の荷重制限,,2,,,,,1");
    settings.store.SaveKey(oldKey, old);

    // Restriction defaults load first and take over the old key. The suppression list then finds
    // neither the old key nor its own, stays empty, and creates no key.
    TCoRestday_List restrictions;
    restrictions.LoadDefaults(settings.defaults);
    TCoHoliday_List suppression;
    suppression.LoadDefaults(settings.defaults);
    EXPECT_EQ(restrictions.Rows(), (std::vector<std::string>{"道路の荷重制限,,2,,,,,1"}));
    EXPECT_EQ(suppression.Count(), 0);
    EXPECT_FALSE(settings.store.KeyExists(oldKey));
    EXPECT_FALSE(settings.store.KeyExists(HolidayListKey(kRoot)));
}

TEST(RestdayEntryForm, LeavingANumberField) {
    // Leaving Days truncates toward zero to two decimals with thousands grouping, so -1.239 shows
    // -1.23, not -1.24. Blank text empties the field, non-numeric text shows 0.00, and grouped
    // text reads back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"12.345", "12.34"}, {"1500", "1,500.00"},     {" 0.1 ", "0.10"}, {"　", ""},
        {"-1.239", "-1.23"}, {"1,500.00", "1,500.00"}, {"abc", "0.00"},   {"123456", "123,456.00"},
    };
    for (const auto& [text, shown] : cases) {
        TRestdayEntryForm form;
        form.Days = text;
        form.LeaveField(TRestdayField::Days);
        EXPECT_EQ(form.Days, shown) << text;
    }
    EXPECT_EQ(FormatGrouped2(1234567.891), "1,234,567.89");
}

TEST(RestdayEntryForm, Checks) {
    struct Case {
        const char* kind;
        const char* rate;
        const char* days;
        bool kindShown;
        const char* message; // "" when it passes
    };
    // Kind is required only when KindShown is set; exactly one of rate and days must be filled,
    // and a lone space counts as empty.
    const Case cases[] = {
        {"", "0.10", "", true, "補正日数の種類を入力してください。"},
        {"", "0.10", "", false, ""},
        {"x", "0.10", "2.00", true, "補正率と補正日数は、いずれか一方に入力してください。"},
        {"x", " ", "", true, "補正率または補正日数を入力してください。"},
        {"x", "", "2.00", true, ""},
    };
    for (const Case& c : cases) {
        TRestdayEntryForm form;
        form.Kind = c.kind, form.Rate = c.rate, form.Days = c.days, form.KindShown = c.kindShown;
        test::RecordingPrompt prompt;
        const bool expectOk = std::string_view(c.message).empty();
        EXPECT_EQ(form.Check(prompt), expectOk) << c.message;
        EXPECT_EQ(prompt.warnings,
                  expectOk ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

TEST(RestdayListForm, RowsSumsAndRegistration) {
    Settings settings;
    TCoRestday_List document;
    document.Add("道路の荷重制限", "0.1", "", true);
    document.Add("荷揚げ設備による制約", "", "2.5", true);
    document.Add("車両の山積制限や搬出入時間の制限", "0.333", "", true);
    document.Add("周辺に配慮した作業や搬出入時間の制限", "", "1000", false);
    TRestdayListForm form(document);
    // Sums cover enabled entries only: 0.1 + 0.333 = 0.433 shows 0.43, and the disabled 1000 days
    // stay out of 2.50.
    EXPECT_EQ(form.RateSumText(), "0.43");
    EXPECT_EQ(form.DaysSumText(), "2.50");

    test::RecordingPrompt prompt;
    TRestdayEntryForm entry = form.NewEntry();
    entry.Kind = "道路の荷重制限";
    entry.Days = "1500";
    entry.LeaveField(TRestdayField::Days);
    ASSERT_TRUE(form.AddEntry(entry, prompt));
    const auto row = form.RowTexts(form.Selected());
    // The row shows the days as 1500 rather than the form's 1,500.00, and the sum becomes 2.50 +
    // 1500 = 1,502.50.
    EXPECT_EQ(row, (std::array<std::string, 4>{"道路の荷重制限", " ", "1500 ", "有効"}));
    EXPECT_EQ(form.DaysSumText(), "1,502.50");

    while (form.CanDelete())
        form.DeleteSelected();
    // An empty list shows blank sums, not 0.00.
    EXPECT_EQ(form.RateSumText(), "");
    EXPECT_EQ(form.DaysSumText(), "");
    form.Register(document, settings.defaults); // not as default
    // Register empties the document to match the working list and, without UseAsDefault, writes no
    // defaults key.
    EXPECT_EQ(document.Count(), 0);
    EXPECT_FALSE(settings.store.KeyExists(RestdayListKey(kRoot)));
}

} // namespace
} // namespace kivora

/*
 * Exercises the suppression-period list from end to end. Entries built with Add or AddRow are
 * queried for the entry covering a day and for counts, and are written back as row text. Own lists
 * are merged by reason and occurrence, and lists are stored in document XML and in registry
 * defaults. The entry and list forms are also edited here. Storage tests each get a fresh
 * temporary registry store, so defaults and the old-key migration always start empty.
 */
#include "core/calendar/CoHolidayList.h"

#include "support/TempFolder.h"
#include "support/RecordingPrompt.h"
#include "core/calendar/HolidayListForm.h"
#include "core/settings/Options.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

constexpr std::string_view kRoot = "Software\\OrvexSystem\\QKZTR";

TDate D(int y, int m, int d) {
    return TDate::FromYmd(y, m, d);
}

// The applicable years count the year a period starts in. With years 2023–2024, the Dec 29–Jan 3
// entry misses 2023/01/01, which belongs to the period starting in 2022. It does cover 2025/01/03,
// from the period starting in 2024.
TEST(CoHolidayCovering, AcrossTheYearEndAndWithinAYear) {
    TCoHoliday_List list;
    list.Add("年末年始休暇", 12, 29, 1, 3, 2023, 2024, true);
    list.Add("夏季休暇", 8, 13, 8, 16, 2024, 9999, true);
    list.Add("余裕日", 5, 1, 5, 5, 2000, 9999, false);
    struct Case {
        TDate date;
        const char* reason; // nullptr: not covered
    };
    const Case cases[] = {
        {D(2023, 1, 1), nullptr},          {D(2023, 1, 3), nullptr},
        {D(2023, 12, 28), nullptr},        {D(2023, 12, 29), "年末年始休暇"},
        {D(2023, 12, 31), "年末年始休暇"}, {D(2024, 1, 1), "年末年始休暇"},
        {D(2024, 1, 3), "年末年始休暇"},   {D(2024, 1, 4), nullptr},
        {D(2024, 12, 29), "年末年始休暇"}, {D(2025, 1, 3), "年末年始休暇"},
        {D(2025, 1, 4), nullptr},          {D(2025, 12, 29), nullptr},
        {D(2026, 1, 1), nullptr},          {D(2023, 8, 14), nullptr},
        {D(2024, 8, 13), "夏季休暇"},      {D(2024, 8, 16), "夏季休暇"},
        {D(2024, 8, 17), nullptr},         {D(2031, 8, 15), "夏季休暇"},
        {D(2030, 5, 3), nullptr}, // disabled entry
    };
    for (const Case& c : cases) {
        const TCoHoliday_Item* found = list.FindCovering(c.date);
        SCOPED_TRACE(FormatDate(c.date, "YYYY/MM/DD"));
        if (c.reason == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->Reason, c.reason);
        }
    }
}

// Both entries cover August 12, and a wins although it was added second, so the search runs in
// start-date order rather than insertion order; August 18 falls to b alone.
TEST(CoHolidayCovering, FirstEntryInDateOrderWins) {
    TCoHoliday_List list;
    list.Add("b", 8, 10, 8, 20, 2020, 9999, true);
    list.Add("a", 8, 1, 8, 15, 2020, 9999, true);
    EXPECT_EQ(list.FindCovering(D(2021, 8, 12))->Reason, "a");
    EXPECT_EQ(list.FindCovering(D(2021, 8, 18))->Reason, "b");
}

TEST(CoHolidayCounting, CountsCoveredDaysAndHits) {
    TCoHoliday_List list;
    list.Add("年末年始休暇", 12, 29, 1, 3, 2023, 2024, true);
    list.Add("夏季休暇", 8, 13, 8, 16, 2024, 9999, true);
    // December 29, 30 and 31 plus January 1 to 3 make 6 days; the summer entry does not apply
    // before 2024.
    EXPECT_EQ(list.CountCovered(D(2023, 12, 1), D(2024, 1, 31)), 6);
    EXPECT_EQ(CountSuppressedDays(list, D(2023, 12, 1), D(2024, 1, 31), true), 6);
    // The same span yields 0 with the last argument false, so the count depends on that flag.
    EXPECT_EQ(CountSuppressedDays(list, D(2023, 12, 1), D(2024, 1, 31), false), 0);
    EXPECT_EQ(list.CountCovered(D(2024, 1, 5), D(2024, 1, 4)), 0); // empty span

    // Two year-end periods (starting 2023 and 2024, 6 days each) plus two summers (2024 and 2025,
    // 4 days each) give 12 + 8, recorded per entry in Hits.
    EXPECT_EQ(list.CountAndMarkHits(D(2023, 12, 1), D(2025, 12, 31)), 12 + 8);
    EXPECT_EQ(list.FindOccurrence("x", 0), -1);
    for (const auto& item : list)
        EXPECT_EQ(item->Hits, item->Reason == "夏季休暇" ? 8 : 12);
    list.ClearHits();
    EXPECT_EQ(list.Item(0)->Hits, 0);
}

// Row fields run reason, start month, start day, first year, last year, end month, end day,
// enabled. A missing or empty enabled field reads as enabled, a missing end copies the start, and
// the reason is trimmed of ASCII and full-width spaces.
TEST(CoHolidayRows, ReadAndWrite) {
    struct Case {
        const char* row;
        const char* written; // the row as written back
        bool enabled;
    };
    // In the last row the full-width 5 is dropped, leaving month 0, and the x before 3 is dropped.
    // An end month of 0 then makes the end equal to the start, 0/3.
    const Case cases[] = {
        {"夏季休暇,8,13,2024,9999,8,16,1", "夏季休暇,8,13,2024,9999,8,16,1", true},
        {"夏季休暇,8,13,2024,9999,8,16", "夏季休暇,8,13,2024,9999,8,16,1", true},  // missing enabled
        {"夏季休暇,8,13,2024,9999,8,16,", "夏季休暇,8,13,2024,9999,8,16,1", true}, // empty enabled
        {"夏季休暇,8,13,2024,9999,8,16,0", "夏季休暇,8,13,2024,9999,8,16,0", false},
        {"　余裕日 ,5,3,2020,2021", "余裕日,5,3,2020,2021,5,3,1", true},    // one-day period, trimmed
        {"余裕日,５,x3,2020,2021,0,7", "余裕日,0,3,2020,2021,0,3,1", true}, // number rule, end 0
    };
    for (const Case& c : cases) {
        TCoHoliday_List list;
        const TCoHoliday_Item& item = list.AddRow(c.row);
        EXPECT_EQ(item.Enabled, c.enabled) << c.row;
        EXPECT_EQ(item.RowText(), c.written) << c.row;
    }
}

// Own lists of a period: two entries with the same reason keep their values by occurrence.
TEST(CoHolidayMerge, OwnValuesFollowReasonAndOccurrence) {
    TCoHoliday_List document;
    document.Add("河川の出水期", 6, 1, 6, 30, 2024, 9999, true);
    document.Add("河川の出水期", 9, 1, 9, 30, 2024, 9999, true);
    document.Add("夏季休暇", 8, 13, 8, 16, 2024, 9999, true);

    TCoHoliday_List own;
    own.CopyFrom(document);
    // Items are reached in date order: Item(0) is the June 河川の出水期, Item(1) is 夏季休暇, and Item(2) is
    // the September 河川の出水期, its second occurrence.
    own.Update(*own.Item(0), "河川の出水期", 6, 10, 6, 20, 2024, 2025, true); // first occurrence
    own.Update(*own.Item(2), "河川の出水期", 9, 5, 9, 25, 2024, 2025, false); // second occurrence

    // The document gains an entry; the own values survive, the new entry comes with the document's.
    TCoHoliday_List edited;
    edited.CopyFrom(document);
    edited.Add("余裕日", 1, 4, 1, 4, 2024, 9999, true);
    TCoHoliday_List kept;
    kept.CopyFrom(own);
    // The new 余裕日 takes the document's values, and each 河川の出水期 keeps the own values of the same
    // occurrence; rows come out in date order.
    ResyncOwnList(edited, kept);
    ASSERT_EQ(kept.Count(), 4);
    EXPECT_EQ(kept.Rows(), (std::vector<std::string>{
                               "余裕日,1,4,2024,9999,1,4,1", "河川の出水期,6,10,2024,2025,6,20,1",
                               "夏季休暇,8,13,2024,9999,8,16,1", "河川の出水期,9,5,2024,2025,9,25,0"}));

    // Deleting the first 河川の出水期 shifts the second into its place: occurrence 0 now matches it.
    TCoHoliday_List shrunk;
    shrunk.CopyFrom(document);
    shrunk.Delete(0);
    // Matching goes by reason and occurrence, not by dates. The September document entry is now
    // occurrence 0 and takes the June own values, while the own second occurrence has no partner
    // and is dropped.
    ResyncOwnList(shrunk, own);
    EXPECT_EQ(own.Rows(), (std::vector<std::string>{"河川の出水期,6,10,2024,2025,6,20,1",
                                                    "夏季休暇,8,13,2024,9999,8,16,1"}));
}

TEST(CoHolidayMerge, CompareModeCountsAgreement) {
    TCoHoliday_List document;
    document.Add("夏季休暇", 8, 13, 8, 16, 2024, 9999, true);
    document.Add("余裕日", 1, 4, 1, 4, 2024, 9999, true);
    TCoHoliday_List first, second;
    first.CopyFrom(document);
    second.CopyFrom(document);
    // Item(1) is 夏季休暇, the later date; moving its start to August 10 makes second disagree with
    // the document on that entry only.
    second.Update(*second.Item(1), "夏季休暇", 8, 10, 8, 16, 2024, 9999, true);

    TCoHoliday_List working;
    working.CopyFrom(document);
    working.MergeFrom(first, false);
    // After both merges, Agree counts the lists that match: 余裕日 matches in first and second (2),
    // and 夏季休暇 only in first (1). Merging also leaves the list in date order.
    working.MergeFrom(second, true);
    for (const auto& item : working)
        EXPECT_EQ(item->Agree, item->Reason == "余裕日" ? 2 : 1) << item->Reason;
    EXPECT_EQ(working.CurrentOrder(), TCoHoliday_List::Order::Dates);
}

// Members initialise in declaration order: the folder exists before the store is rooted in it, and
// the store exists before defaults takes its address.
struct Settings {
    test::TempFolder dir;
    TRegistryStore store{dir.path()};
    TCoListDefaults defaults{&store, std::string(kRoot)};
};

TEST(CoHolidayStorage, DocumentRoundTripAndFallbackToDefaults) {
    Settings settings;
    TCoHoliday_List defaults;
    defaults.Add("年末年始休暇", 12, 29, 1, 3, 2000, 9999, true);
    // Defaults are saved first, so the load from a missing block below has something to fall back
    // on.
    defaults.SaveDefaults(settings.defaults);

    TXMLTag doc;
    doc.LoadFromString(
        "<ROOT><休日ブロック><休日>old,1,1,2000,2000,1,1,1</休日><他>x</他></休日ブロック></ROOT>");
    XmlNode block = doc.FindTag(doc.RootTag(), "休日ブロック");
    TCoHoliday_List list;
    list.Add("夏季休暇", 8, 13, 8, 16, 2024, 9999, true);
    list.Add("余裕日 x", 5, 1, 5, 1, 2024, 2024, false);
    // The block already holds an old row and a foreign child; writing replaces the rows and keeps
    // the child.
    list.WriteToNode(doc, block);

    TXMLTag reread;
    reread.LoadFromBytes(doc.SaveToBytes());
    TCoHoliday_List loaded;
    loaded.LoadFromNode(reread, reread.FindTag(reread.RootTag(), "休日ブロック"), settings.defaults);
    // The disabled entry is kept in the document rows; only the exchange export below skips it.
    EXPECT_EQ(loaded.Rows(), list.Rows());
    EXPECT_NE(reread.FindTag(reread.RootTag(), {"休日ブロック", "他"}), nullptr); // other children stay

    // FindTag finds no such block here, and LoadFromNode then takes the defaults.
    loaded.LoadFromNode(reread, reread.FindTag(reread.RootTag(), "無い"), settings.defaults);
    EXPECT_EQ(loaded.Rows(), defaults.Rows());

    TXMLTag exchange;
    exchange.NewDocument();
    list.WriteExchange(exchange, exchange.RootTag());
    XmlNode only = exchange.FindTag(exchange.RootTag(), "抑制期間");
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(TXMLTag::NextSameTag(only), nullptr); // the disabled entry is not exported
    EXPECT_EQ(exchange.ReadText(only, "抑制理由"), "夏季休暇");
    EXPECT_EQ(exchange.ReadTextInt(only, "適用終了年"), 9999);
}

TEST(CoHolidayStorage, DefaultsRoundTripAndOldKeyMigration) {
    const std::string oldKey = std::string(kRoot) + "\\BlenvCoEdit";
    { // the old key is moved when the list key is missing
        Settings settings;
        TRegKey old;
        old.WriteString("CoHoliday0001", "夏季休暇,8,13,2024,9999,8,16,1");
        old.WriteString("CoHoliday0002", "");
        old.WriteString("CoHoliday0003", "不読,1,1,2024,9999,1,1,1"); // after the first empty value
        settings.store.SaveKey(oldKey, old);
        TCoHoliday_List list;
        // Reading the old key stops at the first empty value, so CoHoliday0003 is never loaded;
        // afterwards the old key is gone and the list key exists.
        list.LoadDefaults(settings.defaults);
        EXPECT_EQ(list.Rows(), (std::vector<std::string>{"夏季休暇,8,13,2024,9999,8,16,1"}));
        EXPECT_FALSE(settings.store.KeyExists(oldKey));
        EXPECT_TRUE(settings.store.KeyExists(HolidayListKey(kRoot)));

        // End month and day 0 make a one-day entry on January 4.
        list.Add("余裕日", 1, 4, 0, 0, 2024, 9999, true);
        settings.store.SaveKey(HolidayListKey(kRoot) + "\\Old", TRegKey());
        list.SaveDefaults(settings.defaults);
        // SaveDefaults rewrites the list key whole: the stray Old subkey goes, and with two
        // entries saved no CoHoliday0003 value remains.
        EXPECT_TRUE(settings.store.SubKeyNames(HolidayListKey(kRoot)).empty());
        TCoHoliday_List again;
        again.LoadDefaults(settings.defaults);
        EXPECT_EQ(again.Rows(), list.Rows());
        EXPECT_FALSE(settings.store.LoadKey(HolidayListKey(kRoot)).ValueExists("CoHoliday0003"));
    }
    { // the old key is deleted when the list key exists
        Settings settings;
        TCoHoliday_List list;
        list.Add("余裕日", 1, 4, 1, 4, 2024, 9999, true);
        list.SaveDefaults(settings.defaults);
        TRegKey old;
        old.WriteString("CoHoliday0001", "夏季休暇,8,13,2024,9999,8,16,1");
        settings.store.SaveKey(oldKey, old);
        // An existing list key wins: the old key is deleted without its summer row being merged
        // in.
        TCoHoliday_List again;
        again.LoadDefaults(settings.defaults);
        EXPECT_EQ(again.Rows(), list.Rows());
        EXPECT_FALSE(settings.store.KeyExists(oldKey));
    }
}

TEST(HolidayEntryForm, FieldNormalisation) {
    struct Case {
        THolidayField field;
        const char* first;  // the field's text (for LastYear: the first year)
        const char* second; // the day for month fields, the last year for LastYear
        const char* wantFirst;
        const char* wantSecond;
    };
    // Months and days are zero-padded, and an out-of-range month empties itself. A day beyond the
    // month's length (April 31, February 30) empties the day, while February 29 stays. A last year
    // before the first year is emptied, and years below 1900 rise to 1900, as 15 and 1899 show.
    const Case cases[] = {
        {THolidayField::StartMonth, "3", "5", "03", "05"},
        {THolidayField::StartMonth, "13", "5", "", "05"},
        {THolidayField::StartMonth, "0", "", "", ""},
        {THolidayField::StartDay, "4", "32", "04", ""},
        {THolidayField::StartDay, "2", "30", "02", ""},
        {THolidayField::StartDay, "2", "29", "02", "29"},
        {THolidayField::StartDay, "4", "31", "04", ""},
        {THolidayField::EndMonth, "１2", "1", "02", "01"},
        {THolidayField::LastYear, "2024", "2023", "2024", ""},
        {THolidayField::LastYear, "2024", "9999", "2024", "9999"},
        {THolidayField::LastYear, "", "15", "", "1900"},
    };
    for (const Case& c : cases) {
        THolidayEntryForm form;
        // The StartMonth and StartDay cases share the start pair; leaving a month field normalises
        // both month and day, and leaving LastYear checks it against FirstYear.
        std::string* first = &form.StartMonth;
        std::string* second = &form.StartDay;
        if (c.field == THolidayField::EndMonth) first = &form.EndMonth, second = &form.EndDay;
        if (c.field == THolidayField::LastYear) first = &form.FirstYear, second = &form.LastYear;
        *first = c.first;
        *second = c.second;
        form.LeaveField(c.field);
        EXPECT_EQ(*first, c.wantFirst) << c.first << " " << c.second;
        EXPECT_EQ(*second, c.wantSecond) << c.first << " " << c.second;
    }
    THolidayEntryForm form;
    form.FirstYear = "1899";
    form.LeaveField(THolidayField::FirstYear);
    EXPECT_EQ(form.FirstYear, "1900");
}

TEST(HolidayEntryForm, ChecksInOrderWithTheirMessages) {
    struct Case {
        const char* kind;
        const char *sm, *sd, *em, *ed, *fy, *ly;
        const char* message; // "" when the entry passes
        THolidayField focus;
    };
    // Each failing case has a single fault and expects exactly that message with focus on the
    // field at fault. Span failures focus EndMonth, and a kind made only of ASCII and full-width
    // spaces counts as empty.
    const Case cases[] = {
        {" 　", "01", "01", "01", "01", "2024", "2024", "工事抑制期間の種類を入力してください。",
         THolidayField::Kind},
        {"a", "", "", "01", "01", "2024", "2024", "期間 自を入力してください。", THolidayField::StartMonth},
        {"a", "01", "", "01", "01", "2024", "2024", "期間 自を入力してください。", THolidayField::StartDay},
        {"a", "01", "01", "", "01", "2024", "2024", "期間 至を入力してください。", THolidayField::EndMonth},
        {"a", "01", "01", "01", "", "2024", "2024", "期間 至を入力してください。", THolidayField::EndDay},
        {"a", "03", "01", "02", "28", "2024", "2024", "日付の範囲が大きすぎます。", THolidayField::EndMonth},
        {"a", "01", "01", "12", "31", "2024", "2024", "日付の範囲が大きすぎます。", THolidayField::EndMonth},
        {"a", "01", "01", "12", "26", "2024", "2024", "", THolidayField::Kind}, // 360 days
        {"a", "03", "01", "02", "23", "2024", "2024", "", THolidayField::Kind}, // over the year end, 360 days
        {"a", "02", "29", "02", "22", "2024", "2024", "", THolidayField::Kind}, // Feb 29 taken as Mar 1
        {"a", "12", "29", "01", "03", "", "2024", "開始適用年を入力してください。", THolidayField::FirstYear},
        {"a", "12", "29", "01", "03", "2024", "", "終了適用年を入力してください。", THolidayField::LastYear},
        {"a", "12", "29", "01", "03", "2024", "2023", "適用年の範囲を正しく入力してください。",
         THolidayField::LastYear},
        {"a", "12", "29", "12", "29", "2024", "9999", "", THolidayField::Kind},
    };
    for (const Case& c : cases) {
        THolidayEntryForm form;
        form.Kind = c.kind;
        form.StartMonth = c.sm, form.StartDay = c.sd, form.EndMonth = c.em, form.EndDay = c.ed;
        form.FirstYear = c.fy, form.LastYear = c.ly;
        test::RecordingPrompt prompt;
        const bool ok = form.Check(prompt);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ok, std::string_view(c.message).empty());
        if (ok) {
            EXPECT_TRUE(prompt.warnings.empty());
        } else {
            EXPECT_EQ(prompt.warnings, std::vector<std::string>{c.message});
            EXPECT_EQ(form.Focus(), c.focus);
        }
    }
}

TEST(HolidayListForm, RowsEditsAndRegistration) {
    Settings settings;
    TCoHoliday_List document;
    document.Add("夏季休暇", 8, 13, 8, 16, 2024, 9999, true);
    document.Add("余裕日", 1, 4, 1, 4, 2024, 2024, false);
    THolidayListForm form(document);
    ASSERT_EQ(form.RowCount(), 2);
    // Rows sort by start date, so 余裕日 (January 4) comes first. A one-day period shows a single
    // date, and a disabled entry leaves the last column empty.
    EXPECT_EQ(form.RowTexts(0), (std::array<std::string, 5>{"01月04日", "余裕日", "2024", "2024", ""}));
    EXPECT_EQ(form.RowTexts(1),
              (std::array<std::string, 5>{"08月13日～08月16日", "夏季休暇", "2024", "9999", "有効"}));

    test::RecordingPrompt prompt;
    // NewEntry starts enabled; the unpadded 1 and 3 typed below come out as 01月03日 once added, and
    // December 29 sorts last.
    THolidayEntryForm entry = form.NewEntry();
    EXPECT_TRUE(entry.Enabled);
    entry.Kind = "年末年始休暇";
    entry.StartMonth = "12", entry.StartDay = "29", entry.EndMonth = "1", entry.EndDay = "3";
    entry.FirstYear = "2024", entry.LastYear = "9999";
    ASSERT_TRUE(form.AddEntry(entry, prompt));
    EXPECT_EQ(form.Selected(), 2);
    EXPECT_EQ(form.RowTexts(2)[0], "12月29日～01月03日");

    form.Select(0);
    THolidayEntryForm change = form.EditEntry();
    // EditEntry fills the form zero-padded; moving the start to September sorts 余裕日 after 夏季休暇,
    // and the selection follows it.
    EXPECT_EQ(change.StartMonth, "01");
    change.StartMonth = "9";
    ASSERT_TRUE(form.ChangeEntry(change, prompt));
    EXPECT_EQ(form.Selected(), 1); // the changed entry moved after 夏季休暇

    form.Select(2);
    form.DeleteSelected();
    EXPECT_EQ(form.Selected(), 1);  // the last row
    EXPECT_EQ(document.Count(), 2); // untouched until registered

    // Register copies the working list into the document and, with UseAsDefault set, also saves it
    // as the defaults.
    form.UseAsDefault = true;
    form.Register(document, settings.defaults);
    EXPECT_EQ(document.Rows(), form.Working().Rows());
    TCoHoliday_List defaults;
    defaults.LoadDefaults(settings.defaults);
    EXPECT_EQ(defaults.Rows(), document.Rows());
}

} // namespace
} // namespace kivora

// The shipped parameter file checked against public references: the Cabinet Office's holiday list
// and published old-calendar (six-day) tables.
#include "CalendarTestData.h"
#include "core/calendar/DateReader.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/document/UnitXMLTag.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace kivora {
namespace {

TDate D(int y, int m, int d) {
    return TDate::FromYmd(y, m, d);
}
std::string Text(TDate d) {
    return FormatDate(d, "YYYY/MM/DD");
}

// The computed old-calendar table is not carried in the tree (its sources reserve their rights):
// the check runs when KIVORA_OLD_CALENDAR_TABLE names a copy of CalendarF95_oc.csv.
std::filesystem::path OldCalendarTable() {
    const char* path = std::getenv("KIVORA_OLD_CALENDAR_TABLE");
    return path ? std::filesystem::path(path) : std::filesystem::path();
}

TEST(ParamFile, HoldsTheSystemNameAndTheThreeTables) {
    TXMLTag file;
    file.LoadFromFile(std::filesystem::path(KIVORA_DATA_DIR) / "QKZTR.res");
    EXPECT_FALSE(file.ReadText(file.FindTag(file.RootTag(), "ParamInfo"), "SystemName").empty());

    const TCalendarTables& t = test::ShippedTables();
    ASSERT_EQ(t.Eras.Count(), 5);
    EXPECT_EQ(t.Eras[0].Name, "令和");
    EXPECT_EQ(t.Eras[0].StartDate, D(2019, 5, 1));
    EXPECT_EQ(t.Eras[4].Name, "明治");
    EXPECT_GT(t.Holidays.Count(), 40);
    // The six-day table covers 1900..2100 whole.
    EXPECT_LE(t.Sixdays[0].Date, D(1900, 1, 1));
    EXPECT_FALSE(t.Sixdays.SixdayName(D(2100, 12, 31)).empty());
}

TEST(ParamFile, EraOfYear) {
    const TJpnYear_List& eras = test::ShippedTables().Eras;
    const struct {
        int year;
        const char* era;
        int eraYear;
    } cases[] = {{2026, "令和", 8}, {2019, "令和", 1},  {2018, "平成", 30},
                 {1989, "平成", 1}, {1988, "昭和", 63}, {1926, "昭和", 1},
                 {1912, "大正", 1}, {1868, "明治", 1},  {1867, nullptr, 0}};
    for (const auto& c : cases) {
        const TJpnYear_Item* era = eras.EraOfYear(c.year);
        if (!c.era) {
            EXPECT_EQ(era, nullptr) << c.year;
            continue;
        }
        ASSERT_NE(era, nullptr) << c.year;
        EXPECT_EQ(era->Name, c.era) << c.year;
        EXPECT_EQ(era->EraYear(c.year), c.eraYear) << c.year;
    }
}

// Where the Cabinet Office names a day differently: it calls every substitute and citizens' holiday
// "休日", marks the two 2019 enthronement days "休日（祝日扱い）" (they were holidays by their own
// laws, named here after those laws), and notes the coming renaming on 2019-10-14.
bool NamesAgree(TDate date, const std::string& ours, const std::string& theirs) {
    if (ours == theirs) return true;
    if (theirs == "休日") return ours == "振替休日" || ours == "国民の休日";
    if (date == D(2019, 5, 1)) return ours == "天皇の即位の日" && theirs == "休日（祝日扱い）";
    if (date == D(2019, 10, 22)) return ours == "即位礼正殿の儀" && theirs == "休日（祝日扱い）";
    if (date == D(2019, 10, 14)) return ours == "体育の日" && theirs == "体育の日（スポーツの日）";
    return false;
}

TEST(ParamFile, HolidaysAgreeWithTheCabinetOfficeList) {
    // Every day 1955..2027: day off exactly when the official list has it, under a matching name.
    const auto official = test::CabinetOfficeHolidays();
    ASSERT_EQ(official.size(), 1067u);
    TCalendarCoEx cal(&test::ShippedTables().Holidays, nullptr);
    for (TDate d = D(1955, 1, 1); d <= D(2027, 12, 31); d += 1) {
        std::string name;
        const bool ours = cal.IsHoliday(d, &name);
        const auto it = official.find(d);
        ASSERT_EQ(ours, it != official.end()) << Text(d) << " " << name;
        if (ours) {
            EXPECT_TRUE(NamesAgree(d, name, it->second)) << Text(d) << " " << name << " / " << it->second;
        }
    }
}

struct TRange {
    TDate first, last;
    friend bool operator==(const TRange&, const TRange&) = default;
};

std::string Describe(const std::vector<TRange>& ranges) {
    std::string out;
    for (const TRange& r : ranges)
        out += Text(r.first) + ".." + Text(r.last) + "\n";
    return out;
}

// The days whose six-day index differs from the reference, as ranges.
template <class Reference> std::vector<TRange> Disagreements(TDate first, TDate last, Reference&& reference) {
    const TSixdays_List& table = test::ShippedTables().Sixdays;
    std::vector<TRange> out;
    for (TDate d = first; d <= last; d += 1) {
        if (table.SixdayIndex(d) == reference(d)) continue;
        if (!out.empty() && out.back().last + 1 == d) {
            out.back().last = d;
        } else {
            out.push_back({d, d});
        }
    }
    return out;
}

TEST(ParamFile, SixdaysAgreeWithPublishedListsOf2023And2024) {
    std::map<TDate, int> published;
    for (const char* file : {"rokuyo/genkibox_rokuyo-2023.txt", "rokuyo/genkibox_rokuyo-2024.txt"}) {
        std::ifstream in(std::filesystem::path(KIVORA_TEST_DATA) / file);
        ASSERT_TRUE(in) << "tests/data/" << file << " is missing";
        std::string date, name;
        while (in >> date >> name) {
            for (int i = 0; i < 6; ++i)
                if (SixdayNameOfIndex(i) == name) published[ParseDate(date, "YYYYMMDD")] = i;
        }
    }
    ASSERT_EQ(published.size(), 731u);
    const auto diff = Disagreements(D(2023, 1, 1), D(2024, 12, 31), [&](TDate d) { return published.at(d); });
    EXPECT_TRUE(diff.empty()) << Describe(diff);
}

TEST(ParamFile, SixdaysAgreeWithAComputedOldCalendarExceptWhereKnown) {
    const std::filesystem::path table = OldCalendarTable();
    if (table.empty() || !std::filesystem::exists(table))
        GTEST_SKIP() << "optional old-calendar table not given (set KIVORA_OLD_CALENDAR_TABLE)";
    std::ifstream in(table);
    std::vector<int> reference; // one index per day from 1900-01-01
    std::string line;
    while (std::getline(in, line))
        reference.push_back(line.back() - '0');
    const TDate first = D(1900, 1, 1);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(D(2099, 12, 31) - first + 1));
    const auto diff = Disagreements(first, D(2099, 12, 31), [&](TDate d) { return reference[d - first]; });
    const std::vector<TRange> known = {
        // The reference places these leap months one month early (閏7月 1900, 閏2月 1966 and 2061)
        // although the month it numbers 8 (3) holds the principal term of month 8 (3), and the
        // following month, numbered by us as the leap month, holds none.
        {D(1900, 8, 25), D(1900, 9, 23)},
        {D(1966, 3, 22), D(1966, 4, 20)},
        // 2033 problem: the reference puts 閏7月 in 2033, this table the accepted 閏11月 (from
        // 2033-12-22 the two number the months differently but give the same names).
        {D(2033, 8, 25), D(2033, 12, 21)},
        // New moons within two minutes of midnight, decided by the extrapolated ΔT.
        {D(2051, 11, 3), D(2051, 12, 2)},
        {D(2061, 3, 22), D(2061, 4, 19)},
        {D(2074, 8, 22), D(2074, 9, 20)},
        {D(2097, 1, 13), D(2097, 2, 11)},
    };
    EXPECT_EQ(diff, known) << Describe(diff);
}

} // namespace
} // namespace kivora

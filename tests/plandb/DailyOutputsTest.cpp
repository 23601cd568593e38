// Daily outputs looked up for work elements and what is derived from them for their items.
#include "core/plandb/DailyOutputs.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Two K1 rows cover different date windows with the same condition, so the lookup date picks one.
// The row whose condition '土質=(' cannot be parsed is never the expected result. K2's empty
// condition is listed before its specific one, and the test expects the empty one to win.
constexpr std::string_view kTable = R"(
create table tNichiSagyou (cBugaCd text, cSymd text, cEymd text, vJyoken text, dSagyouRyou real, cNymd text, cYymd text);
insert into tNichiSagyou values ('K1', '20190401', '20230331', '土質=="土砂"', 200, '', '');
insert into tNichiSagyou values ('K1', '20230401', '99991231', '土質=="土砂"', 220, '', '');
insert into tNichiSagyou values ('K1', '20230401', '99991231', '土質=="軟岩" & 規模>=2', 120, '', '');
insert into tNichiSagyou values ('K1', '20230401', '99991231', '土質=(', 999, '', '');
insert into tNichiSagyou values ('K2', '20240101', '99991231', '', 45, '', '');
insert into tNichiSagyou values ('K2', '20240101', '99991231', '土質=="土砂"', 10, '', '');
)";

// An item (level 4) over one work element (level 6) per entry: code, date, answers, unit.
struct WorkElement {
    // Each field goes into the level-6 element as raw text; the defaults give unit m3 and quantity
    // 100.
    std::string code;
    std::string date;
    std::string answers; // J条件 elements
    std::string unit = "m3";
    std::string quantity = "100";
    // This raw XML is appended after the answers, for example a 日当り施工量 already in the file.
    std::string extra;
};

// Builds the item with quantity 1000 and unit quantity 100, so each element's share is 1000 / 100
// = 10. itemExtra lands after the item's own fields and before its elements.
std::string ItemXml(const std::vector<WorkElement>& elements, std::string_view itemExtra = "",
                    std::string_view unit = "m3") {
    std::string xml = "<体系><レベル>4</レベル><名称>掘削</名称><単位>" + std::string(unit) +
                      "</単位><数量>1000</数量><単位数量>100</単位数量>" + std::string(itemExtra);
    for (const auto& e : elements)
        xml += "<体系><レベル>6</レベル><名称>作業</名称><単位>" + e.unit + "</単位><数量>" + e.quantity +
               "</数量><コード>" + e.code + "</コード><歩掛適用年月>" + e.date + "</歩掛適用年月>" +
               e.answers + e.extra + "</体系>";
    return xml + "</体系>";
}

// One question with its answer, as the condition lookup reads them from a work element.
std::string Answer(std::string_view q, std::string_view a) {
    return "<J条件><設問>" + std::string(q) + "</設問><回答>" + std::string(a) + "</回答></J条件>";
}

// Every test gets a fresh SQLite file in its own temporary folder. The same cache is kept across
// Fill calls, so query counts add up over a test.
class DailyOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        database = dir / "SekouNichi.db";
        TDbMDB::Create(database);
        auto db = TDbMDB::OpenReadWrite(database);
        TDbMDB::Execute(*db, kTable);
    }
    // Fills a document of the items and returns its level-4 lines.
    std::vector<XmlNode> Fill(const std::vector<std::string>& items, bool lookUp = true) {
        // The items sit under a level-1 line inside 体系ブロック, next to an empty 鏡ブロック.
        std::string xml = "<ROOT><鏡ブロック/><体系ブロック><体系><レベル>1</レベル>";
        for (const auto& item : items)
            xml += item;
        doc.LoadFromString(xml + "</体系></体系ブロック></ROOT>");
        // lookUp false skips the database and works only from outputs already in the document.
        FillDailyOutputs(doc, lookUp, database, cache);
        std::vector<XmlNode> out;
        // The walk starts at the level-1 line and takes its child 体系 one sibling at a time, which
        // gives only the level-4 items.
        XmlNode top = doc.FindTag(doc.RootTag(), {"体系ブロック", "体系"});
        for (XmlNode e = doc.FindTag(top, "体系"); e; e = TXMLTag::NextSameTag(e))
            out.push_back(e);
        return out;
    }
    // index counts work elements under the item; an absent field reads as "(none)".
    std::string Sub(XmlNode item, std::string_view name, int index = 0) {
        XmlNode e = doc.FindTag(item, "体系");
        for (int i = 0; i < index; ++i)
            e = TXMLTag::NextSameTag(e);
        return doc.ReadText(e, name, "(none)");
    }
    // Reads the first 期間 of the item's 工程履歴.
    std::string Period(XmlNode item, std::string_view name) {
        return doc.ReadText(doc.FindTag(doc.FindTag(item, "工程履歴"), "期間"), name, "(none)");
    }
    std::string PeriodV(XmlNode item, std::string_view name) {
        return TXMLTag::ReadAttr(doc.FindTag(doc.FindTag(item, "工程履歴"), {"期間", name}), "V", "(none)");
    }

    TempFolder dir;
    fs::path database;
    TMDbCacheList cache;
    TXMLTag doc;
};

TEST_F(DailyOutputs, RowsMatchByCodeDateAndConditionInQueryOrder) {
    const struct {
        WorkElement element;
        std::string output; // 日当り施工量 afterwards
    } cases[] = {
        {{"K1", "20230401", Answer("土質", "土砂")}, "220"},
        {{"K1", "202304", Answer(" 土質 ", "土砂　")}, "220"}, // year-month; answers trimmed
        {{"K1", "20210401", Answer("土質", "土砂")}, "200"},   // the row valid on the date
        {{"K1", "20230401", Answer("土質", "軟岩") + Answer("規模", "2")}, "120"},
        {{"K1", "20230401", Answer("土質", "軟岩") + Answer("規模", "1")}, "(none)"}, // no row: removed
        {{"K1", "20230401", "", "m3", "100", "<日当り施工量>5</日当り施工量>"}, "(none)"},
        {{"K9", "20230401", Answer("土質", "土砂")}, "(none)"}, // unknown code
        {{"K1", "", Answer("土質", "土砂")}, "(none)"},         // no date: nothing is valid
        // February: the date sorts with the zero, so the row valid from January is found.
        {{"K2", "202402", Answer("土質", "土砂")}, "45"}, // the empty condition comes first
    };
    // Each case refills a new document but keeps the same database and cache.
    for (const auto& c : cases) {
        const auto items = Fill({ItemXml({c.element})});
        EXPECT_EQ(Sub(items[0], "日当り施工量"), c.output)
            << c.element.code << " " << c.element.date << c.element.answers;
    }
}

// A year-month gets day 01 so it sorts against the table's full dates; an empty date stays empty
// rather than becoming a date.
TEST_F(DailyOutputs, LookupDateIsSortableYearMonthDay) {
    EXPECT_EQ(LookupDate("20230415"), "20230415");
    EXPECT_EQ(LookupDate("202302"), "20230201");
    EXPECT_EQ(LookupDate("202311"), "20231101");
    EXPECT_EQ(LookupDate(""), "");
}

TEST_F(DailyOutputs, WorkDaysAndTheItemsAmountAndFirstPeriod) {
    const auto items = Fill({
        ItemXml({{"K1", "20230401", Answer("土質", "土砂"), "ｍ３"}}),
        // two elements with days: the amount is the item's quantity over their sum
        ItemXml({{"K1", "20230401", Answer("土質", "土砂")}, {"K2", "20240101", "", "m3", "45"}}),
        // different units: no amount; the period's days are the sum of the elements' days
        ItemXml({{"K1", "20230401", Answer("土質", "土砂")}, {"", "", "", "日", "3"}},
                "<工程履歴 番号=\"0\"><日当り作業量 V=\"9\">7</日当り作業量></工程履歴>"),
        // 標準作業日数 sets the days; a user's 日当り作業量 text stays, its V follows
        ItemXml({{"K1", "20230401", Answer("土質", "土砂")}},
                "<工程履歴 "
                "番号=\"0\"><日当り作業量>300</日当り作業量><標準作業日数>12</標準作業日数></工程履歴>"),
    });
    ASSERT_EQ(items.size(), 4u);
    // (1000 / 100) × 100 / 220
    EXPECT_EQ(Sub(items[0], "施工日数"), "4.54545455");
    // The derived amount goes into the item's 工程履歴, next to the per-element 施工日数.
    EXPECT_EQ(doc.ReadText(doc.FindTag(items[0], "工程履歴"), "日当り作業量"), "220"); // 100 / 100 × 220
    EXPECT_EQ(Period(items[0], "日数"), "4.55");
    EXPECT_EQ(PeriodV(items[0], "日数"), "4.55");
    EXPECT_EQ(Period(items[0], "開始"), "1");
    // The start period is written both as text and as the X attribute.
    EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(doc.FindTag(items[0], "工程履歴"), {"期間", "開始"}), "X"), "1");
    EXPECT_EQ(Period(items[0], "班数"), "1");
    EXPECT_EQ(PeriodV(items[0], "班数"), "1");

    // 4.54545455 + 10 × 45 / 45 = 14.545...; 1000 / 14.545 = 68.75
    EXPECT_EQ(doc.ReadText(doc.FindTag(items[1], "工程履歴"), "日当り作業量"), "68.75");

    // The units differ (m3 and 日), so no combined amount is derived and V stays unset.
    XmlNode daily = doc.FindTag(doc.FindTag(items[2], "工程履歴"), "日当り作業量");
    EXPECT_EQ(TXMLTag::ReadAttr(daily, "V", "(none)"), "(none)");
    EXPECT_EQ(Sub(items[2], "施工日数", 1), "30"); // unit 日: (1000 / 100) × 3
    // 7 is the user's amount: 1000 / 7 = 142.86 days
    EXPECT_EQ(Period(items[2], "日数"), "142.86");

    // With 標準作業日数 given, the period's days come from it (12) and not from the output.
    XmlNode history = doc.FindTag(items[3], "工程履歴");
    EXPECT_EQ(doc.ReadText(history, "日当り作業量"), "300");
    EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(history, "日当り作業量"), "V"), "220");
    EXPECT_EQ(Period(items[3], "日数"), "12");
}

// K9 matches nothing, so neither element has days, and the period keeps an empty 日数 with no V.
TEST_F(DailyOutputs, NoUsableDaysLeavesThePeriodEmptyAndNoLookupKeepsTheFilesOutputs) {
    auto items = Fill({ItemXml({{"K9", "20230401", ""}, {"K9", "20230401", ""}}, "", "m2")});
    EXPECT_EQ(Sub(items[0], "施工日数"), "(none)");
    EXPECT_EQ(Period(items[0], "日数"), "");
    EXPECT_EQ(PeriodV(items[0], "日数"), "(none)");

    // Without lookup the file's 50 stays, and the days are still derived: (1000 / 100) × 100 / 50
    // = 20.
    items = Fill({ItemXml({{"K9", "", "", "m3", "100", "<日当り施工量>50</日当り施工量>"}})}, false);
    EXPECT_EQ(Sub(items[0], "日当り施工量"), "50");
    EXPECT_EQ(Sub(items[0], "施工日数"), "20");
}

TEST_F(DailyOutputs, RepeatedQueriesComeFromTheCacheUntilTheFileChanges) {
    // Both elements share code and date and differ only in answers. Three copies of the item still
    // cost one query.
    const std::string item = ItemXml({{"K1", "20230401", Answer("土質", "土砂")}, {"K1", "20230401", ""}});
    Fill({item, item, item});
    EXPECT_EQ(cache.Queries(), 1u);
    Fill({item});
    EXPECT_EQ(cache.Queries(), 1u);
    {
        auto db = TDbMDB::OpenReadWrite(database);
        TDbMDB::Execute(*db, "update tNichiSagyou set dSagyouRyou = 250 where dSagyouRyou = 220", {});
    }
    // The write time is moved two seconds ahead so the file reads as changed even when the update
    // falls in the same timestamp as the cached read.
    fs::last_write_time(database, fs::last_write_time(database) + std::chrono::seconds(2));
    const auto items = Fill({item});
    // The second query returns the updated 250 in place of 220.
    EXPECT_EQ(cache.Queries(), 2u);
    EXPECT_EQ(Sub(items[0], "日当り施工量"), "250");
}

} // namespace
} // namespace kivora

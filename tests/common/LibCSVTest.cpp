#include "core/common/LibCSV.h"

#include "core/common/Cp932.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>

namespace kivora {
namespace {

using Fields = std::vector<std::string>;

struct ParseCase {
    std::string line;
    Fields fields;
};

TEST(LibCSV, ParsesLines) {
    const ParseCase cases[] = {
        {"", {}},
        {" \t ", {}},
        {"a,b,c", {"a", "b", "c"}},
        {"  a, b ,c", {"a", "b ", "c"}}, // leading blanks dropped, spaces before a comma kept
        {"a b,c", {"a b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a, ,b", {"a", "", "b"}}, // blanks after a comma are consumed
        {",a", {"", "a"}},
        {"a,b,", {"a", "b"}}, // a trailing comma adds no field
        {",", {""}},
        {"\"\"", {""}},
        {"x,\"\"", {"x", ""}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"a\" , b", {"a", "b"}},
        {"\"ab\"cd,e", {"ab", "cd", "e"}}, // text after a closing quote starts the next field
        {"\"open, end", {"open, end"}},    // an unclosed quote runs to the end
        {"a\"b,c", {"a\"b", "c"}},
        {"a\tb", {"a", "b"}}, // a control character ends a plain field
        {"a\r\n", {"a"}},
        {std::string("a\0b", 3), {"a", "b"}},
        {std::string("\"a\0b\"", 5), {std::string("a\0b", 3)}},
        {"\x7F", {"\x7F"}}, // DEL is no control character here
        {"工事,\"鉄筋 ＳＤ３４５\",ｶﾞｽ", {"工事", "鉄筋 ＳＤ３４５", "ｶﾞｽ"}},
        {"　共通仮設費,式", {"　共通仮設費", "式"}}, // the ideographic space is no blank
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TCSVList(c.line).Fields(), c.fields) << c.line;
    }
}

struct ComposeCase {
    Fields fields;
    bool alwaysQuote;
    std::string line;
};

TEST(LibCSV, ComposesLinesThatReadBackTheSame) {
    const ComposeCase cases[] = {
        {{}, false, ""},
        {{""}, false, "\"\""},
        {{"a", "b"}, false, "a,b"},
        {{"a b", "c"}, false, "\"a b\",c"},
        {{" lead"}, false, "\" lead\""},
        {{"say \"hi\""}, false, "\"say \"\"hi\"\"\""},
        {{"a,b"}, false, "\"a,b\""},
        {{"x\ty"}, false, "\"x\ty\""},
        {{"a", "", "b"}, false, "a,,b"},
        {{"", "a"}, false, ",a"},
        {{"a", ""}, false, "a,\"\""}, // a bare trailing comma would lose the last field
        {{"", ""}, false, ",\"\""},
        {{"鉄筋　ＳＤ", "ｶﾞ"}, false, "鉄筋　ＳＤ,ｶﾞ"},
        {{"a", "", "1"}, true, "\"a\",\"\",\"1\""},
        {{"q\""}, true, "\"q\"\"\""},
    };
    for (const auto& c : cases) {
        TCSVList list;
        for (const auto& f : c.fields)
            list.Add(f);
        list.SetAlwaysQuote(c.alwaysQuote);
        EXPECT_EQ(list.Text(), c.line);
        EXPECT_EQ(TCSVList(list.Text()).Fields(), c.fields) << c.line;
    }
}

TEST(LibCSV, TypedReadsUseDefaultsForAbsentFields) {
    const TCSVList list("abc,,12.7,-3.9,1,0,１２,1,234円");
    EXPECT_EQ(list.ReadText(0, "d"), "abc");
    EXPECT_EQ(list.ReadText(1, "d"), "d");  // empty
    EXPECT_EQ(list.ReadText(99, "d"), "d"); // absent
    EXPECT_EQ(list.ReadText(-1), "");

    EXPECT_EQ(list.ReadInt(2), 12);
    EXPECT_EQ(list.ReadInt(3), -3);
    EXPECT_DOUBLE_EQ(list.ReadFloat(2), 12.7);
    EXPECT_EQ(list.ReadInt(1, 5), 0); // a present empty field reads 0 by the number rule
    EXPECT_DOUBLE_EQ(list.ReadFloat(1, 5), 0);
    EXPECT_EQ(list.ReadInt(99, 5), 5);
    EXPECT_EQ(list.ReadInt(-1, 5), 5);
    EXPECT_DOUBLE_EQ(list.ReadFloat(99, 2.5), 2.5);
    EXPECT_EQ(list.ReadInt(6, 5), 0); // full-width digits are dropped
    EXPECT_EQ(list.ReadInt(8), 234);  // the comma split "1,234円"

    EXPECT_TRUE(list.ReadBool(4));
    EXPECT_FALSE(list.ReadBool(5, true));
    EXPECT_FALSE(list.ReadBool(1, true));
    EXPECT_TRUE(list.ReadBool(99, true));
}

TEST(LibCSV, TypedWritesPadWithEmptyFields) {
    TCSVList list;
    list.WriteFloat(3, 2.50);
    EXPECT_EQ(list.Fields(), (Fields{"", "", "", "2.5"}));
    list.WriteBool(1, true);
    list.WriteInt(0, -7);
    list.WriteText(5, "x y");
    list.WriteFloat(4, 1.0 / 3);
    EXPECT_EQ(list.Text(), "-7,1,,2.5,0.33333333,\"x y\"");
    list.WriteBool(1, false);
    EXPECT_EQ(list.ReadText(1), "0");
    EXPECT_THROW(list.WriteText(-1, "x"), std::out_of_range);
}

TEST(LibCSV, SplitsRecordsKeepingLineBreaksInsideQuotedFields) {
    const struct {
        std::string text;
        std::vector<std::string> records;
    } cases[] = {
        {"", {}},
        {"a,b\r\nc\r\n", {"a,b", "c"}},
        {"a\n\nb", {"a", "", "b"}}, // a blank line stays a (blank) record
        {"1,\"two\r\nlines\",3\r\n4", {"1,\"two\nlines\",3", "4"}},
        {"\"say \"\"hi\"\"\n\",x\ny", {"\"say \"\"hi\"\"\n\",x", "y"}}, // "" inside stays in
        {"\"\"\n\"\"", {"\"\"", "\"\""}},         // an empty quoted field closes at once
        {"a\"b,c\nd", {"a\"b,c", "d"}},           // a quote inside a plain field opens nothing
        {"a, \"b\nc\"\nd", {"a, \"b\nc\"", "d"}}, // blanks before a quoted field
        {"a\t\"b\nc\"\nd", {"a\t\"b\nc\"", "d"}}, // a control character ends a field
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCSVRecords(c.text), c.records) << c.text;
    // The field reads back whole.
    EXPECT_EQ(TCSVList(SplitCSVRecords("1,\"two\r\nlines\",3")[0]).Fields(),
              (Fields{"1", "two\nlines", "3"}));

    try {
        SplitCSVRecords("a\nb,\"open\nc\nd");
        ADD_FAILURE();
    } catch (const ECSVUnclosedQuote& e) {
        EXPECT_EQ(e.Line(), 2);
        EXPECT_STREQ(e.what(), "2行目の引用符(\")が閉じていません。");
    }
}

TEST(LibCSV, ReadsAJmaDailyFile) {
    // Raw JMA download: CP932, CRLF, six header lines, then one row of 96 fields per day.
    std::ifstream in(KIVORA_TEST_DATA "/jma-daily/tokyo_data20131020-20141019.csv", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<TCSVList> rows;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        rows.emplace_back(Cp932ToUtf8(std::string_view(bytes).substr(start, end - start)));
        start = end + 2;
    }
    ASSERT_EQ(rows.size(), 371u);
    EXPECT_EQ(rows[1].Count(), 0u);
    EXPECT_EQ(rows[2].ReadText(0, "none"), "none"); // the station row starts with an empty field
    EXPECT_EQ(rows[2].ReadText(1), "東京");
    EXPECT_EQ(rows[3].ReadText(36), "降水量の合計(mm)");
    EXPECT_EQ(rows[4].Count(), 95u); // the sub-heading row ends in a comma
    for (std::size_t i = 6; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].Count(), 96u) << i;
    EXPECT_EQ(rows[6].ReadText(0), "2013/10/20");
    EXPECT_DOUBLE_EQ(rows[6].ReadFloat(36), 61.0);
    EXPECT_EQ(rows[6].ReadText(93), "雨後晴");
}

} // namespace
} // namespace kivora

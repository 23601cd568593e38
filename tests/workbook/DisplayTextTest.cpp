// The texts Excel shows for values under the number formats Kivora writes and Excel's built-in ones.
#include "core/workbook/XlsxFile.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

// Each value is rendered under its format the way Excel shows it, and the format is printed on
// failure.
TEST(XlsDisplayText, NumbersDatesAndTexts) {
    struct Case {
        XlsValue value;
        const char* format;
        const char* shown;
    };
    // Serials count days: 45292 is 2024/1/1, and the .75 in 45292.75 is 18 hours, shown as 18:00.
    // Serial 60 shows the 1900/2/29 that Excel's date system counts, so 61 is 1900/3/1. A trailing
    // comma divides by 1000, so 1234567 shows 1,235. A third section serves zero, and text or an
    // empty value ignores numeric formats.
    const Case cases[] = {
        {1234.5, "General", "1234.5"},
        {0.1 + 0.2, "General", "0.3"},
        {123456789012.0, "General", "1.23457E+11"},
        {-7.0, "General", "-7"},
        {1234567.0, "#,##0", "1,234,567"},
        {-1234.0, "#,##0", "-1,234"},
        {2.345, "0.00", "2.35"}, // 15 significant digits, then half away from zero
        {2.5, "0", "3"},
        {0.256, "0%", "26%"},
        {0.5, "0.0%", "50.0%"},
        {1500.0, "#,##0\"円\"", "1,500円"},
        {-1234.0, "#,##0;[Red]\\-#,##0", "-1,234"},
        {-1234.0, "#,##0;(#,##0)", "(1,234)"},
        {0.0, "#,##0;-#,##0;\"－\"", "－"},
        {1234567.0, "#,##0,", "1,235"},
        {12345.0, "0.00E+00", "1.23E+04"},
        {45292.0, "yyyy/m/d", "2024/1/1"},
        {45292.0, "yyyy\"年\"mm\"月\"dd\"日\"", "2024年01月01日"},
        {45292.0, "m/d", "1/1"},
        {45413.0, "ggge\"年\"m\"月\"d\"日\"", "令和6年5月1日"},
        {45292.0, "yyyy/m/d(aaa)", "2024/1/1(月)"},
        {45292.0, "m\"月\"d\"日\"(aaaa)", "1月1日(月曜日)"},
        {45292.75, "h:mm", "18:00"},
        {60.0, "yyyy/m/d", "1900/2/29"},
        {61.0, "yyyy/m/d", "1900/3/1"},
        {std::string("1,234"), "@", "1,234"},
        {std::string("abc"), "0.00", "abc"},
        {true, "General", "TRUE"},
        {XlsValue{}, "0.00", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XlsDisplayText(c.value, c.format), c.shown) << c.format;
}

// Id 14 gives the Japanese-order date. Id 163 has no built-in entry and gives an empty string.
TEST(XlsDisplayText, BuiltinFormats) {
    EXPECT_EQ(XlsBuiltinNumFormat(14), "yyyy/m/d");
    EXPECT_EQ(XlsBuiltinNumFormat(49), "@");
    EXPECT_EQ(XlsBuiltinNumFormat(4), "#,##0.00");
    EXPECT_EQ(XlsBuiltinNumFormat(163), "");
}

} // namespace
} // namespace kivora

#include "core/common/NumberText.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

struct ReadCase {
    const char* text;
    double number;
    std::int64_t integer;
};

TEST(NumberText, ReadsByTheNumberRule) {
    const ReadCase cases[] = {
        {"", 0, 0},
        {"0", 0, 0},
        {"1,234円", 1234, 1234},
        {"12日", 12, 12},
        {"-3.7", -3.7, -3},
        {"2.9", 2.9, 2},
        {"－5", 5, 5},          // the double-byte minus is dropped whole
        {"１２", 0, 0},         // double-byte digits are dropped too
        {"abc", 0, 0},
        {"1.2.3", 0, 0},        // still no number after filtering
        {"+4", 4, 4},
        {"-", 0, 0},
        {".5", 0.5, 0},
        {"5.", 5, 5},
        {"1e5", 15, 15},        // the exponent letter is dropped like any other
        {" 7 ", 7, 7},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ReadNumber(c.text), c.number) << c.text;
        EXPECT_EQ(ReadInteger(c.text), c.integer) << c.text;
        EXPECT_EQ(ReadBoolean(c.text), c.integer != 0) << c.text;
    }
}

TEST(NumberText, WritesFloatsWithAtMostEightDecimals) {
    EXPECT_EQ(WriteFloat(1.23456789012), "1.23456789");
    EXPECT_EQ(WriteFloat(3), "3");
    EXPECT_EQ(WriteFloat(0.7), "0.7");
    EXPECT_EQ(WriteFloat(-0.000000001), "0");
    EXPECT_EQ(WriteFloat(-2.5), "-2.5");
    EXPECT_EQ(WriteFloat(0.000000005), "0.00000001");
    EXPECT_EQ(WriteInteger(-12), "-12");
    EXPECT_EQ(WriteBoolean(true), "1");
}

} // namespace
} // namespace kivora

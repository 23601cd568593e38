#include "core/common/Rounding.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace kivora {
namespace {

struct RoundCase {
    int mode;
    int digits;
    double value;
    double expected;
};

TEST(Rounding, RoundsOnTheDecimalText) {
    const RoundCase cases[] = {
        // mode 1, half away from zero
        {1, 2, 2.675, 2.68}, // binary 2.67499999... still rounds as written
        {1, 2, -2.675, -2.68},
        {1, 2, 1.005, 1.01},
        {1, 2, 2.674, 2.67},
        {1, 2, 2.6, 2.6}, // fewer decimals than asked: unchanged
        {1, 0, 2.5, 3},
        {1, 0, -2.5, -3},
        {1, 0, 0.4, 0},
        {1, -2, 1234, 1200},
        {1, -2, 1250, 1300},
        {1, -2, -1250, -1300},
        {1, -1, 99.5, 100},
        {1, -3, 499, 0},
        {1, 2, 0.995, 1}, // the carry runs through every digit
        {1, 1, 9.96, 10},
        // mode 2, toward zero
        {2, 2, -2.675, -2.67},
        {2, 2, 2.679, 2.67},
        {2, 0, 7.9, 7},
        {2, -2, 1299, 1200},
        {2, -2, -1299, -1200},
        {2, 1, 0.06, 0},
        // mode 3, away from zero
        {3, 2, 2.671, 2.68},
        {3, 2, -2.671, -2.68},
        {3, 2, 2.67, 2.67},
        {3, 0, 0.001, 1},
        {3, -2, 1201, 1300},
        {3, -2, 1200, 1200},
        {3, 1, 0.0001, 0.1},
        // modes 4-6: the same in steps of five units of the digit
        {4, 0, 12.4, 10},
        {4, 0, 12.5, 15},
        {4, 0, -12.5, -15},
        {4, 1, 1.27, 1.5}, // steps of 0.5
        {4, 1, 1.24, 1},
        {5, 0, 14.9, 10},
        {5, -1, 149, 100},
        {6, 0, 10.1, 15},
        {6, 0, 10, 10},
        {6, 2, 0.011, 0.05},
        // significant figures below -900
        {1, -903, 123456, 123000},
        {1, -903, 0.00123456, 0.00123},
        {1, -902, 0.0995, 0.1},
        {2, -901, 987, 900},
        {3, -901, 101, 200},
        {1, -903, -2.6754, -2.68},
        // exponent-form values keep their digits and their place
        {1, 2, 1.5e-7, 0},
        {3, 2, 1.5e-7, 0.01},
        {1, 8, 1.5e-7, 0.00000015},
        {1, 7, 1.5e-7, 0.0000002},
        {1, -903, 1.23456e-7, 1.23e-7},
        {1, 2, 1.5e20, 1.5e20},
        {1, -20, 1.5e20, 2e20},
        {2, -903, 1.23456e25, 1.23e25},
        // computed values round as their 15-digit text
        {3, 0, (0.1 + 0.2) * 10, 3},
        {2, 0, 0.29 * 100, 29},
        {3, 1, 1.1 * 3, 3.3},
        // zero stays zero
        {1, 2, 0, 0},
        {3, -903, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(RoundDecimal(c.mode, c.digits, c.value), c.expected)
            << "mode " << c.mode << " digits " << c.digits << " value " << c.value;
    }
}

TEST(Rounding, LeavesWhatItCannotRoundAlone) {
    EXPECT_EQ(RoundDecimal(7, 2, 2.675), 2.675);
    EXPECT_EQ(RoundDecimal(0, 2, 2.675), 2.675);
    EXPECT_TRUE(std::isnan(RoundDecimal(1, 2, std::nan(""))));
    EXPECT_EQ(RoundDecimal(1, 2, std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(RoundDecimal(3, -900, 1), std::numeric_limits<double>::infinity()); // 10^900
    EXPECT_EQ(RoundDecimal(1, 1000, 0.1), 0.1);
    EXPECT_FALSE(std::signbit(RoundDecimal(1, 2, -0.001))); // no negative zero
}

TEST(Rounding, RoundsDecimalTexts) {
    double r = 0;
    ASSERT_TRUE(RoundDecimalText(1, 2, "2.675", r));
    EXPECT_DOUBLE_EQ(r, 2.68);
    ASSERT_TRUE(RoundDecimalText(1, 2, "-1.2345e1", r));
    EXPECT_DOUBLE_EQ(r, -12.35);
    ASSERT_TRUE(RoundDecimalText(2, 0, "+7.", r));
    EXPECT_DOUBLE_EQ(r, 7);
    for (const char* bad : {"", "-", "abc", "1.2.3", "1e", "1,000", " 1"}) {
        r = 42;
        EXPECT_FALSE(RoundDecimalText(1, 2, bad, r)) << bad;
        EXPECT_EQ(r, 42);
    }
}

} // namespace
} // namespace kivora

#include "core/common/Rounding.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace kivora {

namespace {

// An exact decimal: value = ±0.d1d2d3... × 10^point. digits has no leading or trailing zeros and
// is empty for 0. Written by hand because the rounding must act on decimal digits, which no
// library in reach offers for doubles without pulling in a big-number package.
struct Decimal {
    bool negative = false;
    std::string digits;
    std::int64_t point = 0;
};

void Normalise(Decimal& x) {
    const auto first = x.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        x.digits.clear();
        x.point = 0;
        return;
    }
    x.digits.erase(0, first);
    x.point -= static_cast<std::int64_t>(first);
    x.digits.erase(x.digits.find_last_not_of('0') + 1);
}

// Parses an optional sign, digits with at most one point and an optional exponent.
bool ParseDecimal(std::string_view text, Decimal& out) {
    std::size_t pos = 0;
    Decimal x;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) x.negative = text[pos++] == '-';
    bool anyDigit = false;
    bool seenPoint = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c >= '0' && c <= '9') {
            x.digits.push_back(c);
            if (!seenPoint) ++x.point;
            anyDigit = true;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negExp = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negExp = text[pos++] == '-';
        if (pos == text.size()) return false;
        std::int64_t exponent = 0;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
            exponent = std::min<std::int64_t>(exponent * 10 + (text[pos] - '0'), 1'000'000);
        x.point += negExp ? -exponent : exponent;
    }
    if (pos != text.size()) return false;
    Normalise(x);
    out = std::move(x);
    return true;
}

// The decimal text of a double: 15 significant digits, as a general-format float-to-text gives.
// A value written with up to 15 digits comes back as written (2.675 is "2.675", not the binary
// 2.67499999999999982236431605997495353221893310546875), and the noise of computed values is
// gone ((0.1 + 0.2) * 10 is "3", where the shortest round-trip text would be
// "3.0000000000000004" and round up to 4).
Decimal FromDouble(double value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    Decimal x;
    ParseDecimal(std::string_view(buf, static_cast<std::size_t>(result.ptr - buf)), x);
    return x;
}

double ToDouble(const Decimal& x) {
    if (x.digits.empty()) return 0;
    const double sign = x.negative ? -1.0 : 1.0;
    if (x.point > 400) return sign * std::numeric_limits<double>::infinity();
    if (x.point < -400) return 0;
    const std::string text = "0." + x.digits + "e" + std::to_string(x.point);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return x.point > 0 ? sign * std::numeric_limits<double>::infinity() : 0.0;
    return sign * value;
}

// x × factor for a factor of 2 or 5.
void MultiplySmall(Decimal& x, int factor) {
    int carry = 0;
    for (auto it = x.digits.rbegin(); it != x.digits.rend(); ++it) {
        const int d = (*it - '0') * factor + carry;
        *it = static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    if (carry) {
        x.digits.insert(x.digits.begin(), static_cast<char>('0' + carry));
        ++x.point;
    }
    Normalise(x);
}

// Keeps the first `keep` digits and, with bumpUp, adds one unit of the last kept place.
void Cut(Decimal& x, std::int64_t keep, std::int64_t decimals, bool bumpUp) {
    x.digits.resize(static_cast<std::size_t>(std::max<std::int64_t>(keep, 0)));
    if (!bumpUp) {
        Normalise(x);
        return;
    }
    if (keep <= 0) {
        x.digits.assign(1, '1'); // not = "1": GCC 12 at -O3 reports a false -Wrestrict there
        x.point = 1 - decimals;
        return;
    }
    auto it = x.digits.rbegin();
    for (; it != x.digits.rend() && *it == '9'; ++it)
        *it = '0';
    if (it == x.digits.rend()) {
        x.digits.insert(x.digits.begin(), '1');
        ++x.point;
    } else {
        ++*it;
    }
    Normalise(x);
}

// Modes 1 to 3 at `decimals` places (negative for tens, hundreds, ...).
void RoundBasic(Decimal& x, int mode, std::int64_t decimals) {
    const std::int64_t keep = x.point + decimals;
    if (x.digits.empty() || keep >= static_cast<std::int64_t>(x.digits.size())) return;
    // Trailing zeros are stripped, so a cut here always drops a non-zero digit.
    bool bump = false;
    if (mode == kRoundHalfUp) bump = keep >= 0 && x.digits[static_cast<std::size_t>(keep)] >= '5';
    if (mode == kRoundUp) bump = true;
    Cut(x, keep, decimals, bump);
}

void RoundExact(Decimal& x, int mode, int digits) {
    if (x.digits.empty()) return;
    std::int64_t decimals = digits;
    if (digits < kSignificantBase) {
        const std::int64_t figures = -static_cast<std::int64_t>(digits) + kSignificantBase;
        decimals = figures - x.point; // figures - floor(log10|x|) - 1
    }
    if (mode <= kRoundUp) {
        RoundBasic(x, mode, decimals);
        return;
    }
    // x / 5 is 2x / 10: exact on the digits.
    MultiplySmall(x, 2);
    --x.point;
    RoundBasic(x, mode - 3, decimals);
    MultiplySmall(x, 5);
}

} // namespace

double RoundDecimal(int mode, int digits, double value) {
    if (mode < kRoundHalfUp || mode > kRoundUp5 || value == 0 || !std::isfinite(value)) return value;
    Decimal x = FromDouble(value);
    RoundExact(x, mode, digits);
    return ToDouble(x);
}

bool RoundDecimalText(int mode, int digits, std::string_view text, double& result) {
    Decimal x;
    if (!ParseDecimal(text, x)) return false;
    if (mode >= kRoundHalfUp && mode <= kRoundUp5) RoundExact(x, mode, digits);
    result = ToDouble(x);
    return true;
}

} // namespace kivora

/*
 * Turns texts into numbers and writes numbers back as texts. ReadNumber keeps only digits, signs
 * and points, then ParseWhole must accept the whole kept text. ReadInteger and ReadBoolean build
 * on that reading.
 */
#include "core/common/NumberText.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace kivora {

namespace {

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// A whole-text parse: optional sign, digits with at most one point, at least one digit.
bool ParseWhole(const std::string& s, double& out) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    // A second sign is refused here because from_chars would accept "-" itself, so "--5" would
    // otherwise read as 5.
    if (pos == s.size() || s[pos] == '+' || s[pos] == '-') return false;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data() + pos, s.data() + s.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        value = std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return false;
    }
    // Any text left unparsed fails the whole reading: "1.2.3" stops at the second point and reads
    // as 0.
    if (end != s.data() + s.size()) return false;
    out = negative ? -value : value;
    return true;
}

} // namespace

double ReadNumber(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (IsNumberChar(c)) kept.push_back(c);
    if (kept.empty()) return 0;
    double value = 0;
    return ParseWhole(kept, value) ? value : 0;
}

std::int64_t ReadInteger(std::string_view text) {
    const double value = std::trunc(ReadNumber(text));
    // This is 2^63 as a double, so every value at or above it clamps.
    constexpr double kMax = 9.2233720368547748e18;
    if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

bool ReadBoolean(std::string_view text) { return ReadInteger(text) != 0; }

std::string WriteFloat(double value) {
    if (!std::isfinite(value)) return "0";
    std::string text = fmt::format("{:.8f}", value);
    const auto point = text.find('.');
    if (point != std::string::npos) {
        auto last = text.find_last_not_of('0');
        // "2.00000000" leaves only the point before the zeros; stepping back drops the point too,
        // giving "2".
        if (last == point) --last;
        text.erase(last + 1);
    }
    // A tiny negative such as -1e-9 formats as "-0.00000000" and reaches here as "-0".
    if (text == "-0") text = "0";
    return text;
}

std::string WriteInteger(std::int64_t value) { return std::to_string(value); }

std::string WriteBoolean(bool value) { return value ? "1" : "0"; }

} // namespace kivora

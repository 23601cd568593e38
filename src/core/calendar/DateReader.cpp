/*
 * Reads a date text in two ways. A text with exactly two slashes is first tried by ReadShortDate
 * as three whole numbers in the order the format names. Anything else, or a strict form that
 * fails, goes to ReadPieces, which splits on several separators and takes day, month and year from
 * the end, cutting a long run of digits two digits at a time. It fills a zero day or month, and a
 * year not given, from today. TryParseDate, DateTextDiff and NormalizeDateText turn the EDateError
 * of a failed read into an empty result, 0 or the default text.
 */
#include "core/calendar/DateReader.h"

#include "core/calendar/CalendarText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <vector>

namespace kivora {

namespace {

// A piece longer than this cannot be a date part; refusing it keeps the arithmetic in range.
constexpr std::size_t kMaxPieceLength = 12;

[[noreturn]] void Fail(std::string_view text) {
    throw EDateError(fmt::format("'{}' は正しい日付ではありません。", text));
}

bool HasDayPart(std::string_view format) {
    return format.find_first_of("Dd") != std::string_view::npos;
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Callers pass only digits, at most kMaxPieceLength of them, so the value fits in 64 bits.
std::int64_t ToNumber(std::string_view digits) {
    std::int64_t n = 0;
    for (char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

// Two-digit years: 0..60 are 2000..2060, 61..99 are 1961..1999.
int WindowYear(std::int64_t year) {
    if (year >= 100) return static_cast<int>(year);
    return static_cast<int>(year <= 60 ? 2000 + year : 1900 + year);
}

enum class Order { YMD, MDY, DMY };

// The order of the parts of a "a/b/c" text, from the first of the letters Y, M, D in the format.
Order OrderOf(std::string_view format) {
    for (char c : format) {
        if (c == 'Y' || c == 'y') return Order::YMD;
        if (c == 'D' || c == 'd') return Order::DMY;
        if (c == 'M' || c == 'm') return Order::MDY;
    }
    return Order::MDY;
}

// Separators are tried in list order at each position and may be several bytes long, as 年 is in
// UTF-8. Empty pieces between adjacent separators are dropped, so "2024年5月1日" gives "2024", "5",
// "1".
std::vector<std::string_view> Split(std::string_view text,
                                    std::initializer_list<std::string_view> separators) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto sep = std::find_if(separators.begin(), separators.end(),
                                [&](std::string_view s) { return text.substr(pos).starts_with(s); });
        if (sep == separators.end()) {
            ++pos;
            continue;
        }
        if (pos > start) pieces.push_back(text.substr(start, pos - start));
        pos += sep->size();
        start = pos;
    }
    if (pos > start) pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

// Split drops empty pieces, so leading, trailing and doubled slashes are refused explicitly.
// Example: "5/1/24" with "MM/DD/YYYY" takes parts 2, 0 and 1 as year, month and day and windows 24
// to 2024. A year typed as "0024" is not windowed and stays 24.
std::optional<TDate> ReadShortDate(std::string_view text, std::string_view format) {
    const auto parts = Split(text, {"/"});
    if (parts.size() != 3 || text.front() == '/' || text.back() == '/' || text.find("//") != text.npos)
        return std::nullopt;
    std::int64_t n[3];
    for (int i = 0; i < 3; ++i) {
        if (!AllDigits(parts[i]) || parts[i].size() > kMaxPieceLength) return std::nullopt;
        n[i] = ToNumber(parts[i]);
    }
    const auto [yi, mi, di] = [&] {
        switch (OrderOf(format)) {
        case Order::YMD:
            return std::array<int, 3>{0, 1, 2};
        case Order::DMY:
            return std::array<int, 3>{2, 1, 0};
        default:
            return std::array<int, 3>{2, 0, 1};
        }
    }();
    if (n[yi] > 9999 || n[mi] > 12 || n[di] > 31) return std::nullopt;
    const int year = parts[yi].size() <= 2 ? WindowYear(n[yi]) : static_cast<int>(n[yi]);
    return TDate::TryFromYmd(year, static_cast<int>(n[mi]), static_cast<int>(n[di]));
}

namespace {

// The parts read piece by piece from the last piece towards the first.
struct TPieceReader {
    std::vector<std::string_view> pieces;
    std::size_t next;       // index of the next piece to take, counting down; pieces.size() when none left
    std::int64_t value = 0; // what is left of the current number

    // Takes the next piece, or keeps what is left of the previous one when pieces ran out.
    void Advance(std::string_view text) {
        // With no piece left, the remaining digits of the last number stay in value; this is how
        // one run of digits supplies several parts.
        if (next == 0) return;
        const std::string_view piece = pieces[--next];
        if (!AllDigits(piece) || piece.size() > kMaxPieceLength) Fail(text);
        value = ToNumber(piece);
    }
};

// Example: "20240501" with a day format is one piece. The day 01 leaves 202405, the month 05
// leaves 2024, and a single piece longer than four digits counts as naming the year. "0501" ends
// with year 0, so today's year is used. Without a day in the format, "2024/05" reads month 5 of
// 2024, day 1.
TDate ReadPieces(std::string_view text, std::string_view format, TDate today) {
    TPieceReader r{Split(text, {"/", "-", ".", " ", "年", "月", "日"}), 0};
    if (r.pieces.empty()) Fail(text);
    r.next = r.pieces.size();
    const std::size_t count = r.pieces.size();
    const bool withDay = HasDayPart(format);

    r.Advance(text);
    std::int64_t day = r.value % 100;
    r.value /= 100;

    r.Advance(text);
    std::int64_t month = 0;
    std::int64_t year = 0;
    if (withDay) {
        month = r.value % 100;
        r.value /= 100;
        r.Advance(text);
        const bool given = count >= 3 || r.value != 0 || (count == 1 && r.pieces[0].size() > 4);
        // Only the last four digits of the year are kept before windowing.
        year = given ? WindowYear(r.value % 10000) : 0;
    } else {
        // A year and a month: the first number is the month, the second the year.
        const bool given = count >= 2 || r.value != 0;
        year = given ? WindowYear(r.value % 10000) : 0;
        month = day;
        day = 1;
    }

    const TYmd now = today.Ymd();
    if (year == 0) year = now.Year;
    if (month == 0) month = now.Month;
    if (day == 0) day = now.Day;
    // Day 99 is resolved after year and month are filled. For example, "2024/02/99" fails the
    // strict form and gives 2024-02-29 here.
    if (day == 99) day = DaysInMonth(static_cast<int>(year), static_cast<int>(month));
    if (auto date = TDate::TryFromYmd(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)))
        return *date;
    Fail(text);
}

} // namespace

TDate ParseDate(std::string_view text, std::string_view format, TDate today) {
    const std::string_view trimmed = TrimCalendarText(text);
    // Exactly two slashes try the strict form first. When it refuses, as for a day of 99, the
    // looser reading still gets a chance.
    if (std::count(trimmed.begin(), trimmed.end(), '/') == 2) {
        if (auto date = ReadShortDate(trimmed, format)) return *date;
    }
    return ReadPieces(trimmed, format, today);
}

std::optional<TDate> TryParseDate(std::string_view text, std::string_view format, TDate today) {
    try {
        return ParseDate(text, format, today);
    } catch (const EDateError&) {
        return std::nullopt;
    }
}

int DateTextDiff(std::string_view first, std::string_view second, TDate today) {
    const auto a = TryParseDate(first, "YYYY/MM/DD", today);
    const auto b = TryParseDate(second, "YYYY/MM/DD", today);
    if (!a || !b) return 0;
    return *b - *a;
}

std::string NormalizeDateText(std::string_view text, std::string_view defaultText, std::string_view format,
                              TDate today) {
    const std::string_view trimmed = TrimCalendarText(text);
    if (trimmed.empty()) return std::string(defaultText);
    const auto date = TryParseDate(trimmed, format, today);
    // A text naming 1899-12-30, serial 0, counts as no date.
    if (!date || date->Serial() == 0) return std::string(defaultText);
    return FormatDate(*date, format);
}

} // namespace kivora

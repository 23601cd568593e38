/*
 * Reads and writes the stored date texts with std::chrono. ParseDateText trims spaces, then takes
 * a text of exactly eight digits as YYYYMMDD, or otherwise splits the text at the first '/' or '-'
 * and requires that same character again. MakeDate turns the three parts into a date and rejects
 * impossible ones. The two formatters write zero-padded numeric and Japanese forms.
 */
#include "core/schedule/DateText.h"

#include <charconv>
#include <fmt/format.h>

namespace kivora {
namespace {

// Takes one to four characters that from_chars must consume completely, so "12a" and "12345" give
// none.
std::optional<int> ReadDigits(std::string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<Date> MakeDate(std::optional<int> y, std::optional<int> m, std::optional<int> d) {
    if (!y || !m || !d) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(*y),
                                          std::chrono::month(static_cast<unsigned>(*m)),
                                          std::chrono::day(static_cast<unsigned>(*d))};
    // ok() rejects dates that cannot exist, such as month 13 or 2023/02/30.
    if (!ymd.ok()) return std::nullopt;
    return Date(ymd);
}

} // namespace

std::optional<Date> ParseDateText(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string_view::npos)
        return MakeDate(ReadDigits(text.substr(0, 4)), ReadDigits(text.substr(4, 2)),
                        ReadDigits(text.substr(6, 2)));
    // For "2024/3/5", first = 4 and second = 6, giving "2024", "3" and "5". In "2024/03-05" the
    // search for a second '/' fails, so mixed separators give none.
    const auto first = text.find_first_of("/-");
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = text.find(text[first], first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    // Everything after the second separator is the day, so "2024/3/5/7" fails because ReadDigits
    // rejects "5/7".
    return MakeDate(ReadDigits(text.substr(0, first)), ReadDigits(text.substr(first + 1, second - first - 1)),
                    ReadDigits(text.substr(second + 1)));
}

std::string FormatDateText(Date date) {
    const std::chrono::year_month_day ymd{date};
    return fmt::format("{:04}{:02}{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

std::string FormatJapaneseDate(Date date) {
    const std::chrono::year_month_day ymd{date};
    return fmt::format("{:04}年{:02}月{:02}日", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

} // namespace kivora

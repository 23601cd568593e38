// The date reader on arbitrary texts and formats. Beyond not crashing: a date it reads, written
// back as "YYYY/MM/DD", reads again as the same date.
#include "core/calendar/DateReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view kFormats[] = {"YYYY/MM/DD", "YYYYMMDD", "YYYY/MM", "DD/MM/YYYY", "MM/DD/YYYY", ""};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kivora;
    if (size == 0) return 0;
    const std::string_view format = kFormats[data[0] % std::size(kFormats)];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const TDate today = TDate::FromYmd(2026, 12, 13);

    if (const auto date = TryParseDate(text, format, today)) {
        const auto again = TryParseDate(FormatDate(*date, "YYYY/MM/DD"), "YYYY/MM/DD", today);
        if (!again || *again != *date) __builtin_trap();
    }
    (void)ReadShortDate(text, format);
    (void)NormalizeDateText(text, "-", format, today);
    const std::size_t half = text.size() / 2;
    (void)DateTextDiff(text.substr(0, half), text.substr(half), today);
    return 0;
}

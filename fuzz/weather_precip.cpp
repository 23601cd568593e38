// Precipitation file reader: any bytes read without a crash, and the series stays ordered by day
// with one item per day after gap filling.
#include "core/weather/WeatherSeries.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kivora::TZTR_PRECList list;
    kivora::ReadPrecipitationBytes(bytes, list);
    // Keep the gap filling bounded: a far-apart pair of dates would make a huge series.
    if (list.Count() > 1 && list[list.Count() - 1]->Date.Day - list[0]->Date.Day > 4000) return 0;
    kivora::FinishPrecipitation(list);
    for (int i = 1; i < list.Count(); ++i)
        if (list[i]->Date.Day != list[i - 1]->Date.Day + 1) std::abort();
    return 0;
}

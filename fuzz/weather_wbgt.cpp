// WBGT file reader: any bytes read without a crash, and the readings stay ordered by (day, hour)
// with at most one reading per pair after gap filling.
#include "core/weather/WeatherSeries.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kivora::TZTR_WBGTList list;
    kivora::ReadWbgtBytes(bytes, "", list);
    if (list.Count() > 1 && list[list.Count() - 1]->Date.Day - list[0]->Date.Day > 400) return 0;
    kivora::FinishWbgt(list);
    for (int i = 1; i < list.Count(); ++i) {
        const auto* a = list[i - 1];
        const auto* b = list[i];
        if (a->Date.Day > b->Date.Day || (a->Date.Day == b->Date.Day && a->Time.Day >= b->Time.Day))
            std::abort();
    }
    return 0;
}

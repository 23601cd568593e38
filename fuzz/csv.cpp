// CSV line codec: any bytes parse without a crash, and a composed line reads back as the same fields.
#include "core/common/LibCSV.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the always-quote flag; the rest is the line.
    const bool alwaysQuote = (data[0] & 1) != 0;
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

    kivora::TCSVList parsed(line);
    parsed.SetAlwaysQuote(alwaysQuote);
    const std::string composed = parsed.Text();
    const kivora::TCSVList reparsed(composed);
    if (reparsed.Fields() != parsed.Fields()) std::abort();
    // Composing is stable: the re-read list composes to the same line.
    kivora::TCSVList again = reparsed;
    again.SetAlwaysQuote(alwaysQuote);
    if (again.Text() != composed) std::abort();
    return 0;
}

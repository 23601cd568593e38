// The bytes of an .xlsx file through the workbook reader, with small inflate ceilings; a book that
// reads has the displayed text of each cell taken as the dump shows it.
#include "core/workbook/XlsxFile.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kivora;
    XlsxLimits limits;
    limits.partBytes = 4u << 20;
    limits.totalBytes = 16u << 20;
    limits.parts = 1000;
    limits.cells = 100000;
    limits.heldBytes = 64u << 20;
    try {
        const XlsWorkbook book =
            ReadXlsxBytes(std::string_view(reinterpret_cast<const char*>(data), size), limits);
        for (const auto& sheet : book.sheets)
            for (const auto& [key, cell] : sheet.cells)
                (void)XlsDisplayText(cell.value,
                                     book.styles.at(static_cast<std::size_t>(cell.style)).numFormat);
    } catch (const EXlsxError&) {
    }
    return 0;
}

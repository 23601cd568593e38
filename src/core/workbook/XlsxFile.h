#pragma once
// The .xlsx file of a workbook: SpreadsheetML and DrawingML parts in a zip. Writing goes to a new
// file beside the target that is renamed over it; reading inflates each part in a stream with a
// ceiling and rejects unsafe part names, so that a hostile file ends in a clear error.
#include "core/workbook/XlsModel.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kivora {

// Raised for a file that cannot be written or read, with a message for the user.
struct EXlsxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct XlsxLimits {
    std::size_t partBytes = std::size_t{512} << 20; // inflated size of one part
    std::size_t totalBytes = std::size_t{1} << 30;  // inflated size of all parts read
    std::size_t parts = 100000;                     // entries in the zip
};

void WriteXlsx(const XlsWorkbook& book, const std::string& path);
XlsWorkbook ReadXlsx(const std::string& path, const XlsxLimits& limits = {});
// The same from the bytes of a file.
XlsWorkbook ReadXlsxBytes(std::string_view bytes, const XlsxLimits& limits = {});

// The text Excel shows for a value under a number format, for the formats Kivora writes and
// Excel's built-in ones: General, digit patterns with grouping and decimals, percent, "@", dates
// (y, m, d, with literal text) and sections separated by ";".
std::string XlsDisplayText(const XlsValue& value, std::string_view format);
// The format of a built-in number-format id (0 General, 14 a date in the Japanese order, ...);
// empty for an id that is not built in.
std::string XlsBuiltinNumFormat(int id);

} // namespace kivora

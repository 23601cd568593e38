#pragma once
// The .xlsx file of a workbook: SpreadsheetML and DrawingML parts in a zip. Writing goes to a new
// file beside the target that is renamed over it; reading parses each part as it is inflated, with
// ceilings on the bytes inflated, the cells read and what the model is made to hold, and rejects
// unsafe part names, so that a hostile file ends in a clear error.
#include "core/workbook/XlsModel.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// Raised for a file that cannot be written or read, with a message for the user.
struct EXlsxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A read refused at one of the ceilings on cells or held memory. detail is the reason without the
// file's name, for callers that name the file their own way.
struct EXlsxLimitError : EXlsxError {
    EXlsxLimitError(const std::string& message, std::string reason)
        : EXlsxError(message), detail(std::move(reason)) {}
    std::string detail;
};

// The default cell ceiling, far above any schedule or input sheet.
inline constexpr std::size_t kXlsxMaxCells = 2000000;

struct XlsxLimits {
    std::size_t partBytes = std::size_t{512} << 20; // inflated size of one part
    std::size_t totalBytes = std::size_t{1} << 30;  // inflated size of all parts read
    std::size_t parts = 100000;                     // entries in the zip
    // Cells in the worksheets read, kept or not.
    std::size_t cells = kXlsxMaxCells;
    // What the read model may hold: cells, texts, shared strings, styles, merges, shapes and the
    // other lists, reckoned in bytes. Keeps a read well under 500 MB whatever the file holds.
    std::size_t heldBytes = std::size_t{320} << 20;
};

// What a read keeps. Worksheets not named are not read at all; cells outside the window are
// counted against the ceiling but not kept.
struct XlsxScope {
    std::vector<std::string> sheets; // empty: every worksheet
    std::optional<XlsRect> window;   // none: every cell
    bool blankCells = true;          // cells with neither a value nor a formula
    bool drawings = true;
};

void WriteXlsx(const XlsWorkbook& book, const std::string& path);
XlsWorkbook ReadXlsx(const std::string& path, const XlsxLimits& limits = {});
XlsWorkbook ReadXlsx(const std::string& path, const XlsxScope& scope, const XlsxLimits& limits = {});
// The same from the bytes of a file.
XlsWorkbook ReadXlsxBytes(std::string_view bytes, const XlsxLimits& limits = {});
XlsWorkbook ReadXlsxBytes(std::string_view bytes, const XlsxScope& scope, const XlsxLimits& limits = {});

// The text Excel shows for a value under a number format, for the formats Kivora writes and
// Excel's built-in ones: General, digit patterns with grouping and decimals, percent, "@", dates
// (y, m, d, with literal text) and sections separated by ";".
std::string XlsDisplayText(const XlsValue& value, std::string_view format);
// The format of a built-in number-format id (0 General, 14 a date in the Japanese order, ...);
// empty for an id that is not built in.
std::string XlsBuiltinNumFormat(int id);

} // namespace kivora

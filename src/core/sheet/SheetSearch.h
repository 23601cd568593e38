#pragma once
// Finding text among the cells of a sheet, as the editor's "検索(&F)" does.
#include "core/sheet/Sheet.h"

#include <optional>
#include <string_view>

namespace kivora {

// A cell of a sheet by column and row (sheet numbering, fixed rows included).
struct TSheetPos {
    int column = 0;
    int row = 0;
    bool operator==(const TSheetPos&) const = default;
};

// The next cell after `from` whose shown text contains `text`, ignoring case: row by row over the
// rows below the fixed ones, left to right, wrapping round to the first row (without `from`, the
// first cell is the first looked at). None when no cell does.
std::optional<TSheetPos> FindInSheet(const TSheet& sheet, std::string_view text,
                                     std::optional<TSheetPos> from);

} // namespace kivora

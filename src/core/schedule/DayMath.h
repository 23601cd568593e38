#pragma once
// Fast forms of the rounding and number writing that the schedule computation does for every
// period. Both give exactly what RoundDecimal and WriteFloat give.
#include "core/common/NumberText.h"
#include "core/common/Rounding.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace kivora {

// Rounding up, away from zero, to a whole number (the ⌈ ⌉ of the day formulas). RoundDecimal works
// on the value's decimal text and is the costly part of a recomputation; it gives the plain
// ceiling except for values within a few units of the 15th digit of a whole number
// (3.0000000000000004 rounds to 3), so only those take the decimal path.
inline double CeilWhole(double value) {
    const double whole = std::round(value);
    if (value == whole) return value;
    if (std::abs(value - whole) <= std::abs(value) * 1e-13) return RoundDecimal(kRoundUp, 0, value);
    return value > 0 ? std::ceil(value) : std::floor(value);
}

// WriteFloat's text; a whole number skips its formatting pass.
inline std::string NumberText(double value) {
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return WriteInteger(static_cast<std::int64_t>(value));
    return WriteFloat(value);
}

} // namespace kivora

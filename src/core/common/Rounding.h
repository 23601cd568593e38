#pragma once
// Kivora's one decimal rounding helper. Every rule that rounds a quantity, a day count or a cell
// value goes through RoundDecimal, so that all of them round the same way.
#include <string_view>

namespace kivora {

// Rounding modes.
enum RoundMode : int {
    kRoundHalfUp = 1,  // half away from zero (四捨五入)
    kRoundDown = 2,    // toward zero (切り捨て)
    kRoundUp = 3,      // away from zero (切り上げ)
    kRoundHalfUp5 = 4, // modes 4 to 6: modes 1 to 3 in steps of five units of the digit
    kRoundDown5 = 5,
    kRoundUp5 = 6,
};

// Digits below this value select significant figures: -903 means three significant figures.
constexpr int kSignificantBase = -900;

// Rounds value by mode (1 to 6) to digits:
//  - digits >= 0: that many decimals are kept (2 -> hundredths);
//  - -900 <= digits < 0: tens (-1), hundreds (-2), and so on;
//  - digits < -900: |digits| - 900 significant figures.
// The rounding works on the value's decimal text with 15 significant digits (what a general
// float-to-text conversion writes), not on the binary value: 2.675 rounds to 2.68 as written, and
// a computed 3.0000000000000004 rounds up to 3, not 4. Values in exponent form keep their place
// (1.5e-7 rounds to 0 at two decimals). A value of 0, a value that is not finite and a mode
// outside 1 to 6 come back unchanged. A result beyond the double range is +/- infinity.
double RoundDecimal(int mode, int digits, double value);

// The same on a decimal text ("2.675", "-1.5e-3", an optional sign and exponent). Returns false
// and leaves result alone when the text is no decimal number.
bool RoundDecimalText(int mode, int digits, std::string_view text, double& result);

} // namespace kivora

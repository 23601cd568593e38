#pragma once
#include <string>
#include <string_view>

namespace kivora {

// A unit text folded for comparison: full-width forms to half-width, then lower case.
std::string FoldUnit(std::string_view unit);

} // namespace kivora

namespace kivora {

// Half-width characters (digits, letters, spaces) in their full-width forms.
std::string ToFullWidth(std::string_view text);

} // namespace kivora

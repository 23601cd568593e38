#pragma once
// Small text helpers shared by the settings readers.
#include <string_view>

namespace kivora {

// Trims half-width spaces and tabs at both ends.
std::string_view TrimBlanks(std::string_view text);
// Trims half-width spaces, tabs and ideographic spaces (U+3000) at both ends.
std::string_view TrimSpaces(std::string_view text);
// Compares with ASCII letters folded, as the Windows profile and registry names compare.
bool SameName(std::string_view a, std::string_view b);

} // namespace kivora

#pragma once
// Replacing every occurrence of one text by another (defined in TextUtil.cpp).
#include <string>
#include <string_view>

namespace kivora {

// Replaces every occurrence of from in text by to, left to right; a replacement is not searched again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

} // namespace kivora

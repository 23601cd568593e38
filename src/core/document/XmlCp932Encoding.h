#pragma once
// The CP932 (Windows-31J) encoding handler that libxml2 uses for files that declare "Shift_JIS".
#include <string>
#include <string_view>

namespace kivora {

// Initialises libxml2 and registers the CP932 handler under "Shift_JIS" (with the aliases
// "Windows-31J", "CP932", "MS932", "SJIS" and "x-sjis") once per process; safe to call from any thread.
void EnsureXmlLibraryReady();

// True for "Shift_JIS" and the aliases above, in any case.
bool IsCp932EncodingName(std::string_view name);

// How many characters the CP932 handler has met on this thread that CP932 cannot hold (libxml2
// writes those as character references, which only texts and attribute values can carry).
std::size_t Cp932UnwritableCount();

// How a text is escaped while it is appended as CP932: not at all, as element text (& < > CR), or
// as an attribute value in double quotes (also " LF TAB).
enum class XmlEscape { None, Text, Attribute };

// Appends the UTF-8 text as CP932 with the escaping given. A character CP932 cannot hold becomes a
// decimal character reference "&#N;" (and counts as unwritable) when refs is true; otherwise the
// call stops there and returns false.
bool AppendCp932(std::string& out, std::string_view utf8, XmlEscape escape, bool refs);

// True when every character of the UTF-8 text has a CP932 form.
bool Cp932CanWrite(std::string_view utf8);

} // namespace kivora

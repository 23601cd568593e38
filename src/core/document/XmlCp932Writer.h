#pragma once
// Writes a document tree as CP932 bytes in one pass, byte for byte what libxml2's serialiser writes
// through the CP932 handler, without its per-node buffer and conversion overhead. A schedule of
// ten thousand lines is millions of nodes, and this is what saving it spends its time on.
#include <optional>
#include <string>
#include <string_view>

struct _xmlDoc;

namespace kivora {

// The document as CP932 with the declaration naming encodingName; none when the tree holds
// something only libxml2's serialiser writes (a DTD, namespaces, entity references, CDATA
// sections, XInclude markers). Throws EXMLFileError when a name, comment or processing instruction
// holds a character CP932 cannot hold; such characters in texts and attribute values become
// decimal character references, as libxml2 writes them.
// encodingName must name the CP932 handler ("Shift_JIS" or one of its aliases). With an indent
// step, the bytes are those of the tree re-indented by TXMLTag's rule (the whitespace before every
// child element and before the end of an element with element children holds a line feed and the
// step per level), written without changing the tree.
std::optional<std::string> WriteCp932Document(_xmlDoc* doc, std::string_view encodingName,
                                              std::size_t sizeHint,
                                              std::optional<std::string_view> indentStep = std::nullopt);

} // namespace kivora

#pragma once
// Parsing XML bytes into a libxml2 document with Kivora's safety options and error messages.
#include <string_view>

struct _xmlDoc;

namespace kivora {

// Parses bytes into a new document (the caller frees it with xmlFreeDoc). The declaration names
// the encoding unless forceUtf8 is set. No DTD, external entity or network access; libxml2's
// default depth and size limits apply. Raises EXMLParseError "[severity] file(line:column): Error
// #code -- NodeName: name" for the first error, naming the last "/"-segment of systemId, and
// "XMLファイル「file」は読み込めません。DOCTYPEに実体宣言（<!ENTITY>）があります。" for a document
// type that declares an entity. A document type without entity declarations is read and dropped.
_xmlDoc* ParseXml(std::string_view bytes, std::string_view systemId, bool forceUtf8);

} // namespace kivora

// Plain XML bytes through TXMLTag: a document that loads must save, load again and save to the
// same bytes; and the bytes of a save must be those libxml2's own serialiser writes.
#include "core/document/UnitXMLTag.h"

#include <libxml/xmlsave.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class Probe : public kivora::TXMLTag {
public:
    std::string LibxmlBytes() {
        std::string out;
        xmlSaveCtxtPtr save = xmlSaveToIO(
            [](void* ctx, const char* b, int n) {
                static_cast<std::string*>(ctx)->append(b, static_cast<std::size_t>(n));
                return n;
            },
            nullptr, &out, "Shift_JIS", 0);
        xmlSaveDoc(save, document());
        xmlSaveClose(save);
        return out;
    }
    // As a save writes it: re-indented, with the declaration's version "1.0".
    std::string IndentedLibxmlBytes() {
        Reindent();
        xmlFree(const_cast<xmlChar*>(document()->version));
        document()->version = xmlStrdup(reinterpret_cast<const xmlChar*>("1.0"));
        return LibxmlBytes();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kivora;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Probe xml;
    xml.SetIndent(true);
    try {
        xml.LoadFromBytes(bytes, "fuzz.xml");
    } catch (const EXMLParseError&) {
        return 0;
    }
    (void)xml.ReadText(xml.RootTag(), "a", "");
    (void)xml.ReadTextInt(xml.RootTag(), "b", 1);
    (void)TXMLTag::ReadAttr(xml.RootTag(), "V");
    std::string saved;
    try {
        saved = xml.SaveToBytes();
    } catch (const EXMLFileError&) {
        return 0; // a name Shift_JIS cannot hold is refused, not written broken
    }
    // Written with indentation by the direct writer, the bytes are those of the re-indented tree
    // through libxml2. (A CDATA section is written by libxml2 in both.)
    if (saved.find("CDATA") == std::string::npos) {
        Probe reference;
        reference.SetIndent(true);
        reference.LoadFromBytes(bytes, "fuzz.xml");
        if (reference.IndentedLibxmlBytes() != saved) std::abort();
    }
    // The tree is indented now; written again without indenting, both serialisers must agree.
    // (A CDATA section is written by libxml2 in both, and may turn into text on the first save.)
    xml.SetIndent(false);
    if (saved.find("CDATA") == std::string::npos && xml.SaveToBytes() != xml.LibxmlBytes()) std::abort();
    TXMLTag again;
    again.SetIndent(true);
    try {
        again.LoadFromBytes(saved, "saved.xml");
    } catch (const EXMLParseError&) {
        std::abort(); // a saved document must load
    }
    if (again.SaveToBytes() != saved) std::abort();
    return 0;
}

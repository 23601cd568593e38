// Plain XML bytes through TXMLTag: a document that loads must save, load again and save to the
// same bytes.
#include "core/document/UnitXMLTag.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kivora;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TXMLTag xml;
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

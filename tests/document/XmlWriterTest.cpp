// The direct CP932 writer must give the bytes libxml2's own serialiser gives through the CP932
// handler, for every kind of node and character it takes on.
#include "core/document/UnitXMLTag.h"
#include "core/document/XmlCp932Encoding.h"

#include <fstream>
#include <gtest/gtest.h>
#include <libxml/xmlsave.h>
#include <sstream>

namespace kivora {
namespace {

// What libxml2 writes for the document held by xml (indentation off, so the tree is untouched).
class Reference : public TXMLTag {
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
    // What libxml2 writes after the tree has been re-indented.
    std::string IndentedLibxmlBytes() {
        Reindent();
        return LibxmlBytes();
    }
};

TEST(XmlCp932Writer, GivesTheBytesOfLibxml2) {
    const char* const documents[] = {
        "<ROOT/>",
        "<ROOT><a/><b></b><c> </c></ROOT>",
        "<ROOT a=\"x&amp;y&lt;z&gt;&quot;'&#10;&#13;&#9;\">t&amp;&lt;&gt;\"'&#13;\n\t</ROOT>",
        // half-width katakana, IBM extensions, JIS look-alikes, characters CP932 lacks (é, 𠮷, emoji)
        "<ROOT 属性=\"①～－∥￢㈱髙〜é\">ｶﾀｶﾅ①～－∥￢㈱髙〜—é𠮷😀</ROOT>",
        "<?xml version=\"1.0\" standalone=\"yes\"?><!-- 注記 --><?pi 値?><ROOT><?empty?><!---->x</ROOT>",
        "<ROOT>\n  <工程履歴 番号=\"0\">\n    <期間 番号=\"1\"><開始 V=\"9\">9</開始></期間>\n  "
        "</工程履歴>\n</ROOT>",
    };
    for (const char* text : documents) {
        Reference xml;
        xml.LoadFromString(text);
        EXPECT_EQ(xml.SaveToBytes(), xml.LibxmlBytes()) << text;
    }
}

TEST(XmlCp932Writer, IndentsAsReindentingTheTreeWould) {
    const char* const documents[] = {
        "<ROOT/>",
        "<ROOT><a><b>text</b><c/></a><d>1</d>\n\n    <e><f/></e></ROOT>",
        "<ROOT>\n! <a>x<b/>y</a><!-- c --><c/></ROOT>",     // mixed content
        "<ROOT>\n  <a>x\n    <b/>y\n  </a>\n</ROOT>",    // an indented save of it, read back
        "<ROOT>  \t<a/>\n\n<b> </b> <c>\n<d/>\n\n</c>   </ROOT>",
        "<ROOT><a>  </a><b>\n</b>x</ROOT>",                  // whitespace values stay
        "<!-- top --><ROOT><?pi x?><a/><!-- c --></ROOT>",
    };
    for (const char* text : documents) {
        for (const char* step : {"  ", "\t"}) {
            Reference direct;
            direct.LoadFromString(text);
            direct.SetIndent(true, step);
            Reference reference;
            reference.LoadFromString(text);
            reference.SetIndent(true, step);
            const std::string bytes = direct.SaveToBytes();
            EXPECT_EQ(bytes, reference.IndentedLibxmlBytes()) << text;
            EXPECT_EQ(direct.SaveToBytes(), bytes) << text; // and a second save is the same
        }
    }
}

TEST(XmlCp932Writer, GivesTheBytesOfLibxml2ForTheSample) {
    std::ifstream in(KIVORA_DATA_DIR "/sample/鳴瀬川下流河川改修工事.xml", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    Reference xml;
    xml.LoadFromBytes(bytes.str(), "sample.xml");
    EXPECT_EQ(xml.SaveToBytes(), xml.LibxmlBytes());
    EXPECT_EQ(xml.SaveToBytes(), bytes.str());
}

TEST(XmlCp932Writer, RefusesNamesAndCommentsThatShiftJisCannotHold) {
    for (const char* text : {"<ROOT><!-- é --></ROOT>", "<ROOT><?pi 😀?></ROOT>", "<ROOT><é/></ROOT>"}) {
        TXMLTag xml;
        xml.LoadFromString(text);
        EXPECT_THROW(xml.SaveToBytes(), EXMLFileError) << text;
    }
}

} // namespace
} // namespace kivora

#include "core/document/XmlCp932Writer.h"

#include "core/document/UnitXMLTag.h"
#include "core/document/XmlCp932Encoding.h"

#include <libxml/tree.h>

namespace kivora {

namespace {

std::string_view View(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view{};
}

// libxml2 names a text node that is to be written unescaped "textnoenc"; this writer leaves it alone.
bool IsRawText(xmlNodePtr n) {
    return View(n->name) == "textnoenc";
}

// Raised inside the walk when the tree holds a node this writer leaves to libxml2.
struct Unsupported {};

class Writer {
public:
    Writer(std::string& out, std::string_view encodingName) : out_(out), encodingName_(encodingName) {}

    void Document(xmlDocPtr doc) {
        out_ += "<?xml version=\"";
        out_ += doc->version ? View(doc->version) : "1.0";
        out_ += "\" encoding=\"";
        Name(encodingName_);
        out_ += '"';
        if (doc->standalone == 0) out_ += " standalone=\"no\"";
        if (doc->standalone == 1) out_ += " standalone=\"yes\"";
        out_ += "?>\n";
        for (xmlNodePtr n = doc->children; n; n = n->next) {
            Node(n);
            out_ += '\n';
        }
    }

private:
    // Depth follows the element depth, which the parser bounds and the program keeps small.
    void Node(xmlNodePtr n) {
        switch (n->type) {
        case XML_ELEMENT_NODE:
            return Element(n);
        case XML_TEXT_NODE:
            if (IsRawText(n)) throw Unsupported{};
            return Text(View(n->content), XmlEscape::Text);
        case XML_COMMENT_NODE:
            if (!n->content) return;
            out_ += "<!--";
            Name(View(n->content));
            out_ += "-->";
            return;
        case XML_PI_NODE:
            out_ += "<?";
            Name(View(n->name));
            if (n->content) {
                out_ += ' ';
                Name(View(n->content));
            }
            out_ += "?>";
            return;
        default:
            throw Unsupported{};
        }
    }

    void Element(xmlNodePtr e) {
        if (e->ns || e->nsDef) throw Unsupported{};
        out_ += '<';
        Name(View(e->name));
        for (xmlAttrPtr a = e->properties; a; a = a->next)
            Attribute(a);
        if (!e->children) {
            out_ += "/>";
            return;
        }
        out_ += '>';
        for (xmlNodePtr c = e->children; c; c = c->next)
            Node(c);
        out_ += "</";
        Name(View(e->name));
        out_ += '>';
    }

    void Attribute(xmlAttrPtr a) {
        if (a->ns) throw Unsupported{};
        out_ += ' ';
        Name(View(a->name));
        out_ += "=\"";
        for (xmlNodePtr c = a->children; c; c = c->next) {
            if (c->type != XML_TEXT_NODE || IsRawText(c)) throw Unsupported{};
            Text(View(c->content), XmlEscape::Attribute);
        }
        out_ += '"';
    }

    void Text(std::string_view text, XmlEscape escape) { AppendCp932(out_, text, escape, true); }

    // Names, comments and processing instructions cannot carry character references.
    void Name(std::string_view text) {
        if (!AppendCp932(out_, text, XmlEscape::None, false))
            throw EXMLFileError("「" + std::string(text) + "」には " + std::string(encodingName_) +
                                " で書けない文字があるため、文書を保存できません。");
    }

    std::string& out_;
    std::string_view encodingName_;
};

} // namespace

std::optional<std::string> WriteCp932Document(_xmlDoc* doc, std::string_view encodingName,
                                              std::size_t sizeHint) {
    if (doc->intSubset || doc->extSubset) return std::nullopt;
    std::string out;
    out.reserve(sizeHint + sizeHint / 8 + 4096);
    try {
        Writer(out, encodingName).Document(doc);
    } catch (const Unsupported&) {
        return std::nullopt;
    }
    return out;
}

} // namespace kivora

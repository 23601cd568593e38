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
    Writer(std::string& out, std::string_view encodingName, std::optional<std::string_view> step)
        : out_(out), encodingName_(encodingName), step_(step) {}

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

    // The indentation of one level deeper than the element being written.
    void Deeper() {
        if (step_) indent_ += *step_;
    }
    void Shallower() {
        if (step_) indent_.resize(indent_.size() - step_->size());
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
        if (step_)
            IndentedChildren(e);
        else
            for (xmlNodePtr c = e->children; c; c = c->next)
                Node(c);
        out_ += "</";
        Name(View(e->name));
        out_ += '>';
    }

    // The children as re-indenting would leave them: the whitespace text directly before a child
    // element, or last in an element with element children, holds the indentation; where there is
    // none, one is written, unless a text before it already ends with the indentation (what an
    // indented save of mixed content reads back as).
    void IndentedChildren(xmlNodePtr e) {
        bool hasElementChild = false;
        for (xmlNodePtr c = e->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) hasElementChild = true;
        const std::size_t closing = indent_.size();
        Deeper();
        for (xmlNodePtr c = e->children; c; c = c->next) {
            if (IsWhitespaceText(c) && c->next && c->next->type == XML_ELEMENT_NODE) {
                out_ += indent_;
                continue;
            }
            if (IsWhitespaceText(c) && !c->next && hasElementChild) {
                out_.append(indent_, 0, closing);
                continue;
            }
            if (c->type == XML_ELEMENT_NODE && !IsWhitespaceText(c->prev) && !EndsWith(c->prev, indent_))
                out_ += indent_;
            Node(c);
        }
        Shallower();
        if (hasElementChild && !IsWhitespaceText(e->last) && !EndsWith(e->last, indent_.substr(0, closing)))
            out_.append(indent_, 0, closing);
    }

    static bool IsWhitespaceText(xmlNodePtr n) {
        if (!n || n->type != XML_TEXT_NODE) return false;
        for (const char c : View(n->content))
            if (static_cast<unsigned char>(c) > ' ') return false;
        return true;
    }

    static bool EndsWith(xmlNodePtr n, std::string_view tail) {
        return n && n->type == XML_TEXT_NODE && View(n->content).ends_with(tail);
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
    std::optional<std::string_view> step_;
    std::string indent_ = "\n";
};

} // namespace

std::optional<std::string> WriteCp932Document(_xmlDoc* doc, std::string_view encodingName,
                                              std::size_t sizeHint,
                                              std::optional<std::string_view> indentStep) {
    if (doc->intSubset || doc->extSubset) return std::nullopt;
    std::string out;
    out.reserve(sizeHint + sizeHint / 8 + 4096);
    try {
        Writer(out, encodingName, indentStep).Document(doc);
    } catch (const Unsupported&) {
        return std::nullopt;
    }
    return out;
}

} // namespace kivora

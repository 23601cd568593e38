#include "core/document/XmlParse.h"

#include "core/document/UnitXMLTag.h"
#include "core/document/XmlCp932Encoding.h"

#include <algorithm>
#include <climits>
#include <fmt/format.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <optional>
#include <string>

namespace kivora {

namespace {

struct ErrorInfo {
    xmlErrorLevel level = XML_ERR_FATAL;
    int line = 0;
    int column = 0;
    int code = 0;
    std::string nodeName;
};

struct ErrorSink {
    std::string fileName;
    std::optional<ErrorInfo> fromParser;  // first error the parser raised, with its position
    std::optional<ErrorInfo> fromLibrary; // first one raised outside it (character conversion)
    bool entityDeclared = false;          // the document type declares an entity
};

const char* SeverityName(xmlErrorLevel level) {
    switch (level) {
    case XML_ERR_WARNING:
        return "Warning";
    case XML_ERR_ERROR:
        return "Error";
    default:
        return "Fatal Error";
    }
}

std::string FileNameOf(std::string_view systemId) {
    const auto slash = systemId.rfind('/');
    return std::string(slash == std::string_view::npos ? systemId : systemId.substr(slash + 1));
}

std::string FormatError(const std::string& file, const ErrorInfo& e) {
    // Appended piece by piece: a literal + std::string temporary draws a false -Wrestrict from
    // GCC 12 at -O3.
    std::string msg = "[";
    msg += SeverityName(e.level);
    msg += "] ";
    msg += file;
    if (e.line > 0) {
        msg += '(';
        msg += std::to_string(e.line);
        msg += ':';
        msg += std::to_string(e.column);
        msg += ')';
    }
    msg += ": Error #";
    msg += std::to_string(e.code);
    if (!e.nodeName.empty()) {
        msg += " -- NodeName: ";
        msg += e.nodeName;
    }
    return msg;
}

EXMLParseError FatalError(const std::string& file, int code) {
    return EXMLParseError(FormatError(file, ErrorInfo{XML_ERR_FATAL, 0, 0, code, {}}));
}

// A conversion failure names the real cause; the parser's error that follows it knows the position.
std::optional<std::string> Failure(const ErrorSink& sink) {
    if (!sink.fromParser && !sink.fromLibrary) return std::nullopt;
    ErrorInfo e = sink.fromParser ? *sink.fromParser : *sink.fromLibrary;
    if (sink.fromLibrary && sink.fromParser) {
        e.code = sink.fromLibrary->code;
        e.level = std::max(e.level, sink.fromLibrary->level);
    }
    return FormatError(sink.fileName, e);
}

// The related node: the one the error names, else the element the parser was inside.
std::string RelatedNodeName(const xmlError* err) {
    const xmlChar* name = nullptr;
    const auto* node = static_cast<const xmlNode*>(err->node);
    const auto* ctxt = static_cast<const xmlParserCtxt*>(err->ctxt);
    if (node && node->type == XML_ELEMENT_NODE)
        name = node->name;
    else if (ctxt && ctxt->node && ctxt->node->type == XML_ELEMENT_NODE)
        name = ctxt->node->name;
    return name ? reinterpret_cast<const char*>(name) : "";
}

void Record(std::optional<ErrorInfo>& slot, const xmlError* err) {
    if (slot || err->level < XML_ERR_ERROR) return; // warnings do not stop a load
    slot = ErrorInfo{err->level, err->line, err->int2, err->code, RelatedNodeName(err)};
}

void OnParserError(void* userData, xmlErrorPtr err) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    auto* sink = static_cast<ErrorSink*>(ctxt->_private);
    if (sink) Record(sink->fromParser, err);
}

void OnLibraryError(void* userData, xmlErrorPtr err) {
    auto* sink = static_cast<ErrorSink*>(userData);
    Record(sink->fromLibrary, err);
}

// Hands the bytes to the parser in pieces, so that libxml2 does not copy the whole document first.
struct ByteSource {
    std::string_view rest;
    static int Read(void* context, char* buffer, int len) {
        auto* self = static_cast<ByteSource*>(context);
        const std::size_t n = std::min(self->rest.size(), static_cast<std::size_t>(std::max(len, 0)));
        std::copy_n(self->rest.data(), n, buffer);
        self->rest.remove_prefix(n);
        return static_cast<int>(n);
    }
    static int Close(void*) { return 0; }
};

// Nothing outside the document is ever loaded.
xmlParserInputPtr RefuseEntity(void*, const xmlChar*, const xmlChar*) {
    return nullptr;
}

// No document of Kivora declares entities, and each reference to one would be expanded in full
// when the document type is dropped: a small file could stand for gigabytes of text. The parse
// stops at the first declaration (general or parameter entity).
void StopAtEntityDeclaration(void* userData, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    if (auto* sink = static_cast<ErrorSink*>(ctxt->_private)) sink->entityDeclared = true;
    xmlStopParser(ctxt);
}

std::string EntityRefusal(const std::string& file) {
    return fmt::format("XMLファイル{}は読み込めません。DOCTYPEに実体宣言（<!ENTITY>）があります。",
                       file.empty() ? std::string() : "「" + file + "」");
}

// libxml2 reports character conversion failures through its per-thread handler, not the
// context's; this routes them to the sink for the length of one parse.
class ThreadErrorRoute {
public:
    explicit ThreadErrorRoute(ErrorSink* sink)
        : oldFunc_(xmlStructuredError), oldContext_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(sink, OnLibraryError);
    }
    ~ThreadErrorRoute() { xmlSetStructuredErrorFunc(oldContext_, oldFunc_); }
    ThreadErrorRoute(const ThreadErrorRoute&) = delete;
    ThreadErrorRoute& operator=(const ThreadErrorRoute&) = delete;

private:
    xmlStructuredErrorFunc oldFunc_;
    void* oldContext_;
};

// An entity reference becomes the text it reads as (nothing for an undeclared entity of an external
// subset, which is never loaded); recursion depth follows the element depth, which the parser bounds.
void ResolveEntityReferences(xmlDocPtr doc, xmlNodePtr first) {
    for (xmlNodePtr node = first; node;) {
        xmlNodePtr next = node->next;
        if (node->type == XML_ENTITY_REF_NODE) {
            xmlChar* value = xmlNodeGetContent(node);
            xmlNodePtr text = xmlNewDocText(doc, value ? value : reinterpret_cast<const xmlChar*>(""));
            xmlFree(value);
            xmlReplaceNode(node, text);
            xmlFreeNode(node);
        } else if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr a = node->properties; a; a = a->next)
                ResolveEntityReferences(doc, a->children);
            ResolveEntityReferences(doc, node->children);
        }
        node = next;
    }
}

// A document type declaration is never needed and is not kept: an outside subset it names could be
// loaded by a later tool. References to entities it leaves undeclared are resolved first.
void DropDocumentType(xmlDocPtr doc) {
    if (!doc->intSubset && !doc->extSubset) return;
    ResolveEntityReferences(doc, doc->children);
    xmlDtdPtr internal = doc->intSubset;
    xmlDtdPtr external = doc->extSubset;
    doc->intSubset = nullptr;
    doc->extSubset = nullptr;
    for (xmlDtdPtr dtd : {internal, external == internal ? nullptr : external}) {
        if (!dtd) continue;
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
        xmlFreeDtd(dtd);
    }
}

} // namespace

_xmlDoc* ParseXml(std::string_view bytes, std::string_view systemId, bool forceUtf8) {
    EnsureXmlLibraryReady();
    ErrorSink sink{FileNameOf(systemId), std::nullopt, std::nullopt};
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw FatalError(sink.fileName, bytes.empty() ? XML_ERR_DOCUMENT_EMPTY : XML_ERR_NO_MEMORY);

    ThreadErrorRoute route(&sink);
    ByteSource source{bytes};
    xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(nullptr, nullptr, ByteSource::Read, ByteSource::Close,
                                                  &source, XML_CHAR_ENCODING_NONE);
    if (!ctxt) throw FatalError(sink.fileName, XML_ERR_NO_MEMORY);
    // Whitespace-only texts are kept (no NOBLANKS): they carry the indentation.
    int options = XML_PARSE_NONET;
    if (forceUtf8) options |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(ctxt, options);
    ctxt->_private = &sink;
    ctxt->sax->serror = OnParserError;
    ctxt->sax->resolveEntity = RefuseEntity;
    ctxt->sax->entityDecl = StopAtEntityDeclaration;
    if (forceUtf8) xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);

    xmlParseDocument(ctxt);
    xmlDocPtr doc = ctxt->myDoc;
    const bool wellFormed = ctxt->wellFormed != 0;
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);

    if (sink.entityDeclared) {
        xmlFreeDoc(doc);
        throw EXMLParseError(EntityRefusal(sink.fileName));
    }
    std::optional<std::string> failure = Failure(sink);
    if (failure || !wellFormed || !doc || !xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        if (failure) throw EXMLParseError(*failure);
        throw FatalError(sink.fileName, XML_ERR_DOCUMENT_END);
    }
    DropDocumentType(doc);
    return doc;
}

} // namespace kivora

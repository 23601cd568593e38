/*
 * Wraps one libxml2 document (doc_) and lets the program load it, walk it by tag paths, read and
 * write element texts and attributes as text, integers, reals, booleans or Base64 binary, and save
 * it again. Loading and Clear always replace doc_ with a fresh or parsed tree, and set sizeHint_
 * so that the next save can reserve its output buffer. Saving first tries the direct CP932 writer
 * and otherwise falls back to libxml2's serialiser. On that path a WritableCheck runs only when
 * the serialiser reported characters it could not write. Every text and attribute value put into
 * the tree passes through CleanText, and every new element or attribute name passes through
 * CheckedName, so that a saved file can always be parsed again.
 */
#include "core/document/UnitXMLTag.h"

#include "core/common/Cp932.h"
#include "core/common/NumberText.h"
#include "core/document/XmlCp932Encoding.h"
#include "core/document/XmlCp932Writer.h"
#include "core/document/XmlNodeLink.h"
#include "core/document/XmlPacked.h"
#include "core/document/XmlParse.h"
#include "core/document/XmlSafeFile.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

namespace kivora {

// Thrown by LoadPackedFile when a file carries the PXML marker but cannot be unpacked.
EXMLEncryptionFormatError::EXMLEncryptionFormatError()
    : std::runtime_error("XMLファイルの形式に誤りがあります。") {}
// Thrown by ReadBinary when the Base64 text, or the PBIN payload inside it, cannot be decoded.
EBINDataFormatError::EBINDataFormatError() : std::runtime_error("バイナリーデータの形式に誤りがあります。") {}

namespace {

// Only reinterprets the pointer for libxml2's unsigned-char API; the text is not copied and must
// outlive the call.
const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}
std::string_view View(const xmlChar* s) {
    // A null libxml2 string reads as empty, so callers cannot tell a missing text from an empty
    // one.
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

bool IsElement(XmlNode n) {
    return n != nullptr && n->type == XML_ELEMENT_NODE;
}
bool IsText(XmlNode n) {
    // CDATA sections count as text, so values kept in CDATA are read and replaced like plain text.
    return n != nullptr && (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE);
}

// A path name with up to two leading "%" dropped.
std::string_view StepName(std::string_view name) {
    // At most two leading "%" are dropped: "%%名称" becomes "名称", but "%%%名称" becomes "%名称".
    for (int i = 0; i < 2 && !name.empty() && name.front() == '%'; ++i)
        name.remove_prefix(1);
    return name;
}

// Blanks as a plain trim sees them: every character up to the space.
bool IsBlankText(std::string_view s) {
    // Every byte up to 0x20, control characters included, counts as blank, and an empty text is
    // blank. Bytes of multibyte UTF-8 are at least 0x80, so an ideographic space is not blank
    // here.
    for (const char c : s)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}
bool IsWhitespaceText(XmlNode n) {
    return n != nullptr && n->type == XML_TEXT_NODE && IsBlankText(View(n->content));
}

XmlNode FirstChildNamed(XmlNode parent, std::string_view name) {
    // The parent must not be null. Only element children count, and the first one whose name
    // matches wins.
    for (XmlNode c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && View(c->name) == name) return c;
    return nullptr;
}

void RemoveNode(XmlNode node) {
    // Unlinking before freeing keeps the neighbours' links intact. The node's whole subtree is
    // freed, so any pointer held into it becomes dangling.
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

// Removes an element with the whitespace texts directly before it, so no blank line remains.
void RemoveWithIndent(XmlNode node) {
    // Every consecutive whitespace text before the node goes, for example the "\n    " indentation
    // written by Reindent.
    while (IsWhitespaceText(node->prev))
        RemoveNode(node->prev);
    RemoveNode(node);
}

// Texts written into the tree must be valid UTF-8 without characters XML 1.0 cannot carry, or the
// saved file could not be read again; such bytes and characters become U+FFFD.
bool IsXmlChar(char32_t ch) {
    // The Char production of XML 1.0: tab, LF, CR and everything from U+0020 except the
    // surrogates, U+FFFE and U+FFFF.
    return ch == 0x9 || ch == 0xA || ch == 0xD || (ch >= 0x20 && ch <= 0xD7FF) ||
           (ch >= 0xE000 && ch <= 0xFFFD) || (ch >= 0x10000 && ch <= 0x10FFFF);
}

std::string CleanText(std::string_view text) {
    // Fast path: scan for the first byte that is non-ASCII or a control character other than tab,
    // LF or CR.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n' && b != '\r')) break;
        ++i;
    }
    // Pure ASCII text without forbidden controls is returned unchanged, with no decoding.
    if (i == text.size()) return std::string(text);
    // The checked prefix is copied as it is, and only the rest is decoded code point by code
    // point. The extra 8 bytes leave room for a few replacements, each of which grows one byte
    // into three.
    std::string out(text.substr(0, i));
    out.reserve(text.size() + 8);
    while (i < text.size()) {
        const char32_t ch = NextCodePoint(text, i); // malformed bytes give U+FFFD
        AppendUtf8(out, IsXmlChar(ch) ? ch : 0xFFFD);
    }
    return out;
}

// CleanText turns NUL into U+FFFD, so the explicit length and the C string agree.
XmlNode NewText(xmlDocPtr doc, std::string_view text) {
    const std::string clean = CleanText(text);
    return xmlNewDocTextLen(doc, X(clean.c_str()), static_cast<int>(clean.size()));
}

void SetTextContent(XmlNode textNode, std::string_view text) {
    // Writing back a whole schedule mostly writes the values that are there already; those are
    // left as they are instead of being freed and allocated again.
    if (View(textNode->content) == text) return;
    const std::string clean = CleanText(text);
    xmlNodeSetContentLen(textNode, X(clean.c_str()), static_cast<int>(clean.size()));
}

// True when the attribute's value is the one text given.
bool HoldsText(XmlAttr attr, std::string_view value) {
    // An attribute without children holds the empty text. One made of several nodes, such as a
    // text with an entity reference, never matches, so WriteAttr rewrites it.
    const XmlNode c = attr->children;
    if (c == nullptr) return value.empty();
    return c->next == nullptr && c->type == XML_TEXT_NODE && View(c->content) == value;
}

// Element names come from the program; a name that is no XML name would make a file that cannot be
// read back, so it is refused.
std::string CheckedName(std::string_view name) {
    // xmlValidateName is called with spaces disallowed. An empty or invalid name throws
    // std::invalid_argument before the tree is changed.
    std::string s(name);
    if (s.empty() || xmlValidateName(X(s.c_str()), 0) != 0)
        throw std::invalid_argument("not a valid XML element name: \"" + s + "\"");
    return s;
}

XmlNode NewElement(xmlDocPtr doc, std::string_view name) {
    const std::string s = CheckedName(name);
    // The element has no namespace and belongs to doc but is not yet linked anywhere.
    return xmlNewDocNode(doc, nullptr, X(s.c_str()), nullptr);
}

XmlNode AppendElement(XmlNode parent, std::string_view name) {
    XmlNode node = NewElement(parent->doc, name);
    LinkLast(parent, node);
    return node;
}

// The trimmed value test of TagValue: spaces and ideographic spaces (U+3000) off both ends.
bool IsLineFeedOnly(std::string_view s) {
    constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    for (;;) {
        if (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        else if (s.starts_with(kIdeographicSpace))
            s.remove_prefix(kIdeographicSpace.size());
        else
            break;
    }
    for (;;) {
        if (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        else if (s.ends_with(kIdeographicSpace))
            s.remove_suffix(kIdeographicSpace.size());
        else
            break;
    }
    return s == "\n";
}

XmlNode ValueNode(XmlNode element) {
    // The first text or CDATA child that is not a lone line feed is the value, so space
    // indentation such as "\n    " is passed over while an empty text node is a value.
    if (!IsElement(element)) return nullptr;
    for (XmlNode c = element->children; c; c = c->next)
        if (IsText(c) && !IsLineFeedOnly(View(c->content))) return c;
    return nullptr;
}

void SetIndentText(XmlNode wsNode, const std::string& text) {
    // Only rewritten when it differs, so an already indented tree is not reallocated on each save.
    if (View(wsNode->content) != text)
        xmlNodeSetContentLen(wsNode, X(text.c_str()), static_cast<int>(text.size()));
}

} // namespace

// --- construction and document level ---

TXMLTag::TXMLTag() {
    // Set up before the first libxml2 call; doc_ is a valid document from here on.
    EnsureXmlLibraryReady();
    doc_ = xmlNewDoc(X("1.0"));
}

TXMLTag::~TXMLTag() {
    xmlFreeDoc(doc_);
}

// Resets the tree and the size hint only. Encoding, indentation and root name settings survive,
// and no root element is made (NewDocument adds one).
void TXMLTag::Clear() {
    xmlFreeDoc(doc_);
    doc_ = xmlNewDoc(X("1.0"));
    sizeHint_ = 0;
}

void TXMLTag::NewDocument() {
    Clear();
    RootTagCreate();
}

void TXMLTag::Assign(const TXMLTag& other) {
    if (&other == this) return;
    Clear();
    // Only the root element is deep-copied into this document; nodes outside the root, and the
    // other object's settings, are not taken.
    if (XmlNode root = other.RootTag()) xmlDocSetRootElement(doc_, xmlDocCopyNode(root, doc_, 1));
    sizeHint_ = other.sizeHint_;
}

// Clear runs before the swap, so other is left holding a fresh empty document rather than this
// object's old one.
void TXMLTag::TakeContent(TXMLTag& other) {
    if (&other == this) return;
    Clear();
    std::swap(doc_, other.doc_);
    std::swap(sizeHint_, other.sizeHint_);
}

XmlNode TXMLTag::RootTag() const {
    return xmlDocGetRootElement(doc_);
}

XmlNode TXMLTag::RootTagCreate() {
    // An existing root is returned whatever its name; rootName_ is used only when a root has to be
    // created.
    if (XmlNode root = RootTag()) return root;
    XmlNode root = NewElement(doc_, rootName_);
    xmlDocSetRootElement(doc_, root);
    return root;
}

void TXMLTag::SetEncoding(std::string encoding) {
    encoding_ = std::move(encoding);
}

void TXMLTag::SetIndent(bool on, std::string step) {
    indentOn_ = on;
    indentStep_ = std::move(step);
}

void TXMLTag::SetRootName(std::optional<std::string> name) {
    // nullopt restores "ROOT". The name is only validated when RootTagCreate builds a root with
    // it.
    rootName_ = name ? std::move(*name) : "ROOT";
}

// --- loading ---

void TXMLTag::LoadFromFile(const std::filesystem::path& path) {
    // Clear comes first, so if reading or parsing fails the object is left with an empty document.
    Clear();
    const std::string bytes = ReadWholeFile(path, kPackedCeiling);
    LoadFromBytes(bytes, path.string());
}

void TXMLTag::LoadPackedFile(const std::filesystem::path& path) {
    Clear();
    const std::string bytes = ReadWholeFile(path, kPackedCeiling);
    // Files without the PXML marker are parsed as plain XML, so a packed loader also reads
    // unpacked files.
    if (!HasPackedMagic(bytes, "PXML")) {
        LoadFromBytes(bytes, path.string());
        return;
    }
    const std::optional<std::string> plain = UnpackPacked(bytes);
    if (!plain) throw EXMLEncryptionFormatError();
    LoadFromBytes(*plain, path.string());
}

void TXMLTag::LoadFromBytes(std::string_view bytes, std::string_view systemId) {
    // The document is replaced only after ParseXml has returned. sizeHint_ keeps the input size so
    // the next save reserves about that much.
    Clear();
    xmlDocPtr parsed = ParseXml(bytes, systemId, false);
    xmlFreeDoc(doc_);
    doc_ = parsed;
    sizeHint_ = bytes.size();
}

void TXMLTag::LoadFromString(std::string_view utf8Text) {
    Clear();
    xmlDocPtr parsed = ParseXml(utf8Text, "", true);
    xmlFreeDoc(doc_);
    doc_ = parsed;
    sizeHint_ = utf8Text.size();
}

// --- saving ---

void TXMLTag::SaveToFile(const std::filesystem::path& path) {
    // The whole output, and any error about unwritable characters, is produced before
    // WriteFileAtomically touches the file.
    const std::string bytes = SaveToBytes();
    WriteFileAtomically(path, bytes);
}

namespace {

int AppendToString(void* context, const char* buffer, int len) {
    // Returning len tells libxml2 that every byte was taken.
    static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(len));
    return len;
}

std::string Serialise(xmlDocPtr doc, const std::string& encoding, std::size_t sizeHint) {
    std::string out;
    // For a hint of 80000 this reserves 80000 + 10000 + 4096 = 94096 bytes.
    out.reserve(sizeHint + sizeHint / 8 + 4096);
    // xmlSaveToIO returns null when libxml2 has no converter for the encoding; this is reported as
    // an EXMLFileError.
    xmlSaveCtxtPtr save = xmlSaveToIO(AppendToString, nullptr, &out, encoding.c_str(), 0);
    if (save == nullptr) throw EXMLFileError("文字コード「" + encoding + "」では保存できません。");
    const long rc = xmlSaveDoc(save, doc);
    xmlSaveClose(save);
    if (rc < 0) throw EXMLFileError("文書を文字コード「" + encoding + "」で書き出せませんでした。");
    return out;
}

// Characters that Shift_JIS cannot hold are written as character references, which is right in
// texts and attribute values but breaks a name, and changes the text of a comment, processing
// instruction or CDATA section. A CDATA section becomes a plain text with the same value; the
// others cannot be saved, and the error says so before any file is touched.
class WritableCheck {
public:
    // The encoding is held by reference and must outlive the check.
    explicit WritableCheck(const std::string& encoding) : encoding_(encoding) {}
    // Set once a CDATA section has been turned into text, telling SaveToBytes to serialise again.
    bool changed = false;

    void Walk(XmlNode node) {
        // Siblings are walked in order, with recursion into elements and DTDs only.
        for (XmlNode n = node; n; n = n->next) {
            if (n->type == XML_CDATA_SECTION_NODE) {
                // An unwritable CDATA section is swapped for a text; n then points to that text,
                // so the loop continues after it.
                if (!Cp932CanWrite(View(n->content))) n = ToText(n);
                continue;
            }
            // Every other node's name is checked, then the content of comments and processing
            // instructions, whose references would not round-trip.
            Require(n->name);
            if (n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE) Require(n->content);
            if (n->type == XML_ELEMENT_NODE) CheckElement(n);
            if (n->type == XML_DTD_NODE) {
                const auto* dtd = reinterpret_cast<const xmlDtd*>(n);
                Require(dtd->ExternalID);
                Require(dtd->SystemID);
            }
            if (n->type == XML_ELEMENT_NODE || n->type == XML_DTD_NODE) Walk(n->children);
        }
    }

private:
    void CheckElement(XmlNode n) {
        if (n->ns) Require(n->ns->prefix);
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
            Require(ns->prefix);
        for (XmlAttr a = n->properties; a; a = a->next) {
            Require(a->name);
            if (a->ns) Require(a->ns->prefix);
        }
    }

    // A null text passes. The exception quotes the offending text and the encoding.
    void Require(const xmlChar* text) const {
        if (text && !Cp932CanWrite(View(text)))
            throw EXMLFileError("「" + std::string(View(text)) + "」には " + encoding_ +
                                " で書けない文字があるため、文書を保存できません。");
    }

    XmlNode ToText(XmlNode cdata) {
        // The text copies the CDATA content, so the section can be freed after the replacement.
        XmlNode text = xmlNewDocText(cdata->doc, cdata->content);
        xmlReplaceNode(cdata, text);
        xmlFreeNode(cdata);
        changed = true;
        return text;
    }

    const std::string& encoding_;
};

} // namespace

// Order: fix the declared version, try the direct CP932 writer, otherwise reindent, serialise, and
// check for unwritable characters.
std::string TXMLTag::SaveToBytes() {
    // The declaration always reads version "1.0".
    if (View(doc_->version) != "1.0") {
        xmlFree(const_cast<xmlChar*>(doc_->version));
        doc_->version = xmlStrdup(X("1.0"));
    }
    // The direct writer indents as it writes; libxml2's serialiser needs the tree re-indented.
    if (IsCp932EncodingName(encoding_)) {
        // A nullopt step asks the direct writer not to indent.
        const auto step = indentOn_ ? std::optional<std::string_view>(indentStep_) : std::nullopt;
        // When the direct writer returns nullopt, the code goes on to libxml2's serialiser.
        if (std::optional<std::string> direct = WriteCp932Document(doc_, encoding_, sizeHint_, step)) {
            sizeHint_ = direct->size();
            return std::move(*direct);
        }
    }
    // Reindent changes the tree in memory by adding or resizing whitespace texts, so the document
    // stays indented after the save.
    if (indentOn_) Reindent();
    // The change in the unwritable-character count shows whether this serialisation met characters
    // it could not write; only then is the tree walked.
    const std::size_t unwritableBefore = Cp932UnwritableCount();
    std::string out = Serialise(doc_, encoding_, sizeHint_);
    if (Cp932UnwritableCount() != unwritableBefore) {
        WritableCheck check(encoding_);
        check.Walk(doc_->children);
        // The walk either throws or converts CDATA sections. Without a conversion, the first
        // output stands, with its character references.
        if (check.changed) out = Serialise(doc_, encoding_, sizeHint_);
    }
    // The hint follows the latest output, so repeated saves reserve the right size.
    sizeHint_ = out.size();
    return out;
}

void TXMLTag::Reindent() {
    XmlNode root = RootTag();
    if (!root) return;
    // Recursion depth follows the element depth, which the parser bounds and the program keeps small.
    struct Walker {
        xmlDocPtr doc;
        const std::string& step;
        // The indentation starts with the line feed. With step "  ", a child of the root gets "\n
        // " before it, and the root's closing tag gets "\n".
        std::string indent = "\n";
        // Makes the node beside an element (before it, or last in its parent when at is null) a
        // whitespace text holding the indentation. Text with content that already ends in the
        // indentation is left alone: it is what an indented save of mixed content reads back as,
        // and adding to it again would grow the text on every load and save.
        void Indent(XmlNode parent, XmlNode at) {
            // With at null, the text considered is the parent's last child, the one before its
            // closing tag.
            XmlNode beside = at ? at->prev : parent->last;
            if (IsWhitespaceText(beside)) {
                SetIndentText(beside, indent);
                return;
            }
            if (beside && beside->type == XML_TEXT_NODE && View(beside->content).ends_with(indent)) return;
            XmlNode text = xmlNewDocTextLen(doc, X(indent.c_str()), static_cast<int>(indent.size()));
            if (at)
                LinkBefore(at, text);
            else
                LinkLast(parent, text);
        }
        void Walk(XmlNode element) {
            // The mark restores this level's indentation after the children, so the closing text
            // gets the parent's depth.
            const std::size_t mark = indent.size();
            bool hasElementChild = false;
            indent += step;
            for (XmlNode c = element->children; c; c = c->next) {
                if (c->type != XML_ELEMENT_NODE) continue;
                hasElementChild = true;
                Indent(element, c);
                Walk(c);
            }
            indent.resize(mark);
            // Only elements that have element children get a closing indentation, so the text of a
            // leaf element such as <番号>1</番号> is never touched.
            if (hasElementChild) Indent(element, nullptr);
        }
    };
    Walker{doc_, indentStep_}.Walk(root);
}

// --- elements ---

XmlNode TXMLTag::FindTag(XmlNode start, TagPath path) const {
    // With an empty path the start itself is returned if it is an element. A missing step at any
    // depth gives nullptr.
    XmlNode node = start;
    for (const std::string_view name : path.names()) {
        if (!IsElement(node)) return nullptr;
        node = FirstChildNamed(node, StepName(name));
    }
    return IsElement(node) ? node : nullptr;
}

XmlNode TXMLTag::FindOrAddTag(XmlNode start, TagPath path) {
    // Missing steps are created, each appended last in its parent. Existing ones are reused by
    // first match, and an empty path returns start.
    if (!IsElement(start)) return nullptr;
    XmlNode node = start;
    for (const std::string_view raw : path.names()) {
        const std::string_view name = StepName(raw);
        XmlNode next = FirstChildNamed(node, name);
        node = next ? next : AppendElement(node, name);
    }
    return node;
}

XmlNode TXMLTag::AddTag(XmlNode start, TagPath path) {
    const auto names = path.names();
    // Every step but the last is found or created, and the last is always appended new, so
    // repeated calls build sibling elements of the same name.
    if (!IsElement(start) || names.empty()) return nullptr;
    XmlNode parent = FindOrAddTag(start, TagPath(names.first(names.size() - 1)));
    return AppendElement(parent, StepName(names.back()));
}

XmlNode TXMLTag::InsertTag(XmlNode start, TagPath path) {
    const auto names = path.names();
    // Needs an element parent for start, so nothing can be inserted before the root. Missing
    // intermediate steps are created below start, while the new element goes directly before start
    // among its siblings.
    if (!IsElement(start) || names.empty() || !IsElement(start->parent)) return nullptr;
    FindOrAddTag(start, TagPath(names.first(names.size() - 1)));
    XmlNode node = NewElement(start->doc, StepName(names.back()));
    LinkBefore(start, node);
    return node;
}

void TXMLTag::DeleteTag(XmlNode start, TagPath path) {
    // Only the first match goes, together with the indentation before it.
    if (XmlNode node = FindTag(start, path)) RemoveWithIndent(node);
}

XmlNode TXMLTag::NextSameTag(XmlNode element) {
    if (!IsElement(element)) return nullptr;
    // Non-element nodes and other names are skipped, so FindTag followed by repeated NextSameTag
    // visits every sibling of one name.
    for (XmlNode c = element->next; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, element->name)) return c;
    return nullptr;
}

XmlNode TXMLTag::CopyTag(XmlNode parent, XmlNode source, std::optional<std::string_view> newName) {
    if (!IsElement(parent) || source == nullptr) return nullptr;
    // The new name is checked before anything is copied, so a bad name throws with the tree
    // unchanged.
    const std::optional<std::string> name = newName ? std::optional(CheckedName(*newName)) : std::nullopt;
    // A deep copy into parent's document, which may differ from source's, appended after parent's
    // existing children.
    XmlNode copy = xmlDocCopyNode(source, parent->doc, 1);
    if (!copy) return nullptr;
    if (name && IsElement(copy)) xmlNodeSetName(copy, X(name->c_str()));
    LinkLast(parent, copy);
    return copy;
}

void TXMLTag::CopyChildren(XmlNode destination, XmlNode source) {
    if (!IsElement(destination) || source == nullptr) return;
    // Every child is copied, whitespace texts and comments included, and appended after the
    // destination's existing children.
    for (XmlNode c = source->children; c; c = c->next) {
        XmlNode copy = xmlDocCopyNode(c, destination->doc, 1);
        if (copy) LinkLast(destination, copy);
    }
}

void TXMLTag::ClearTag(XmlNode start, TagPath path) {
    XmlNode node = FindTag(start, path);
    if (!node) return;
    // Removes texts and elements alike; attributes of the element stay.
    while (node->children)
        RemoveNode(node->children);
}

std::string TXMLTag::TagName(XmlNode element) {
    return IsElement(element) ? std::string(View(element->name)) : "";
}

XmlNode TXMLTag::ParentTag(XmlNode element) {
    // The root gets nullptr, since its parent is the document node and not an element.
    return element && IsElement(element->parent) ? element->parent : nullptr;
}

XmlNode TXMLTag::FirstChildTag(XmlNode element) {
    if (!IsElement(element)) return nullptr;
    for (XmlNode c = element->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return c;
    return nullptr;
}

XmlNode TXMLTag::NextSiblingTag(XmlNode element) {
    // Any node may start the search, not only an element.
    if (!element) return nullptr;
    for (XmlNode c = element->next; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return c;
    return nullptr;
}

// --- element text ---

std::optional<std::string> TXMLTag::TagValue(XmlNode element) {
    // Only the first value node is returned, not a joined text: for <a>x<b/>y</a> the result is
    // "x".
    XmlNode value = ValueNode(element);
    if (!value) return std::nullopt;
    return std::string(View(value->content));
}

namespace {

XmlNode NamedOrSelf(const TXMLTag& xml, XmlNode start, std::string_view name) {
    // An empty name means the start itself, if it is an element.
    if (name.empty()) return IsElement(start) ? start : nullptr;
    return xml.FindTag(start, name);
}

} // namespace

std::string TXMLTag::ReadText(XmlNode start, std::string_view name, std::string_view def) const {
    XmlNode element = NamedOrSelf(*this, start, name);
    // The default applies only when the element is missing; an element without a value reads as
    // "".
    if (!element) return std::string(def);
    return TagValue(element).value_or(std::string());
}

std::int64_t TXMLTag::ReadTextInt(XmlNode start, std::string_view name, std::int64_t def) const {
    XmlNode element = NamedOrSelf(*this, start, name);
    // A present element without a value gives whatever ReadInteger makes of "", not def; the float
    // and bool readers below do the same.
    return element ? ReadInteger(TagValue(element).value_or(std::string())) : def;
}

double TXMLTag::ReadTextFloat(XmlNode start, std::string_view name, double def) const {
    XmlNode element = NamedOrSelf(*this, start, name);
    return element ? ReadNumber(TagValue(element).value_or(std::string())) : def;
}

bool TXMLTag::ReadTextBool(XmlNode start, std::string_view name, bool def) const {
    XmlNode element = NamedOrSelf(*this, start, name);
    return element ? ReadBoolean(TagValue(element).value_or(std::string())) : def;
}

XmlNode TXMLTag::WriteText(XmlNode start, std::string_view value, std::string_view name) {
    // With a name, the element is found or created; with none, start must itself be an element.
    XmlNode element = name.empty() ? (IsElement(start) ? start : nullptr) : FindOrAddTag(start, name);
    if (!element) return nullptr;
    XmlNode text = element->children;
    // The first text or CDATA child is rewritten, even one after child elements; any later texts
    // stay.
    while (text && !IsText(text))
        text = text->next;
    if (text && text->type == XML_TEXT_NODE) {
        SetTextContent(text, value);
    } else if (text) { // a CDATA section gives way to a plain text, which holds any value
        XmlNode plain = NewText(element->doc, value);
        xmlReplaceNode(text, plain);
        xmlFreeNode(text);
    } else {
        LinkLast(element, NewText(element->doc, value));
    }
    return element;
}

XmlNode TXMLTag::WriteTextInt(XmlNode start, std::int64_t value, std::string_view name) {
    return WriteText(start, WriteInteger(value), name);
}

XmlNode TXMLTag::WriteTextFloat(XmlNode start, double value, std::string_view name) {
    return WriteText(start, WriteFloat(value), name);
}

XmlNode TXMLTag::WriteTextBool(XmlNode start, bool value, std::string_view name) {
    return WriteText(start, WriteBoolean(value), name);
}

XmlNode TXMLTag::WriteTextOrDelete(XmlNode start, std::string_view value, std::string_view name) {
    // A blank value (empty, or only bytes up to the space) deletes instead of writing. The
    // function then returns nullptr, and a deleted start pointer becomes dangling for the caller.
    if (!IsBlankText(value)) return WriteText(start, value, name);
    if (name.empty()) {
        // Without a name the start itself is removed, unless it is the root.
        if (IsElement(start) && IsElement(start->parent)) RemoveWithIndent(start);
        return nullptr;
    }
    DeleteTag(start, name);
    return nullptr;
}

XmlNode TXMLTag::AddText(XmlNode start, std::string_view value, std::string_view name) {
    // Always a new element, even when one of that name exists.
    XmlNode element = AddTag(start, name);
    return element ? WriteText(element, value) : nullptr;
}

// --- attributes ---

XmlAttr TXMLTag::FindAttr(XmlNode element, std::string_view name) {
    if (!IsElement(element)) return nullptr;
    // Namespaced attributes are never matched, even with the same local name.
    for (XmlAttr a = element->properties; a; a = a->next)
        if (a->ns == nullptr && View(a->name) == name) return a;
    return nullptr;
}

namespace {

std::optional<std::string> AttrValue(XmlNode element, std::string_view name) {
    XmlAttr attr = TXMLTag::FindAttr(element, name);
    // Missing gives nullopt and a childless attribute gives "", so readers can tell absent from
    // empty.
    if (!attr) return std::nullopt;
    XmlNode c = attr->children;
    if (c == nullptr) return std::string();
    if (c->next == nullptr && c->type == XML_TEXT_NODE) return std::string(View(c->content));
    // A value made of several nodes is joined with entity references replaced, and the libxml2
    // buffer is freed after copying.
    xmlChar* joined = xmlNodeListGetString(element->doc, c, 1);
    std::string value(View(joined));
    xmlFree(joined);
    return value;
}

} // namespace

std::string TXMLTag::ReadAttr(XmlNode element, std::string_view name, std::string_view def) {
    // The default applies only to a missing attribute; an empty one reads as "".
    return AttrValue(element, name).value_or(std::string(def));
}

std::int64_t TXMLTag::ReadAttrInt(XmlNode element, std::string_view name, std::int64_t def) {
    const auto v = AttrValue(element, name);
    return v ? ReadInteger(*v) : def;
}

double TXMLTag::ReadAttrFloat(XmlNode element, std::string_view name, double def) {
    const auto v = AttrValue(element, name);
    return v ? ReadNumber(*v) : def;
}

bool TXMLTag::ReadAttrBool(XmlNode element, std::string_view name, bool def) {
    const auto v = AttrValue(element, name);
    return v ? ReadBoolean(*v) : def;
}

void TXMLTag::WriteAttr(XmlNode element, std::optional<std::string_view> value, std::string_view name) {
    // A nullopt value writes nothing. The attribute name is validated like an element name and
    // throws when invalid.
    if (!IsElement(element) || !value) return;
    const std::string key = CheckedName(name);
    const std::string clean = CleanText(*value);
    // An attribute already holding the cleaned value is left alone.
    if (const XmlAttr present = FindAttr(element, name); present && HoldsText(present, clean)) return;
    // xmlSetProp stores the value as plain text (no entity parsing), which is what a value is.
    xmlSetProp(element, X(key.c_str()), X(clean.c_str()));
}

void TXMLTag::WriteAttrInt(XmlNode element, std::int64_t value, std::string_view name) {
    WriteAttr(element, WriteInteger(value), name);
}

void TXMLTag::WriteAttrFloat(XmlNode element, double value, std::string_view name) {
    WriteAttr(element, WriteFloat(value), name);
}

void TXMLTag::WriteAttrBool(XmlNode element, bool value, std::string_view name) {
    WriteAttr(element, WriteBoolean(value), name);
}

void TXMLTag::WriteAttrOrRemove(XmlNode element, std::string_view value, std::string_view name) {
    // Blank follows IsBlankText, so a value of only control characters also removes the attribute.
    if (IsBlankText(value))
        RemoveAttr(element, name);
    else
        WriteAttr(element, value, name);
}

void TXMLTag::RemoveAttr(XmlNode element, std::string_view name) {
    // Nothing happens when the attribute is absent or the node is not an element.
    if (XmlAttr attr = FindAttr(element, name)) xmlRemoveProp(attr);
}

// --- binary data ---

std::optional<std::string> TXMLTag::ReadBinary(XmlNode start, std::string_view name) const {
    XmlNode element = NamedOrSelf(*this, start, name);
    // A missing element, or one without a value, gives nullopt rather than an error.
    const std::optional<std::string> text = TagValue(element);
    if (!text) return std::nullopt;
    std::optional<std::string> bytes = DecodeBase64(*text);
    if (!bytes) throw EBINDataFormatError();
    // Decoded bytes without the PBIN marker are returned as they are; marked ones must unpack or
    // the call throws.
    if (!HasPackedMagic(*bytes, "PBIN")) return bytes;
    std::optional<std::string> unpacked = UnpackPacked(*bytes);
    if (!unpacked) throw EBINDataFormatError();
    return unpacked;
}

} // namespace kivora

/*
 * Wraps libxml2 so that .xlsx parts can be written into memory and read back as a stream.
 * PartWriter drives a text writer into an xmlBuffer: Start, Attr and Text calls nest until Finish
 * closes the document and copies out the bytes. PartReader pulls bytes through a PartInput
 * callback, walking the part node by node with Next. Attr, HasAttr, ElementText and Skip then read
 * or step over the current element. Every libxml2 failure becomes an EXlsxError, and an optional
 * hold callback lets a caller charge the bytes a part makes it keep.
 */
#include "core/workbook/XlsxXml.h"

#include "core/workbook/XlsxFile.h"

#include <fmt/format.h>

namespace kivora::xlsx {

namespace {
// No external entities, no DTD loading, no network. Text nodes and attribute values keep libxml2's
// ceiling of 10 MB each: a cell holds at most 32,767 characters.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// A text this long or shorter lives inside its string object.
constexpr std::size_t kShortText = 15;

// libxml2 takes unsigned xmlChar strings, so literal names and converted texts go through this
// cast.
const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Control characters cannot stand in XML; SpreadsheetML spells them "_x0001_".
std::string XmlSafe(std::string_view text) {
    // Each control byte grows to seven characters, so the reserve is only a lower bound. Byte
    // 0x01, for example, becomes "_x0001_".
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Tab, line feed and carriage return are the only controls below 0x20 that XML allows, so
        // they pass through unchanged.
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
            out += fmt::format("_x{:04X}_", u);
        else
            out += c;
    }
    return out;
}
} // namespace

// A null name, as libxml2 returns for an absent attribute or value, becomes an empty view rather
// than a crash in the string_view constructor.
std::string_view NameOf(const xmlChar* name) {
    return name ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view();
}

// The writer is attached to buffer_, so everything written collects in memory. The document is
// declared as version 1.0, UTF-8 and standalone.
PartWriter::PartWriter() {
    buffer_ = xmlBufferCreate();
    writer_ = buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr;
    // Either allocation failing leaves the object unusable, so the constructor throws instead of
    // leaving a null writer behind.
    if (!writer_) throw std::bad_alloc();
    Check(xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", "yes"));
}

PartWriter::~PartWriter() {
    if (writer_) xmlFreeTextWriter(writer_);
    if (buffer_) xmlBufferFree(buffer_);
}

// libxml2's text writer returns a negative count on failure. Any such result aborts the part with
// one message.
void PartWriter::Check(int rc) {
    if (rc < 0) throw EXlsxError("Excel ブックの部品を書き出せません。");
}

PartWriter& PartWriter::Start(const char* name) {
    Check(xmlTextWriterStartElement(writer_, X(name)));
    return *this;
}

// The value is escaped with XmlSafe first. libxml2 then applies its own escaping of markup
// characters when it writes the attribute.
PartWriter& PartWriter::Attr(const char* name, std::string_view value) {
    const std::string text = XmlSafe(value);
    Check(xmlTextWriterWriteAttribute(writer_, X(name), X(text.c_str())));
    return *this;
}

PartWriter& PartWriter::Attr(const char* name, long long value) {
    return Attr(name, std::to_string(value));
}

PartWriter& PartWriter::Attr(const char* name, double value) {
    // fmt prints the shortest text that reads back as the same double, so 0.5 is written as "0.5".
    return Attr(name, fmt::format("{}", value));
}

PartWriter& PartWriter::Text(std::string_view text) {
    const std::string copy = XmlSafe(text);
    Check(xmlTextWriterWriteString(writer_, X(copy.c_str())));
    return *this;
}

PartWriter& PartWriter::End() {
    Check(xmlTextWriterEndElement(writer_));
    return *this;
}

// EndDocument closes any elements still open. The writer is freed and nulled so that the
// destructor releases only the buffer. Finish is meant to be called once, after the last element.
std::string PartWriter::Finish() {
    Check(xmlTextWriterEndDocument(writer_));
    xmlFreeTextWriter(writer_);
    writer_ = nullptr;
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                       static_cast<std::size_t>(xmlBufferLength(buffer_)));
}

// The parser reads lazily through the lambda, with input_ as its context, so input_ must stay
// alive as long as reader_ does. part_ serves as the document's URL in libxml2 and as the name
// shown in error messages.
PartReader::PartReader(std::unique_ptr<PartInput> input, std::string part)
    : input_(std::move(input)), part_(std::move(part)) {
    // The lambda captures nothing, so it converts to the plain function pointer that
    // xmlReaderForIO expects.
    const auto read = [](void* context, char* buffer, int size) {
        return static_cast<PartInput*>(context)->Read(buffer, size);
    };
    reader_ = xmlReaderForIO(read, nullptr, input_.get(), part_.c_str(), nullptr, kParseOptions);
    if (!reader_) Fail();
}

PartReader::~PartReader() {
    if (reader_) xmlFreeTextReader(reader_);
}

// The input's own failure, such as a size ceiling that was passed, is reported in place of the
// generic message about a broken part. Fail always throws.
void PartReader::Fail() const {
    if (input_) {
        const std::string failure = input_->Failure();
        if (!failure.empty()) throw EXlsxError(failure);
    }
    throw EXlsxError(fmt::format("Excel ブックの部品 {} が壊れています。", part_));
}

// Parse errors, a DOCTYPE node and nesting deeper than 64 levels all end in Fail. A return code of
// 0 is the normal end of the part.
bool PartReader::Next() {
    const int rc = xmlTextReaderRead(reader_);
    if (rc < 0) Fail();
    if (rc == 0) {
        // A part that ended without a document element is broken too.
        return false;
    }
    if (xmlTextReaderNodeType(reader_) == XML_READER_TYPE_DOCUMENT_TYPE) Fail();
    if (Depth() > 64) Fail();
    // Each element start is charged perElement_ bytes, and only when a hold callback and a
    // non-zero amount have both been set.
    if (hold_ && perElement_ > 0 && IsStart()) hold_(perElement_);
    return true;
}

bool PartReader::IsStart() const {
    return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT;
}
bool PartReader::IsEnd() const {
    return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_END_ELEMENT;
}
bool PartReader::IsEmpty() const {
    return xmlTextReaderIsEmptyElement(reader_) == 1;
}
int PartReader::Depth() const {
    return xmlTextReaderDepth(reader_);
}
std::string_view PartReader::Name() const {
    return NameOf(xmlTextReaderConstLocalName(reader_));
}

// An absent attribute and an empty one both come back as "", so callers use HasAttr to tell them
// apart.
std::string PartReader::Attr(const char* name) const {
    // Attributes are matched by local name, whatever their prefix.
    std::string value;
    if (xmlTextReaderMoveToFirstAttribute(reader_) != 1) return value;
    do {
        if (NameOf(xmlTextReaderConstLocalName(reader_)) == name) {
            value = std::string(NameOf(xmlTextReaderConstValue(reader_)));
            // Values of up to kShortText (15) characters are not charged. A 16-character value
            // charges 16.
            if (hold_ && value.size() > kShortText) hold_(value.size());
            break;
        }
    } while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
    // Moving through the attributes repositions the reader, so it is moved back to the element.
    // Otherwise IsEmpty, Depth and Name would describe the last attribute visited.
    xmlTextReaderMoveToElement(reader_);
    return value;
}

bool PartReader::HasAttr(const char* name) const {
    bool found = false;
    if (xmlTextReaderMoveToFirstAttribute(reader_) != 1) return false;
    do {
        if (NameOf(xmlTextReaderConstLocalName(reader_)) == name) found = true;
    } while (!found && xmlTextReaderMoveToNextAttribute(reader_) == 1);
    xmlTextReaderMoveToElement(reader_);
    return found;
}

// For an empty element the reader does not move. Otherwise Next runs until the end tag at the
// element's own depth, so the reader finishes on that end tag. Text inside nested elements is
// joined into the result in document order.
std::string PartReader::ElementText() {
    std::string text;
    if (IsEmpty()) return text;
    const int depth = Depth();
    while (Next()) {
        const int type = xmlTextReaderNodeType(reader_);
        if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
            type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_CDATA) {
            const std::string_view piece = NameOf(xmlTextReaderConstValue(reader_));
            text += piece;
            // Each piece is charged once the gathered text passes 15 characters. With pieces of 10
            // and 10, the second piece takes the total to 20 and is charged 10.
            if (hold_ && text.size() > kShortText) hold_(piece.size());
        } else if (IsEnd() && Depth() == depth)
            break;
    }
    return text;
}

// The reader stops on the matching end tag, which libxml2 reports at the same depth as the start
// tag. An empty element has no end tag, so nothing is read.
void PartReader::Skip() {
    if (IsEmpty()) return;
    const int depth = Depth();
    while (Next())
        if (IsEnd() && Depth() == depth) break;
}

} // namespace kivora::xlsx

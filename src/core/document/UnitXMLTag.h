#pragma once
// TXMLTag: the one class through which Kivora reads and writes XML. Elements are addressed by
// paths of tag names; values are read and written as text (UTF-8 in memory), integers, reals and
// booleans; files are "Shift_JIS" (CP932) and saved indented.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct _xmlNode;
struct _xmlDoc;
struct _xmlAttr;

namespace kivora {

// An element of a TXMLTag document, or nullptr for none. Every operation accepts none.
using XmlNode = _xmlNode*;
using XmlAttr = _xmlAttr*;

// A parse error: "[severity] file(position): Error #code -- NodeName: name".
class EXMLParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A file that cannot be opened, read or written; the message names the file.
class EXMLFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// "XMLファイルの形式に誤りがあります。"
class EXMLEncryptionFormatError : public std::runtime_error {
public:
    EXMLEncryptionFormatError();
};
// "バイナリーデータの形式に誤りがあります。"
class EBINDataFormatError : public std::runtime_error {
public:
    EBINDataFormatError();
};

// A path of one or more tag names. Up to two leading "%" of each name are dropped when used.
// Built from one name or a braced list: FindTag(root, {"鏡ブロック", "工期自"}). It only views
// its names, so it lives no longer than the call it is written in.
class TagPath {
public:
    TagPath(const char* name) : one_(name), names_(&one_, 1) {}
    TagPath(std::string_view name) : one_(name), names_(&one_, 1) {}
    TagPath(const std::string& name) : one_(name), names_(&one_, 1) {}
    TagPath(std::initializer_list<std::string_view> names) : names_(names.begin(), names.size()) {}
    TagPath(std::span<const std::string_view> names) : names_(names) {}
    TagPath(const TagPath& other)
        : one_(other.one_), names_(other.names_.data() == &other.one_ ? std::span(&one_, 1) : other.names_) {}
    TagPath& operator=(const TagPath&) = delete;

    std::span<const std::string_view> names() const { return names_; }

private:
    std::string_view one_;
    std::span<const std::string_view> names_;
};

class TXMLTag {
public:
    TXMLTag();
    virtual ~TXMLTag();
    TXMLTag(const TXMLTag&) = delete;
    TXMLTag& operator=(const TXMLTag&) = delete;

    // Drops the document and starts a new empty one.
    virtual void Clear();

    // --- document level ---
    void NewDocument();                // Clear, then find or create the root element
    void Assign(const TXMLTag& other); // Clear, then a deep copy of the other's root
    // Clear, then take the other's document as it is, leaving the other empty: what Assign does
    // without copying, for a document loaded only to be handed over.
    void TakeContent(TXMLTag& other);
    XmlNode RootTag() const;
    XmlNode RootTagCreate();
    void SetEncoding(std::string encoding); // the declaration's name; "Shift_JIS" by default
    const std::string& Encoding() const { return encoding_; }
    void SetIndent(bool on, std::string step = "  ");
    void SetRootName(std::optional<std::string> name); // none means "ROOT"
    const std::string& RootName() const { return rootName_; }

    // Loads a file; a failed load raises and leaves this object holding an empty document.
    void LoadFromFile(const std::filesystem::path& path);
    // As LoadFromFile, accepting the packed variant ("PXML" header, zlib stream).
    void LoadPackedFile(const std::filesystem::path& path);
    // Parses XML bytes as they would be in a file (the declaration names their encoding).
    void LoadFromBytes(std::string_view bytes, std::string_view systemId = "");
    // Parses a UTF-8 text; an encoding named in its declaration is ignored.
    void LoadFromString(std::string_view utf8Text);

    // Re-indents (when on) and writes the file: a new file beside the old one, flushed and
    // renamed over it, so that a failed write leaves the old file as it was.
    void SaveToFile(const std::filesystem::path& path);
    // The bytes SaveToFile would write.
    std::string SaveToBytes();

    // --- elements ---
    XmlNode FindTag(XmlNode start, TagPath path) const;
    XmlNode FindOrAddTag(XmlNode start, TagPath path);
    XmlNode AddTag(XmlNode start, TagPath path);
    XmlNode InsertTag(XmlNode start, TagPath path);
    void DeleteTag(XmlNode start, TagPath path);
    static XmlNode NextSameTag(XmlNode element);
    XmlNode CopyTag(XmlNode parent, XmlNode source, std::optional<std::string_view> newName = std::nullopt);
    void CopyChildren(XmlNode destination, XmlNode source);
    void ClearTag(XmlNode start, TagPath path);

    // Navigation helpers for walking a tree.
    static std::string TagName(XmlNode element);
    static XmlNode ParentTag(XmlNode element);
    static XmlNode FirstChildTag(XmlNode element);
    static XmlNode NextSiblingTag(XmlNode element);

    // --- element text. An empty name means the start element itself. ---
    // The element's value: its first text child that, trimmed of spaces and ideographic spaces, is
    // not exactly one line feed; none when it has no such child.
    static std::optional<std::string> TagValue(XmlNode element);
    std::string ReadText(XmlNode start, std::string_view name = {}, std::string_view def = {}) const;
    std::int64_t ReadTextInt(XmlNode start, std::string_view name, std::int64_t def = 0) const;
    double ReadTextFloat(XmlNode start, std::string_view name, double def = 0) const;
    bool ReadTextBool(XmlNode start, std::string_view name, bool def = false) const;
    XmlNode WriteText(XmlNode start, std::string_view value, std::string_view name = {});
    XmlNode WriteTextInt(XmlNode start, std::int64_t value, std::string_view name = {});
    XmlNode WriteTextFloat(XmlNode start, double value, std::string_view name = {});
    XmlNode WriteTextBool(XmlNode start, bool value, std::string_view name = {});
    // Deletes the named child (with an empty name: start itself) when the value trimmed of blanks
    // is empty, else writes it.
    XmlNode WriteTextOrDelete(XmlNode start, std::string_view value, std::string_view name);
    // Always appends a new child of that name with the value.
    XmlNode AddText(XmlNode start, std::string_view value, std::string_view name);

    // --- attributes ---
    static XmlAttr FindAttr(XmlNode element, std::string_view name);
    static std::string ReadAttr(XmlNode element, std::string_view name, std::string_view def = {});
    static std::int64_t ReadAttrInt(XmlNode element, std::string_view name, std::int64_t def = 0);
    static double ReadAttrFloat(XmlNode element, std::string_view name, double def = 0);
    static bool ReadAttrBool(XmlNode element, std::string_view name, bool def = false);
    static void WriteAttr(XmlNode element, std::optional<std::string_view> value, std::string_view name);
    static void WriteAttrInt(XmlNode element, std::int64_t value, std::string_view name);
    static void WriteAttrFloat(XmlNode element, double value, std::string_view name);
    static void WriteAttrBool(XmlNode element, bool value, std::string_view name);
    static void WriteAttrOrRemove(XmlNode element, std::string_view value, std::string_view name);
    static void RemoveAttr(XmlNode element, std::string_view name);

    // --- binary data (parameter file) ---
    // The element's value decoded from Base64 and unpacked when it carries the "PBIN" header;
    // none when the element is missing or has no value.
    std::optional<std::string> ReadBinary(XmlNode start, std::string_view name) const;

    // Sets the whitespace before every child element and before the end of an element with
    // element children to the indentation of its level, inserting it where there is none.
    void Reindent();

protected:
    _xmlDoc* document() const { return doc_; }

private:
    _xmlDoc* doc_ = nullptr;
    std::string indentStep_ = "  ";
    bool indentOn_ = false;
    std::string encoding_ = "Shift_JIS";
    std::string rootName_ = "ROOT";
    // The size of the last file loaded or saved: the output buffer of a save is reserved to it, so a
    // large document is not copied over and over while it grows.
    std::size_t sizeHint_ = 0;
};

} // namespace kivora

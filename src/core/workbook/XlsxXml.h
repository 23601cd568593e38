#pragma once
// Small wrappers over libxml2's text writer and stream reader for the parts of an .xlsx file.
#include <cstddef>
#include <functional>
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>
#include <memory>
#include <string>
#include <string_view>

namespace kivora::xlsx {

// Writes one XML part into memory; Finish() returns its bytes.
class PartWriter {
public:
    PartWriter();
    ~PartWriter();
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    PartWriter& Start(const char* name);
    PartWriter& Attr(const char* name, std::string_view value);
    PartWriter& Attr(const char* name, long long value);
    PartWriter& Attr(const char* name, double value);
    PartWriter& Text(std::string_view text);
    PartWriter& End();
    // An element with only attributes: Empty("x", {{"a", "1"}}) is shorter spelled with Start/End.
    std::string Finish();

private:
    void Check(int rc);
    xmlBufferPtr buffer_ = nullptr;
    xmlTextWriterPtr writer_ = nullptr;
};

// The bytes of a part as the parser asks for them, so that a part is never held whole.
class PartInput {
public:
    virtual ~PartInput() = default;
    // Up to size bytes into buffer; 0 at the end, -1 on a failure.
    virtual int Read(char* buffer, int size) = 0;
    // The message for a failure of the input itself (a ceiling passed, a broken stream); empty
    // when the input did not fail.
    virtual std::string Failure() const = 0;
};

// Reads one XML part as a stream of nodes; raises EXlsxError for a broken part or a DTD.
class PartReader {
public:
    // The parser pulls the bytes from input as it goes.
    PartReader(std::unique_ptr<PartInput> input, std::string part);
    ~PartReader();
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // Moves to the next node; false at the end of the part.
    bool Next();
    bool IsStart() const;
    bool IsEnd() const;
    bool IsEmpty() const;
    int Depth() const;
    // Local name of the current node.
    std::string_view Name() const;
    std::string Attr(const char* name) const;
    bool HasAttr(const char* name) const;
    // The text of the current element (its descendants' text), moving past its end.
    std::string ElementText();
    // Skips the current element's children.
    void Skip();
    const std::string& Part() const { return part_; }
    // What an element started is reckoned to hold once read into a model.
    static constexpr std::size_t kElementBytes = 256;
    // hold is called with perElement for each element started (when not 0) and with the length of
    // each text that ElementText gathers and each attribute value that Attr returns (beyond what
    // fits inside a string object), so that a caller can bound what a part makes it hold.
    void OnHold(std::size_t perElement, std::function<void(std::size_t bytes)> hold) {
        perElement_ = perElement;
        hold_ = std::move(hold);
    }

private:
    [[noreturn]] void Fail() const;
    std::unique_ptr<PartInput> input_;
    std::function<void(std::size_t)> hold_;
    std::size_t perElement_ = 0;
    xmlTextReaderPtr reader_ = nullptr;
    std::string part_;
};

std::string_view NameOf(const xmlChar* name);

} // namespace kivora::xlsx

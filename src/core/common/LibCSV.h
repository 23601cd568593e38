#pragma once
// One CSV line as a list of fields: the "csv" value kind of documents, the reference CSV files and the
// weather series files. Texts are UTF-8; converting a CP932 line is done where the file is read.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

class TCSVList {
public:
    TCSVList() = default;
    explicit TCSVList(std::string_view line) { SetText(line); }

    // Parses a line, replacing the fields. Blanks (codes 0 to 32) before the first field are skipped.
    // A field that begins with a double quote runs to the closing quote, "" standing for one quote (an
    // unclosed quote runs to the end of the line); any other field runs up to the next comma or control
    // character (code below 32), inner and trailing spaces kept. After a field, blanks are skipped and
    // one comma with the blanks after it is consumed. An empty field between two commas is kept; a
    // trailing comma adds no field. A NUL byte counts as a control character like the others.
    void SetText(std::string_view line);
    // Joins the fields with commas. A field holding a space, a control character, a double quote or a
    // comma is quoted with inner quotes doubled; with the always-quote flag every field is quoted. An
    // empty last field is written as "" so that the line reads back with the same number of fields
    // (for a single empty field that gives "").
    std::string Text() const;

    bool AlwaysQuote() const { return alwaysQuote_; }
    void SetAlwaysQuote(bool on) { alwaysQuote_ = on; }

    std::size_t Count() const { return fields_.size(); }
    bool Empty() const { return fields_.empty(); }
    void Clear() { fields_.clear(); }
    void Add(std::string field) { fields_.push_back(std::move(field)); }
    const std::string& operator[](std::size_t index) const { return fields_[index]; }
    const std::vector<std::string>& Fields() const { return fields_; }

    // Typed reads by field index. Text: an empty or absent field gives the default. Numbers and
    // booleans follow the number rule: an absent field (also a negative index) gives the default, a
    // present field is read as it stands, so an empty one reads 0 (false).
    std::string ReadText(int index, std::string_view def = {}) const;
    std::int64_t ReadInt(int index, std::int64_t def = 0) const;
    double ReadFloat(int index, double def = 0) const;
    bool ReadBool(int index, bool def = false) const;

    // Typed writes; the list grows with empty fields up to the index. A negative index throws
    // std::out_of_range. Reals are written "0.########", booleans "1"/"0".
    void WriteText(int index, std::string_view value);
    void WriteInt(int index, std::int64_t value);
    void WriteFloat(int index, double value);
    void WriteBool(int index, bool value);

private:
    const std::string* Field(int index) const;

    std::vector<std::string> fields_;
    bool alwaysQuote_ = false;
};

// A CSV text that ends inside a quoted field; line is the 1-based line on which the field opened.
class ECSVUnclosedQuote : public std::runtime_error {
public:
    explicit ECSVUnclosedQuote(int line);
    int Line() const { return line_; }

private:
    int line_;
};

// Splits the text of a whole CSV file into records, one for each TCSVList line. A line end (LF or
// CR LF) ends a record, except inside a quoted field, where it belongs to the field and is kept as
// LF (RFC 4180); a quote opens a quoted field only where TCSVList reads one (at the start of a
// field). The line ends that end records are dropped, so a record starts on line 1 + the number of
// records and LFs before it. Raises ECSVUnclosedQuote when the text ends inside a quoted field.
std::vector<std::string> SplitCSVRecords(std::string_view text);

} // namespace kivora

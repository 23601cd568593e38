/*
 * Reads and writes one CSV line as a vector of fields, and splits a whole CSV text into such
 * lines. SetText walks the line with SkipBlanks, ReadQuoted and ReadPlain. Text joins the fields
 * back, quoting only where NeedsQuotes, the last-field rule or the flag asks for it. The typed
 * Read and Write methods go through Field and WriteText and convert with the number-text
 * functions. SplitCSVRecords tracks field starts and quotes by the same byte rules as SetText, so
 * a line end inside a quoted field stays in its record.
 */
#include "core/common/LibCSV.h"

#include "core/common/NumberText.h"

#include <fmt/format.h>
#include <stdexcept>

namespace kivora {

namespace {

// Bytes are compared one by one: every byte of a multi-byte UTF-8 character is 0x80 or above, so it is
// never taken for a blank, a control character, a quote or a comma.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 32;
}

std::size_t SkipBlanks(std::string_view s, std::size_t pos) {
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    return pos;
}

// A quoted field starting at the opening quote; pos ends after the closing quote (or at the end).
std::string ReadQuoted(std::string_view s, std::size_t& pos) {
    // The opening quote is skipped. A quote followed by another quote gives one quote and reading
    // goes on; any other quote ends the field. Example: "b""c" reads as b"c.
    std::string field;
    ++pos;
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c != '"') {
            field.push_back(c);
        } else if (pos < s.size() && s[pos] == '"') {
            field.push_back('"');
            ++pos;
        } else {
            break;
        }
    }
    return field;
}

std::string ReadPlain(std::string_view s, std::size_t& pos) {
    const std::size_t start = pos;
    // Stops at a comma or control character without consuming it, and keeps spaces, so "a ,b"
    // gives "a " for the first field.
    while (pos < s.size() && s[pos] != ',' && !IsControl(s[pos]))
        ++pos;
    return std::string(s.substr(start, pos - start));
}

bool NeedsQuotes(std::string_view field) {
    // IsBlank covers spaces and every control character, so a field holding a tab or a line end is
    // quoted as well.
    for (char c : field)
        if (IsBlank(c) || c == '"' || c == ',') return true;
    return false;
}

void AppendQuoted(std::string& out, std::string_view field) {
    out.push_back('"');
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

} // namespace

void TCSVList::SetText(std::string_view line) {
    fields_.clear();
    // Example: the line `  a , "b""c",,` gives the fields "a ", b"c and an empty field. The
    // trailing comma adds nothing.
    std::size_t pos = SkipBlanks(line, 0);
    while (pos < line.size()) {
        fields_.push_back(line[pos] == '"' ? ReadQuoted(line, pos) : ReadPlain(line, pos));
        pos = SkipBlanks(line, pos);
        // Only one comma is consumed. If another comma follows, the next pass reads an empty plain
        // field there. A comma at the very end leaves pos at the end, so the loop adds no field.
        if (pos < line.size() && line[pos] == ',') pos = SkipBlanks(line, pos + 1);
    }
}

std::string TCSVList::Text() const {
    std::string out;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0) out.push_back(',');
        const std::string& field = fields_[i];
        // A bare empty last field would leave a trailing comma, which reads back as no field.
        const bool emptyLast = field.empty() && i + 1 == fields_.size();
        // Example: the fields a and empty are written as a,"" because a,, would read back with one
        // field fewer.
        if (alwaysQuote_ || emptyLast || NeedsQuotes(field)) {
            AppendQuoted(out, field);
        } else {
            out += field;
        }
    }
    return out;
}

const std::string* TCSVList::Field(int index) const {
    // A negative or past-the-end index gives nullptr, which each Read method turns into its
    // default.
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) return nullptr;
    return &fields_[static_cast<std::size_t>(index)];
}

std::string TCSVList::ReadText(int index, std::string_view def) const {
    const std::string* field = Field(index);
    return field && !field->empty() ? *field : std::string(def);
}

std::int64_t TCSVList::ReadInt(int index, std::int64_t def) const {
    const std::string* field = Field(index);
    return field ? ReadInteger(*field) : def;
}

double TCSVList::ReadFloat(int index, double def) const {
    const std::string* field = Field(index);
    return field ? ReadNumber(*field) : def;
}

bool TCSVList::ReadBool(int index, bool def) const {
    const std::string* field = Field(index);
    return field ? ReadBoolean(*field) : def;
}

void TCSVList::WriteText(int index, std::string_view value) {
    if (index < 0) throw std::out_of_range("negative CSV field index");
    const auto at = static_cast<std::size_t>(index);
    // Growing fills the gap with empty strings. Writing index 3 into a one-field list gives four
    // fields, the middle two empty.
    if (fields_.size() <= at) fields_.resize(at + 1);
    fields_[at] = std::string(value);
}

void TCSVList::WriteInt(int index, std::int64_t value) {
    WriteText(index, WriteInteger(value));
}

void TCSVList::WriteFloat(int index, double value) {
    WriteText(index, kivora::WriteFloat(value));
}

void TCSVList::WriteBool(int index, bool value) {
    WriteText(index, WriteBoolean(value));
}

ECSVUnclosedQuote::ECSVUnclosedQuote(int line)
    : std::runtime_error(fmt::format("{}行目の引用符(\")が閉じていません。", line)), line_(line) {}

std::vector<std::string> SplitCSVRecords(std::string_view text) {
    std::vector<std::string> records;
    std::string record;
    bool fieldStart = true; // where SetText would begin a field (blanks before it skipped)
    bool quoted = false;
    int line = 1;
    int quoteLine = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        // CR counts as a line end only when LF follows it. A lone CR stays in the record and,
        // being a control character, ends a field.
        const bool lineEnd = c == '\n' || (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n');
        if (quoted) {
            if (lineEnd) {
                // A CR LF inside quotes is stored as a single LF. line still advances, so
                // quoteLine and the error refer to lines of the source text.
                if (c == '\r') ++pos;
                record.push_back('\n');
                ++line;
                continue;
            }
            record.push_back(c);
            if (c != '"') continue;
            // A doubled quote stays inside the field. A single quote closes it, and fieldStart
            // turns true so that a quote right after it opens a new quoted field, as SetText would
            // after skipping blanks.
            if (pos + 1 < text.size() && text[pos + 1] == '"') {
                record.push_back(text[++pos]);
            } else {
                quoted = false;
                fieldStart = true;
            }
            continue;
        }
        if (lineEnd) {
            if (c == '\r') ++pos;
            // An empty line gives an empty record, because the record is pushed whatever its
            // length.
            records.push_back(std::move(record));
            record.clear();
            fieldStart = true;
            ++line;
            continue;
        }
        record.push_back(c);
        // Blanks leave fieldStart as it is, so a quote after leading spaces still opens a quoted
        // field, while the quote in ab"c does not.
        if (fieldStart && c == '"') {
            quoted = true;
            quoteLine = line;
            fieldStart = false;
        } else if (c == ',' || IsControl(c)) {
            fieldStart = true;
        } else if (!IsBlank(c)) {
            fieldStart = false;
        }
    }
    if (quoted) throw ECSVUnclosedQuote(quoteLine);
    // A last line without a line end is kept, while text that ends with a line end adds no empty
    // record.
    if (!record.empty()) records.push_back(std::move(record));
    return records;
}

} // namespace kivora

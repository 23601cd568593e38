/*
 * Keeps an INI file as a list of lines, each holding its raw CP932 bytes and its own line end,
 * plus a UTF-8 kind, name and value parsed from them. Reads find the first matching section header
 * with FindSection, and FindKey scans the lines below it up to the next header. Writes replace or
 * insert single lines through ParseLine, so the cached name and value always come from the bytes,
 * and they set modified_. UpdateFile writes Bytes(), the joined raw and end of every line, only
 * for a file loaded from disk.
 */
#include "core/settings/IniFile.h"

#include "core/common/Cp932.h"
#include "core/common/NumberText.h"
#include "core/settings/SettingsFileIO.h"
#include "core/settings/SettingsText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace kivora {
namespace fs = std::filesystem;

namespace {

// Strips one pair only when both ends are the same quote: "'a b'" gives a b, while "\"a'" and a
// lone "\"" stay as they are.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string ToCp932(std::string_view text) {
    std::optional<std::string> bytes = TryUtf8ToCp932(text);
    if (!bytes) throw EIniValueError(fmt::format("設定ファイルに書けない文字があります: {}", text));
    return *std::move(bytes);
}

// Each rule follows how ParseLine splits a line. A ']' would end the section name early, an '='
// would move the key's split point, and a key starting with '[' or ';' would read back as a header
// or a comment.
void CheckNames(std::string_view section, std::string_view key) {
    const std::string_view trimmedKey = TrimBlanks(key);
    if (HasLineBreak(section) || section.find(']') != std::string_view::npos || TrimBlanks(section).empty())
        throw EIniValueError(fmt::format("設定ファイルのセクション名が正しくありません: {}", section));
    if (HasLineBreak(key) || key.find('=') != std::string_view::npos || trimmedKey.empty() ||
        trimmedKey.front() == '[' || trimmedKey.front() == ';')
        throw EIniValueError(fmt::format("設定ファイルのキー名が正しくありません: {}", key));
}

// Delphi's StrToIntDef as the INI class reads integers: an optional sign, then decimal digits,
// or hexadecimal ones after "$" or "0x"; hexadecimal covers the 32 bits, so "$FFFFFFFF" is -1.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFull) return std::nullopt;
        // Hexadecimal keeps the low 32 bits as a two's-complement pattern, and a sign negates
        // modulo 2^32: "$80000000" gives INT32_MIN and "-$1" gives -1.
        const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(bits)) : bits;
    }
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    // The magnitude test rejects anything whose conversion to int64 may have wrapped. The range
    // tests then let "-2147483648" through and reject "2147483648".
    if (magnitude > 0x80000000ull || value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<double> ParseFloat(std::string_view text) {
    // from_chars takes no '+' and always reads '.' as the decimal point, whatever the locale.
    // "inf" and "nan" parse but are rejected as not finite, so they read as def.
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

TIniFile::TIniFile(fs::path path) : path_(std::move(path)) {
    // Only a file that could be read sets exists_; otherwise lines_ stays empty and every read
    // gives its default.
    if (const std::optional<std::string> bytes = ReadSettingsFile(path_)) {
        exists_ = true;
        Parse(*bytes);
    }
}

TIniFile TIniFile::FromBytes(std::string_view bytes) {
    TIniFile file;
    file.Parse(bytes);
    return file;
}

TIniFile::Line TIniFile::ParseLine(std::string raw, std::string end) {
    Line line{std::move(raw), Kind::Other, {}, {}, std::move(end)};
    // Only the UTF-8 copy is parsed. raw stays unchanged, so an untouched line is written back
    // byte for byte.
    const std::string text = Cp932ToUtf8(line.raw);
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.starts_with('[')) {
        line.kind = Kind::Section;
        line.name = TrimBlanks(trimmed.substr(1, trimmed.find(']') - 1));
    } else if (!trimmed.starts_with(';')) {
        if (const std::size_t equals = trimmed.find('='); equals != std::string_view::npos) {
            line.kind = Kind::Key;
            line.name = TrimBlanks(trimmed.substr(0, equals));
            line.value = Unquote(TrimBlanks(trimmed.substr(equals + 1)));
        }
    }
    return line;
}

void TIniFile::Parse(std::string_view bytes) {
    lines_.clear();
    bool firstEnd = true;
    while (!bytes.empty()) {
        std::size_t length = bytes.find('\n');
        std::string end;
        if (length == std::string_view::npos) {
            length = bytes.size();
        } else {
            end = "\n";
            // The '\r' before a '\n' goes into the line end. So "a\r\nb" gives line "a" with end
            // "\r\n" and a last line "b" with no end.
            if (length > 0 && bytes[length - 1] == '\r') {
                --length;
                end = "\r\n";
            }
            // Added lines copy the first line end found; a file without any keeps "\r\n".
            if (firstEnd) lineEnd_ = end;
            firstEnd = false;
        }
        lines_.push_back(ParseLine(std::string(bytes.substr(0, length)), end));
        bytes.remove_prefix(std::min(length + end.size(), bytes.size()));
    }
}

std::size_t TIniFile::FindSection(std::string_view section) const {
    const std::string_view wanted = TrimBlanks(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && SameName(lines_[i].name, wanted)) return i;
    }
    // Not found returns lines_.size(), so FindKey and ReadSection start past the end and find
    // nothing.
    return lines_.size();
}

std::optional<std::size_t> TIniFile::FindKey(std::string_view section, std::string_view key) const {
    const std::string_view wanted = TrimBlanks(key);
    // Only the first matching section is searched, and only up to the next header, so keys of a
    // repeated section later in the file are never seen.
    for (std::size_t i = FindSection(section) + 1; i < lines_.size() && lines_[i].kind != Kind::Section;
         ++i) {
        if (lines_[i].kind == Kind::Key && SameName(lines_[i].name, wanted)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> TIniFile::ReadValue(std::string_view section, std::string_view key) const {
    if (const auto index = FindKey(section, key)) return lines_[*index].value;
    return std::nullopt;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    return ReadValue(section, key).value_or(std::string(def));
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    const std::optional<std::string> value = ReadValue(section, key);
    return value ? ParseInteger(*value).value_or(def) : def;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
    const std::optional<std::string> value = ReadValue(section, key);
    return value ? ParseFloat(*value).value_or(def) : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // def becomes 1 or 0. Any other readable integer is true ("$FF", "-1"), and unreadable text
    // keeps def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) < lines_.size();
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindKey(section, key).has_value();
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (line.kind == Kind::Section && std::none_of(names.begin(), names.end(), [&](const std::string& n) {
                return SameName(n, line.name);
            }))
            names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> names;
    for (std::size_t i = FindSection(section) + 1; i < lines_.size() && lines_[i].kind != Kind::Section;
         ++i) {
        if (lines_[i].kind == Kind::Key) names.push_back(lines_[i].name);
    }
    return names;
}

void TIniFile::InsertLine(std::size_t index, std::string_view utf8Text) {
    // The file's last line may have no line end; giving it one keeps the inserted line from
    // joining it. The inserted line also ends with lineEnd_.
    if (index > 0 && lines_[index - 1].end.empty()) lines_[index - 1].end = lineEnd_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index),
                  ParseLine(ToCp932(utf8Text), lineEnd_));
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    CheckNames(section, key);
    if (HasLineBreak(value)) throw EIniValueError(fmt::format("設定ファイルの値に改行は書けません: {}", key));
    // Every text is converted once before anything changes, so that a failure changes nothing.
    const std::string valueBytes = ToCp932(value);
    ToCp932(section);
    ToCp932(key);
    modified_ = true;
    if (const auto index = FindKey(section, key)) {
        // Keep the line's own spelling of the key, up to and with the "=" ("=" is never the second
        // byte of a CP932 character).
        Line& line = lines_[*index];
        // Anything after the old value goes with it, trailing comment included: "Size = 10 ; px"
        // becomes "Size =20".
        std::string raw = line.raw.substr(0, line.raw.find('=') + 1) + valueBytes;
        line = ParseLine(std::move(raw), std::move(line.end));
        return;
    }
    // The value is stored as given, but reads trim it and remove one pair of quotes, so " x " or
    // "'x'" reads back as x.
    const std::string entry = std::string(TrimBlanks(key)) + "=" + std::string(value);
    const std::size_t header = FindSection(section);
    if (header == lines_.size()) {
        // A blank line separates the new section only when the file's last line is not blank.
        if (!lines_.empty() && !TrimBlanks(lines_.back().raw).empty()) InsertLine(lines_.size(), "");
        InsertLine(lines_.size(), "[" + std::string(TrimBlanks(section)) + "]");
        InsertLine(lines_.size(), entry);
        return;
    }
    // The key goes after the section's last key line, so comments and blank lines before the next
    // header stay below it. A section with no keys gets the key right after its header.
    std::size_t after = header;
    for (std::size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i) {
        if (lines_[i].kind == Kind::Key) after = i;
    }
    InsertLine(after + 1, entry);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    // Qualified so the free number-to-text functions are called, not these members of the same
    // names.
    WriteString(section, key, kivora::WriteInteger(value));
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    WriteString(section, key, kivora::WriteFloat(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, kivora::WriteBoolean(value));
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    // Only the first matching line goes; a later duplicate of the key then becomes the one read.
    if (const auto index = FindKey(section, key)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*index));
        modified_ = true;
    }
}

std::string TIniFile::Bytes() const {
    std::string bytes;
    for (const auto& line : lines_)
        bytes += line.raw + line.end;
    return bytes;
}

bool TIniFile::UpdateFile() {
    std::error_code ec;
    // Nothing is written when unchanged, when no file was loaded, or when the path is no longer a
    // regular file. An error from the check counts as not a file.
    if (!modified_ || !exists_ || !fs::is_regular_file(path_, ec)) return false;
    WriteSettingsFile(path_, Bytes(), configHome_);
    // Cleared only after the write returns, so when WriteSettingsFile raises, the changes stay
    // pending for another call.
    modified_ = false;
    return true;
}

} // namespace kivora

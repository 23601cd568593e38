#pragma once
// The settings file beside the program: a Windows INI file in CP932.
//
// Written by hand rather than on a Debian INI library because the file must read as the Windows
// profile functions read it: the first matching section and key win, section and key names
// compare with ASCII letters folded, values are trimmed and lose one pair of enclosing quotes,
// and the bytes are CP932. Writing a value back changes only that value's line, so the
// administrator's comments, order and line ends stay as they were.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// A section, key or value that cannot be written into an INI line.
class EIniValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class TIniFile {
public:
    TIniFile() = default;
    // Loads the file when it exists; a missing file gives an empty one that is never written.
    explicit TIniFile(std::filesystem::path path);
    // A file's content (CP932), for files read elsewhere.
    static TIniFile FromBytes(std::string_view bytes);

    const std::filesystem::path& FileName() const { return path_; }
    // The configuration folder that receives the user's copy when the file itself cannot be written
    // (UserConfigHome() when none is set).
    void SetConfigHome(std::filesystem::path configHome) { configHome_ = std::move(configHome); }
    // Whether a file was loaded; writes reach the disk only then.
    bool Exists() const { return exists_; }

    // The value as the profile functions give it; def when the section or key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
    // Decimal, or hexadecimal after "$" or "0x"; def when missing, empty or unreadable.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def = 0) const;
    // def when missing, empty or unreadable.
    double ReadFloat(std::string_view section, std::string_view key, double def = 0) const;
    // The integer reading is not 0.
    bool ReadBool(std::string_view section, std::string_view key, bool def = false) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(std::string_view section) const; // the key names

    // Changes the first matching key's line, or adds the key at the end of its section (the
    // section at the end of the file). Raises EIniValueError for texts that would break the line.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteFloat(std::string_view section, std::string_view key, double value); // "0.########"
    void WriteBool(std::string_view section, std::string_view key, bool value);    // "1" or "0"
    void DeleteKey(std::string_view section, std::string_view key);

    bool Modified() const { return modified_; }
    // Writes the changes (atomically) when there are any and the file existed when loaded.
    // True when written. Raises ESettingsFileError when the file cannot be written.
    bool UpdateFile();
    // The content as it would be written.
    std::string Bytes() const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string raw; // CP932 bytes without the line end
        Kind kind = Kind::Other;
        std::string name;  // section or key name, UTF-8, trimmed
        std::string value; // key value, UTF-8, trimmed and unquoted
        std::string end;   // the line's own line end: "\r\n", "\n" or none on the last line
    };
    static Line ParseLine(std::string raw, std::string end);
    void InsertLine(std::size_t index, std::string_view utf8Text);
    void Parse(std::string_view bytes);
    // The section header's line index, or lines_.size().
    std::size_t FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(std::string_view section, std::string_view key) const;

    std::filesystem::path path_;
    std::filesystem::path configHome_;
    bool exists_ = false;
    bool modified_ = false;
    std::vector<Line> lines_;
    std::string lineEnd_ = "\r\n"; // for added lines: the file's first line end
};

} // namespace kivora

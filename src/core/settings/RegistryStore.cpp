/*
 * Keeps registry-style keys as folders, each holding a values.ini file. TRegistryStore maps a key
 * path to its folder; each single-value read loads that file into a TRegKey, and each write also
 * saves it back. TRegKey keeps values in stored order and matches names with SameName. Serialize
 * and Parse convert a key to and from lines of name=typed data, while Escape, Unescape and
 * FindSeparator keep each entry on one line.
 */
#include "core/settings/RegistryStore.h"

#include "core/settings/SettingsFileIO.h"
#include "core/settings/SettingsText.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

namespace kivora {
namespace fs = std::filesystem;

namespace {

// KeySteps accepts only key paths starting with this prefix, compared with SameName.
constexpr std::string_view kTreePrefix = "Software\\OrvexSystem\\";
constexpr std::string_view kStringTag = "sz:";
constexpr std::string_view kDWordTag = "dword:";

// Backslash escapes keep every name and value on one line; in names "=" and a leading ";" or "["
// are escaped too so that they cannot be taken for the separator, a comment or a section.
std::string Escape(std::string_view text, bool isName) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Example: the name "a=b" is written "a\=b", which FindSeparator steps over; a leading
        // space in a name is escaped too.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (isName && (c == '=' || (i == 0 && (c == ';' || c == '[' || c == ' '))))
            (out += '\\') += c;
        else
            out += c;
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone trailing backslash has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        // Any other escaped character stands for itself, so "\=" gives "=" and "\\" gives "\".
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// The position of the first "=" not escaped by a backslash.
std::size_t FindSeparator(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Skipping the character after a backslash makes "a\=b=sz:x" split at index 4, not 2.
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '=')
            return i;
    }
    return std::string_view::npos;
}

RegValue ParseData(std::string_view data) {
    if (data.starts_with(kStringTag)) return {RegType::String, Unescape(data.substr(kStringTag.size())), 0};
    if (data.starts_with(kDWordTag)) {
        const std::string_view digits = data.substr(kDWordTag.size());
        std::uint32_t number = 0;
        // The whole rest must be hex: "dword:00000064" gives 100, while "dword:", "dword:12g" or a
        // value too large for 32 bits fall through to Unknown with the full data kept.
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
        if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty())
            return {RegType::DWord, {}, number};
    }
    return {RegType::Unknown, std::string(data), 0};
}

std::string FormatData(const RegValue& value) {
    switch (value.type) {
    case RegType::String:
        return std::string(kStringTag) + Escape(value.text, false);
    case RegType::DWord:
        // Zero-padded lowercase hex: 100 gives "dword:00000064"; WriteInteger(-1) is stored as
        // ffffffff.
        return fmt::format("{}{:08x}", kDWordTag, value.dword);
    case RegType::Unknown:
        break;
    }
    // Unknown data is written back exactly as it was read, so it survives a round trip.
    return value.text;
}

// The steps of a key path below "Software\OrvexSystem", each cleaned as a path component.
std::vector<std::string> KeySteps(const std::string_view fullPath) {
    // Example: the prefix followed by "QKZTR\\Options" gives ["QKZTR", "Options"]; empty steps
    // from doubled backslashes are dropped, and a path with no step below the prefix throws.
    if (!SameName(fullPath.substr(0, kTreePrefix.size()), kTreePrefix))
        throw ERegistryKeyError(fmt::format("Kivora の設定キーではありません: {}", fullPath));
    std::string_view keyPath = fullPath.substr(kTreePrefix.size());
    std::vector<std::string> steps;
    while (!keyPath.empty()) {
        const std::size_t end = std::min(keyPath.find('\\'), keyPath.size());
        if (std::string step = CleanPathComponent(keyPath.substr(0, end)); !step.empty())
            steps.push_back(std::move(step));
        // The min covers the last step, where no backslash was found and end equals the size.
        keyPath.remove_prefix(std::min(end + 1, keyPath.size()));
    }
    if (steps.empty()) throw ERegistryKeyError(fmt::format("設定キーが空です: {}", fullPath));
    return steps;
}

} // namespace

// --- TRegKey ---

const RegValue* TRegKey::Find(std::string_view name) const {
    // A linear scan returning the first name that matches.
    for (const auto& entry : entries_) {
        if (SameName(entry.name, name)) return &entry.value;
    }
    return nullptr;
}

std::string TRegKey::ReadString(std::string_view name, std::string_view def) const {
    const RegValue* value = Find(name);
    // A value of another type reads as the default: a string "100" read by ReadInteger gives def.
    return value != nullptr && value->type == RegType::String ? value->text : std::string(def);
}

std::int32_t TRegKey::ReadInteger(std::string_view name, std::int32_t def) const {
    const RegValue* value = Find(name);
    // The cast undoes WriteInteger's conversion, so 0xffffffff reads back as -1.
    return value != nullptr && value->type == RegType::DWord ? static_cast<std::int32_t>(value->dword) : def;
}

bool TRegKey::ReadBool(std::string_view name, bool def) const {
    // Any non-zero dword is true; a missing or non-dword value gives def.
    return ReadInteger(name, def ? 1 : 0) != 0;
}

void TRegKey::Put(std::string_view name, RegValue value) {
    // Replacing in place keeps the value's position and its stored spelling; only new names are
    // appended, so names stay unique.
    for (auto& entry : entries_) {
        if (SameName(entry.name, name)) {
            entry.value = std::move(value);
            return;
        }
    }
    entries_.push_back({std::string(name), std::move(value)});
}

void TRegKey::WriteString(std::string_view name, std::string_view value) {
    Put(name, {RegType::String, std::string(value), 0});
}

void TRegKey::WriteInteger(std::string_view name, std::int32_t value) {
    Put(name, {RegType::DWord, {}, static_cast<std::uint32_t>(value)});
}

bool TRegKey::DeleteValue(std::string_view name) {
    // True when at least one entry was removed.
    return std::erase_if(entries_, [&](const Entry& e) { return SameName(e.name, name); }) > 0;
}

std::vector<std::string> TRegKey::ValueNames() const {
    std::vector<std::string> names;
    for (const auto& entry : entries_)
        names.push_back(entry.name);
    return names;
}

std::string TRegKey::Serialize(std::string_view keyPath) const {
    // The header starts with ";" so Parse skips it, and the key path is escaped so a line break in
    // it cannot start a new line.
    std::string text = fmt::format("; Kivora per-user settings: {}\n", Escape(keyPath, false));
    for (const auto& entry : entries_)
        text += Escape(entry.name, true) + "=" + FormatData(entry.value) + "\n";
    return text;
}

TRegKey TRegKey::Parse(std::string_view text) {
    TRegKey key;
    while (!text.empty()) {
        // Lines may end in LF or CRLF; the CR is stripped below.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Comment and section lines are skipped, which is why Escape guards a leading ";" or "["
        // in names.
        if (line.empty() || line.front() == ';' || line.front() == '[') continue;
        const std::size_t separator = FindSeparator(line);
        // A line with no unescaped "=" is dropped, not kept.
        if (separator == std::string_view::npos) continue;
        const std::string name = Unescape(line.substr(0, separator));
        // The first of duplicate names, compared with SameName, wins; later ones are ignored.
        if (!key.ValueExists(name)) key.entries_.push_back({name, ParseData(line.substr(separator + 1))});
    }
    return key;
}

// --- TRegistryStore ---

TRegistryStore::TRegistryStore(fs::path configHome) : base_(std::move(configHome) / "OrvexSystem") {}

// KeySteps throws ERegistryKeyError for a path outside the tree.
fs::path TRegistryStore::KeyFolder(std::string_view keyPath) const {
    fs::path folder = base_;
    for (const auto& step : KeySteps(keyPath))
        folder /= step;
    return folder;
}

bool TRegistryStore::KeyExists(std::string_view keyPath) const {
    std::error_code ec;
    // A key exists as a folder even when it has no values.ini.
    return fs::is_directory(KeyFolder(keyPath), ec);
}

TRegKey TRegistryStore::LoadKey(std::string_view keyPath) const {
    const std::optional<std::string> text = ReadSettingsFile(KeyFile(keyPath));
    // A missing, unreadable or oversized file gives an empty key.
    return text ? TRegKey::Parse(*text) : TRegKey();
}

void TRegistryStore::SaveKey(std::string_view keyPath, const TRegKey& key) const {
    // WriteSettingsFile creates missing folders, so saving also creates the key.
    WriteSettingsFile(KeyFile(keyPath), key.Serialize(keyPath));
}

void TRegistryStore::DeleteKey(std::string_view keyPath) const {
    std::error_code ec;
    // Removing a key that does not exist is not an error; only a real failure throws.
    fs::remove_all(KeyFolder(keyPath), ec);
    if (ec) throw ESettingsFileError(fmt::format("設定キー({})を削除できません: {}", keyPath, ec.message()));
}

std::vector<std::string> TRegistryStore::SubKeyNames(std::string_view keyPath) const {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing folder sets ec and gives an empty loop; plain files such as values.ini are
    // skipped, and names are sorted bytewise.
    for (const auto& entry : fs::directory_iterator(KeyFolder(keyPath), ec)) {
        if (entry.is_directory(ec)) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string TRegistryStore::ReadString(std::string_view keyPath, std::string_view name,
                                       std::string_view def) const {
    return LoadKey(keyPath).ReadString(name, def);
}

std::int32_t TRegistryStore::ReadInteger(std::string_view keyPath, std::string_view name,
                                         std::int32_t def) const {
    return LoadKey(keyPath).ReadInteger(name, def);
}

bool TRegistryStore::ReadBool(std::string_view keyPath, std::string_view name, bool def) const {
    return LoadKey(keyPath).ReadBool(name, def);
}

void TRegistryStore::WriteString(std::string_view keyPath, std::string_view name,
                                 std::string_view value) const {
    // Every write reloads and rewrites the whole key file.
    TRegKey key = LoadKey(keyPath);
    key.WriteString(name, value);
    SaveKey(keyPath, key);
}

void TRegistryStore::WriteInteger(std::string_view keyPath, std::string_view name, std::int32_t value) const {
    TRegKey key = LoadKey(keyPath);
    key.WriteInteger(name, value);
    SaveKey(keyPath, key);
}

void TRegistryStore::WriteBool(std::string_view keyPath, std::string_view name, bool value) const {
    // Stored as dword 1 or 0, so ReadInteger sees it too.
    WriteInteger(keyPath, name, value ? 1 : 0);
}

} // namespace kivora

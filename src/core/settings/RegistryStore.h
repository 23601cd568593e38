#pragma once
// The per-user settings tree. Key paths, value names and value formats are those of the registry
// ("Software\OrvexSystem\QKZTR\Options"); the tree is kept as files under
// <config home>/OrvexSystem/: each key below "Software\OrvexSystem" is a folder (sub-keys are
// sub-folders) and its values are the lines of the file "values.ini" in that folder:
//
//     DefQKImpFolder=sz:/home/user/Documents
//     DefRPEditScale=dword:00000064
//
// "sz:" marks a string value and "dword:" a 32-bit value in eight hexadecimal digits, as .reg files
// write them, so that a string "100" and the number 100 stay distinct. Value names compare with
// ASCII letters folded, as the registry's do; key folders are named exactly as given.
#include "core/settings/SettingsPaths.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// A key path outside "Software\OrvexSystem\...".
class ERegistryKeyError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

enum class RegType { String, DWord, Unknown };

struct RegValue {
    RegType type = RegType::String;
    std::string text;        // String: the value; Unknown: the stored line's data as found
    std::uint32_t dword = 0; // DWord
};

// The values of one key, in memory, in the order they were stored.
class TRegKey {
public:
    const RegValue* Find(std::string_view name) const;
    bool ValueExists(std::string_view name) const { return Find(name) != nullptr; }
    // A missing value, or one of another type, reads as the default.
    std::string ReadString(std::string_view name, std::string_view def = {}) const;
    std::int32_t ReadInteger(std::string_view name, std::int32_t def = 0) const;
    bool ReadBool(std::string_view name, bool def = false) const;

    void WriteString(std::string_view name, std::string_view value);
    void WriteInteger(std::string_view name, std::int32_t value);
    void WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }
    bool DeleteValue(std::string_view name);
    std::vector<std::string> ValueNames() const;

    // The file form of the values, and back. Lines that cannot be read are kept as Unknown.
    std::string Serialize(std::string_view keyPath) const;
    static TRegKey Parse(std::string_view text);

private:
    struct Entry {
        std::string name;
        RegValue value;
    };
    void Put(std::string_view name, RegValue value);
    std::vector<Entry> entries_;
};

class TRegistryStore {
public:
    // The tree lives under configHome/OrvexSystem.
    explicit TRegistryStore(std::filesystem::path configHome);

    // The folder of a key; raises ERegistryKeyError for a path outside "Software\OrvexSystem\".
    // Steps of the path are cleaned as path components.
    std::filesystem::path KeyFolder(std::string_view keyPath) const;
    std::filesystem::path KeyFile(std::string_view keyPath) const {
        return KeyFolder(keyPath) / "values.ini";
    }

    bool KeyExists(std::string_view keyPath) const;
    // The key's values; empty when the key does not exist or cannot be read.
    TRegKey LoadKey(std::string_view keyPath) const;
    // Writes the key's values atomically, creating the key; raises ESettingsFileError on failure.
    void SaveKey(std::string_view keyPath, const TRegKey& key) const;
    // Removes the key with its values and sub-keys.
    void DeleteKey(std::string_view keyPath) const;
    std::vector<std::string> SubKeyNames(std::string_view keyPath) const;

    // One value read or written at a time.
    std::string ReadString(std::string_view keyPath, std::string_view name, std::string_view def = {}) const;
    std::int32_t ReadInteger(std::string_view keyPath, std::string_view name, std::int32_t def = 0) const;
    bool ReadBool(std::string_view keyPath, std::string_view name, bool def = false) const;
    void WriteString(std::string_view keyPath, std::string_view name, std::string_view value) const;
    void WriteInteger(std::string_view keyPath, std::string_view name, std::int32_t value) const;
    void WriteBool(std::string_view keyPath, std::string_view name, bool value) const;

private:
    std::filesystem::path base_;
};

} // namespace kivora

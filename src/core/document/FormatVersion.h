#pragma once
// The table of schedule-document format versions: the value of 鏡ブロック/ファイル名 attribute 形式
// that each program version wrote. Used by the format check on open and by the exchange files.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kivora {

struct FormatVersion {
    std::uint32_t number;    // the name's digits read as one hexadecimal number ("2019.01" -> 0x201901)
    std::string_view name;   // the value of 形式
    std::string_view banner; // "QK System Export Version ..."
    std::string_view shortName;
};

// The 45 entries, newest first; the first is the version every save writes.
std::span<const FormatVersion> FormatVersionTable();
const FormatVersion& CurrentFormatVersion();

// The entry whose name equals the text, both trimmed of blanks and compared upper-cased.
std::optional<FormatVersion> FindFormatVersion(std::string_view name);

} // namespace kivora

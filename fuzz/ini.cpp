// Settings file reader: any bytes parse without a crash, the content is kept byte for byte, and a
// value written reads back while the other sections stay as they were.
#include "core/settings/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kivora::TIniFile ini = kivora::TIniFile::FromBytes(bytes);
    if (ini.Bytes() != bytes) std::abort();

    // Typed reads of every key must not fail.
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSection(section)) {
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadFloat(section, key, 0);
            (void)ini.ReadBool(section, key, false);
        }
    }

    const std::string before = ini.ReadString("設定", "上書き確認", "\x01");
    ini.WriteString("基本設定", "日数表示", "1");
    const kivora::TIniFile again = kivora::TIniFile::FromBytes(ini.Bytes());
    if (again.ReadString("基本設定", "日数表示") != "1") std::abort();
    if (again.ReadString("設定", "上書き確認", "\x01") != before) std::abort();
    return 0;
}

/*
 * Checks TIniFile, an INI reader and writer that works on CP932 bytes. An instance is built from a
 * byte string with FromBytes, from a file path, or empty. Reads return the stored text or a
 * caller's default. Writes edit the held bytes in place and leave every untouched byte alone, and
 * UpdateFile then saves them to the file. Texts that would change the file's structure are refused
 * before anything is altered. kSample is shared by several tests: it has a repeated section name,
 * quoted and empty values, mixed-case ASCII names and CRLF line ends.
 */
#include "core/settings/IniFile.h"

#include "support/TempFolder.h"
#include "core/common/Cp932.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::TempFolder;

// "云" and "表" end in the bytes "]" and "\" in CP932; a byte-wise parser would cut them.
const std::string kSample = Utf8ToCp932("; Kivora の設定ファイル\r\n"
                                        "[設定]\r\n"
                                        "上書き確認=0\r\n"
                                        "工事詳細情報 = 1 \r\n"
                                        "ファイル名表示=\"1\"\r\n"
                                        "\r\n"
                                        "; メールの宛先\r\n"
                                        "[メール]\r\n"
                                        "宛先 = ' a@example.jp '\r\n"
                                        "本文=\r\n"
                                        "[SETTING]\r\n"
                                        "HELPURL=https://example.jp/help\r\n"
                                        "[設定]\r\n"
                                        "上書き確認=1\r\n"
                                        "[云表]\r\n"
                                        "能力=表\r\n");

TEST(IniFile, ReadsAsTheProfileFunctions) {
    // An instance parsed from bytes has no file behind it, which is why Exists reports false at
    // the end of this test.
    const TIniFile ini = TIniFile::FromBytes(kSample);
    EXPECT_EQ(ini.ReadString("設定", "上書き確認"), "0"); // the first section of a name wins
    // Spaces around both the name and the value are trimmed, so "工事詳細情報 = 1 " reads as "1".
    EXPECT_EQ(ini.ReadString("設定", "工事詳細情報"), "1");
    EXPECT_EQ(ini.ReadString("設定", "ファイル名表示"), "1");      // one pair of quotes dropped
    EXPECT_EQ(ini.ReadString("メール", "宛先"), " a@example.jp "); // spaces inside quotes kept
    // Only an absent key or section yields the default; a key that is present with nothing after
    // "=" returns the empty string.
    EXPECT_EQ(ini.ReadString("メール", "本文", "def"), "");        // present but empty
    EXPECT_EQ(ini.ReadString("メール", "CC", "def"), "def");
    EXPECT_EQ(ini.ReadString("setting", "helpurl"), "https://example.jp/help"); // ASCII case folded
    EXPECT_EQ(ini.ReadString("云表", "能力"), "表");
    EXPECT_EQ(ini.ReadString("未定義", "能力", "x"), "x");
    // Each section name is listed once, in order of first appearance and in its stored spelling,
    // so the second 設定 adds nothing.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"設定", "メール", "SETTING", "云表"}));
    // ReadSection gives the key names of one section in file order.
    EXPECT_EQ(ini.ReadSection("メール"), (std::vector<std::string>{"宛先", "本文"}));
    EXPECT_FALSE(ini.Exists());
}

// Each row is parsed as a one-key file and read three ways; where a reader rejects the text, the
// row expects that reader's default.
TEST(IniFile, TypedReads) {
    const struct {
        const char* value;
        std::int32_t integer; // default 99
        double real;          // default -1
        bool boolean;         // default true
    } cases[] = {
        {"12", 12, 12, true},        {"-7", -7, -7, true},
        {"+7", 7, 7, true},          {"0", 0, 0, false},
        {"$1F", 31, -1, true},       {"0x1f", 31, -1, true},
        {"$FFFFFFFF", -1, -1, true}, {"2147483648", 99, 2147483648.0, true},
        {"12abc", 99, -1, true},     {"", 99, -1, true},
        {"3.5", 99, 3.5, true},      {"0.70", 99, 0.7, true},
        {"1e2", 99, 100, true},      {"true", 99, -1, true},
        {"１２", 99, -1, true},      {"inf", 99, -1, true},
    };
    // Worked cases: "$FFFFFFFF" fills 32 bits and reads as -1, while decimal "2147483648"
    // overflows int32 and falls back to 99 even though ReadFloat accepts it. "0" is the only text
    // read as false; the other rows match the default true, so the table cannot tell text taken as
    // true from a fallback.
    for (const auto& c : cases) {
        // The row is converted to CP932 first, so the full-width "１２" reaches both numeric readers
        // as multibyte text, and both reject it.
        const TIniFile ini = TIniFile::FromBytes(Utf8ToCp932(std::string("[初期値]\nv=") + c.value + "\n"));
        EXPECT_EQ(ini.ReadInteger("初期値", "v", 99), c.integer) << c.value;
        EXPECT_DOUBLE_EQ(ini.ReadFloat("初期値", "v", -1), c.real) << c.value;
        EXPECT_EQ(ini.ReadBool("初期値", "v", true), c.boolean) << c.value;
    }
    // A default-constructed TIniFile holds no lines, so every read returns its default.
    const TIniFile empty;
    EXPECT_EQ(empty.ReadInteger("初期値", "準備工", 0), 0);
    EXPECT_DOUBLE_EQ(empty.ReadFloat("初期値", "雨休率", 0.7), 0.7);
}

// The expected bytes show the edit rules. A changed value replaces everything after "=", including
// its spaces, and keeps the name and the space before "=". Only the first 設定 section is edited. A
// new key goes right after the section's last key, ahead of the blank line. A new section is
// appended after an added blank line, using the file's CRLF ends.
TEST(IniFile, WritingKeepsEveryOtherByte) {
    TempFolder dir;
    const auto path = dir.Write("QKZTR.ini", kSample);
    // Building from a path reads the file, so Exists is true here, unlike an instance made with
    // FromBytes.
    TIniFile ini(path);
    ASSERT_TRUE(ini.Exists());
    ini.WriteString("設定", "工事詳細情報", "0");         // changed in place, key spelling kept
    ini.WriteString("設定", "整備局判定", "1");           // added after the section's last key
    ini.WriteString("色設定", "文字の色_上段", "00ff00"); // a new section at the end
    ini.WriteInteger("云表", "能力", 3);
    // UpdateFile returns true once the changed bytes are written back to the path.
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(test::ReadFile(path), Utf8ToCp932("; Kivora の設定ファイル\r\n"
                                                "[設定]\r\n"
                                                "上書き確認=0\r\n"
                                                "工事詳細情報 =0\r\n"
                                                "ファイル名表示=\"1\"\r\n"
                                                "整備局判定=1\r\n"
                                                "\r\n"
                                                "; メールの宛先\r\n"
                                                "[メール]\r\n"
                                                "宛先 = ' a@example.jp '\r\n"
                                                "本文=\r\n"
                                                "[SETTING]\r\n"
                                                "HELPURL=https://example.jp/help\r\n"
                                                "[設定]\r\n"
                                                "上書き確認=1\r\n"
                                                "[云表]\r\n"
                                                "能力=3\r\n"
                                                "\r\n"
                                                "[色設定]\r\n"
                                                "文字の色_上段=00ff00\r\n"));
    // A fresh instance reading the saved file confirms that the written bytes parse back to the
    // new values.
    const TIniFile again(path);
    EXPECT_EQ(again.ReadString("設定", "工事詳細情報"), "0");
    EXPECT_EQ(again.ReadString("色設定", "文字の色_上段"), "00ff00");
}

TEST(IniFile, LineEndsAndAMissingFinalLineEnd) {
    // Added lines copy the file's own line end, here LF, and the missing final line end is
    // supplied before the new key is appended. An empty instance has no line end to copy and uses
    // CRLF.
    TIniFile ini = TIniFile::FromBytes("[a]\nx=1");
    ini.WriteString("a", "y", "2");
    EXPECT_EQ(ini.Bytes(), "[a]\nx=1\ny=2\n");
    TIniFile empty;
    empty.WriteString("a", "x", "1");
    EXPECT_EQ(empty.Bytes(), "[a]\r\nx=1\r\n");
}

// When the path doesn't exist, writes still change the copy in memory, but UpdateFile returns
// false and creates no file.
TEST(IniFile, WritesAreSkippedWithoutAFile) {
    TempFolder dir;
    TIniFile ini(dir / "QKZTR.ini");
    EXPECT_FALSE(ini.Exists());
    ini.WriteString("基本設定", "日数表示", "1");
    EXPECT_EQ(ini.ReadString("基本設定", "日数表示"), "1"); // held in memory for this run
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_FALSE(std::filesystem::exists(dir / "QKZTR.ini"));
}

// Each text would add a line, put "=" in a name, leave the name empty, put "]" in a section name,
// or hold a character CP932 can't encode. Each throws EIniValueError before any change, so
// Modified stays false and the bytes still equal kSample.
TEST(IniFile, TextsThatWouldBreakTheFileAreRefused) {
    TIniFile ini = TIniFile::FromBytes(kSample);
    EXPECT_THROW(ini.WriteString("設定", "k", "a\r\n[SETTING]\r\nHELPURL=evil"), EIniValueError);
    EXPECT_THROW(ini.WriteString("設定", "a=b", "1"), EIniValueError);
    EXPECT_THROW(ini.WriteString("設定", "", "1"), EIniValueError);
    EXPECT_THROW(ini.WriteString("a]b", "k", "1"), EIniValueError);
    EXPECT_THROW(ini.WriteString("新設", "k", "\xF0\x9F\x98\x80"), EIniValueError); // no CP932 form
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ini.Bytes(), kSample);
}

// Reads the settings file kept under KIVORA_DATA_DIR. Each flag is read with the opposite of its
// expected value as the default, so a missing or unparsable entry fails the check, and ValueExists
// checks presence on its own.
TEST(IniFile, ShippedSettingsFileGivesTheDefaults) {
    const TIniFile ini(std::filesystem::path(KIVORA_DATA_DIR) / "QKZTR.ini");
    ASSERT_TRUE(ini.Exists());
    const struct {
        const char* key;
        bool value;
    } flags[] = {{"工事詳細情報", true},
                 {"上書き確認", true},
                 {"ファイル名表示", true},
                 {"工程表登録機能", false},
                 {"工程事例登録機能", false},
                 {"整備局判定", false},
                 {"暫定版読込", false},
                 {"工程表読込", false},
                 {"実工程データ・日報情報読込", false},
                 {"工種体系・数量情報出力", false},
                 {"気象データ取込", false},
                 {"メール提出機能", false}};
    for (const auto& flag : flags) {
        EXPECT_TRUE(ini.ValueExists("設定", flag.key)) << flag.key;
        EXPECT_EQ(ini.ReadBool("設定", flag.key, !flag.value), flag.value) << flag.key;
    }
    EXPECT_EQ(ini.ReadInteger("初期値", "準備工", -1), 0);
    EXPECT_EQ(ini.ReadInteger("初期値", "後片付け工", -1), 0);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("初期値", "雨休率", 0), 0.7);
    EXPECT_EQ(ini.ReadInteger("基本設定", "日数表示", -1), 0);
    // These keys are present with empty values, so they read as "" rather than "x".
    EXPECT_EQ(ini.ReadString("色設定", "文字の色_上段", "x"), "");
    EXPECT_EQ(ini.ReadString("SETTING", "HELPURL", "x"), "");
}

// The key name matches without ASCII case, so "X" removes the "x=1" line together with its line
// end.
TEST(IniFile, DeleteKey) {
    TIniFile ini = TIniFile::FromBytes("[a]\r\nx=1\r\ny=2\r\n");
    ini.DeleteKey("a", "X");
    EXPECT_EQ(ini.Bytes(), "[a]\r\ny=2\r\n");
}

} // namespace
} // namespace kivora

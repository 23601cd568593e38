/*
 * Tests TRegistryStore, which keeps registry-style keys as folders under a root folder, each
 * holding a values.ini of lines typed as name=type:data, and the option reading and writing built
 * on it. Key paths map to folders and values round-trip with their types. Lines the store can't
 * parse are kept when the key is saved again. Failed writes throw ESettingsFileError and leave the
 * folder as it was. ReadOptions falls back to defaults when entries are missing, have the wrong
 * type, or name a folder that no longer exists.
 */
#include "core/settings/RegistryStore.h"

#include "support/TempFolder.h"
#include "core/settings/Options.h"
#include "core/settings/SettingsFileIO.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Every test uses this root key; only paths that begin with its first two components map into the
// store.
constexpr std::string_view kRoot = "Software\\OrvexSystem\\QKZTR";

// The leading "Software" component is dropped and each remaining component becomes a folder, and
// KeyFile adds values.ini to that folder. A key with another second component, or with nothing
// after the prefix, throws ERegistryKeyError.
TEST(RegistryStore, KeyPathsMapToFoldersUnderOrvexSystem) {
    TempFolder dir;
    const TRegistryStore store(dir.path());
    EXPECT_EQ(store.KeyFolder("Software\\OrvexSystem\\QKZTR\\Options\\HolidayList"),
              dir / "OrvexSystem/QKZTR/Options/HolidayList");
    EXPECT_EQ(store.KeyFile("Software\\OrvexSystem\\QKZTR\\Forms"),
              dir / "OrvexSystem/QKZTR/Forms/values.ini");
    // Steps cannot climb out of the tree.
    EXPECT_EQ(store.KeyFolder("Software\\OrvexSystem\\..\\..\\x"), dir / "OrvexSystem/_/_/x");
    EXPECT_THROW(store.KeyFolder("Software\\Other\\QKZTR"), ERegistryKeyError);
    EXPECT_THROW(store.KeyFolder("Software\\OrvexSystem\\"), ERegistryKeyError);
}

TEST(RegistryStore, ValuesRoundTripWithTheirTypes) {
    TempFolder dir;
    const TRegistryStore store(dir.path());
    const std::string key = std::string(kRoot) + "\\Options";
    // Holds "=", a backslash, a newline, a carriage return and ";", so the file format must escape
    // them for the text to round-trip.
    const std::string awkward = "a=b\\c\nsecond line\r; not a comment";
    store.WriteString(key, "Text", "100");
    store.WriteInteger(key, "Number", 100);
    store.WriteInteger(key, "Negative", -1);
    store.WriteBool(key, "Flag", true);
    store.WriteString(key, "Awkward", awkward);
    // Names containing "=" and ";" round-trip as well.
    store.WriteString(key, "name=with;chars", "x");
    store.WriteString(key, "日本語", "工程表");

    // A fresh store reads the files again.
    const TRegistryStore again(dir.path());
    // A second store over the same folder can only answer by reading what the first one wrote to
    // disk.
    EXPECT_EQ(again.ReadString(key, "Text"), "100");
    EXPECT_EQ(again.ReadInteger(key, "Number"), 100);
    EXPECT_EQ(again.ReadInteger(key, "Negative"), -1);
    EXPECT_TRUE(again.ReadBool(key, "Flag"));
    EXPECT_EQ(again.ReadString(key, "Awkward"), awkward);
    EXPECT_EQ(again.ReadString(key, "name=with;chars"), "x");
    EXPECT_EQ(again.ReadString(key, "日本語"), "工程表");
    // Names compare without ASCII case, as the registry's do.
    EXPECT_EQ(again.ReadString(key, "TEXT"), "100");
    // A value of the other type, or a missing one, reads as the default.
    EXPECT_EQ(again.ReadInteger(key, "Text", 7), 7);
    // "Number" was stored as an integer, so the string reader falls back to its default: the
    // stored type must match the reader's type.
    EXPECT_EQ(again.ReadString(key, "Number", "def"), "def");
    EXPECT_EQ(again.ReadString(key, "Missing", "def"), "def");
    // A string value read as a bool also gives the default, here false, even though the text is
    // "100".
    EXPECT_FALSE(again.ReadBool(key, "Text", false));

    // Integers are stored as dword with eight hex digits and an LF line end: 100 is 0x64, written
    // as 00000064.
    EXPECT_NE(test::ReadFile(again.KeyFile(key)).find("Number=dword:00000064\n"), std::string::npos);
}

TEST(RegistryStore, UnreadableLinesAreKeptAndKeysListed) {
    TempFolder dir;
    const TRegistryStore store(dir.path());
    const std::string key = std::string(kRoot) + "\\Options\\HolidayList";
    // A hand-written file with a comment, a good string, an unknown type, a dword with bad hex
    // digits and a line with no "=".
    dir.Write("OrvexSystem/QKZTR/Options/HolidayList/values.ini",
              "; hand edited\nGood=sz:yes\nOdd=binary:0102\nBad=dword:zz\nno separator\n");
    // LoadKey reads one key into a TRegKey that can be edited and then stored with SaveKey.
    TRegKey values = store.LoadKey(key);
    EXPECT_EQ(values.ReadString("Good"), "yes");
    EXPECT_EQ(values.ReadInteger("Bad", 5), 5);
    // Every line that has a name is listed, including the unreadable ones; the comment and the
    // line without a separator are not.
    EXPECT_EQ(values.ValueNames(), (std::vector<std::string>{"Good", "Odd", "Bad"}));
    values.WriteString("New", "v");
    store.SaveKey(key, values);
    const std::string text = test::ReadFile(store.KeyFile(key));
    // Lines the store couldn't parse are written back exactly as they were found.
    EXPECT_NE(text.find("Odd=binary:0102\n"), std::string::npos);
    EXPECT_NE(text.find("Bad=dword:zz\n"), std::string::npos);

    EXPECT_EQ(store.SubKeyNames(std::string(kRoot) + "\\Options"), std::vector<std::string>{"HolidayList"});
    // Deleting a key removes its whole subtree, so the nested HolidayList is gone too, and LoadKey
    // on it yields an empty set rather than throwing.
    store.DeleteKey(std::string(kRoot) + "\\Options");
    EXPECT_FALSE(store.KeyExists(key));
    EXPECT_EQ(store.LoadKey(key).ValueNames().size(), 0u);
}

// Both writes fail because the file system is in the way. Afterwards the Forms folder still holds
// exactly one entry, so the failed save leaves no extra file beside the blocking folder.
TEST(RegistryStore, AFailedWriteRaises) {
    TempFolder dir;
    const TRegistryStore store(dir.path());
    // A file where the key's folder should be.
    dir.Write("OrvexSystem/QKZTR/Blocked", "not a folder");
    EXPECT_THROW(store.WriteString(std::string(kRoot) + "\\Blocked", "A", "1"), ESettingsFileError);
    // A folder where the values file should be: the rename fails and the folder stays.
    dir.Write("OrvexSystem/QKZTR/Forms/values.ini/inside", "x");
    EXPECT_THROW(store.WriteString(std::string(kRoot) + "\\Forms", "A", "1"), ESettingsFileError);
    EXPECT_EQ(test::ReadFile(dir / "OrvexSystem/QKZTR/Forms/values.ini/inside"), "x");
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir / "OrvexSystem/QKZTR/Forms"), fs::directory_iterator()), 1);
}

// With nothing stored, every folder option falls back to the documents folder passed in. The ruler
// and hint flags default to true, the edit and view scales to 100, and the other scales to -1.
TEST(Options, DefaultsWhenNothingIsStored) {
    TempFolder dir;
    const TRegistryStore store(dir.path());
    const fs::path documents = dir.MakeFolder("Documents");
    const TOptions options = ReadOptions(store, kRoot, documents);
    for (const auto& folder : {options.defQKImpFolder, options.defQKExpFolder, options.defXlsImpFolder,
                               options.defXlsExpFolder, options.defRenIOFolder, options.defEtcIOFolder})
        EXPECT_EQ(folder, documents);
    EXPECT_EQ(options.defSystemKubnName, "");
    EXPECT_TRUE(options.defRPEditRuler);
    EXPECT_TRUE(options.defRPEditHint);
    EXPECT_EQ(options.defRPEditScale, 100);
    EXPECT_EQ(options.defRPViewScale, 100);
    EXPECT_EQ(options.defOLEViewScale, -1);
    EXPECT_EQ(options.defFIGViewScale, -1);
    EXPECT_EQ(options.defPrntViewScale, -1);
}

// Folder options are checked for existence when read. A folder removed after writing reads as the
// documents folder, and writing the options again then stores that fallback.
TEST(Options, KeptValuesRoundTripAndRemovedFoldersFallBack) {
    TempFolder dir;
    const TRegistryStore store(dir.path());
    const fs::path documents = dir.MakeFolder("Documents");
    const fs::path work = dir.MakeFolder("work");
    const fs::path removed = dir.MakeFolder("usb");

    TOptions written;
    written.defEtcIOFolder = work;
    written.defXlsExpFolder = removed;
    written.defSystemKubnName = "土木";
    written.defSekoKenCode = "13";
    written.defRPEditHint = false;
    written.defRPViewScale = 75;
    written.defPrntViewScale = 120;
    // WriteOptions writes under kRoot plus "\Options", the key the checks further down read
    // directly.
    WriteOptions(store, kRoot, written);
    // Another program's value under the same key survives our writes.
    store.WriteString(std::string(kRoot) + "\\Options", "OtherProgram", "keep me");
    fs::remove(removed);

    TOptions read = ReadOptions(store, kRoot, documents);
    EXPECT_EQ(read.defEtcIOFolder, work);
    EXPECT_EQ(read.defXlsExpFolder, documents); // the removed folder reads as the documents folder
    EXPECT_EQ(read.defSystemKubnName, "土木");
    EXPECT_EQ(read.defSekoKenCode, "13");
    EXPECT_FALSE(read.defRPEditHint);
    EXPECT_EQ(read.defRPViewScale, 75);
    EXPECT_EQ(read.defPrntViewScale, 120);

    // ...and that folder is what goes back after the next dialog.
    WriteOptions(store, kRoot, read);
    EXPECT_EQ(store.ReadString(std::string(kRoot) + "\\Options", "DefXlsExpFolder"), documents.string());
    EXPECT_EQ(store.ReadString(std::string(kRoot) + "\\Options", "OtherProgram"), "keep me");
}

// Each value is stored with the other type: a folder as an integer, and a scale and a flag as
// strings. Each one reads as its default, even "50", which would parse as a number.
TEST(Options, WrongTypesReadAsDefaults) {
    TempFolder dir;
    const TRegistryStore store(dir.path());
    const std::string key = std::string(kRoot) + "\\Options";
    store.WriteInteger(key, "DefEtcIOFolder", 3);
    store.WriteString(key, "DefRPEditScale", "50");
    store.WriteString(key, "DefRPEditRuler", "0");
    const TOptions options = ReadOptions(store, kRoot, dir.path());
    EXPECT_EQ(options.defEtcIOFolder, dir.path());
    EXPECT_EQ(options.defRPEditScale, 100);
    EXPECT_TRUE(options.defRPEditRuler);
}

} // namespace
} // namespace kivora

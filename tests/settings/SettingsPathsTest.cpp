/*
 * Tests the lookups for the settings and parameter files that sit next to the running program, the
 * settings root key built from a configured name, and the user's config and documents folders.
 * Each candidate list is ordered. The Find functions return the first candidate that exists, or
 * the last one when none does. The folder lookups take an EnvLookup, so tests can supply their own
 * environment instead of the process's.
 */
#include "core/settings/SettingsPaths.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <map>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Candidates are the program's name with ".ini", then with "(INI).ini", then the same two forms
// under a fixed name.
TEST(SettingsPaths, SettingsFileSearchTakesTheFirstThatExists) {
    TempFolder dir;
    const fs::path program = dir / "kivora";
    const std::vector<fs::path> expected{dir / "kivora.ini", dir / "kivora(INI).ini", dir / "QKZTR.ini",
                                         dir / "QKZTR(INI).ini"};
    EXPECT_EQ(SettingsFileCandidates(program), expected);
    // None exists: the last candidate is named.
    EXPECT_EQ(FindSettingsFile(program), expected.back());
    // Creating them from the last to the first, each new one wins.
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
        // Creating files from the last candidate to the first makes each new file the earliest one
        // that exists, so every step checks one position in the order.
        dir.Write(it->filename().string(), "");
        EXPECT_EQ(FindSettingsFile(program), *it);
    }
}

TEST(SettingsPaths, ExtensionOfTheProgramIsReplaced) {
    EXPECT_EQ(SettingsFileCandidates("/opt/kivora/Kivora.exe").front(), fs::path("/opt/kivora/Kivora.ini"));
    // The program's ".exe" is replaced, not extended, and the second parameter candidate adds
    // "(RES)" before ".res".
    EXPECT_EQ(ParameterFileCandidates("/opt/kivora/Kivora.exe")[1], fs::path("/opt/kivora/Kivora(RES).res"));
}

TEST(SettingsPaths, ParameterFileSearchOrder) {
    TempFolder dir;
    // The folder name "prog_QKD.d" also yields a third candidate in the sibling folder "prog.d",
    // with "_QKD" taken out of the name.
    const fs::path program = dir / "prog_QKD.d" / "kivora";
    const std::vector<fs::path> expected{dir / "prog_QKD.d/kivora.res", dir / "prog_QKD.d/kivora(RES).res",
                                         dir / "prog.d/kivora(RES).res", dir / "prog_QKD.d/QKZTR.res",
                                         dir / "prog_QKD.d/QKZTR(RES).res"};
    EXPECT_EQ(ParameterFileCandidates(program), expected);
    EXPECT_EQ(FindParameterFile(program), expected.back());
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
        dir.Write(fs::relative(*it, dir.path()).string(), "");
        EXPECT_EQ(FindParameterFile(program), *it);
    }
}

// ProgramPath must resolve to the test executable itself: an absolute path to a regular file.
TEST(SettingsPaths, ProgramPathIsTheRunningProgram) {
    const fs::path program = ProgramPath();
    EXPECT_TRUE(program.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(program));
}

// The configured name is trimmed, including ideographic spaces, and an empty result gives the
// default name. As the cases show, each slash or backslash and each run of dots becomes one "_",
// so "../../etc" gives "____etc".
TEST(SettingsPaths, SettingsRootComesFromSystemRKeyCleaned) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Software\\OrvexSystem\\QKZTR"},
        {" \xE3\x80\x80 ", "Software\\OrvexSystem\\QKZTR"}, // blank with an ideographic space
        {"QKZTR2019", "Software\\OrvexSystem\\QKZTR2019"},
        {"..", "Software\\OrvexSystem\\_"},
        {"../../etc", "Software\\OrvexSystem\\____etc"},
        {"a\\b/c", "Software\\OrvexSystem\\a_b_c"},
        {".", "Software\\OrvexSystem\\_"},
        {"工程表", "Software\\OrvexSystem\\工程表"},
    };
    for (const auto& [rkey, root] : cases)
        EXPECT_EQ(SettingsRootKey(rkey), root) << rkey;
}

// An environment of our own for the folder lookups.
EnvLookup Env(std::map<std::string, std::string> vars) {
    // The map is moved into the lambda, so the lookup owns its variables. A name that is not in
    // the map returns nullopt, which callers treat as an unset variable.
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// XDG_CONFIG_HOME is used only when it is an absolute path; otherwise the result is HOME plus
// ".config".
TEST(SettingsPaths, ConfigHomeFallsBackToDotConfig) {
    EXPECT_EQ(UserConfigHome(Env({{"HOME", "/home/u"}})), fs::path("/home/u/.config"));
    EXPECT_EQ(UserConfigHome(Env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}})), fs::path("/cfg"));
    EXPECT_EQ(UserConfigHome(Env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative"}})),
              fs::path("/home/u/.config"));
}

// The order checked here is: XDG_DOCUMENTS_DIR if it names an existing folder, then the
// user-dirs.dirs entry with $HOME expanded if that folder exists, then HOME/Documents, then HOME
// itself.
TEST(SettingsPaths, DocumentsFolderFallbacks) {
    TempFolder home;
    const std::string h = home.path().string();
    // Nothing exists: the home folder.
    EXPECT_EQ(DocumentsFolder(Env({{"HOME", h}})), home.path());
    home.MakeFolder("Documents");
    EXPECT_EQ(DocumentsFolder(Env({{"HOME", h}})), home / "Documents");
    // user-dirs.dirs names another folder; it counts only once it exists.
    home.Write(".config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                         "XDG_DOCUMENTS_DIR=\"$HOME/文書\"\n");
    EXPECT_EQ(DocumentsFolder(Env({{"HOME", h}})), home / "Documents");
    home.MakeFolder("文書");
    EXPECT_EQ(DocumentsFolder(Env({{"HOME", h}})), home / "文書");
    // The environment variable comes first, when it names a folder.
    home.MakeFolder("docs");
    EXPECT_EQ(DocumentsFolder(Env({{"HOME", h}, {"XDG_DOCUMENTS_DIR", h + "/docs"}})), home / "docs");
    // An environment value naming a missing folder is skipped, and the user-dirs.dirs entry wins.
    EXPECT_EQ(DocumentsFolder(Env({{"HOME", h}, {"XDG_DOCUMENTS_DIR", h + "/gone"}})), home / "文書");
}

} // namespace
} // namespace kivora

/*
 * Exercises the XML document class on its byte and file paths: CP932 loading and saving, parse and
 * file errors, document types and entities, the replacing writer behind saves, the guarded file
 * reader, and the packed and Base64 binary formats. Most tests build bytes in memory, load them
 * under a file name that must appear in any error, and compare what is saved back byte for byte.
 * TempFolder gives each test a fresh folder, removed on destruction, whose listing shows whether a
 * failed save left anything behind. The SafeWrite fixture also points XDG_RUNTIME_DIR at a private
 * folder, so the writer's spare copies can be counted there.
 */
#include "core/document/UnitXMLTag.h"
#include "core/document/XmlPacked.h"
#include "core/document/XmlSafeFile.h"
#include "support/FileGuards.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// Every saved document starts with this declaration, so expected outputs are built from it.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n";

// ①, ～, －, ∥, ￢, ㈱ and 髙 in CP932.
const std::string kSpecialSjis = "\x87\x40\x81\x60\x81\x7C\x81\x61\x81\xCA\x87\x8A\xFB\xFC";
// The same characters as kSpecialSjis in UTF-8, the form in which the reader returns text.
const std::string kSpecialUtf8 = "①～－∥￢㈱髙";

class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "kivora-xml-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the template is held in a mutable
        // string.
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        // Sorted, so a listing can be compared with an expected vector whatever order the
        // directory gives.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

void WriteBytes(const fs::path& path, std::string_view bytes) {
    // Binary mode keeps the bytes exactly as given, with no newline translation.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(XmlTagShiftJis, SpecialCharactersKeepTheirBytes) {
    const std::string file = std::string(kDeclaration) + "<ROOT V=\"" + kSpecialSjis + "\"><名称>" +
                             kSpecialSjis + "</名称></ROOT>\n";
    // The same file with its tag name in CP932.
    const std::string sjisFile = std::regex_replace(file, std::regex("名称"), "\x96\xBC\x8F\xCC");
    TXMLTag xml;
    // With the tag name in CP932 as well, the whole file is in one encoding, and saving must
    // reproduce it exactly.
    xml.LoadFromBytes(sjisFile, "doc.xml");
    EXPECT_EQ(xml.ReadText(xml.RootTag(), "名称"), kSpecialUtf8);
    EXPECT_EQ(TXMLTag::ReadAttr(xml.RootTag(), "V"), kSpecialUtf8);
    EXPECT_EQ(xml.SaveToBytes(), sjisFile);
}

TEST(XmlTagShiftJis, WritesJisLookAlikesAndUnmappableCharacters) {
    TXMLTag xml;
    xml.NewDocument();
    // The wave dash has a CP932 look-alike and is written with the code that reads back as ～. The
    // emoji has no CP932 code, so it becomes a numeric character reference, which reads back as
    // the emoji.
    xml.WriteText(xml.RootTag(), "〜\U0001F600", "t"); // wave dash U+301C and an emoji
    EXPECT_EQ(xml.SaveToBytes(), std::string(kDeclaration) + "<ROOT><t>\x81\x60&#128512;</t></ROOT>\n");
    TXMLTag back;
    back.LoadFromBytes(xml.SaveToBytes());
    EXPECT_EQ(back.ReadText(back.RootTag(), "t"), "～\U0001F600");
}

TEST(XmlTagShiftJis, UnwritableCharactersNeverMakeABrokenFile) {
    TXMLTag cdata;
    // A CDATA section cannot hold a character reference, yet its text must come back unchanged
    // after a save and load.
    cdata.LoadFromString("<ROOT><a><![CDATA[<\U0001F600>]]></a></ROOT>");
    TXMLTag back;
    back.LoadFromBytes(cdata.SaveToBytes());
    EXPECT_EQ(back.ReadText(back.RootTag(), "a"), "<\U0001F600>");

    // An element name, an attribute name and a comment have no escape for such a character, so
    // each save must throw and leave no file in the folder.
    for (const char* text :
         {"<ROOT><\U0001F600/></ROOT>", "<ROOT \U0001F600=\"1\"/>", "<ROOT><!--\U0001F600--></ROOT>"}) {
        TempFolder dir;
        TXMLTag xml;
        xml.LoadFromString(text);
        EXPECT_THROW(xml.SaveToFile(dir.path() / "x.xml"), EXMLFileError) << text;
        EXPECT_TRUE(dir.Names().empty());
    }
}

TEST(XmlTagShiftJis, CharactersSplitAcrossParserChunksRoundTrip) {
    // Long runs of double-byte text after one ASCII byte put character halves on chunk ends.
    std::string text = "x";
    // The repeats make the text far longer than one parser chunk, and the one-byte characters
    // among the two-byte ones vary the alignment, so some characters straddle chunk ends.
    for (int i = 0; i < 40000; ++i)
        text += "\x82\xA0\xB1" + kSpecialSjis; // あ, half-width ｱ, specials
    const std::string file =
        std::string(kDeclaration) + "<ROOT><a>" + text + "</a><b V=\"" + text + "\"/></ROOT>\n";
    TXMLTag xml;
    xml.LoadFromBytes(file, "big.xml");
    EXPECT_EQ(xml.SaveToBytes(), file);
}

TEST(XmlTagShiftJis, EveryNameOfTheEncodingReadsAsCp932) {
    // Backslash and tilde stay ASCII (plain Shift_JIS would read a yen sign and an overline).
    for (const char* name :
         {"Shift_JIS", "shift_jis", "SHIFT_JIS", "Windows-31J", "CP932", "MS932", "SJIS"}) {
        TXMLTag xml;
        xml.LoadFromBytes("<?xml version=\"1.0\" encoding=\"" + std::string(name) + "\"?><ROOT>\\~" +
                              kSpecialSjis + "</ROOT>",
                          "doc.xml");
        EXPECT_EQ(xml.ReadText(xml.RootTag()), "\\~" + kSpecialUtf8) << name;
    }
}

TEST(XmlTagShiftJis, BytesThatAreNoCharacterFailTheLoad) {
    TXMLTag xml;
    const std::string file = std::string(kDeclaration) + "<ROOT>\n<a>\x85\x40</a></ROOT>"; // unassigned code
    try {
        xml.LoadFromBytes(file, "bad.xml");
        ADD_FAILURE();
    } catch (const EXMLParseError& e) {
        EXPECT_TRUE(std::regex_match(
            e.what(), std::regex(R"(\[Fatal Error\] bad\.xml\(3:\d+\): Error #\d+ -- NodeName: a)")))
            << e.what();
    }
    EXPECT_EQ(xml.RootTag(), nullptr);
}

TEST(XmlTagLoad, ParseErrorsNameFilePositionCodeAndNode) {
    struct Case {
        const char* bytes;
        const char* pattern;
    };
    // Each pattern fixes the error number and node name and matches the column as digits. An empty
    // input has no position at all, and for an unclosed root the node name may or may not be
    // given.
    const Case cases[] = {
        {"<ROOT>\n  <a></b>\n</ROOT>", R"(\[Fatal Error\] doc\.xml\(2:\d+\): Error #76 -- NodeName: a)"},
        {"<ROOT><a>&undefined;</a></ROOT>", R"(\[Fatal Error\] doc\.xml\(1:\d+\): Error #26 -- NodeName: a)"},
        {"<ROOT>", R"(\[Fatal Error\] doc\.xml\(1:\d+\): Error #77( -- NodeName: ROOT)?)"},
        {"", R"(\[Fatal Error\] doc\.xml: Error #4)"},
    };
    for (const auto& c : cases) {
        TXMLTag xml;
        // NewDocument gives the object a root first, so the check below shows that a failed load
        // clears it.
        xml.NewDocument();
        try {
            // The full path is passed, but the patterns expect only the file name in the message.
            xml.LoadFromBytes(c.bytes, "/some/folder/doc.xml");
            ADD_FAILURE() << "no error for " << c.bytes;
        } catch (const EXMLParseError& e) {
            EXPECT_TRUE(std::regex_match(e.what(), std::regex(c.pattern))) << e.what();
        }
        EXPECT_EQ(xml.RootTag(), nullptr) << "a failed load leaves an empty document";
    }
}

TEST(XmlTagLoad, ThreadsLoadingAtOnceEachSeeTheirOwnErrors) {
    // Each thread stores only a message that does not name its own file, so an empty slot means
    // every error it saw was its own.
    std::vector<std::string> messages(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < messages.size(); ++t) {
        threads.emplace_back([t, &messages] {
            const std::string name = "doc" + std::to_string(t) + ".xml";
            for (int i = 0; i < 200; ++i) {
                TXMLTag xml;
                // A good load before each bad one runs alongside the other threads' loads, so
                // error state shared between loads would surface here as another thread's file
                // name.
                xml.LoadFromBytes(std::string(kDeclaration) + "<ROOT>" + kSpecialSjis + "</ROOT>", name);
                try {
                    xml.LoadFromBytes(std::string(kDeclaration) + "<ROOT>\x85\x40</ROOT>", name);
                } catch (const EXMLParseError& e) {
                    if (std::string(e.what()).find(name) == std::string::npos) messages[t] = e.what();
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (const auto& m : messages)
        EXPECT_EQ(m, "");
}

TEST(XmlTagLoad, NoExternalEntityOrDtdIsLoaded) {
    TempFolder dir;
    WriteBytes(dir.path() / "secret.txt", "SECRET");
    // A file URI to a local file: if external entities were resolved, its text would end up in the
    // document.
    const std::string uri = "file://" + (dir.path() / "secret.txt").string();
    const std::string file = "<?xml version=\"1.0\"?><!DOCTYPE ROOT [<!ENTITY e SYSTEM \"" + uri +
                             "\"><!ENTITY i \"inner\">]><ROOT><a>&e;</a><b>&i;</b></ROOT>";
    TXMLTag xml;
    try {
        xml.LoadFromBytes(file, "doc.xml");
    } catch (const EXMLParseError&) {
        return; // refusing the document is as safe
    }
    const std::string saved = xml.SaveToBytes();
    // Whether the document is refused or loaded without the entity, the file's text must not
    // appear in what is saved.
    EXPECT_EQ(saved.find("SECRET"), std::string::npos);
}

TEST(XmlTagLoad, LoadFromStringIgnoresTheDeclaredEncoding) {
    TXMLTag xml;
    // LoadFromString reads the text as UTF-8 whatever the declaration names, so these UTF-8 bytes
    // are not taken as CP932.
    xml.LoadFromString("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT><名称>髙</名称></ROOT>");
    EXPECT_EQ(xml.ReadText(xml.RootTag(), "名称"), "髙");
}

TEST(XmlTagFile, SaveAndLoadAFile) {
    TempFolder dir;
    const fs::path path = dir.path() / "工程.xml";
    TXMLTag xml;
    xml.SetIndent(true);
    xml.NewDocument();
    xml.WriteText(xml.RootTag(), kSpecialUtf8, "名称");
    xml.SaveToFile(path);
    const std::string first = ReadBytes(path);
    // A second save to the same path gives identical bytes and still leaves only the one file,
    // with no spare or temporary copy beside it.
    xml.SaveToFile(path);
    EXPECT_EQ(ReadBytes(path), first);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"工程.xml"});

    TXMLTag back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.ReadText(back.RootTag(), "名称"), kSpecialUtf8);
}

TEST(XmlTagFile, SaveKeepsPermissionsAndFollowsLinks) {
    TempFolder dir;
    const fs::path real = dir.path() / "real.xml";
    WriteBytes(real, "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, dir.path() / "link.xml");
    TXMLTag xml;
    xml.NewDocument();
    // Saving through the link writes the target, keeps the link a link, and leaves the target's
    // 0640 mode as it was.
    xml.SaveToFile(dir.path() / "link.xml");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.xml"));
    EXPECT_EQ(ReadBytes(real), std::string(kDeclaration) + "<ROOT/>\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));
}

TEST(XmlTagFile, FailedSaveLeavesNothingBehind) {
    TempFolder dir;
    fs::create_directory(dir.path() / "target.xml"); // a folder cannot be replaced by a file
    TXMLTag xml;
    xml.NewDocument();
    EXPECT_THROW(xml.SaveToFile(dir.path() / "target.xml"), EXMLFileError);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"target.xml"});
    // A missing parent folder is reported as a file error too.
    EXPECT_THROW(xml.SaveToFile(dir.path() / "no" / "such.xml"), EXMLFileError);
}

TEST(XmlTagLoad, ADocumentTypeIsNotWrittenBack) {
    // An outside subset it names would be loaded by a later tool that reads one; the saved document
    // has none, and the predefined entities and character references read as their characters.
    const std::string file =
        "<?xml version=\"1.0\"?><!DOCTYPE ROOT SYSTEM \"file:///etc/passwd\" [<!ELEMENT ROOT ANY>]>"
        "<ROOT><b V=\"&lt;&#x41;\">&amp;&#39641;&gt;</b></ROOT>";
    // This DOCTYPE declares only an element and no entity, so the load succeeds, unlike the entity
    // cases below.
    TXMLTag xml;
    xml.LoadFromBytes(file, "doc.xml");
    EXPECT_EQ(xml.ReadText(xml.RootTag(), "b"), "&髙>");
    const std::string saved = xml.SaveToBytes();
    EXPECT_EQ(saved.find("DOCTYPE"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("passwd"), std::string::npos) << saved;
    // References in the attribute read as their characters; on saving, < is escaped again while A
    // is written as a plain letter.
    EXPECT_EQ(TXMLTag::ReadAttr(xml.FindTag(xml.RootTag(), "b"), "V"), "<A");
    EXPECT_NE(saved.find("<b V=\"&lt;A\">&amp;"), std::string::npos) << saved;
}

TEST(XmlTagLoad, AnEntityDeclarationIsRefusedWithAMessageNamingTheFile) {
    // Each reference would stand for the entity's whole text: 100,000 uses of one 100 kB entity
    // would be 10 GB. Declared, used or not, inside or outside, the document is refused.
    const std::string big(1000, 'x');
    // A thousand uses of the 1000-byte entity would stand for 1,000,000 bytes. Each row must be
    // refused, the unused declaration included.
    const std::string uses = [] {
        std::string u;
        for (int i = 0; i < 1000; ++i)
            u += "&e;";
        return u;
    }();
    const std::pair<const char*, std::string> cases[] = {
        {"an internal entity used many times",
         "<!DOCTYPE ROOT [<!ENTITY e \"" + big + "\">]><ROOT><a V=\"&e;\">" + uses + "</a></ROOT>"},
        {"an entity never used", "<!DOCTYPE ROOT [<!ENTITY e \"x\">]><ROOT/>"},
        {"an external entity", "<!DOCTYPE ROOT [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><ROOT>&e;</ROOT>"},
        {"a parameter entity", "<!DOCTYPE ROOT [<!ENTITY % p \"<!ELEMENT ROOT ANY>\">]><ROOT/>"},
        {"a predefined entity declared again",
         "<!DOCTYPE ROOT [<!ENTITY lt \"&#38;#60;\">]><ROOT>&lt;</ROOT>"},
    };
    for (const auto& [name, body] : cases) {
        TXMLTag xml;
        try {
            // The message names only the file part of the path and is the same for every kind of
            // entity declaration.
            xml.LoadFromBytes("<?xml version=\"1.0\"?>" + body, "/tmp/dir/実工程.xml");
            ADD_FAILURE() << name << ": loaded";
        } catch (const EXMLParseError& e) {
            EXPECT_STREQ(
                e.what(),
                "XMLファイル「実工程.xml」は読み込めません。DOCTYPEに実体宣言（<!ENTITY>）があります。")
                << name;
        }
        EXPECT_EQ(xml.RootTag(), nullptr) << name;
    }
}

// The writer's spare copies go to a private folder of the test's own.
class SafeWrite : public ::testing::Test {
protected:
    void SetUp() override {
        // The error code is ignored, so an existing folder is no failure; the folder is then made
        // private (0700) and set as the runtime folder.
        fs::create_directory(dir.path() / "run", ec);
        ::chmod((dir.path() / "run").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", (dir.path() / "run").c_str(), 1);
        work = dir.path() / "work";
        fs::create_directory(work);
    }
    // The variable is cleared so later tests do not see this fixture's folder.
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    std::vector<std::string> Spares() const {
        std::vector<std::string> names;
        // If the writer never made its folder, the error code leaves the list empty instead of
        // throwing.
        for (const auto& e : fs::directory_iterator(dir.path() / "run" / "kivora", ec))
            names.push_back(e.path().filename().string());
        return names;
    }
    TempFolder dir;
    fs::path work;
    mutable std::error_code ec;
};

TEST_F(SafeWrite, LeftoversOfAnInterruptedSaveAreRemovedUnlessInUse) {
    const fs::path target = work / "工程.xml";
    WriteBytes(target, "old");
    // The prefix is a hidden name built from the target's own file name, so leftovers sit next to
    // the target.
    const std::string prefix = UnfinishedSavePrefix(target);
    EXPECT_EQ(prefix, ".工程.xml.kivora-unfinished-save-");
    WriteBytes(work / (prefix + "a1b2c3"), std::string(1000, 'x')); // a save killed midway
    ::chmod((work / (prefix + "a1b2c3")).c_str(), 0444);            // of a read-only document
    WriteBytes(work / (prefix + "d4e5f6"), "y");                    // a save still running
    // An open-file-description write lock stands for a save in progress; the writer must keep that
    // file and remove only the unlocked, read-only leftover.
    const int running = ::open((work / (prefix + "d4e5f6")).c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(running, F_OFD_SETLK, &lock), 0);
    WriteBytes(work / ".工程.xml.bak", "kept"); // other files are not the writer's

    const TReplaceResult result = WriteReplacing(target, "new");
    ::close(running);
    ASSERT_TRUE(result.written) << result.error;
    EXPECT_EQ(ReadBytes(target), "new");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the abandoned leftover is gone; the locked one and the unrelated .bak stay.
    EXPECT_EQ(names, (std::vector<std::string>{".工程.xml.bak", prefix + "d4e5f6", "工程.xml"}));
}

TEST_F(SafeWrite, AFileWithSeveralLinksIsRewrittenForEveryName) {
    const fs::path target = work / "a.xml";
    WriteBytes(target, "old content");
    fs::create_hard_link(target, work / "b.xml");
    const auto inode = fs::hard_link_count(target);
    ASSERT_EQ(inode, 2u);
    ASSERT_TRUE(WriteReplacing(target, "new").written);
    // The existing file must be written rather than a new one swapped in, or b.xml would keep the
    // old text and the link count would drop to 1.
    EXPECT_EQ(ReadBytes(work / "b.xml"), "new");
    EXPECT_EQ(fs::hard_link_count(target), 2u);
    // No spare copy is left in the runtime folder afterwards.
    EXPECT_TRUE(Spares().empty());
}

TEST_F(SafeWrite, AWritableFileInAnUnwritableFolderIsWrittenInPlace) {
    const fs::path target = work / "工程.xml";
    WriteBytes(target, "old content that is longer");
    ::chmod(target.c_str(), 0640);
    {
        // With the folder unwritable, no new file can be made beside the target, so the writer
        // must write the existing file in place. The shorter new text shows the old tail is cut
        // off.
        testing::Unwritable folder(work);
        if (!folder.ok()) GTEST_SKIP() << "the file system cannot make a folder unwritable";
        const TReplaceResult result = WriteReplacing(target, "new");
        ASSERT_TRUE(result.written) << result.error;
    }
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_TRUE(Spares().empty());
    // A file that cannot be written either is refused with the system's reason.
    testing::Unwritable folder(work);
    testing::Unwritable file(target);
    if (!folder.ok() || !file.ok()) GTEST_SKIP() << "the file system cannot make a file unwritable";
    const TReplaceResult refused = WriteReplacing(target, "newer");
    EXPECT_FALSE(refused.written);
    // The expected reason is EPERM when run as root and EACCES otherwise. The message must contain
    // the system's text for it, and the file keeps its earlier content.
    EXPECT_NE(refused.error.find(std::strerror(::geteuid() == 0 ? EPERM : EACCES)), std::string::npos)
        << refused.error;
    EXPECT_EQ(ReadBytes(target), "new");
}

TEST_F(SafeWrite, ModeAndOwnerAreKept) {
    const fs::path target = work / "工程.xml";
    WriteBytes(target, "old");
    ::chmod(target.c_str(), 0604);
    // Only root can give the file another owner; otherwise only the mode is checked.
    const bool mayChown = ::geteuid() == 0 && ::chown(target.c_str(), 4321, 4321) == 0;
    ASSERT_TRUE(WriteReplacing(target, "new").written);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (mayChown) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4321u);
    }
}

// A link in a sticky folder that everybody may write (as /tmp) is followed only when the user or
// the folder's owner owns it; in a folder that is not shared, any link is followed. A refused link
// is left as it is and its target untouched, also when reached through a link of the user's.
TEST_F(SafeWrite, ALinkOfAnotherUserInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    constexpr uid_t kFolderOwner = 4321;
    constexpr uid_t kOther = 65534;
    // Each row gives the folder's mode, the owner given to the link, and whether the writer
    // follows it. 01777 is sticky and writable by all; 00777 lacks the sticky bit and 01775 is not
    // writable by others, so neither counts as shared.
    const struct {
        mode_t folderMode;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {01777, kOther, false}, {01777, ::geteuid(), true}, {01777, kFolderOwner, true},
        {00777, kOther, true},  {01775, kOther, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::oct << c.folderMode << std::dec << " link of " << c.linkOwner);
        const fs::path shared = dir.path() / ("shared" + std::to_string(++n));
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), kFolderOwner, kFolderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const fs::path victim = work / ("victim" + std::to_string(n) + ".xml");
        WriteBytes(victim, "victim");
        const fs::path link = shared / "out.xml";
        fs::create_symlink(victim, link);
        // lchown changes the owner of the link itself, not of the file it points to.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        const TReplaceResult result = WriteReplacing(link, "new");
        EXPECT_EQ(result.written, c.followed) << result.error;
        EXPECT_EQ(ReadBytes(victim), c.followed ? "new" : "victim");
        // The link itself is never replaced, whether or not it was followed.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), victim);
        if (c.followed) continue;
        EXPECT_NE(result.error.find("a link of another user in a shared folder is not followed"),
                  std::string::npos)
            << result.error;
        // The shared folder still holds only the link, so no temporary file was left there.
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
        const fs::path own = work / "own-link.xml";
        fs::create_symlink(link, own);
        // A link of the user's own that points at the refused link must not lead past the check,
        // through either the writer or SaveToFile.
        EXPECT_FALSE(WriteReplacing(own, "new").written);
        TXMLTag xml;
        xml.NewDocument();
        EXPECT_THROW(xml.SaveToFile(own), EXMLFileError);
        EXPECT_EQ(ReadBytes(victim), "victim");
    }
}

// The workbook writer of earlier versions held no lock: what it left ("<name>.kivora-new", and
// the zip library's "<name>.kivora-new.XXXXXX") goes once it has been untouched for a while and is
// the user's own; other names stay.
TEST_F(SafeWrite, AbandonedLeftoversOfTheEarlierWorkbookWriterAreRemoved) {
    const fs::path target = work / "工程表.xlsx";
    // An hour back counts as untouched for a while; files written now count as recent.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const struct {
        std::string name;
        bool abandoned; // written an hour ago
        bool removed;
    } cases[] = {
        {"工程表.xlsx.kivora-new", true, true},          {"工程表.xlsx.kivora-new.a1B2c3", true, true},
        {"工程表.xlsx.kivora-new.d4E5f6", false, false}, {"工程表.xlsx.kivora-newer", true, false},
        {"工程表.xlsx.kivora-new.toolong", true, false}, {"他.xlsx.kivora-new", true, false},
    };
    for (const auto& c : cases) {
        WriteBytes(work / c.name, "partial");
        if (c.abandoned) fs::last_write_time(work / c.name, old);
    }
    // A leftover of the right form and age that, when the test runs as root, belongs to someone
    // else.
    const fs::path others = work / "工程表.xlsx.kivora-new.g7H8i9";
    WriteBytes(others, "another user's");
    fs::last_write_time(others, old);
    const bool chowned = ::geteuid() == 0 && ::chown(others.c_str(), 4321, 4321) == 0;

    // Only the target's name followed by the suffix, alone or with a six-character ending, is a
    // candidate; kivora-newer, the seven-letter ending and another file's name are not.
    RemoveOldLeftovers(target, ".kivora-new");
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(work / c.name), !c.removed) << c.name;
    // It survives only if the chown made it another user's; otherwise it is the user's own and
    // goes.
    EXPECT_EQ(fs::exists(others), chowned);
}

TEST(SafeRead, AFifoOrDeviceIsRefusedWithoutBlocking) {
    TempFolder dir;
    const fs::path fifo = dir.path() / "pipe.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero.xml");
    // A FIFO with no writer blocks on open, and /dev/zero behind a link never ends, so each must
    // be refused within the limit of 20 given to EndsWithin.
    for (const fs::path& path : {fifo, dir.path() / "zero.xml"}) {
        EXPECT_TRUE(testing::EndsWithin(
            [&] {
                try {
                    ReadWholeFile(path, 1 << 20);
                } catch (const EXMLFileError&) {
                    return true;
                }
                return false;
            },
            20))
            << path;
    }
}

TEST(XmlTagFile, MissingFileRaisesAFileErrorNamingIt) {
    TXMLTag xml;
    xml.NewDocument();
    try {
        xml.LoadFromFile("/no/such/工程.xml");
        ADD_FAILURE();
    } catch (const EXMLFileError& e) {
        // Unlike a parse error, the file error carries the full path as given.
        EXPECT_NE(std::string(e.what()).find("/no/such/工程.xml"), std::string::npos) << e.what();
    }
    EXPECT_EQ(xml.RootTag(), nullptr);
    EXPECT_THROW(xml.LoadPackedFile("/no/such/file.xml"), EXMLFileError);
}

TEST(XmlTagPacked, LoadsPackedAndPlainFiles) {
    TempFolder dir;
    const std::string plain = std::string(kDeclaration) + "<ROOT><a>" + kSpecialSjis + "</a></ROOT>\n";
    // PackData wraps the text under the tag PXML; LoadPackedFile must read that form and also
    // accept the same text unwrapped.
    WriteBytes(dir.path() / "packed.dat", PackData("PXML", plain));
    WriteBytes(dir.path() / "plain.dat", plain);
    for (const char* name : {"packed.dat", "plain.dat"}) {
        TXMLTag xml;
        xml.LoadPackedFile(dir.path() / name);
        EXPECT_EQ(xml.ReadText(xml.RootTag(), "a"), kSpecialUtf8) << name;
    }
}

TEST(XmlTagPacked, DamagedPackedFilesRaiseTheFormatError) {
    const std::string plain =
        std::string(kDeclaration) + "<ROOT><a>" + std::string(5000, 'x') + "</a></ROOT>\n";
    const std::string packed = PackData("PXML", plain);
    std::string longer = packed;
    longer[8] = static_cast<char>(longer[8] + 1); // states one byte more than the stream holds
    std::string huge = packed;
    huge[14] = 1; // states 2^48 bytes
    std::string garbage = packed;
    // Only bytes after the first 20 are overwritten with a fixed pattern, so the damage lies past
    // the leading bytes.
    for (std::size_t i = 20; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>(i * 7);
    const std::pair<const char*, std::string> cases[] = {
        {"cut short", packed.substr(0, packed.size() / 2)},
        {"header only", packed.substr(0, 16)},
        {"header cut", packed.substr(0, 10)},
        {"garbage", garbage},
        {"longer than stated", longer},
        {"huge length", huge},
    };
    TempFolder dir;
    for (const auto& [what, bytes] : cases) {
        WriteBytes(dir.path() / "p.dat", bytes);
        TXMLTag xml;
        xml.NewDocument();
        try {
            xml.LoadPackedFile(dir.path() / "p.dat");
            ADD_FAILURE() << what;
        } catch (const EXMLEncryptionFormatError& e) {
            // Every kind of damage surfaces as the one format error with the same message, and the
            // document is left without a root.
            EXPECT_STREQ(e.what(), "XMLファイルの形式に誤りがあります。") << what;
        }
        EXPECT_EQ(xml.RootTag(), nullptr) << what;
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.dat"}); // no temporary file left
}

TEST(XmlTagBinary, ReadsPlainAndPackedBase64) {
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data.push_back(static_cast<char>(i * 31 % 256));
    const std::string packed = EncodeBase64(PackData("PBIN", data));
    std::string wrapped; // Base64 broken over lines, as long values are
    // Line breaks every 76 characters must be skipped by the decoder.
    for (std::size_t i = 0; i < packed.size(); i += 76)
        wrapped += packed.substr(i, 76) + "\n";
    TXMLTag xml;
    xml.NewDocument();
    XmlNode root = xml.RootTag();
    xml.WriteText(root, wrapped, "packed");
    xml.WriteText(root, EncodeBase64("ab"), "plain");
    xml.WriteText(root, "", "empty");
    // A packed value is unwrapped after decoding, and a plain one is returned as decoded. An empty
    // text gives an empty string; only a missing element gives nullopt.
    EXPECT_EQ(xml.ReadBinary(root, "packed"), data);
    EXPECT_EQ(xml.ReadBinary(root, "plain"), "ab");
    EXPECT_EQ(xml.ReadBinary(root, "empty"), "");
    EXPECT_EQ(xml.ReadBinary(root, "missing"), std::nullopt);
    EXPECT_EQ(DecodeBase64("YWJj"), "abc");
    EXPECT_EQ(DecodeBase64("YQ=="), "a");
}

TEST(XmlTagBinary, DamagedDataRaisesTheFormatError) {
    std::string packed = PackData("PBIN", std::string(1000, 'z'));
    const std::string cases[] = {
        "not*base64",
        "QQ==QQ",                                          // data after the padding
        "A",                                               // a dangling character
        EncodeBase64(packed.substr(0, packed.size() - 8)), // stream cut short
    };
    TXMLTag xml;
    xml.NewDocument();
    // Each damaged text is written in turn to the same element, and every read must raise the
    // binary format error with its fixed message.
    for (const auto& text : cases) {
        xml.WriteText(xml.RootTag(), text, "bin");
        try {
            (void)xml.ReadBinary(xml.RootTag(), "bin");
            ADD_FAILURE() << text;
        } catch (const EBINDataFormatError& e) {
            EXPECT_STREQ(e.what(), "バイナリーデータの形式に誤りがあります。");
        }
    }
}

} // namespace
} // namespace kivora

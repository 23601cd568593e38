// The parts of the settings that live in XML files: the display settings block of a schedule
// document, the system-parameter file and the manual index.
#include "support/TempFolder.h"
#include "core/settings/CoDisplaySettings.h"
#include "core/settings/PDFManual.h"
#include "core/settings/QKResource.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
constexpr TRGBColour kUnset = TRGBColour::Unset();

// Writing builds 設定ブロック with 基本設定/日数表示 and 色設定 groups holding 上段 and 下段. {0, 128, 255} is stored
// as 0080ff. The default lower bar colour becomes an empty element that still exists.
TEST(DocumentDisplaySettings, WrittenBlockReadsBack) {
    TCoDisplaySettings chosen;
    chosen.dayDisplay = kCalendarDates;
    chosen.SetColour(DisplayColour::UpperText, {0, 128, 255});
    chosen.SetColour(DisplayColour::LowerBar, {255, 120, 120}); // the default: stored empty
    TXMLTag document;
    document.NewDocument();
    WriteDisplaySettings(chosen, nullptr, &document);

    const XmlNode block = document.FindTag(document.RootTag(), "設定ブロック");
    EXPECT_EQ(document.ReadText(document.FindTag(block, "基本設定"), "日数表示"), "1");
    EXPECT_EQ(document.ReadText(document.FindTag(block, {"色設定", "文字"}), "上段"), "0080ff");
    EXPECT_EQ(document.ReadText(document.FindTag(block, {"色設定", "文字"}), "下段", "x"), "");
    ASSERT_NE(document.FindTag(block, {"色設定", "工程線", "下段"}), nullptr);

    // Reading the reopened document overrides the {1, 1, 1} set beforehand: the empty element
    // makes the lower bar unset, so the default is in force.
    TXMLTag reopened;
    reopened.LoadFromBytes(document.SaveToBytes());
    TCoDisplaySettings read; // as if the settings file said otherwise
    read.SetColour(DisplayColour::LowerBar, {1, 1, 1});
    ReadDisplaySettings(read, nullptr, &reopened);
    EXPECT_EQ(read.dayDisplay, 1);
    EXPECT_EQ(read.ColourInForce(DisplayColour::UpperText), (TRGBColour{0, 128, 255}));
    EXPECT_EQ(read.ColourInForce(DisplayColour::LowerBar), (TRGBColour{255, 120, 120}));
}

// Each case starts from a copy of fromFile, so the expected colours show which values the document
// replaces and which keep the file's.
TEST(DocumentDisplaySettings, MissingPartsOfTheBlock) {
    // Colours from the settings file before the document is read.
    TCoDisplaySettings fromFile;
    fromFile.dayDisplay = 1;
    fromFile.SetColour(DisplayColour::UpperText, {1, 2, 3});
    fromFile.SetColour(DisplayColour::LowerText, {4, 5, 6});

    const struct {
        const char* xml;
        std::int32_t day;
        TRGBColour upperText;
        TRGBColour lowerText;
    } cases[] = {
        // No block: day numbers whatever the file says; colours keep the file's.
        {"<ROOT/>", 0, {1, 2, 3}, {4, 5, 6}},
        // A block with only colours: day numbers again.
        {"<ROOT><設定ブロック><色設定><文字><上段>00ff00</上段></文字></色設定></設定ブロック></ROOT>",
         0,
         {0, 255, 0},
         {4, 5, 6}},
        // Empty and short texts give the default colour.
        {"<ROOT><設定ブロック><基本設定><日数表示>1</日数表示></基本設定><色設定><文字><上段/><下段>abcd</"
         "下段>"
         "</文字></色設定></設定ブロック></ROOT>",
         1, kUnset, kUnset},
    };
    for (const auto& c : cases) {
        TXMLTag document;
        document.LoadFromString(c.xml);
        TCoDisplaySettings settings = fromFile;
        ReadDisplaySettings(settings, nullptr, &document);
        EXPECT_EQ(settings.dayDisplay, c.day) << c.xml;
        EXPECT_EQ(settings.Colour(DisplayColour::UpperText), c.upperText) << c.xml;
        EXPECT_EQ(settings.Colour(DisplayColour::LowerText), c.lowerText) << c.xml;
    }
}

// SystemRKey is returned as written, but the settings root key is built from a changed form of it.
// SystemName keeps its leading full-width space and trailing space, while the URL is trimmed. The
// Calendar element is reachable through CalendarTag.
TEST(QKResource, ParamInfoValues) {
    test::TempFolder dir;
    const fs::path file = dir.Write(
        "QKZTR.res", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT><ParamInfo>"
                     "<SystemRKey>../Evil</SystemRKey><SystemName>　工期設定支援システム </SystemName>"
                     "<SupportInfo><URL> https://example.jp/support </URL></SupportInfo>"
                     "<Calendar><Data>x</Data></Calendar></ParamInfo></ROOT>");
    TQKResource resource;
    ASSERT_TRUE(resource.TryLoad(file));
    EXPECT_EQ(resource.SystemRKey(), "../Evil");
    EXPECT_EQ(resource.SettingsRootKey(), "Software\\OrvexSystem\\__Evil");
    EXPECT_EQ(resource.SystemName(), "　工期設定支援システム ");
    EXPECT_EQ(resource.SupportUrl(), "https://example.jp/support");
    EXPECT_NE(resource.CalendarTag(), nullptr);

    // The settings file's HELPURL comes first when it is not blank.
    EXPECT_EQ(SupportPageUrl(TIniFile::FromBytes("[SETTING]\nHELPURL=  \n"), resource),
              "https://example.jp/support");
    EXPECT_EQ(SupportPageUrl(TIniFile::FromBytes("[SETTING]\nHELPURL=http://local/\n"), resource),
              "http://local/");
}

// A missing or malformed file fails to load. A name made only of spaces reads as empty, and no
// SystemRKey gives the QKZTR root key. The read-only case is checked only when the process truly
// cannot write the file, because a superuser can.
TEST(QKResource, BlankValuesAndUnusableFiles) {
    test::TempFolder dir;
    TQKResource resource;
    EXPECT_FALSE(resource.TryLoad(dir / "missing.res"));
    EXPECT_FALSE(resource.TryLoad(dir.Write("broken.res", "<ROOT><ParamInfo>")));
    ASSERT_TRUE(
        resource.TryLoad(dir.Write("blank.res", "<ROOT><ParamInfo><SystemName> \xE3\x80\x80</SystemName>"
                                                "</ParamInfo></ROOT>")));
    EXPECT_EQ(resource.SystemName(), "");
    EXPECT_EQ(resource.SettingsRootKey(), "Software\\OrvexSystem\\QKZTR");
    const fs::path readOnly = dir.Write("readonly.res", "<ROOT/>");
    fs::permissions(readOnly, fs::perms::owner_read);
    if (::access(readOnly.c_str(), W_OK) != 0) {
        EXPECT_FALSE(resource.TryLoad(readOnly));
    }
}

// Of the five entries, NOFILE has a blank file name and one has an empty id, so three are kept.
// QKMANUAL is the topic used as the fallback.
constexpr std::string_view kIndex =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT>"
    "<pdf id=\"COEDIT\"><filename>manual\\editor.pdf</filename><pageno>12</pageno>"
    "<description>編集画面</description></pdf>"
    "<pdf id=\"QKMANUAL\"><filename>all.pdf</filename></pdf>"
    "<pdf id=\"NOFILE\"><filename> </filename></pdf>"
    "<pdf id=\"\"><filename>x.pdf</filename></pdf>"
    "<pdf id=\"ABC\"><filename>abc.pdf</filename><pageno>3</pageno></pdf>"
    "</ROOT>";

// File names are joined to the given folder, with backslashes read as separators. A topic that is
// not found, matches only in another letter case, or was dropped falls back to QKMANUAL at page 1.
// With no QKMANUAL the result is empty.
TEST(PDFManual, LookupWithFallback) {
    TPDFManual manual;
    manual.LoadFromBytes(kIndex, "/opt/kivora/HELP");
    ASSERT_EQ(manual.Items().size(), 3u);        // blank id or file name dropped
    EXPECT_EQ(manual.Items().front().id, "ABC"); // sorted by id
    EXPECT_EQ(manual.Find("COEDIT")->description, "編集画面");
    EXPECT_EQ(manual.PageForTopic("COEDIT"), (TManualPage{"/opt/kivora/HELP/manual/editor.pdf", 12}));
    EXPECT_EQ(manual.PageForTopic("coedit"), (TManualPage{"/opt/kivora/HELP/all.pdf", 1})); // case-sensitive
    EXPECT_EQ(manual.PageForTopic("NOFILE"), (TManualPage{"/opt/kivora/HELP/all.pdf", 1}));

    TPDFManual noFallback;
    noFallback.LoadFromBytes("<ROOT><pdf id=\"A\"><filename>a.pdf</filename></pdf></ROOT>", "/m");
    EXPECT_EQ(noFallback.PageForTopic("B"), std::nullopt);
}

TEST(PDFManual, IndexFileBesideTheProgram) {
    test::TempFolder dir;
    TPDFManual manual;
    EXPECT_FALSE(manual.LoadFromProgramFolder(dir.path()));
    dir.Write("PDFMANUAL.IDX", "<ROOT><pdf id=\"QKMANUAL\"><filename>root.pdf</filename></pdf></ROOT>");
    ASSERT_TRUE(manual.LoadFromProgramFolder(dir.path()));
    EXPECT_EQ(manual.PageForTopic("COEDIT")->file, dir / "root.pdf");
    dir.Write("HELP/PDFMANUAL.IDX", std::string(kIndex));
    ASSERT_TRUE(manual.LoadFromProgramFolder(dir.path()));
    EXPECT_EQ(manual.PageForTopic("COEDIT")->file, dir / "HELP/manual/editor.pdf");
}

} // namespace
} // namespace kivora

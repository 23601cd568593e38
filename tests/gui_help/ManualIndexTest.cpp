// The manual the build lays out: its index names every topic the windows ask for, on a page of a
// PDF that is there, and the pages hold the chapters and the headings the topics open at.
#include "core/settings/PDFManual.h"
#include "gui/help/HelpTopics.h"
#include "support/ShellRun.h"

#include <QPdfDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kivora {
namespace {

namespace fs = std::filesystem;

std::string WithoutSpaces(std::string text) {
    std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
    return text;
}

std::string PageText(const fs::path& pdf, int page) {
    return test::Shell("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                       pdf.string() + "' -").out;
}

class BuiltManual : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manual_.LoadFromProgramFolder(KIVORA_RUNTIME_DIR)) << "no HELP/PDFMANUAL.IDX in " KIVORA_RUNTIME_DIR;
    }
    TPDFManual manual_;
};

TEST_F(BuiltManual, EveryTopicTheWindowsAskForIsOnAPageOfThePdf) {
    std::set<std::string_view> asked{kEditorHelpTopic, kFallbackHelpTopic};
    for (const TWindowTopic& entry : WindowTopics()) asked.insert(entry.topic);
    for (std::string_view topic : asked) {
        const TPDFItem* item = manual_.Find(topic);
        ASSERT_NE(item, nullptr) << topic;
        const std::optional<TManualPage> page = manual_.PageForTopic(topic);
        ASSERT_TRUE(page && fs::is_regular_file(page->file)) << topic;
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(QString::fromStdString(page->file.string())), QPdfDocument::Error::None);
        EXPECT_GE(page->page, 1) << topic;
        EXPECT_LE(page->page, pdf.pageCount()) << topic;
        EXPECT_FALSE(item->description.empty()) << topic;
    }
}

// The description of a topic is its heading: the page the index gives shows it.
TEST_F(BuiltManual, EachTopicsPageShowsItsHeading) {
    if (test::Shell("command -v pdftotext").status != 0) GTEST_SKIP() << "poppler-utils is not installed";
    for (const TPDFItem& item : manual_.Items()) {
        const std::optional<TManualPage> page = manual_.PageForTopic(item.id);
        ASSERT_TRUE(page);
        EXPECT_NE(WithoutSpaces(PageText(page->file, page->page)).find(WithoutSpaces(item.description)),
                  std::string::npos)
            << item.id << " on page " << page->page;
    }
}

TEST_F(BuiltManual, HoldsTheChaptersTheContentsAndTheCommandReference) {
    if (test::Shell("command -v pdftotext").status != 0) GTEST_SKIP() << "poppler-utils is not installed";
    const fs::path pdf = manual_.PageForTopic(kFallbackHelpTopic)->file;
    const std::string text = WithoutSpaces(test::Shell("pdftotext '" + pdf.string() + "' -").out);
    for (const char* chapter :
         {"目次", "はじめに", "使ってみる", "編集画面", "数字の出し方", "気象データと不稼働率", "取り込みと書き出し",
          "工程表アシストと事例", "メール提出", "設定", "メッセージと対処", "コマンドラインプログラム"})
        EXPECT_NE(text.find(chapter), std::string::npos) << chapter;
    // The reference comes from the program's own --help texts, one section a command.
    const std::string overview = test::Shell("'" KIVORA_RUNTIME_DIR "/kivora-cli' --help").out;
    for (const char* command : {"summary", "excel", "db", "periods"}) {
        EXPECT_NE(overview.find(std::string("  ") + command + " "), std::string::npos) << command;
        EXPECT_NE(text.find(std::string("kivora-cli") + command), std::string::npos) << command;
    }
    EXPECT_NE(text.find("kivora-clidbcreate"), std::string::npos);
    // Text copied out of the pages reads as written: 工 and 目, not their radical look-alikes.
    EXPECT_EQ(text.find("\u2F2F"), std::string::npos);
    EXPECT_EQ(text.find("\u2F6C"), std::string::npos);
    EXPECT_EQ(text.find("\u2027"), std::string::npos); // ・ read back as the hyphenation point
    EXPECT_NE(text.find("作業制限・制約の登録"), std::string::npos);
}

TEST_F(BuiltManual, ChaptersAreBookmarked) {
    const fs::path pdf = manual_.PageForTopic(kFallbackHelpTopic)->file;
    const std::string outline = test::Shell("pdftohtml -xml -i -q -stdout '" + pdf.string() + "'").out;
    if (outline.empty()) GTEST_SKIP() << "poppler-utils is not installed";
    EXPECT_NE(outline.find("<outline>"), std::string::npos);
    EXPECT_NE(outline.find(">編集画面</item>"), std::string::npos);
}

} // namespace
} // namespace kivora

// "メールで提出" on the open document: the work folder, the copy that is sent, the settings stored
// on closing; and the "mailto:" submission offered after a save.
#include "core/app/MailSubmission.h"

#include "core/common/Cp932.h"
#include "core/document/ScheduleSchema.h"
#include "core/settings/IniFile.h"
#include "support/ScriptedPrompt.h"
#include "support/SmtpTestServer.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";

// Records revealed files and mailto URLs. OpenMailTo returns mailProgram, so a test can make the
// mail program fail to start; ChooseSavePath always declines.
struct MailUi : IWorkspaceUi {
    std::vector<fs::path> revealed;
    std::vector<std::string> urls;
    bool mailProgram = true;
    std::optional<fs::path> ChooseSavePath(const std::string&) override { return std::nullopt; }
    void RevealFile(const fs::path& file) override { revealed.push_back(file); }
    bool OpenMailTo(const std::string& url) override {
        urls.push_back(url);
        return mailProgram;
    }
};

class MailSubmission : public ::testing::Test {
protected:
    void SetUp() override {
        // The work folders go under a runtime folder of the test's own.
        ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        // The runtime folder must exist with owner-only permissions.
        fs::create_directories(dir / "run");
        fs::permissions(dir / "run", fs::perms::owner_all);
        const fs::path data(KIVORA_DATA_DIR);
        // The data files the workspace reads at start are copied beside the settings.
        for (const char* name : {"QKZTR.res", "工事区分Ab.dat", "整備局コード.dat"})
            fs::copy_file(data / name, dir / name);
        std::ofstream(dir / "SekouNichi.db").put('x');
        // Tests work on a copy, so the sample itself is never locked or changed.
        file = dir / "工程.xml";
        fs::copy_file(kSample, file);
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    // A workspace on the copy of the sample with the settings file given.
    std::unique_ptr<TCoEditWorkspace> Open(const std::string& ini) {
        // The settings are written CP932-encoded and in binary mode, so their CR LF line ends stay
        // as given.
        std::ofstream(dir / "QKZTR.ini", std::ios::binary) << Utf8ToCp932(ini);
        auto ws = std::make_unique<TCoEditWorkspace>(prompt, dir / "config", &ui);
        EXPECT_TRUE(ws->Initialise(dir / "kivora"));
        EXPECT_TRUE(ws->OpenDocument(file));
        return ws;
    }
    // The folder that holds one work folder per submission, under the test's runtime folder.
    fs::path MailFolders() const { return dir / "run" / "kivora" / "_QKZTR_"; }
    // True when that folder is missing or empty.
    bool NoWorkFolderLeft() const { return !fs::exists(MailFolders()) || fs::is_empty(MailFolders()); }

    test::TempFolder dir;
    fs::path file;
    ScriptedPrompt prompt;
    MailUi ui;
    TCurlMailSender sender;
};

TEST_F(MailSubmission, SendsACopyAndRemovesTheWorkFolder) {
    // The test is skipped where no SMTP test server can run.
    if (const auto missing = testing::SmtpServerMissing()) GTEST_SKIP() << *missing;
    testing::SmtpTestServer server(dir / "received", {});
    ASSERT_GT(server.Port(), 0);
    auto ws = Open("[メール]\r\nHOST=127.0.0.1\r\nFROM=taro@example.jp\r\nTO=kantoku@example.jp\r\n");
    // The file's bytes before sending, compared after the submission.
    const std::string onDisk = test::ReadFile(file);

    fs::path copy;
    // The callback runs while the form is open. The attachment lies in a work folder directly
    // under MailFolders, and the port is set here because the settings file gives none.
    const bool ran = RunMailSubmission(*ws, prompt, nullptr, sender, [&](TMailForm& form) {
        copy = form.Attachment();
        EXPECT_EQ(copy.filename(), "工程表データ.XML");
        EXPECT_TRUE(fs::is_regular_file(copy));
        EXPECT_EQ(copy.parent_path().parent_path(), MailFolders());
        EXPECT_EQ(form.Settings().host, "127.0.0.1");
        form.Settings().port = std::to_string(server.Port());
        // The scripted Yes answers the question that Send asks before sending.
        prompt.answers = {Answer::Yes};
        EXPECT_TRUE(form.Send(prompt)) << prompt.messages.back();
    });
    EXPECT_TRUE(ran);
    // The copy's work folder is gone once the submission returns.
    EXPECT_FALSE(fs::exists(copy.parent_path()));
    EXPECT_TRUE(NoWorkFolderLeft());

    // The first message the server received.
    const auto m = server.Message(1);
    ASSERT_FALSE(m.is_null());
    ASSERT_EQ(m["attachments"].size(), 1u);
    // The document keeps its own name on disk and in memory; the copy said "*".
    EXPECT_EQ(test::ReadFile(file), onDisk);
    EXPECT_EQ(
        ws->Document().ReadText(ws->Document().FindTag(ws->Document().RootTag(), tag::Cover), tag::FileName),
        file.string());
    // The settings as the window left them are in the settings file.
    EXPECT_EQ(TIniFile(dir / "QKZTR.ini").ReadInteger("メール", "PORT"), server.Port());
}

TEST_F(MailSubmission, AFailedSendLeavesNoWorkFolder) {
    // PORT=1 makes the connection fail, so Send reports that it cannot connect.
    auto ws =
        Open("[メール]\r\nHOST=127.0.0.1\r\nPORT=1\r\nFROM=taro@example.jp\r\nTO=kantoku@example.jp\r\n");
    RunMailSubmission(*ws, prompt, nullptr, sender, [&](TMailForm& form) {
        prompt.answers = {Answer::Yes};
        EXPECT_FALSE(form.Send(prompt));
    });
    EXPECT_NE(prompt.messages.back().find("接続できません"), std::string::npos) << prompt.messages.back();
    EXPECT_TRUE(NoWorkFolderLeft());
    // Also when the window ends with an exception.
    EXPECT_THROW(RunMailSubmission(*ws, prompt, nullptr, sender,
                                   [](TMailForm&) { throw std::runtime_error("window failed"); }),
                 std::runtime_error);
    // The work folder is removed even when the form callback throws, and the exception still
    // reaches the caller.
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(MailSubmission, TheMailToAddressCarriesTheTemplate) {
    TXMLTag doc;
    doc.LoadFromFile(kSample);
    TWorkspaceSettings s;
    s.mailTo = "a@example.jp";
    s.mailCc = "c@example.jp";
    const std::vector<std::string> lines{"提出 $FILENAME$ & 100%", "工事: $KOJINAME$ #1",
                                         "期間 $KOJIKOKI$ ?"};
    // The first line becomes the subject with $FILENAME$ replaced by the file's name. Spaces, "&"
    // and "%" are percent-escaped, and "cc" comes before "body".
    const std::string url = BuildMailToUrl(s, lines, doc, "/x/工程.xml", "2026/12/14 09:05");
    EXPECT_TRUE(url.starts_with(
        "mailto:a@example.jp?subject=%E6%8F%90%E5%87%BA%20%E5%B7%A5%E7%A8%8B.xml%20%26%20100%25"
        "&cc=c@example.jp&body=%E5%B7%A5%E4%BA%8B"))
        << url;
    // Nothing in the values can end the address early.
    EXPECT_EQ(url.find('#'), std::string::npos);
    // Raw spaces and "#" never appear. A line's trailing "?" is escaped and followed by an escaped
    // CR LF.
    EXPECT_EQ(url.find(' '), std::string::npos);
    EXPECT_NE(url.find("%3F%0D%0A"), std::string::npos) << url;

    // Without a subject the first field still follows "?".
    const std::string bare = BuildMailToUrl(s, {"", "本文"}, doc, "/x/a.xml", "");
    // An empty first line gives no subject, so cc follows "?" directly.
    EXPECT_TRUE(bare.starts_with("mailto:a@example.jp?cc=c@example.jp&body=")) << bare;
}

TEST_F(MailSubmission, SavingOffersTheMailToSubmission) {
    std::ofstream(dir / "雛形.txt", std::ios::binary)
        << Utf8ToCp932("提出 $FILENAME$\r\n$KOJINAME$ ($DATETIME$)\r\n");
    // A recipient and a template file under [メール] arm the offer made after saving.
    auto ws = Open("[設定]\r\n上書き確認=0\r\n[メール]\r\n宛先=a@example.jp\r\n本文=雛形.txt\r\n");
    ASSERT_TRUE(ws->MailArmed());
    prompt.answers = {Answer::Yes};
    // Saving asks the question; Yes reveals the saved file and opens one mailto URL.
    ws->SaveDocument();
    EXPECT_EQ(prompt.messages.front(), "工程表情報を最終版として送信しますか？");
    EXPECT_EQ(ui.revealed, (std::vector<fs::path>{file}));
    ASSERT_EQ(ui.urls.size(), 1u);
    EXPECT_TRUE(ui.urls[0].starts_with("mailto:a@example.jp?subject=%E6%8F%90%E5%87%BA%20"));

    // No: nothing opens. A missing mail program is reported.
    prompt.messages.clear();
    prompt.answers = {Answer::No};
    // No opens nothing, so the URL count stays at one.
    ws->SaveDocument();
    EXPECT_EQ(ui.urls.size(), 1u);
    // With OpenMailTo failing, the save reports that the mail program cannot start.
    ui.mailProgram = false;
    prompt.answers = {Answer::Yes};
    ws->SaveDocument();
    EXPECT_NE(prompt.messages.back().find("メール送信プログラムが起動できません。"), std::string::npos);
}

} // namespace
} // namespace kivora

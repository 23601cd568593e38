// Mail sent from the form "メール提出" to a real SMTP server on loopback, and the message as that
// server's mail parser reads it.
#include "core/common/Cp932.h"
#include "core/document/ScheduleSchema.h"
#include "core/document/UnitXMLTag.h"
#include "core/document/XmlPacked.h"
#include "core/exchange/mail/MailForm.h"
#include "support/ScriptedPrompt.h"
#include "support/SmtpTestServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;
using testing::SmtpTestServer;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";

// Each test gets a fresh temporary folder holding a copy of the sample under the form's attachment
// name. It also gets a prompt that records every message and hands out the queued answers, and one
// curl sender shared by every form the test builds.
class MailSend : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once, so without a server the sample is never copied and the
        // test body does not run.
        if (const auto missing = testing::SmtpServerMissing()) GTEST_SKIP() << *missing;
        attachment = dir / std::string(TMailForm::kAttachmentName);
        // The form works on this copy, never on the sample, because opening the form rewrites the
        // attachment on disk (see OpeningMarksTheCopyAndClosingStoresTheSettings).
        fs::copy_file(kSample, attachment);
    }

    // A form on the copy, set to send to the server.
    std::unique_ptr<TMailForm> Form(int port) {
        // The ini path names a file that does not exist yet in the test's folder, so every setting
        // starts from the defaults before the lines below override them.
        auto form = std::make_unique<TMailForm>(attachment, TIniFile(dir / "QKZTR.ini"), nullptr, sender);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
        // returning void and this one returns the form.
        EXPECT_TRUE(form->Open(prompt));
        TMailSettings& s = form->Settings();
        s.host = "127.0.0.1";
        s.port = std::to_string(port);
        s.from = "工事 太郎";
        s.user = "taro@example.jp";
        s.to = "kantoku@example.jp";
        // The Cc text goes through the form's own parsing; the received message shows the display
        // name kept in the Cc header.
        form->SetCcText("副 監督 <fuku@example.jp>");
        form->SetBccText("bcc@example.jp");
        return form;
    }

    test::TempFolder dir;
    fs::path attachment;
    ScriptedPrompt prompt;
    TCurlMailSender sender;
};

TEST_F(MailSend, TheServerReceivesTheContractMailWithTheDocumentAttached) {
    // An empty option list gives a plain server with neither TLS nor authentication.
    SmtpTestServer server(dir / "received", {});
    ASSERT_GT(server.Port(), 0);
    auto form = Form(server.Port());
    const TMailContract c = form->Contract();
    ASSERT_FALSE(c.name.empty());

    // The single Yes answers the confirmation kConfirm, which is therefore the first recorded
    // message; the second one reports success.
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(form->Send(prompt)) << (prompt.messages.empty() ? "" : prompt.messages.back());
    EXPECT_EQ(prompt.messages,
              (std::vector<std::string>{std::string(TMailForm::kConfirm), "送信完了しました。"}));

    const auto m = server.Message(1);
    ASSERT_FALSE(m.is_null());
    EXPECT_EQ(m["subject"], "Kivora[工程表データ]");
    // The raw header still carries the ASCII prefix unencoded, while the server's decoded subject
    // is the whole Japanese text.
    EXPECT_NE(m["subject_raw"].get<std::string>().find("Kivora["), std::string::npos);
    EXPECT_EQ(m["from"], "工事 太郎 <taro@example.jp>");
    // The envelope sender is the account alone, while the From header pairs the display name with
    // that account.
    EXPECT_EQ(m["mail_from"], "taro@example.jp");
    EXPECT_EQ(m["to"], "kantoku@example.jp");
    EXPECT_EQ(m["cc"], "副 監督 <fuku@example.jp>");
    // Bcc never appears among the headers, yet its address is the last envelope recipient, after
    // the To and Cc addresses.
    EXPECT_TRUE(m["bcc"].is_null());
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json({"kantoku@example.jp", "fuku@example.jp", "bcc@example.jp"}));
    EXPECT_EQ(m["body_charset"], "iso-2022-jp");
    EXPECT_TRUE(m["body_is_7bit"].get<bool>());
    const std::string body = m["body"];
    EXPECT_TRUE(body.starts_with("工事情報等 ---")) << body;
    // Each body line ends in CRLF, and the contract values are copied verbatim from the form's
    // Contract.
    EXPECT_NE(body.find("工事名称     : " + c.name + "\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("工    期     : " + c.periodFrom + "〜" + c.periodTo), std::string::npos) << body;
    EXPECT_NE(body.find("工期日数     : " + c.days + "日"), std::string::npos) << body;
    EXPECT_NE(body.find("対象工事区分 : " + c.type), std::string::npos) << body;

    ASSERT_EQ(m["attachments"].size(), 1u);
    EXPECT_EQ(m["attachments"][0]["name"], "工程表データ.XML");
    const auto bytes = DecodeBase64(m["attachments"][0]["bytes"].get<std::string>());
    ASSERT_TRUE(bytes);
    // The bytes sent equal the copy as it is after Open, which differs from the sample by the
    // cover's FileName mark checked just below.
    EXPECT_EQ(*bytes, test::ReadFile(attachment));
    TXMLTag sent;
    // The attachment is CP932, so it is converted before being parsed as XML.
    sent.LoadFromString(Cp932ToUtf8(*bytes));
    EXPECT_EQ(sent.ReadText(sent.FindTag(sent.RootTag(), tag::Cover), tag::FileName), "*");
}

TEST_F(MailSend, StartTlsCarriesThePasswordAndAServerWithoutTlsGetsNone) {
    // The optional holds the certificate and key paths; the TLS server presents them and the form
    // trusts the same certificate as its CA file.
    const auto cert = testing::MakeTestCertificate(dir.path());
    if (!cert) GTEST_SKIP() << "no openssl command to make a test certificate";
    // With --auth the server accepts only this user and password.
    SmtpTestServer tls(dir / "tls", {"--cert", cert->first.string(), "--key", cert->second.string(), "--auth",
                                     "taro@example.jp:秘密 pass"});
    SmtpTestServer plain(dir / "plain", {"--auth", "taro@example.jp:秘密 pass"});
    ASSERT_GT(tls.Port(), 0);
    ASSERT_GT(plain.Port(), 0);

    for (SmtpTestServer* server : {&tls, &plain}) {
        auto form = Form(server->Port());
        form->Settings().authenticate = true;
        form->Settings().password = "秘密 pass";
        form->Settings().caFile = cert->first.string();
        // Cleared each round so that back() in the assertion below belongs to this server's
        // attempt.
        prompt.messages.clear();
        prompt.answers = {Answer::Yes};
        const bool sent = form->Send(prompt);
        // Only the TLS server may receive the mail; the same settings against the plain one must
        // fail.
        ASSERT_EQ(sent, server == &tls) << prompt.messages.back();
        // No message names the password.
        for (const std::string& message : prompt.messages)
            EXPECT_EQ(message.find("秘密"), std::string::npos) << message;
    }
    const auto m = tls.Message(1);
    ASSERT_FALSE(m.is_null());
    EXPECT_TRUE(m["tls"].get<bool>());
    // Exactly one AUTH exchange reached the TLS server, it succeeded, and it was made after TLS
    // had started.
    ASSERT_EQ(m["auth"].size(), 1u);
    EXPECT_TRUE(m["auth"][0]["ok"].get<bool>());
    EXPECT_TRUE(m["auth"][0]["tls"].get<bool>());

    // The plain server was told nothing: no AUTH, no message, and the user is told why.
    EXPECT_NE(prompt.messages.back().find("暗号化"), std::string::npos) << prompt.messages.back();
    // The server is stopped first, then its message count is checked: zero, since no message was
    // accepted.
    plain.Stop();
    EXPECT_EQ(plain.Count(), 0);
}

TEST_F(MailSend, FailuresShowTheirMessageAndSendNothing) {
    // --refuse makes the server reject the recipient, and the server's reply text reaches the
    // user's message.
    SmtpTestServer refusing(dir / "refusing", {"--refuse"});
    ASSERT_GT(refusing.Port(), 0);
    auto form = Form(refusing.Port());
    prompt.answers = {Answer::Yes};
    EXPECT_FALSE(form->Send(prompt));
    EXPECT_NE(prompt.messages.back().find("recipient refused"), std::string::npos) << prompt.messages.back();
    // After Stop nothing listens on this port, so the same form's next Send meets a connection
    // failure.
    refusing.Stop();
    EXPECT_EQ(refusing.Count(), 0);

    // A server that is down: the port of the stopped server.
    prompt.answers = {Answer::Yes};
    EXPECT_FALSE(form->Send(prompt));
    EXPECT_NE(prompt.messages.back().find("接続できません"), std::string::npos) << prompt.messages.back();

    // No: nothing is asked of the server at all.
    prompt.messages.clear();
    // With No the only message is the confirmation itself, and Send returns false without any
    // connection.
    prompt.answers = {Answer::No};
    EXPECT_FALSE(form->Send(prompt));
    EXPECT_EQ(prompt.messages.size(), 1u);
}

TEST_F(MailSend, OpeningMarksTheCopyAndClosingStoresTheSettings) {
    test::TempFolder program;
    // The ini is written as CP932 in a separate folder, and its HOST is what Open reads into the
    // settings.
    const fs::path ini = program.Write("QKZTR.ini", Utf8ToCp932("[メール]\r\nHOST=old.example.jp\r\n"));
    TMailForm form(attachment, TIniFile(ini), nullptr, sender);
    ASSERT_TRUE(form.Open(prompt));
    EXPECT_EQ(form.Settings().host, "old.example.jp");
    TXMLTag copy;
    copy.LoadFromFile(attachment);
    // Open marks the copy on disk by setting the cover's FileName to "*".
    EXPECT_EQ(copy.ReadText(copy.FindTag(copy.RootTag(), tag::Cover), tag::FileName), "*");

    form.Settings().host = "smtp.example.jp";
    form.Settings().password = "secret";
    form.SetCcText("a@x.jp, b@y.jp");
    // Close writes the settings back to the ini; with no secret store and no consent to save, the
    // password is not written.
    form.Close(prompt);
    const TMailSettings stored = ReadMailSettings(TIniFile(ini), nullptr);
    EXPECT_EQ(stored.host, "smtp.example.jp");
    // The Cc text is stored as a list split at the commas.
    EXPECT_EQ(stored.cc, (std::vector<std::string>{"a@x.jp", "b@y.jp"}));
    EXPECT_EQ(stored.password, ""); // not allowed into the file
}

} // namespace
} // namespace kivora

// The window "メール提出" over its form: the contract tab shows the attached copy, the settings tab
// edits the settings, and "メール送信" sends them (on a worker thread) after the question.
#include "gui/exchange/MailWindow.h"

#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";

// Keeps the server, sender and recipients of the last Send, ignoring the body. It also keeps the
// id of the thread Send ran on, so the test can check the send left the test's thread.
struct RecordingSender : IMailSender {
    TSmtpServer server;
    std::string from;
    std::vector<std::string> recipients;
    std::thread::id thread;
    void Send(const TSmtpServer& s, const std::string& f, const std::vector<std::string>& r,
              const std::string&) override {
        server = s;
        from = f;
        recipients = r;
        thread = std::this_thread::get_id();
    }
};

TEST(MailWindow, ShowsTheContractAndSendsTheEditedSettings) {
    test::TempFolder dir;
    // The sample is copied into the temporary folder so the form works on its own copy. The ini
    // file named beside it does not exist, so the settings start from their defaults.
    const fs::path copy = dir / "工程表データ.XML";
    fs::copy_file(kSample, copy);
    RecordingSender sender;
    ScriptedPrompt prompt;
    TMailForm form(copy, TIniFile(dir / "QKZTR.ini"), nullptr, sender);
    // Open must succeed before the window is built, because the window's contract tab reads
    // form.Contract().
    ASSERT_TRUE(form.Open(prompt));
    TFrmCoMail window(nullptr, form, prompt);

    EXPECT_EQ(window.windowTitle(), "メール提出");
    EXPECT_GE(window.minimumWidth(), 520);
    ASSERT_EQ(window.Tabs()->count(), 2);
    EXPECT_EQ(window.Tabs()->tabText(0), "工事情報等");
    EXPECT_EQ(window.Tabs()->tabText(1), "メール設定");
    EXPECT_EQ(window.ContractField("工事名称")->text().toStdString(), form.Contract().name);
    EXPECT_TRUE(window.ContractField("工事名称")->isReadOnly());
    EXPECT_EQ(window.ContractField("工期自")->text().toStdString(), form.Contract().periodFrom);
    EXPECT_EQ(window.Field(MailField::Password)->echoMode(), QLineEdit::Password);
    // Without a secret store the user is offered to keep the password in the file.
    EXPECT_FALSE(window.SavePasswordBox()->isHidden());

    // keyClicks types as a user would, so the text reaches the settings through the fields' own
    // edit handling.
    QTest::keyClicks(window.Field(MailField::Host), "smtp.example.jp");
    EXPECT_EQ(window.Field(MailField::Port)->text(), "587"); // the default of an empty file
    window.Field(MailField::Port)->clear();
    QTest::keyClicks(window.Field(MailField::Port), "465");
    QTest::keyClicks(window.Field(MailField::From), "taro@example.jp");
    QTest::keyClicks(window.Field(MailField::To), "kantoku@example.jp");
    // The expected recipients are To followed by each Bcc address, so this comma-and-space list is
    // split into two trimmed addresses.
    QTest::keyClicks(window.Field(MailField::Bcc), "b1@example.jp, b2@example.jp");
    window.AuthenticateBox()->setChecked(true);

    // The first click is answered No, so Send is never called and recipients stay empty.
    prompt.answers = {Answer::No};
    QTest::mouseClick(window.SendButton(), Qt::LeftButton);
    EXPECT_TRUE(sender.recipients.empty());

    prompt.answers = {Answer::Yes};
    QTest::mouseClick(window.SendButton(), Qt::LeftButton);
    EXPECT_EQ(sender.server.host, "smtp.example.jp");
    EXPECT_EQ(sender.server.port, 465);
    EXPECT_TRUE(sender.server.authenticate);
    EXPECT_EQ(sender.from, "taro@example.jp");
    EXPECT_EQ(sender.recipients,
              (std::vector<std::string>{"kantoku@example.jp", "b1@example.jp", "b2@example.jp"}));
    // These values are read right after the click returns, so the send has finished by then even
    // though it ran on another thread.
    EXPECT_NE(sender.thread, std::this_thread::get_id());
    EXPECT_EQ(prompt.messages.back(), "送信完了しました。");
    // The window is enabled again once the send completes.
    EXPECT_TRUE(window.isEnabled());
}

} // namespace
} // namespace kivora

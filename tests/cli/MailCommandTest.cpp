// kivora-cli mail: the message it prints with --dry-run, and a send to a loopback SMTP server.
#include "CliRun.h"
#include "support/SmtpTestServer.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::RunKivoraCli;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";

// One address each for To, Cc and Bcc. No `--tls` is given here, so the tests choose it through
// `more`.
std::vector<std::string> MailArgs(int port, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"mail",   kSample.string(),     "--host", "127.0.0.1",
                                  "--port", std::to_string(port), "--from", "工事 太郎 <taro@example.jp>",
                                  "--to",   "kantoku@example.jp", "--cc",   "cc@example.jp",
                                  "--bcc",  "bcc@example.jp"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(MailCommand, DryRunPrintsTheMessage) {
    // Port 25 is given, but no test server is started for the dry run. The checks show an
    // ISO-2022-JP encoded subject, To and Cc each ending in CRLF, the body charset and an encoded
    // attachment file name.
    const auto r = RunKivoraCli(MailArgs(25, {"--dry-run"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Subject: Kivora[=?ISO-2022-JP?B?GyRCOSlEeEk9JUchPCU/GyhC?=]\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("To: kantoku@example.jp\r\nCc: cc@example.jp\r\n"), std::string::npos);
    EXPECT_NE(r.out.find("Content-Type: text/plain; charset=\"ISO-2022-JP\""), std::string::npos);
    EXPECT_NE(r.out.find("filename=\"=?ISO-2022-JP?B?"), std::string::npos);
    // Bcc is a recipient in the send below but never a header, so it must not be printed.
    EXPECT_EQ(r.out.find("bcc@example.jp"), std::string::npos);
}

TEST(MailCommand, SendsAndReportsTheServersRefusal) {
    if (const auto missing = testing::SmtpServerMissing()) GTEST_SKIP() << *missing;
    test::TempFolder dir;
    testing::SmtpTestServer server(dir / "ok", {});
    testing::SmtpTestServer refusing(dir / "refusing", {"--refuse"});
    ASSERT_GT(server.Port(), 0);
    ASSERT_GT(refusing.Port(), 0);

    // With `--tls auto` the send to the loopback server completes with status 0.
    const auto sent = RunKivoraCli(MailArgs(server.Port(), {"--tls", "auto"}));
    ASSERT_EQ(sent.status, 0) << sent.err;
    const auto m = server.Message(1);
    ASSERT_FALSE(m.is_null());
    EXPECT_EQ(m["subject"], "Kivora[工程表データ]");
    EXPECT_EQ(m["from"], "工事 太郎 <taro@example.jp>");
    // The Bcc address appears among the RCPT TO addresses even though no header carries it.
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json({"kantoku@example.jp", "cc@example.jp", "bcc@example.jp"}));
    EXPECT_EQ(m["attachments"][0]["name"], "工程表データ.XML");

    // The server started with `--refuse` rejects the recipient. The CLI exits 1 and passes the
    // server's reply text through to stderr.
    const auto refused = RunKivoraCli(MailArgs(refusing.Port()));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("550 5.1.1 Kivora test: recipient refused"), std::string::npos) << refused.err;

    // A password is never sent in the clear: refused before connecting.
    ::setenv("KIVORA_TEST_SMTP_PASSWORD", "secret-word", 1);
    // A user and password with `--tls none` fail with status 1 and a message. The password's value
    // must not appear in stderr.
    const auto plain = RunKivoraCli(MailArgs(server.Port(), {"--tls", "none", "--user", "taro@example.jp",
                                                             "--password-env", "KIVORA_TEST_SMTP_PASSWORD"}));
    ::unsetenv("KIVORA_TEST_SMTP_PASSWORD");
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("パスワードを送れません"), std::string::npos) << plain.err;
    EXPECT_EQ(plain.err.find("secret-word"), std::string::npos);
    server.Stop();
    // Only the first send delivered a message, so the refused password run never sent one.
    EXPECT_EQ(server.Count(), 1);

    // The password variable named in `--password-env` is not set, so the run ends with 2. That is
    // the status these tests see for argument errors, rather than the 1 given for a failed send.
    const auto unset =
        RunKivoraCli(MailArgs(server.Port(), {"--user", "u", "--password-env", "KIVORA_NO_SUCH_VAR"}));
    EXPECT_EQ(unset.status, 2) << unset.err;
}

} // namespace
} // namespace kivora

// kivora-cli mail with display names that hold commas and with addresses that hold line breaks, sent
// to the loopback SMTP server: one RCPT TO per recipient, and no message at all for a line break.
#include "CliRun.h"
#include "support/SmtpTestServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::RunKivoraCli;

// The sample document that every run names as the document to mail.
const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";

// Shared arguments: the loopback host, the given port, `--tls none` and a fixed From. The caller's
// options are appended after these, so each test adds only its recipients and flags.
std::vector<std::string> MailArgs(int port, std::vector<std::string> more) {
    std::vector<std::string> args{"mail", kSample.string(), "--host", "127.0.0.1", "--port", std::to_string(port),
                                  "--tls", "none", "--from", "工事 太郎 <taro@example.jp>"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A comma inside a quoted display name stays part of the name, while an unquoted comma in one
// option value still separates two recipients. So three address options give four RCPT TO
// addresses, and the To and Cc headers keep the text as it was given.
TEST(MailAddressCommand, AQuotedNameWithACommaIsOneRecipient) {
    // SmtpServerMissing yields a reason only when the test server can't run, and that reason
    // becomes the skip message.
    if (const auto missing = testing::SmtpServerMissing()) GTEST_SKIP() << *missing;
    test::TempFolder dir;
    testing::SmtpTestServer server(dir / "ok", {});
    // A port above zero shows the server started listening before the CLI connects.
    ASSERT_GT(server.Port(), 0);
    const auto sent = RunKivoraCli(MailArgs(server.Port(), {"--to", R"("工務課, 第二係" <b@example.com>)", "--to",
                                                            "c@example.com", "--cc",
                                                            R"("Sato, Jr." <d@example.com>, e@example.com)"}));
    ASSERT_EQ(sent.status, 0) << sent.err;
    // The first message the server recorded; it is null when nothing arrived.
    const auto m = server.Message(1);
    ASSERT_FALSE(m.is_null());
    EXPECT_EQ(m["rcpt_tos"],
              nlohmann::json({"b@example.com", "c@example.com", "d@example.com", "e@example.com"}));
    EXPECT_EQ(m["to"], R"("工務課, 第二係" <b@example.com>, c@example.com)");
    EXPECT_EQ(m["cc"], R"("Sato, Jr." <d@example.com>, e@example.com)");
    EXPECT_EQ(m["attachments"][0]["name"], "工程表データ.XML");
}

// A CR or LF in any To, Cc or Bcc value ends the run with status 1 and a message naming the line
// break. This happens both when sending and under `--dry-run`, so the text after the break never
// reaches the output as a header.
TEST(MailAddressCommand, ALineBreakInAnAddressIsRefusedNotFlattened) {
    if (const auto missing = testing::SmtpServerMissing()) GTEST_SKIP() << *missing;
    test::TempFolder dir;
    testing::SmtpTestServer server(dir / "ok", {});
    ASSERT_GT(server.Port(), 0);
    // CRLF followed by header text in To, a bare LF inside a Cc display name, and a lone trailing
    // CR in Bcc.
    const std::vector<std::string> options[] = {
        {"--to", "a@example.com\r\nBcc: evil@example.com"},
        {"--to", "a@example.com", "--cc", "山田\n <c@example.com>"},
        {"--to", "a@example.com", "--bcc", "d@example.com\r"},
    };
    for (const auto& more : options) {
        // The dry run prints the message, so a flattened address would show up in stdout.
        for (const bool dryRun : {false, true}) {
            auto args = MailArgs(server.Port(), more);
            if (dryRun) args.push_back("--dry-run");
            const auto r = RunKivoraCli(args);
            EXPECT_EQ(r.status, 1) << more.back();
            EXPECT_NE(r.err.find("に改行が含まれています"), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("evil@"), std::string::npos);
        }
    }
    server.Stop();
    // Zero messages over all six runs means no case reached the server with a message.
    EXPECT_EQ(server.Count(), 0);
}

} // namespace
} // namespace kivora

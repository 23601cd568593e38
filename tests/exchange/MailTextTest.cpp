// The Japanese mail texts, the From rules, the address lists and the mail settings.
#include "core/exchange/mail/MailText.h"

#include "core/common/Cp932.h"
#include "core/document/XmlPacked.h"
#include "core/exchange/mail/MailMessage.h"
#include "core/exchange/mail/MailSender.h"
#include "core/exchange/mail/MailSettings.h"
#include "core/settings/IniFile.h"

#include "support/TempFolder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

namespace kivora {
namespace {

// The encoded word of ISO-2022-JP bytes.
std::string Word(std::string_view jis) {
    return "=?ISO-2022-JP?B?" + EncodeBase64(jis) + "?=";
}

TEST(MailText, HeaderEncodesOnlyTheDoubleByteRuns) {
    const struct {
        std::string_view text;
        std::string expected;
    } cases[] = {
        // The single-byte part is copied, the Japanese run alone is encoded.
        {"Kivora[工程表データ]", "Kivora[" + Word("\x1b$B9)DxI=%G!<%?\x1b(B") + "]"},
        {"plain ascii", "plain ascii"},
        // Half-width katakana join the run as full-width, voiced marks merged.
        {"ｶﾞｷﾞ　ﾊﾟ", Word("\x1b$B%,%.!!%Q\x1b(B")},
        // A line break cannot start a header line of its own.
        {"a\r\nBcc: x@y", "a  Bcc: x@y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeMailHeader(c.text), c.expected) << c.text;
}

TEST(MailText, LongRunsSplitIntoWordsOfAtMost75Characters) {
    std::string name;
    for (int i = 0; i < 40; ++i)
        name += "工";
    const std::string encoded = EncodeMailHeader(name);
    std::size_t words = 0;
    for (std::size_t at = 0, next; at < encoded.size(); at = next + 1) {
        next = encoded.find(' ', at);
        if (next == std::string::npos) next = encoded.size();
        const std::string word = encoded.substr(at, next - at);
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_TRUE(word.starts_with("=?ISO-2022-JP?B?") && word.ends_with("?=")) << word;
        ++words;
    }
    EXPECT_EQ(words, 3u);
}

TEST(MailText, BodyIsSevenBitIso2022Jp) {
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"工期 : 2026/04/01～2026/09/30", "\x1b$B9)4|\x1b(B : 2026/04/01\x1b$B!A\x1b(B2026/09/30"},
        {"ｶﾞｷﾞ　ﾊﾟ", "\x1b$B%,%.!!%Q\x1b(B"},
        // ｳﾞ has a combined form; ﾞ after a letter without one stands alone.
        {"ｳﾞｱﾞ", "\x1b$B%t%\"!+\x1b(B"},
        // NEC special characters travel in row 13; what the 94 x 94 set lacks becomes 〓.
        {"①髙", "\x1b$B-!\"."
                "\x1b(B"},
        {"abc", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToIso2022Jp(c.text), c.expected) << c.text;
}

TEST(MailFrom, SenderAccountAndAddressRules) {
    const struct {
        std::string_view sender, account, from;
    } cases[] = {
        {"", "user01", "<user01>"},
        {"　工事 太郎 ", "user01", "工事 太郎 <user01>"},
        {"Taro <taro@example.jp>", "user01", "Taro <taro@example.jp>"},
        {"taro@example.jp", "", "taro@example.jp"},
        // The account taken as an expression matches the sender.
        {"kojitaro", "koji.*", "kojitaro"},
        // An account that is no valid expression does not match.
        {"kojitaro", "koji[", "kojitaro <koji[>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeFrom(c.sender, c.account), c.from) << c.sender << " / " << c.account;
}

TEST(MailAddresses, ListsAndAddresses) {
    EXPECT_EQ(SplitAddressList(" a@x.jp, 山田 <b@y.jp>;;　c@z.jp "),
              (std::vector<std::string>{"a@x.jp", "山田 <b@y.jp>", "c@z.jp"}));
    EXPECT_EQ(AddressOf("山田 太郎 <b@y.jp>"), "b@y.jp");
    EXPECT_EQ(AddressOf("連絡先 c@z.jp まで"), "c@z.jp");
    TMailMessage m;
    m.to = {"a@x.jp"};
    m.cc = {"B <b@y.jp>"};
    m.bcc = {"c@z.jp"};
    EXPECT_EQ(EnvelopeRecipients(m), (std::vector<std::string>{"a@x.jp", "b@y.jp", "c@z.jp"}));
    // Bcc reaches the envelope only, and the message stays 7-bit.
    m.from = "工事 <a@x.jp>";
    m.subject = "件名";
    m.bodyLines = {"本文ｶﾅ"};
    m.attachments = {{"工程表データ.XML", std::string("\x82\xa0\0\xff", 4)}};
    const std::string mime = BuildMime(m, {"Mon, 14 Dec 2026 12:00:00 +0900", "1@x.jp", "b0"});
    EXPECT_EQ(mime.find("c@z.jp"), std::string::npos);
    for (unsigned char ch : mime)
        ASSERT_LT(ch, 0x80);
}

// What Python's email package reads from a message, with both its default and its compat32
// policy (tests/exchange/fixtures/mime_names.py); null without /usr/bin/python3.
nlohmann::json ReadWithPython(const std::string& mime) {
    if (::access("/usr/bin/python3", X_OK) != 0) return nullptr;
    test::TempFolder dir;
    const std::filesystem::path file = dir.Write("message.eml", mime);
    const std::string command = "/usr/bin/python3 '" + std::string(KIVORA_FIXTURES) + "/mime_names.py' '" +
                                file.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return nlohmann::json::parse(out);
}

// A quoted display name keeps its comma: one recipient, not two; names come through both readers.
TEST(MailAddresses, QuotedNamesCommentsAndAngleAddressesAsRfc5322ReadsThem) {
    EXPECT_EQ(SplitAddressList(R"("工務課, 第二係" <b@example.com>, c@example.com)"),
              (std::vector<std::string>{R"("工務課, 第二係" <b@example.com>)", "c@example.com"}));
    const struct {
        std::string_view entry;
        std::string address;
    } cases[] = {
        {R"("工務課, 第二係" <b@example.com>)", "b@example.com"},
        {R"("Sato \"Jr\", <x>" <s@example.com>)", "s@example.com"}, // brackets inside the quotes
        {"d@example.com (工務課, 第二係)", "d@example.com"},             // a comment after the address
        {"(<x@y.z>) e@example.com", "e@example.com"},
        {"<f@example.com; g@example.com>", "f@example.com; g@example.com"}, // refused by the sender
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitAddressList(c.entry).size(), 1u) << c.entry;
        EXPECT_EQ(AddressOf(c.entry), c.address) << c.entry;
    }

    TMailMessage m;
    m.from = "工事 <a@x.jp>";
    m.to = SplitAddressList(R"("工務課, 第二係" <b@example.com>, 山田 太郎 <c@example.com>)");
    m.cc = {R"("Sato, Jr." <d@example.com>)"};
    EXPECT_EQ(EnvelopeRecipients(m), (std::vector<std::string>{"b@example.com", "c@example.com", "d@example.com"}));
    const auto read = ReadWithPython(BuildMime(m, {"Mon, 14 Dec 2026 12:00:00 +0900", "1@x.jp", "b0"}));
    if (read.is_null()) GTEST_SKIP() << "no /usr/bin/python3";
    using nlohmann::json;
    const json to = json::array({json::array({"工務課, 第二係", "b@example.com"}),
                                 json::array({"山田 太郎", "c@example.com"})});
    const json cc = json::array({json::array({"Sato, Jr.", "d@example.com"})});
    for (const char* policy : {"default", "compat32"}) {
        EXPECT_EQ(read["addresses"]["To"][policy], to) << policy;
        EXPECT_EQ(read["addresses"]["Cc"][policy], cc) << policy;
    }
}

// A line break in any address is refused, not flattened into a space.
TEST(MailAddresses, LineBreaksAreRefused) {
    for (const std::string bad : {"a@x.jp\r\nBcc: evil@y.jp", "山田\n <b@y.jp>", "c@z.jp\r"}) {
        for (int field = 0; field < 4; ++field) {
            TMailMessage m;
            m.from = "a@x.jp";
            m.to = {"to@x.jp"};
            (field == 0 ? m.from : field == 1 ? m.to.front() : (field == 2 ? m.cc : m.bcc).emplace_back()) = bad;
            EXPECT_THROW(EnvelopeRecipients(m), EMailSendError) << field;
            EXPECT_THROW(BuildMime(m, {"d", "1@x.jp", "b0"}), EMailSendError) << field;
        }
    }
}

// The attachment's whole name, extension included, travels in the encoded words and in RFC 2231's
// filename*; both readers see exactly the name, also one long enough for several sections.
TEST(MailAttachments, TheWholeNameArrivesInBothForms) {
    const std::vector<std::string> names = {"工程表データ.XML", "plain name.xml",
                                            "工程表データ（鳴瀬川下流河川改修工事　第２回変更）_2026年12月版.XML"};
    TMailMessage m;
    m.from = "a@x.jp";
    m.to = {"b@y.jp"};
    for (const std::string& name : names)
        m.attachments.push_back({name, "x"});
    const std::string mime = BuildMime(m, {"Mon, 14 Dec 2026 12:00:00 +0900", "1@x.jp", "b0"});
    EXPECT_NE(mime.find("filename=\"" + EncodeMailWords("工程表データ.XML") + "\";\r\n"
                        " filename*=UTF-8''%E5%B7%A5%E7%A8%8B%E8%A1%A8%E3%83%87%E3%83%BC%E3%82%BF.XML\r\n"),
              std::string::npos)
        << mime;
    EXPECT_EQ(mime.find("?=.XML"), std::string::npos) << "no encoded word glued to plain text";
    // The RFC 2231 sections keep within 78 characters a line.
    std::istringstream lines(mime);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(" filename*")) {
            EXPECT_LE(line.size(), 79u) << line;
        }
    }
    const auto read = ReadWithPython(mime);
    if (read.is_null()) GTEST_SKIP() << "no /usr/bin/python3";
    ASSERT_EQ(read["attachments"].size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(read["attachments"][i]["default"], names[i]);
        EXPECT_EQ(read["attachments"][i]["compat32"], nlohmann::json::array({names[i], names[i]}));
    }
}

class FakeSecrets : public ISecretStore {
public:
    bool available = true;
    std::map<std::string, std::string> secrets;
    bool Available() override { return available; }
    std::optional<std::string> Read(const std::string& key) override {
        const auto it = secrets.find(key);
        return it == secrets.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool Write(const std::string& key, const std::string& secret) override {
        secrets[key] = secret;
        return true;
    }
    void Remove(const std::string& key) override { secrets.erase(key); }
};

TIniFile Ini(std::string_view utf8) {
    return TIniFile::FromBytes(Utf8ToCp932(utf8));
}

TEST(MailSettingsStore, ReadsTrimmedTextsAndThePortDefault) {
    const TMailSettings s = ReadMailSettings(
        Ini("[メール]\r\nHOST=　smtp.example.jp \r\nPORT=\r\nCC=\" a@x.jp\",\"　b@y.jp\",\r\n"), nullptr);
    EXPECT_EQ(s.host, "smtp.example.jp");
    EXPECT_EQ(s.PortNumber(), 587);
    EXPECT_EQ(s.cc, (std::vector<std::string>{"a@x.jp", "b@y.jp"}));
    EXPECT_EQ(ReadMailSettings(Ini(""), nullptr).PortNumber(), 587);
    EXPECT_EQ(ReadMailSettings(Ini("[メール]\r\nPORT=0\r\n"), nullptr).PortNumber(), 587);
    EXPECT_EQ(ReadMailSettings(Ini("[メール]\r\nPORT=465\r\n"), nullptr).PortNumber(), 465);
}

TEST(MailSettingsStore, ThePasswordGoesToTheSecretStoreOrIntoTheFileOnlyWhenAllowed) {
    TMailSettings s;
    s.host = "smtp.example.jp";
    s.user = "user01";
    s.password = "p@ss \"word\"";
    s.cc = {"山田 <a@x.jp>", "b@y.jp"};

    // No store and no consent: the password is kept nowhere.
    TIniFile plain = Ini("");
    WriteMailSettings(plain, s, nullptr);
    EXPECT_EQ(plain.ReadString("メール", "PASSWORD"), "");
    EXPECT_EQ(ReadMailSettings(plain, nullptr).password, "");
    EXPECT_EQ(ReadMailSettings(plain, nullptr).cc, s.cc);

    // Consent without a store: scrambled in the file, read back.
    s.savePassword = true;
    TIniFile scrambled = Ini("");
    WriteMailSettings(scrambled, s, nullptr);
    const std::string stored = scrambled.ReadString("メール", "PASSWORD");
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("word"), std::string::npos);
    EXPECT_EQ(ReadMailSettings(scrambled, nullptr).password, s.password);

    // With a store the password lives there and the file's copy is cleared.
    FakeSecrets secrets;
    WriteMailSettings(scrambled, s, &secrets);
    EXPECT_EQ(scrambled.ReadString("メール", "PASSWORD"), "");
    EXPECT_EQ(secrets.secrets.at(s.SecretKey()), s.password);
    EXPECT_EQ(ReadMailSettings(scrambled, &secrets).password, s.password);
    EXPECT_EQ(UnscramblePassword(ScramblePassword("")), "");
    EXPECT_EQ(UnscramblePassword("typed by hand"), "typed by hand");
}

} // namespace
} // namespace kivora

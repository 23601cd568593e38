// The Japanese mail texts, the From rules, the address lists and the mail settings.
#include "core/exchange/mail/MailText.h"

#include "core/common/Cp932.h"
#include "core/document/XmlPacked.h"
#include "core/exchange/mail/MailMessage.h"
#include "core/exchange/mail/MailSettings.h"
#include "core/settings/IniFile.h"

#include <gtest/gtest.h>
#include <map>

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

/*
 * Reads and writes the settings file's "メール" section as a TMailSettings, trimming every text and
 * storing CC and BCC as CSV lines. Both ReadMailSettings and WriteMailSettings trim before calling
 * SecretKey, so the two build the same secret-store key from the same user, host and port. The
 * password is taken from the secret store first. The file holds it, scrambled, only when the store
 * did not take it and savePassword is set.
 */
#include "core/exchange/mail/MailSettings.h"

#include "core/common/LibCSV.h"
#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"
#include "core/document/XmlPacked.h"
#include "core/exchange/mail/MailText.h"
#include "core/settings/IniFile.h"

#include <fmt/format.h>

namespace kivora {
namespace {

constexpr std::string_view kSection = "メール";
// Marks a scrambled text, so that a password typed into the file by hand still reads.
constexpr std::string_view kScrambled = "~K1~";

std::string Trimmed(std::string_view text) {
    return StripLeftSpaces(StripRightSpaces(text));
}

void TrimList(std::vector<std::string>& list) {
    std::vector<std::string> kept;
    for (const std::string& entry : list)
        if (std::string t = Trimmed(entry); !t.empty()) kept.push_back(std::move(t));
    list = std::move(kept);
}

std::vector<std::string> ReadCsvLine(const TIniFile& file, std::string_view key) {
    return TCSVList(file.ReadString(kSection, key)).Fields();
}

std::string CsvLine(const std::vector<std::string>& list) {
    TCSVList csv;
    for (const std::string& entry : list)
        csv.Add(OneLine(entry));
    // An empty list is written as an empty value, not as whatever csv.Text gives for no fields.
    std::string text = list.empty() ? std::string{} : csv.Text();
    // The settings file drops one pair of quotes around a whole value: a line that begins and
    // ends with a quoted field gets one more pair.
    if (text.size() > 1 && text.front() == '"' && text.back() == '"') text = '"' + text + '"';
    return text;
}

// The keystream byte at position i: a fixed sequence, so that the text reads back anywhere.
unsigned char Key(std::size_t i) {
    // Depends only on the position, so XOR with it twice gives the byte back. ScramblePassword and
    // UnscramblePassword must use this same sequence.
    return static_cast<unsigned char>(0xa7 ^ (i * 73 + 29));
}

} // namespace

void TMailSettings::Trim() {
    for (std::string* text : {&helo, &agent, &host, &port, &user, &from, &to, &caFile})
        *text = Trimmed(*text);
    TrimList(cc);
    TrimList(bcc);
}

int TMailSettings::PortNumber() const {
    const auto n = ReadInteger(port);
    // Only 1..65535 passes; "0", "-5" and "70000" all give 587, and "465" gives 465.
    return n <= 0 || n > 65535 ? kDefaultSmtpPort : static_cast<int>(n);
}

// The settings' tls is not copied, so the server keeps TSmtpServer's default, Auto.
TSmtpServer TMailSettings::Server() const {
    TSmtpServer s;
    s.host = host;
    s.port = PortNumber();
    s.helo = helo;
    s.authenticate = authenticate;
    s.user = user;
    s.password = password;
    s.caFile = caFile;
    return s;
}

std::string TMailSettings::SecretKey() const {
    return fmt::format("smtp://{}@{}:{}", user, host, PortNumber());
}

TMailSettings ReadMailSettings(const TIniFile& file, ISecretStore* secrets) {
    TMailSettings s;
    s.helo = file.ReadString(kSection, "HELO");
    s.agent = file.ReadString(kSection, "AGENT");
    s.host = file.ReadString(kSection, "HOST");
    s.port = file.ReadString(kSection, "PORT", "587");
    s.authenticate = file.ReadBool(kSection, "AUTHEN", false);
    s.user = file.ReadString(kSection, "USERID");
    s.savePassword = file.ReadBool(kSection, "PASSWORD保存", false);
    s.from = file.ReadString(kSection, "FROM");
    s.to = file.ReadString(kSection, "TO");
    s.cc = ReadCsvLine(file, "CC");
    s.bcc = ReadCsvLine(file, "BCC");
    s.caFile = file.ReadString(kSection, "CAFILE");
    // Must precede SecretKey, so the key is built from trimmed texts exactly as WriteMailSettings
    // built it.
    s.Trim();
    std::optional<std::string> stored;
    if (secrets && secrets->Available()) stored = secrets->Read(s.SecretKey());
    // A store that answers but has no entry under the key falls back to the file's PASSWORD.
    s.password = stored ? *stored : UnscramblePassword(file.ReadString(kSection, "PASSWORD"));
    return s;
}

void WriteMailSettings(TIniFile& file, const TMailSettings& settings, ISecretStore* secrets) {
    TMailSettings s = settings;
    s.Trim();
    file.WriteString(kSection, "HELO", OneLine(s.helo));
    file.WriteString(kSection, "AGENT", OneLine(s.agent));
    file.WriteString(kSection, "HOST", OneLine(s.host));
    file.WriteString(kSection, "PORT", OneLine(s.port));
    file.WriteBool(kSection, "AUTHEN", s.authenticate);
    file.WriteString(kSection, "USERID", OneLine(s.user));
    file.WriteString(kSection, "FROM", OneLine(s.from));
    file.WriteString(kSection, "TO", OneLine(s.to));
    file.WriteString(kSection, "CC", OneLine(CsvLine(s.cc)));
    file.WriteString(kSection, "BCC", OneLine(CsvLine(s.bcc)));
    file.WriteBool(kSection, "PASSWORD保存", s.savePassword);
    // An empty password removes the store's entry and still counts as kept in the store, so any
    // copy in the file is cleared too. A failed Write leaves the password for the file, if the
    // user allowed it.
    const bool inStore = secrets && secrets->Available() &&
                         (s.password.empty() ? (secrets->Remove(s.SecretKey()), true)
                                             : secrets->Write(s.SecretKey(), s.password));
    const bool inFile = !inStore && s.savePassword && !s.password.empty();
    if (inFile)
        file.WriteString(kSection, "PASSWORD", ScramblePassword(s.password));
    else if (file.ValueExists(kSection, "PASSWORD"))
        file.WriteString(kSection, "PASSWORD", "");
}

std::string ScramblePassword(std::string_view password) {
    std::string bytes(password);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ Key(i));
    return std::string(kScrambled) + EncodeBase64(bytes);
}

std::string UnscramblePassword(std::string_view text) {
    // A text without the marker is a password typed into the file by hand and is returned
    // unchanged.
    if (!text.starts_with(kScrambled)) return std::string(text);
    const auto decoded = DecodeBase64(text.substr(kScrambled.size()));
    // A marked text that is not valid Base64 is also taken as it stands.
    if (!decoded) return std::string(text);
    std::string bytes = *decoded;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ Key(i));
    return bytes;
}

} // namespace kivora

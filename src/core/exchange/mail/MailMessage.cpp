#include "core/exchange/mail/MailMessage.h"

#include "core/common/RegExp.h"
#include "core/common/TextUtil.h"
#include "core/document/XmlPacked.h"
#include "core/exchange/mail/MailText.h"

#include <chrono>
#include <ctime>
#include <fmt/format.h>
#include <random>

namespace kivora {
namespace {

constexpr std::string_view kAddressPattern = R"([A-Za-z0-9\-\.\_]+@[A-Za-z0-9\-\_]+\.[A-Za-z0-9\-\.\_]+)";
constexpr std::size_t kFoldAt = 76;

std::string Trimmed(std::string_view text) {
    return StripLeftSpaces(StripRightSpaces(text));
}

// A header line "Name: value", folded before encoded words where it grows past 76 characters.
std::string HeaderLine(std::string_view name, std::string_view value) {
    std::string out = fmt::format("{}: ", name);
    std::size_t lineStart = 0;
    std::size_t from = 0;
    while (from < value.size()) {
        std::size_t next = value.find(" =?", from + 1);
        if (next == std::string_view::npos) next = value.size();
        const std::string_view piece = value.substr(from, next - from);
        if (out.size() - lineStart + piece.size() > kFoldAt && from > 0 && piece.front() == ' ') {
            out += "\r\n";
            lineStart = out.size();
        }
        out += piece;
        from = next;
    }
    return out + "\r\n";
}

std::string AddressHeader(const std::vector<std::string>& entries) {
    std::string value;
    for (const std::string& entry : entries)
        value += (value.empty() ? "" : ", ") + EncodeMailHeader(entry);
    return value;
}

std::string Base64Lines(std::string_view bytes) {
    const std::string text = EncodeBase64(bytes);
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 76)
        out += text.substr(i, 76) + "\r\n";
    return out;
}

std::string RandomHex(int bytes) {
    std::random_device seed;
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += fmt::format("{:02x}", seed() & 0xff);
    return out;
}

} // namespace

std::string ComposeFrom(std::string_view senderText, std::string_view accountText) {
    const std::string sender = Trimmed(senderText);
    const std::string account = Trimmed(accountText);
    bool asItIs = TRegExp(kAddressPattern).Test(sender);
    if (!asItIs && !account.empty()) {
        try {
            asItIs = TRegExp(account).Test(sender);
        } catch (const ERegExpError&) {
            // An account that is no valid expression simply does not match.
        }
    }
    if (asItIs) return sender;
    return sender.empty() ? fmt::format("<{}>", account) : fmt::format("{} <{}>", sender, account);
}

std::vector<std::string> SplitAddressList(std::string_view text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find_first_of(",;", from);
        if (end == std::string_view::npos) end = text.size();
        std::string entry = Trimmed(text.substr(from, end - from));
        if (!entry.empty()) out.push_back(std::move(entry));
        from = end + 1;
    }
    return out;
}

std::string AddressOf(std::string_view entry) {
    const auto open = entry.rfind('<');
    const auto close = entry.rfind('>');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
        return Trimmed(entry.substr(open + 1, close - open - 1));
    const auto found = TRegExp(kAddressPattern).Execute(entry);
    return found.empty() ? Trimmed(entry) : found.front().text;
}

std::vector<std::string> EnvelopeRecipients(const TMailMessage& message) {
    std::vector<std::string> out;
    for (const auto* list : {&message.to, &message.cc, &message.bcc})
        for (const std::string& entry : *list)
            if (std::string address = AddressOf(entry); !address.empty()) out.push_back(std::move(address));
    return out;
}

TMimeStamp NewMimeStamp(std::string_view fromAddress) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    ::localtime_r(&now, &local);
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const long offset = local.tm_gmtoff / 60;
    const long absOffset = offset < 0 ? -offset : offset;
    TMimeStamp stamp;
    stamp.date =
        fmt::format("{}, {:02d} {} {} {:02d}:{:02d}:{:02d} {}{:02d}{:02d}", kDays[local.tm_wday],
                    local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                    local.tm_sec, offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
    const auto at = fromAddress.find('@');
    const std::string domain =
        at == std::string_view::npos ? "kivora.invalid" : std::string(fromAddress.substr(at + 1));
    stamp.messageId = fmt::format("{}.{}@{}", now, RandomHex(8), domain);
    stamp.boundary = "----=_Kivora_" + RandomHex(12);
    return stamp;
}

std::string BuildMime(const TMailMessage& m, const TMimeStamp& stamp) {
    std::string out;
    out += HeaderLine("From", EncodeMailHeader(m.from));
    if (!m.to.empty()) out += HeaderLine("To", AddressHeader(m.to));
    if (!m.cc.empty()) out += HeaderLine("Cc", AddressHeader(m.cc));
    out += HeaderLine("Subject", EncodeMailHeader(m.subject));
    out += HeaderLine("Date", stamp.date);
    out += HeaderLine("Message-ID", "<" + stamp.messageId + ">");
    if (!m.agent.empty()) out += HeaderLine("X-Mailer", EncodeMailHeader(m.agent));
    out += "MIME-Version: 1.0\r\n";
    out += fmt::format("Content-Type: multipart/mixed; boundary=\"{}\"\r\n\r\n", stamp.boundary);
    out += "This is a multi-part message in MIME format.\r\n";

    out += fmt::format("--{}\r\n", stamp.boundary);
    out += "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
    for (const std::string& line : m.bodyLines)
        out += ToIso2022Jp(OneLine(line)) + "\r\n";

    for (const TMailAttachment& a : m.attachments) {
        // The name as a quoted parameter: quotes and backslashes cannot occur in an encoded word
        // but may in the plain part of a name.
        std::string name = EncodeMailHeader(a.name);
        for (char& c : name)
            if (c == '"' || c == '\\') c = '_';
        out += fmt::format("--{}\r\n", stamp.boundary);
        out += fmt::format("Content-Type: application/octet-stream; name=\"{}\"\r\n", name);
        out += "Content-Transfer-Encoding: base64\r\n";
        out += fmt::format("Content-Disposition: attachment; filename=\"{}\"\r\n\r\n", name);
        out += Base64Lines(a.bytes);
    }
    out += fmt::format("--{}--\r\n", stamp.boundary);
    return out;
}

} // namespace kivora

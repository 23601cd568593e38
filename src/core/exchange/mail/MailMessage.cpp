#include "core/exchange/mail/MailMessage.h"

#include "core/common/RegExp.h"
#include "core/common/TextReplace.h"
#include "core/common/TextUtil.h"
#include "core/document/XmlPacked.h"
#include "core/exchange/mail/MailSender.h"
#include "core/exchange/mail/MailText.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fmt/format.h>
#include <optional>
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

// Where each byte of an address text stands in RFC 5322 terms: outside everything, inside a quoted
// string ("…", "\" escaping the next byte), a comment ((…), nested) or an angle address (<…>).
enum class TAddrPart { Plain, Quoted, Comment, Angle };

std::vector<TAddrPart> AddressParts(std::string_view text) {
    std::vector<TAddrPart> parts(text.size(), TAddrPart::Plain);
    TAddrPart in = TAddrPart::Plain;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in == TAddrPart::Plain) {
            if (c == '"') in = TAddrPart::Quoted;
            if (c == '(') in = TAddrPart::Comment;
            if (c == '<') in = TAddrPart::Angle;
            depth = c == '(' ? 1 : 0;
            parts[i] = in;
            continue;
        }
        parts[i] = in;
        if ((in == TAddrPart::Quoted || in == TAddrPart::Comment) && c == '\\' && i + 1 < text.size()) {
            parts[++i] = in;
        } else if (in == TAddrPart::Quoted && c == '"') {
            in = TAddrPart::Plain;
        } else if (in == TAddrPart::Comment && (c == '(' || c == ')')) {
            depth += c == '(' ? 1 : -1;
            if (depth == 0) in = TAddrPart::Plain;
        } else if (in == TAddrPart::Angle && c == '>') {
            in = TAddrPart::Plain;
        }
    }
    return parts;
}

// The inside of the entry's last angle address, when it has one.
std::optional<std::string> AngleAddress(std::string_view entry) {
    const auto parts = AddressParts(entry);
    std::optional<std::string> found;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        if (parts[i] != TAddrPart::Angle || entry[i] != '<' || (i > 0 && parts[i - 1] == TAddrPart::Angle)) continue;
        const std::size_t close = entry.find('>', i);
        if (close != std::string_view::npos) found = Trimmed(entry.substr(i + 1, close - i - 1));
    }
    return found;
}

// The display name before an angle address: quoted strings unquoted, comments dropped.
std::string DisplayName(std::string_view entry) {
    const auto parts = AddressParts(entry);
    std::string name;
    for (std::size_t i = 0; i < entry.size() && parts[i] != TAddrPart::Angle; ++i) {
        if (parts[i] == TAddrPart::Comment) continue;
        if (parts[i] == TAddrPart::Quoted) {
            if (entry[i] == '"') continue;
            if (entry[i] == '\\' && i + 1 < entry.size()) ++i;
        }
        name += entry[i];
    }
    return Trimmed(name);
}

// The display name as a phrase: as it is when it holds no special character, else a quoted
// string (ASCII) or encoded words of the whole name (so that its commas stay inside it).
std::string Phrase(std::string_view name) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (name.find_first_of("()<>[]:;@\\,.\"") == std::string_view::npos) return EncodeMailHeader(name);
    if (!ascii) return EncodeMailWords(name);
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// An entry as a header writes it: "phrase <address>" for one with an angle address.
std::string HeaderEntry(std::string_view entry) {
    const auto address = AngleAddress(entry);
    if (!address) return EncodeMailHeader(entry);
    const std::string name = DisplayName(entry);
    return name.empty() ? "<" + *address + ">" : Phrase(name) + " <" + *address + ">";
}

std::string AddressHeader(const std::vector<std::string>& entries) {
    std::string value;
    for (const std::string& entry : entries)
        value += (value.empty() ? "" : ", ") + HeaderEntry(entry);
    return value;
}

// A line break in an address would be flattened into another address or header: refused.
void CheckEntries(const TMailMessage& m) {
    std::vector<const std::string*> entries{&m.from};
    for (const auto* list : {&m.to, &m.cc, &m.bcc})
        for (const std::string& entry : *list)
            entries.push_back(&entry);
    for (const std::string* entry : entries)
        if (entry->find_first_of("\r\n") != std::string::npos)
            throw EMailSendError(fmt::format("メールアドレス({})に改行が含まれています。", OneLine(*entry)));
}

// RFC 2231's form of a parameter value: UTF-8, percent-encoded, in sections of at most 60
// characters when it does not fit on one line of 78 ("name*0*=UTF-8''…; name*1*=…"), each section on a line of its own.
std::string ExtendedParameter(std::string_view param, std::string_view value) {
    std::string encoded = "UTF-8''";
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                           std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
        encoded += plain ? std::string(1, c) : fmt::format("%{:02X}", b);
    }
    if (param.size() + 3 + encoded.size() <= 78) return fmt::format(" {}*={}", param, encoded);
    std::string out;
    for (std::size_t at = 0, n = 0; at < encoded.size(); ++n) {
        std::size_t end = std::min(at + 60, encoded.size());
        if (end < encoded.size() && encoded[end - 1] == '%') end -= 1;
        else if (end < encoded.size() && end >= 2 && encoded[end - 2] == '%') end -= 2;
        out += fmt::format("{} {}*{}*={}", n ? ";\r\n" : "", param, n, encoded.substr(at, end - at));
        at = end;
    }
    return out;
}

// An attachment's name as a quoted parameter: the whole name in encoded words when it is not
// plain ASCII (the extension inside them too), one word a line, else the name with quotes and
// backslashes escaped.
std::string QuotedFileName(std::string_view name) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x7f;
    });
    if (!ascii) {
        std::string words = EncodeMailWords(name);
        ReplaceAll(words, " ", "\r\n ");
        return "\"" + words + "\"";
    }
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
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
    const auto parts = AddressParts(text);
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool separator = i < text.size() && parts[i] == TAddrPart::Plain && (text[i] == ',' || text[i] == ';');
        if (i < text.size() && !separator) continue;
        std::string entry = Trimmed(text.substr(from, i - from));
        if (!entry.empty()) out.push_back(std::move(entry));
        from = i + 1;
    }
    return out;
}

std::string AddressOf(std::string_view entry) {
    if (auto address = AngleAddress(entry)) return *address;
    // Else the first address in the text outside quoted strings and comments.
    const auto parts = AddressParts(entry);
    std::string plain;
    for (std::size_t i = 0; i < entry.size(); ++i)
        plain += parts[i] == TAddrPart::Plain ? entry[i] : ' ';
    const auto found = TRegExp(kAddressPattern).Execute(plain);
    return found.empty() ? Trimmed(entry) : found.front().text;
}

std::vector<std::string> EnvelopeRecipients(const TMailMessage& message) {
    CheckEntries(message);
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
    CheckEntries(m);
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
        // The name twice: in encoded words, which Japanese mailers read, and in RFC 2231's form.
        const std::string plainName = OneLine(a.name);
        const std::string name = QuotedFileName(plainName);
        out += fmt::format("--{}\r\n", stamp.boundary);
        out += fmt::format("Content-Type: application/octet-stream;\r\n name={}\r\n", name);
        out += "Content-Transfer-Encoding: base64\r\n";
        out += fmt::format("Content-Disposition: attachment;\r\n filename={};\r\n{}\r\n\r\n", name,
                           ExtendedParameter("filename", plainName));
        out += Base64Lines(a.bytes);
    }
    out += fmt::format("--{}--\r\n", stamp.boundary);
    return out;
}

} // namespace kivora

/*
 * Sends one prepared MIME text over SMTP through libcurl. Send first checks the host, the
 * addresses and the TLS choice, then builds an smtp or smtps URL and sets the envelope and the
 * read callback that streams the text. It also sets a debug callback that keeps the server's last
 * refusal. A failing transfer becomes an EMailSendError whose message FailureMessage composes from
 * the curl code, curl's error buffer and that refusal. libcurl's global setup runs once per
 * process before the first handle.
 */
#include "core/exchange/mail/MailSender.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <memory>
#include <mutex>

namespace kivora {
namespace {

constexpr std::string_view kNoTls =
    "SMTPサーバが暗号化(STARTTLS)に対応していないため、パスワードを送らずに中止しました。\r\n"
    "SMTPポートを465(SSL/TLS)にするか、暗号化に対応したサーバを指定してください。";
constexpr std::string_view kPlainWithPassword =
    "暗号化しない接続ではパスワードを送れません。暗号化(STARTTLS または SSL/TLS)を指定してください。";

// Read position of the upload: text is the MIME text being streamed and at is how many of its
// bytes curl has taken so far.
struct TUpload {
    const std::string* text;
    std::size_t at = 0;
};

// Copies as much of the rest as fits in curl's buffer (size times count bytes). Once at reaches
// the end it returns 0, which ends the upload.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<TUpload*>(user);
    const std::size_t n = std::min(size * count, upload->text->size() - upload->at);
    upload->text->copy(buffer, n, upload->at);
    upload->at += n;
    return n;
}

// Keeps the server's last refusal (a reply line of class 4 or 5). Only what the server sends is looked at, so
// that nothing the client sends (the password among it) is ever kept.
int KeepReplies(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    // The callback must return 0 for curl to go on, so every ignored kind of data also returns 0.
    if (type != CURLINFO_HEADER_IN) return 0;
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // A later refusal overwrites an earlier one; for example "550 5.1.1 User unknown" replaces a
    // preceding "452 ..." line.
    if (!line.empty() && (line.front() == '4' || line.front() == '5'))
        *static_cast<std::string*>(user) = line;
    return 0;
}

struct TCurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TSlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// curl_global_init is not to run concurrently with other curl calls, so the once_flag makes only
// the first Send in the process perform it.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Host names with characters that would change the URL are refused.
bool PlainHost(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host)
        if (static_cast<unsigned char>(c) <= 0x20 ||
            std::string_view("/?#@\\%").find(c) != std::string_view::npos)
            return false;
    return true;
}

// An address that would change the SMTP command it goes into is refused.
void CheckAddress(const std::string& address) {
    for (char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == 0x7f)
            throw EMailSendError(fmt::format("メールアドレス({})が正しくありません。", address));
    if (address.empty()) throw EMailSendError("送信者のメールアドレスが指定されていません。");
}

std::string FailureMessage(CURLcode code, const TSmtpServer& server, const char* detail,
                           const std::string& reply) {
    // Port 0 stands for the default port, so messages name the port actually used.
    const int port = server.port == 0 ? kDefaultSmtpPort : server.port;
    // Refused STARTTLS gets its own full message without curl's detail, since the password was
    // deliberately not sent.
    if (code == CURLE_USE_SSL_FAILED) return std::string(kNoTls);
    std::string text;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        text = fmt::format("SMTPサーバ({}:{})に接続できません。", server.host, port);
        break;
    case CURLE_LOGIN_DENIED:
        text = "SMTPサーバの認証に失敗しました。アカウントとパスワードをご確認ください。";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
        text = fmt::format("SMTPサーバ({}:{})との暗号化接続を確立できません。", server.host, port);
        break;
    default:
        text = "メールを送信できませんでした。";
        break;
    }
    // detail is curl's error buffer, zeroed before the transfer; when curl wrote nothing into it,
    // the generic text for the code is used instead.
    text += fmt::format("\r\n{}", *detail ? detail : curl_easy_strerror(code));
    if (!reply.empty()) text += fmt::format("\r\n{}", reply);
    return text;
}

} // namespace

void TCurlMailSender::Send(const TSmtpServer& server, const std::string& from,
                           const std::vector<std::string>& recipients, const std::string& mime) {
    // Every check runs before any connection is made, so a refused input never reaches the server.
    if (!PlainHost(server.host)) throw EMailSendError("SMTPサーバが指定されていません。");
    if (recipients.empty()) throw EMailSendError("宛先が指定されていません。");
    CheckAddress(from);
    for (const std::string& address : recipients)
        CheckAddress(address);
    const bool password = server.authenticate;
    // A password is never offered over a connection that is set to stay unencrypted.
    if (password && server.tls == SmtpTls::None) throw EMailSendError(std::string(kPlainWithPassword));
    GlobalInit();
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) throw EMailSendError("メールを送信できませんでした。");
    CURL* c = curl.get();

    const int port = server.port == 0 ? kDefaultSmtpPort : server.port;
    // Implicit TLS (smtps) is used when chosen explicitly, or under Auto when the port is 465.
    const bool implicit = server.tls == SmtpTls::Implicit || (server.tls == SmtpTls::Auto && port == 465);
    // The URL's path is the name curl sends in EHLO.
    const std::string url = fmt::format(
        "{}://{}:{}/{}", implicit ? "smtps" : "smtp",
        server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host, port,
        std::unique_ptr<char, decltype(&curl_free)>(
            curl_easy_escape(c, server.helo.c_str(), static_cast<int>(server.helo.size())), &curl_free)
            .get());
    // An IPv6 literal host contains ':' and is bracketed so the port stays separable.
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // No signals are used for timeouts, so the transfer can run on a worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that stops answering ends the send instead of freezing it.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Aborts when fewer than 1 byte per second moves for 60 seconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    long useSsl = CURLUSESSL_NONE;
    // Under Auto, a send with a password demands STARTTLS (ALL), so a server without it fails with
    // CURLE_USE_SSL_FAILED instead of receiving the password in plain. Without a password Auto
    // only tries it (TRY). None leaves it off.
    if (server.tls == SmtpTls::StartTls || (server.tls == SmtpTls::Auto && password))
        useSsl = CURLUSESSL_ALL;
    else if (server.tls == SmtpTls::Auto)
        useSsl = CURLUSESSL_TRY;
    // With smtps the whole connection is already encrypted, so STARTTLS is not requested.
    if (!implicit) curl_easy_setopt(c, CURLOPT_USE_SSL, useSsl);
    if (!server.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, server.caFile.c_str());
    if (password) {
        curl_easy_setopt(c, CURLOPT_USERNAME, server.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str());
    }
    // The envelope addresses go into MAIL FROM and RCPT TO inside angle brackets, which
    // CheckAddress ensures they do not contain themselves.
    const std::string envelopeFrom = "<" + from + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, envelopeFrom.c_str());
    std::unique_ptr<curl_slist, TSlistDeleter> rcpt;
    for (const std::string& r : recipients) {
        curl_slist* grown = curl_slist_append(rcpt.get(), ("<" + r + ">").c_str());
        if (!grown) throw EMailSendError("メールを送信できませんでした。");
        // curl_slist_append returns the head of the same list, so the old pointer is released
        // first; otherwise reset would free the list that grown still uses.
        rcpt.release();
        rcpt.reset(grown);
    }
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    TUpload upload{&mime};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    std::string reply;
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &KeepReplies);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &reply);
    // curl calls the debug callback only in verbose mode, so this is needed for KeepReplies to see
    // server lines.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) throw EMailSendError(FailureMessage(code, server, detail, reply));
}

} // namespace kivora

#pragma once
// Sending one message by SMTP. The password is sent only over TLS: implicit TLS (port 465) or
// STARTTLS; a server that offers no TLS gets no password and the send fails with the reason.
#include <stdexcept>
#include <string>
#include <vector>

namespace kivora {

enum class SmtpTls {
    Auto,     // implicit TLS on port 465; elsewhere STARTTLS when offered, required with a password
    StartTls, // STARTTLS required
    Implicit, // TLS from the first byte ("smtps")
    None      // plain text only; no password is ever sent
};

inline constexpr int kDefaultSmtpPort = 587;

struct TSmtpServer {
    std::string host;
    int port = kDefaultSmtpPort; // 0 means 587
    SmtpTls tls = SmtpTls::Auto;
    std::string helo; // the name sent in EHLO; the system's when empty
    bool authenticate = false;
    std::string user;
    std::string password; // never logged, never part of a message
    std::string caFile;   // certificates to trust besides the system's; empty for the system's alone
};

// A failure to connect, to authenticate or to send; the message is the one the user sees.
class EMailSendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IMailSender {
public:
    virtual ~IMailSender() = default;
    // Sends the MIME text to the recipients; raises EMailSendError.
    virtual void Send(const TSmtpServer& server, const std::string& from,
                      const std::vector<std::string>& recipients, const std::string& mime) = 0;
};

// The sender over libcurl.
class TCurlMailSender : public IMailSender {
public:
    void Send(const TSmtpServer& server, const std::string& from, const std::vector<std::string>& recipients,
              const std::string& mime) override;
};

} // namespace kivora

#pragma once
// The mail settings of the settings file's section "メール", and where the password is kept: in
// the desktop's secret store where there is one; in the settings file, scrambled, only when the
// user has allowed it ("PASSWORD保存"); otherwise nowhere (asked for each run).
#include "core/exchange/mail/MailSender.h"

#include <optional>
#include <string>
#include <vector>

namespace kivora {

class TIniFile;

// The desktop's secret store.
class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // Whether a store answers at all.
    virtual bool Available() = 0;
    // The secret under the key; none when there is none.
    virtual std::optional<std::string> Read(const std::string& key) = 0;
    // False when the store did not take it.
    virtual bool Write(const std::string& key, const std::string& secret) = 0;
    virtual void Remove(const std::string& key) = 0;
};

struct TMailSettings {
    std::string helo;             // "HELO"
    std::string agent;            // "AGENT"
    std::string host;             // "HOST"
    std::string port;             // "PORT": a text as typed; empty or 0 means 587
    bool authenticate = false;    // "AUTHEN"
    std::string user;             // "USERID"
    std::string password;         // "PASSWORD" (scrambled in the file) or the secret store
    bool savePassword = false;    // "PASSWORD保存": the user allows the scrambled password in the file
    std::string from;             // "FROM"
    std::string to;               // "TO"
    std::vector<std::string> cc;  // "CC": a CSV line, one address per field
    std::vector<std::string> bcc; // "BCC"
    std::string caFile; // "CAFILE": certificates to trust besides the system's (no field in the window)
    SmtpTls tls = SmtpTls::Auto; // not stored: the window always sends with Auto

    // Texts trimmed of half-width and full-width spaces, CC and BCC entries too (blank ones
    // dropped).
    void Trim();
    // The port to connect to: 587 for an empty, unreadable or 0 text.
    int PortNumber() const;
    // The server as the window sends to it.
    TSmtpServer Server() const;
    // The secret store's key for the password of this account on this server.
    std::string SecretKey() const;

    bool operator==(const TMailSettings&) const = default;
};

// Reads the section; the password from the secret store when one answers and holds it, else from
// the file.
TMailSettings ReadMailSettings(const TIniFile& file, ISecretStore* secrets);
// Writes the section into the file (the caller updates the file on disk). The password goes to the
// secret store when one takes it (the file's copy is then removed), else into the file only when
// allowed.
void WriteMailSettings(TIniFile& file, const TMailSettings& settings, ISecretStore* secrets);

// The reversible scrambling of the password in the settings file. It only keeps the password from
// being read at a glance; it is no encryption, which is why it is used only with the user's consent.
std::string ScramblePassword(std::string_view password);
// The password of a scrambled text; a text that is not one is taken as it stands.
std::string UnscramblePassword(std::string_view text);

} // namespace kivora

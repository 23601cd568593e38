/*
 * Reads, checks and saves the PostgreSQL server settings of the assist databases. Host, port,
 * database and user come trimmed from the settings section, and the password comes from the secret
 * store. The form keeps the values as read in loaded_, so that Confirm rewrites the section only
 * when something changed and can drop a password kept under the old server's key. Values edited
 * through Server() are trimmed only by Validate, so running Validate before Confirm is what stores
 * trimmed values.
 */
#include "core/app/AssistServerForm.h"

#include "core/settings/IniFile.h"
#include "core/settings/SettingsText.h"

#include <charconv>

namespace kivora {
namespace {

std::string Trimmed(std::string_view text) {
    return std::string(TrimSpaces(text));
}

} // namespace

TAssistServer ReadAssistServer(const TIniFile& file) {
    // The four values are read in the order host, port, database, user, and each is trimmed of
    // spaces.
    return {Trimmed(file.ReadString(kAssistServerSection, "HOST")), Trimmed(file.ReadString(kAssistServerSection, "PORT")),
            Trimmed(file.ReadString(kAssistServerSection, "DATABASE")),
            Trimmed(file.ReadString(kAssistServerSection, "USERID"))};
}

std::string ReadAssistServerPassword(const TAssistServer& server, ISecretStore* secrets) {
    // The password is empty when there is no store, when the store does not answer, or when the
    // server is not named.
    if (!server.Named() || !secrets || !secrets->Available()) return {};
    return secrets->Read(server.SecretKey()).value_or(std::string());
}

TAssistServerForm::TAssistServerForm(const TIniFile& file, ISecretStore* secrets)
    : server_(ReadAssistServer(file)), loaded_(server_) {
    storeAvailable_ = secrets && secrets->Available();
    password_ = ReadAssistServerPassword(server_, secrets);
}

std::string TAssistServerForm::Validate() {
    for (std::string* text : {&server_.host, &server_.port, &server_.database, &server_.user})
        *text = Trimmed(*text);
    if (!server_.port.empty()) {
        int port = 0;
        const char* end = server_.port.data() + server_.port.size();
        // The whole text must be a number from 1 to 65535: "80x" fails because at stops before
        // end, "0" and "70000" fail the range, and an overflow sets error. An empty port is
        // accepted.
        const auto [at, error] = std::from_chars(server_.port.data(), end, port);
        if (error != std::errc() || at != end || port < 1 || port > 65535) return std::string(kPortError);
    }
    // A named server also needs a database name.
    if (server_.Named() && server_.database.empty()) return std::string(kDatabaseError);
    return {};
}

void TAssistServerForm::Confirm(TIniFile& file, ISecretStore* secrets) const {
    // All four keys are written together, and only when any value differs from what was read.
    if (!(server_ == loaded_)) {
        file.WriteString(kAssistServerSection, "HOST", server_.host);
        file.WriteString(kAssistServerSection, "PORT", server_.port);
        file.WriteString(kAssistServerSection, "DATABASE", server_.database);
        file.WriteString(kAssistServerSection, "USERID", server_.user);
    }
    if (!secrets || !secrets->Available()) return;
    // A password kept for the server as it was named before does not follow it elsewhere.
    if (loaded_.Named() && !(loaded_ == server_)) secrets->Remove(loaded_.SecretKey());
    if (!server_.Named()) return;
    // A cleared password removes the stored one rather than storing an empty text.
    if (password_.empty())
        secrets->Remove(server_.SecretKey());
    else
        secrets->Write(server_.SecretKey(), password_);
}

} // namespace kivora

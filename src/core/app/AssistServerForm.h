#pragma once
// The settings that name the PostgreSQL server of an office's plan and case databases (section
// "工程表アシスト" of the settings file: host, port, database, user) and the tab of the settings
// dialog that edits them. The password never goes into the file: it is kept in the desktop's
// secret store, or libpq finds it in the user's password file (~/.pgpass).
#include "core/exchange/mail/MailSettings.h"
#include "core/plandb/AssistDatabases.h"

#include <string>
#include <string_view>

namespace kivora {

class TIniFile;

inline constexpr std::string_view kAssistServerSection = "工程表アシスト";

TAssistServer ReadAssistServer(const TIniFile& file);
// The server's password from the secret store; empty when none answers or holds one.
std::string ReadAssistServerPassword(const TAssistServer& server, ISecretStore* secrets);

class TAssistServerForm {
public:
    static constexpr std::string_view kTabCaption = "工程表アシスト";
    static constexpr std::string_view kPortError = "ポート番号は1～65535の数値で入力してください。";
    static constexpr std::string_view kDatabaseError = "データベース名を入力してください。";
    static constexpr std::string_view kNoStoreNote =
        "パスワードを保存する場所がありません。~/.pgpass に記入してください。";

    TAssistServerForm(const TIniFile& file, ISecretStore* secrets);

    TAssistServer& Server() { return server_; }
    const TAssistServer& Server() const { return server_; }
    const std::string& Password() const { return password_; }
    void SetPassword(std::string password) { password_ = std::move(password); }
    // The password field is offered only where a secret store answers.
    bool SecretStoreAvailable() const { return storeAvailable_; }

    // The first problem of the typed values, empty when there is none. Texts are trimmed first.
    std::string Validate();
    // OK: a changed server into the file's section (the caller updates the file on disk), the password
    // into the secret store (removed there when cleared). The file never holds it.
    void Confirm(TIniFile& file, ISecretStore* secrets) const;

private:
    TAssistServer server_;
    TAssistServer loaded_;
    std::string password_;
    bool storeAvailable_ = false;
};

} // namespace kivora

// kivora-cli mail: sends a schedule document by SMTP as the window "メール提出" does: the copy
// "工程表データ.XML" (its ファイル名 "*") attached to the mail with the contract data in the body.
#include "cli/CliWorkspace.h"
#include "core/app/MailSubmission.h"

#include <cstdlib>
#include <iostream>
#include <map>

namespace kivora::cli {
namespace {

struct MailOptions {
    std::string file;
    std::string host;
    int port = kDefaultSmtpPort;
    std::string tls = "auto";
    std::string user;
    std::string passwordEnv;
    std::string from;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string helo;
    std::string cacert;
    bool dryRun = false;
};

const std::map<std::string, SmtpTls> kTlsModes{{"auto", SmtpTls::Auto},
                                               {"starttls", SmtpTls::StartTls},
                                               {"implicit", SmtpTls::Implicit},
                                               {"none", SmtpTls::None}};

void Fill(TMailForm& form, const MailOptions& o) {
    TMailSettings& s = form.Settings();
    s = TMailSettings{};
    s.host = o.host;
    s.port = std::to_string(o.port);
    s.tls = kTlsModes.at(o.tls);
    s.helo = o.helo;
    s.from = o.from;
    std::string to;
    for (const std::string& entry : o.to)
        to += (to.empty() ? "" : ",") + entry;
    s.to = to;
    s.cc = o.cc;
    s.bcc = o.bcc;
    s.caFile = o.cacert;
    s.authenticate = !o.user.empty();
    s.user = o.user;
    if (!o.passwordEnv.empty()) {
        const char* password = std::getenv(o.passwordEnv.c_str());
        if (!password) throw CLI::ValidationError("--password-env", o.passwordEnv + " is not set");
        s.password = password;
    }
    s.Trim();
}

void Run(const MailOptions& options) {
    // The account check runs before the workspace is built, so a password variable without --user
    // fails before the document is read.
    if (!options.passwordEnv.empty() && options.user.empty())
        throw CLI::ValidationError("--password-env", "needs --user");
    // The prompt is built with true where the other commands pass their --yes flag, so any
    // confirmation during opening or sending is answered yes.
    CliPrompt prompt(true);
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, options.file);
    TCurlMailSender sender;
    // The flag stays false unless the callback runs and reports success, so a submission that
    // never reaches the form also ends in the refusal below.
    bool sent = false;
    // The settings file is left alone: the command's settings are its flags.
    const bool opened = RunMailSubmission(ws, prompt, nullptr, sender, [&](TMailForm& form) {
        Fill(form, options);
        // A dry run prints the assembled MIME text and counts as sent, so the command succeeds
        // without contacting the server.
        if (options.dryRun) {
            std::cout << form.MimeText();
            sent = true;
            return;
        }
        sent = form.Send(prompt);
    });
    // A failed opening and a failed send end in the same refusal message.
    if (!opened || !sent) throw prompt.Refusal("メールを送信できませんでした。");
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd =
        app.add_subcommand("mail", "Send a schedule document by SMTP as the window \"メール提出\" does");
    // The options live in a shared_ptr held by the callback, so the fields bound to the flags here
    // are still alive when Run is called after parsing.
    auto options = std::make_shared<MailOptions>();
    cmd->add_option("FILE", options->file, "Schedule document (*.xml)")->required()->check(CLI::ExistingFile);
    cmd->add_option("--host", options->host, "SMTP server")->required();
    cmd->add_option("--port", options->port, "SMTP port (587; 465 is implicit TLS)")
        ->check(CLI::Range(1, 65535));
    cmd->add_option("--tls", options->tls,
                    "auto: implicit TLS on 465, else STARTTLS when offered (required with a password); "
                    "starttls; implicit; none (no password is sent)")
        ->check(CLI::IsMember({"auto", "starttls", "implicit", "none"}));
    cmd->add_option("--user", options->user, "Account for authentication");
    cmd->add_option("--password-env", options->passwordEnv, "Environment variable that holds the password");
    cmd->add_option("--from", options->from, "Sender (as the window's 送信者)")->required();
    cmd->add_option("--to", options->to, "Recipient (repeatable)")->required();
    cmd->add_option("--cc", options->cc, "CC address (repeatable)");
    cmd->add_option("--bcc", options->bcc, "BCC address (repeatable)");
    cmd->add_option("--helo", options->helo, "Name sent in the greeting");
    cmd->add_option("--cacert", options->cacert, "Certificates to trust besides the system's (PEM)")
        ->check(CLI::ExistingFile);
    cmd->add_flag("--dry-run", options->dryRun, "Print the MIME message instead of sending it");
    cmd->callback([options] { Run(*options); });
});

} // namespace
} // namespace kivora::cli

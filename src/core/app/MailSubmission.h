#pragma once
// "メールで提出": the open document is written as a copy "工程表データ.XML" into a hidden work folder
// of its own, the window "メール提出" runs on that copy, and the folder is removed afterwards,
// whatever happened in between. The document on disk and in memory keeps its own ファイル名.
#include "core/app/CoEditWorkspace.h"
#include "core/exchange/mail/MailForm.h"

#include <functional>

namespace kivora {

// window: shows the form until the user closes it (the form's Close is called afterwards).
// False when the window could not be opened (the message has been shown).
bool RunMailSubmission(TCoEditWorkspace& ws, IPrompt& prompt, ISecretStore* secrets, IMailSender& sender,
                       const std::function<void(TMailForm&)>& window);

// The "mailto:" address of the submission offered after a save: the template's first line (with
// $FILENAME$, $DATETIME$, $KOJINAME$, $KOJIKOKI$ and $KOJIKUBN$ replaced) as the subject, the others
// as the body. now: "YYYY/MM/DD HH:MM".
std::string BuildMailToUrl(const TWorkspaceSettings& settings, const std::vector<std::string>& bodyTemplate,
                           const TXMLTag& doc, const std::filesystem::path& written, std::string_view now);

} // namespace kivora

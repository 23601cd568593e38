#pragma once
// The window "メール提出" as a form: the contract data the mail carries (tab "工事情報等"), the
// mail settings (tab "メール設定"), sending with "メール送信", and the settings stored on closing.
#include "core/common/Prompt.h"
#include "core/exchange/mail/MailMessage.h"
#include "core/exchange/mail/MailSender.h"
#include "core/exchange/mail/MailSettings.h"
#include "core/settings/IniFile.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kivora {

class TXMLTag;

// The contract fields of the attached file's 鏡ブロック, as the window shows them.
struct TMailContract {
    std::string name;       // 工事名
    std::string site;       // 工事地名
    std::string business;   // 事業区分
    std::string category;   // 工事区分
    std::string periodFrom; // 工期自, "YYYY/MM/DD" (empty when unset)
    std::string periodTo;   // 工期至
    std::string days;       // 日数, as an integer text
    std::string bureau;     // 整備局/名称
    std::string type;       // 対象工事区分/名称
};
TMailContract ReadMailContract(const TXMLTag& doc);

// The body template: the subject line first, then the body lines with their placeholders.
const std::vector<std::string>& MailBodyTemplate();
// The template lines with $KOJINAME$, $KOJITISK$, $KOJIJIGO$, $KOJIKUBN$, $KOJIKOKI$, $KOJIDAYS$,
// $KOJISIBK$ and $KOJIKTAB$ replaced.
std::vector<std::string> FillMailTemplate(const std::vector<std::string>& lines,
                                          const TMailContract& contract);

// Runs a piece of work; the window runs it beside its event loop so that it keeps painting.
using TWorkRunner = std::function<void(const std::function<void()>&)>;

class TMailForm {
public:
    static constexpr std::string_view kAttachmentName = "工程表データ.XML";
    static constexpr std::string_view kConfirm = "工程表データをメール送信します。\r\nよろしいですか？";
    static constexpr std::string_view kSent = "送信完了しました。";

    // attachment: the copy of the document to send; settingsFile: where the settings are read from
    // and stored on closing; secrets: the desktop's secret store, or none.
    TMailForm(std::filesystem::path attachment, TIniFile settingsFile, ISecretStore* secrets,
              IMailSender& sender);

    // Sets the attached file's ファイル名 to "*" (no local path leaves the machine), saves it and
    // reads the contract fields and the settings. False when the file cannot be prepared (the
    // message has been shown).
    bool Open(IPrompt& prompt);

    const std::filesystem::path& Attachment() const { return attachment_; }
    const TMailContract& Contract() const { return contract_; }
    TMailSettings& Settings() { return settings_; }
    const TMailSettings& Settings() const { return settings_; }
    // CC and BCC as the window edits them: comma-separated lists.
    std::string CcText() const;
    std::string BccText() const;
    void SetCcText(std::string_view text);
    void SetBccText(std::string_view text);
    // Whether a secret store keeps the password (the window then does not offer to store it in the
    // settings file).
    bool SecretStoreAvailable() const { return secretsAvailable_; }

    // The mail as it will be sent.
    TMailMessage Compose() const;
    std::string ComposeMime(const TMimeStamp& stamp) const;
    std::string MimeText() const;

    // "メール送信": asks first, then sends; "送信完了しました。" or the error's message. True when sent.
    bool Send(IPrompt& prompt, const TWorkRunner& run = {});
    // Closing by either button: the settings are stored in the settings file. A file that cannot be
    // written is reported; nothing else is lost.
    void Close(IPrompt& prompt);

private:
    std::filesystem::path attachment_;
    TIniFile settingsFile_;
    ISecretStore* secrets_;
    bool secretsAvailable_ = false;
    IMailSender& sender_;
    TMailContract contract_;
    TMailSettings settings_;
};

} // namespace kivora

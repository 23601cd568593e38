#pragma once
// The window "メール提出": a view over TMailForm with the tabs "工事情報等" and "メール設定".
#include "core/common/Prompt.h"
#include "core/exchange/mail/MailForm.h"
#include "gui/settings/FormEx.h"

#include <map>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kivora {

class TCoEditWorkspace;

// The editable fields of the settings tab.
enum class MailField { Helo, Agent, Host, Port, User, Password, From, To, Cc, Bcc };

class TFrmCoMail : public TFormEx {
    Q_OBJECT
public:
    TFrmCoMail(QWidget* parent, TMailForm& form, IPrompt& prompt);

    QTabWidget* Tabs() const { return tabs_; }
    // The read-only field of the contract tab by its caption ("工事名称", "工期自", "工期至", …).
    QLineEdit* ContractField(const std::string& caption) const { return contract_.at(caption); }
    QLineEdit* Field(MailField field) const { return fields_.at(field); }
    QCheckBox* AuthenticateBox() const { return authenticate_; }
    QCheckBox* SavePasswordBox() const { return savePassword_; }
    QPushButton* SendButton() const { return send_; }
    QPushButton* CancelButton() const { return cancel_; }

    // "メール送信": the settings tab into the form, then the form's send with the window disabled
    // while the mail goes out on a worker thread.
    void SendClicked();

private:
    QWidget* BuildContractTab();
    QWidget* BuildSettingsTab();
    void Apply();

    TMailForm& form_;
    IPrompt& prompt_;
    QTabWidget* tabs_ = nullptr;
    std::map<std::string, QLineEdit*> contract_;
    std::map<MailField, QLineEdit*> fields_;
    QCheckBox* authenticate_ = nullptr;
    QCheckBox* savePassword_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The command "メールで提出" on the open document. secrets: the desktop's secret store (none in
// tests); run: how the window is shown (exec() when none).
void ShowMailWindow(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, ISecretStore* secrets,
                    IMailSender& sender, const std::function<void(TFrmCoMail&)>& run = {});

} // namespace kivora

/*
 * Shows the mail submission window over a TMailForm: a read-only tab of contract facts and an
 * editable tab of mail settings. Every user edit on the settings tab calls Apply, which copies all
 * the fields back into the form. The send button calls Apply once more, then hands the form a
 * runner that disables the window, shows the hourglass and runs the sending work on its own thread
 * through RunBesideEvents. ShowMailWindow builds the window inside RunMailSubmission's callback,
 * so the window lives only while that callback runs.
 */
#include "gui/exchange/MailWindow.h"

#include "core/app/MailSubmission.h"
#include "gui/common/QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

namespace kivora {
namespace {

QLineEdit* ReadOnly(const std::string& text, QWidget* parent) {
    auto* edit = new QLineEdit(Q(text), parent);
    edit->setReadOnly(true);
    return edit;
}

// Runs the work on a thread of its own while the window's events go on.
void RunBesideEvents(const std::function<void()>& work) {
    QEventLoop loop;
    // QThread::create keeps its own copy of the function, and finished quits the local loop.
    QThread* thread = QThread::create(work);
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // User input is held back so the window cannot be used while the mail goes out, while painting
    // goes on.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop has ended on finished, and wait() makes sure the thread is done before it is
    // deleted.
    thread->wait();
    delete thread;
}

} // namespace

TFrmCoMail::TFrmCoMail(QWidget* parent, TMailForm& form, IPrompt& prompt)
    : TFormEx(parent, QStringLiteral("FrmCoMail")), form_(form), prompt_(prompt) {
    setWindowTitle(QStringLiteral("メール提出"));
    setMinimumSize(520, 540);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->addTab(BuildContractTab(), QStringLiteral("工事情報等"));
    tabs_->addTab(BuildSettingsTab(), QStringLiteral("メール設定"));
    layout->addWidget(tabs_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    send_ = new QPushButton(QStringLiteral("メール送信"), this);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(send_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(send_, &QPushButton::clicked, this, &TFrmCoMail::SendClicked);
    // Cancel rejects the dialog directly; whatever was typed has already been written into the
    // form by Apply.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* TFrmCoMail::BuildContractTab() {
    auto* page = new QWidget(this);
    auto* grid = new QFormLayout(page);
    const TMailContract& c = form_.Contract();
    // Each field is stored under its caption so that ContractField can find it; an unknown caption
    // makes at() throw.
    const auto add = [&](const char* caption, const std::string& value) {
        QLineEdit* edit = ReadOnly(value, page);
        contract_[caption] = edit;
        grid->addRow(QString::fromUtf8(caption), edit);
        return edit;
    };
    add("工事名称", c.name);
    add("地 先 名", c.site);
    add("事業区分", c.business);
    add("工事区分", c.category);
    auto* period = new QHBoxLayout;
    // The three period fields share one row, so they are stored by hand under their own captions
    // instead of through add.
    contract_["工期自"] = ReadOnly(c.periodFrom, page);
    contract_["工期至"] = ReadOnly(c.periodTo, page);
    contract_["日"] = ReadOnly(c.days, page);
    period->addWidget(contract_["工期自"]);
    period->addWidget(new QLabel(QStringLiteral("～"), page));
    period->addWidget(contract_["工期至"]);
    period->addWidget(contract_["日"]);
    period->addWidget(new QLabel(QStringLiteral("日"), page));
    grid->addRow(QStringLiteral("工　期"), period);
    add("整 備 局", c.bureau);
    add("対象工事区分", c.type);
    return page;
}

QWidget* TFrmCoMail::BuildSettingsTab() {
    auto* page = new QWidget(this);
    auto* grid = new QFormLayout(page);
    const TMailSettings& s = form_.Settings();
    const auto add = [&](MailField field, const char* caption, const std::string& value) {
        auto* edit = new QLineEdit(Q(value), page);
        fields_[field] = edit;
        grid->addRow(QString::fromUtf8(caption), edit);
        // textEdited fires only on user edits and not on the initial text, so building the tab
        // does not call Apply.
        connect(edit, &QLineEdit::textEdited, this, &TFrmCoMail::Apply);
    };
    add(MailField::Helo, "HELLO", s.helo);
    add(MailField::Agent, "エージェント", s.agent);
    add(MailField::Host, "SMTPサーバ", s.host);
    add(MailField::Port, "SMTPポート", s.port);
    authenticate_ = new QCheckBox(QStringLiteral("SMTP認証"), page);
    authenticate_->setChecked(s.authenticate);
    grid->addRow(QString(), authenticate_);
    add(MailField::User, "アカウント", s.user);
    add(MailField::Password, "パスワード", s.password);
    fields_[MailField::Password]->setEchoMode(QLineEdit::Password);
    // Without a secret store the password is kept only when the user says so, and scrambled.
    savePassword_ = new QCheckBox(QStringLiteral("パスワードを設定ファイルに保存する"), page);
    savePassword_->setChecked(s.savePassword);
    // Shown only when the form has no secret store; when hidden, its value is still copied by
    // Apply.
    savePassword_->setVisible(!form_.SecretStoreAvailable());
    savePassword_->setToolTip(
        QStringLiteral("パスワード管理(キーリング)が使えないため、設定ファイルに読みにくくして"
                       "保存します。暗号化ではありません。"));
    grid->addRow(QString(), savePassword_);
    add(MailField::From, "送信者", s.from);
    add(MailField::To, "宛先", s.to);
    // CC and BCC are read and written back through the form's text accessors rather than through
    // fields of the settings.
    add(MailField::Cc, "CC", form_.CcText());
    add(MailField::Bcc, "BCC", form_.BccText());
    connect(authenticate_, &QCheckBox::toggled, this, &TFrmCoMail::Apply);
    connect(savePassword_, &QCheckBox::toggled, this, &TFrmCoMail::Apply);
    return page;
}

// Copies every field each time, whichever one changed. It relies on both tabs having been built,
// which the constructor does before any signal can arrive.
void TFrmCoMail::Apply() {
    TMailSettings& s = form_.Settings();
    s.helo = S(fields_[MailField::Helo]->text());
    s.agent = S(fields_[MailField::Agent]->text());
    s.host = S(fields_[MailField::Host]->text());
    s.port = S(fields_[MailField::Port]->text());
    s.authenticate = authenticate_->isChecked();
    s.user = S(fields_[MailField::User]->text());
    s.password = S(fields_[MailField::Password]->text());
    s.savePassword = savePassword_->isChecked();
    s.from = S(fields_[MailField::From]->text());
    s.to = S(fields_[MailField::To]->text());
    form_.SetCcText(S(fields_[MailField::Cc]->text()));
    form_.SetBccText(S(fields_[MailField::Bcc]->text()));
}

void TFrmCoMail::SendClicked() {
    // Brings the form up to date with the window before it sends.
    Apply();
    // After the question: the hourglass and a disabled window while the mail goes out; the
    // answer or the error is shown with both back.
    form_.Send(prompt_, [this](const std::function<void()>& work) {
        // The window stays disabled and the cursor overridden exactly as long as the work runs,
        // and both are undone in reverse order.
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        RunBesideEvents(work);
        QApplication::restoreOverrideCursor();
        setEnabled(true);
    });
}

void ShowMailWindow(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, ISecretStore* secrets,
                    IMailSender& sender, const std::function<void(TFrmCoMail&)>& run) {
    RunMailSubmission(ws, prompt, secrets, sender, [&](TMailForm& form) {
        TFrmCoMail window(parent, form, prompt);
        // A test hook replaces exec(); either way, the window is destroyed when the callback
        // returns.
        if (run)
            run(window);
        else
            window.exec();
    });
}

} // namespace kivora

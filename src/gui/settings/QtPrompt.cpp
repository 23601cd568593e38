/*
 * IPrompt is implemented with modal Qt dialogs parented to parent_, which may be null, and with
 * captions taken from CaptionOf. Ask builds its own message box with yes, no and optional cancel
 * buttons. Choose uses the radio-button question dialog for short lists and an input dialog's
 * drop-down for longer ones.
 */
#include "gui/settings/QtPrompt.h"

#include "gui/common/QtText.h"
#include "gui/settings/QuestionDialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace kivora {

Answer TQtPrompt::Ask(std::string_view message, Answer defaultAnswer, bool withCancel, MessageKind kind) {
    const QMessageBox::Icon icon = kind == MessageKind::Warning ? QMessageBox::Warning
                                   : kind == MessageKind::Error ? QMessageBox::Critical
                                   : kind == MessageKind::Info  ? QMessageBox::Information
                                                                : QMessageBox::Question;
    QMessageBox box(icon, Q(CaptionOf(kind)), Q(message), QMessageBox::NoButton, parent_);
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    QPushButton* cancel =
        withCancel ? box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole) : nullptr;
    // When the default is Cancel but withCancel is false, def is null and the box keeps its own
    // default.
    QPushButton* def = defaultAnswer == Answer::Yes ? yes : defaultAnswer == Answer::No ? no : cancel;
    if (def) box.setDefaultButton(def);
    // Escape gives Cancel when there is a cancel button and No otherwise.
    box.setEscapeButton(cancel ? cancel : no);
    box.exec();
    // A box closed without a click on yes or no also ends here, returning Cancel when withCancel
    // is set and No otherwise.
    if (box.clickedButton() == yes) return Answer::Yes;
    if (box.clickedButton() == no) return Answer::No;
    return withCancel ? Answer::Cancel : Answer::No;
}

void TQtPrompt::Inform(std::string_view message) {
    QMessageBox::information(parent_, Q(CaptionOf(MessageKind::Info)), Q(message));
}

void TQtPrompt::Warn(std::string_view message) {
    QMessageBox::warning(parent_, Q(CaptionOf(MessageKind::Warning)), Q(message));
}

void TQtPrompt::Error(std::string_view message) {
    QMessageBox::critical(parent_, Q(CaptionOf(MessageKind::Error)), Q(message));
}

int TQtPrompt::Choose(std::string_view message, const std::vector<std::string>& choices, int defaultIndex) {
    // Up to four choices are radio buttons in the question dialog; longer lists a drop-down.
    if (choices.size() <= static_cast<std::size_t>(TFrmCoQsnDlg2::kChoices))
        return AskChoice(parent_, message, choices, defaultIndex);
    QStringList items;
    for (const std::string& c : choices)
        items << Q(c);
    bool ok = false;
    // A negative defaultIndex selects the first item. Cancelling returns -1.
    const QString picked = QInputDialog::getItem(parent_, QStringLiteral("確認"), Q(message), items,
                                                 defaultIndex < 0 ? 0 : defaultIndex, false, &ok);
    // indexOf finds the first equal text, so duplicate captions always return the earlier index.
    return ok ? static_cast<int>(items.indexOf(picked)) : -1;
}

} // namespace kivora

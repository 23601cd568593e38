/*
 * TFrmCoQsnDlg1 is a message dialog with an optional icon, a plain-text message and OK with
 * optional Cancel, configured by style bits decoded through ReadQuestionStyle. TFrmCoQsnDlg2 adds
 * kChoices radio buttons, each with a note beneath it, in the layout below the message; all of
 * them stay hidden until SetChoice shows them. AskQuestion and AskChoice build one of these
 * dialogs, fill it, run it modally and turn the result into a bool or a choice index.
 */
#include "gui/settings/QuestionDialogs.h"

#include "gui/common/QtText.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kivora {
namespace {

QStyle::StandardPixmap IconPixmap(QuestionIcon icon) {
    switch (icon) {
    case QuestionIcon::Error:
        return QStyle::SP_MessageBoxCritical;
    case QuestionIcon::Warning:
        return QStyle::SP_MessageBoxWarning;
    case QuestionIcon::Information:
        return QStyle::SP_MessageBoxInformation;
    // Question, and any value not listed above, gets the question pixmap.
    default:
        return QStyle::SP_MessageBoxQuestion;
    }
}

} // namespace

// The object name also names the stored placement, so the choice dialog, which passes its own
// name, keeps a placement separate from this one.
TFrmCoQsnDlg1::TFrmCoQsnDlg1(QWidget* parent) : TFrmCoQsnDlg1(parent, QStringLiteral("FrmCoQsnDlg1")) {}

TFrmCoQsnDlg1::TFrmCoQsnDlg1(QWidget* parent, const QString& name) : TFormEx(parent, name) {
    setWindowTitle(QStringLiteral("確認"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignTop);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("LblMessage"));
    // PlainText keeps the message from being read as rich text. With word wrap off, lines break
    // only at its own newlines.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(false);
    message_->setMinimumWidth(240);
    // below_ sits under the message in the same column; TFrmCoQsnDlg2 fills it through Below().
    below_ = new QVBoxLayout;
    auto* column = new QVBoxLayout;
    column->addWidget(message_);
    column->addLayout(below_);
    top->addWidget(icon_);
    top->addSpacing(12);
    top->addLayout(column, 1);
    layout->addLayout(top);
    layout->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("BtnOK"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Until SetStyle is called again, the dialog shows the question icon with OK and Cancel.
    SetStyle(kStyleIconQuestion | kStyleOkCancel);
}

void TFrmCoQsnDlg1::SetMessage(const QString& message) {
    message_->setText(message);
}

void TFrmCoQsnDlg1::SetStyle(std::uint32_t style) {
    style_ = ReadQuestionStyle(style);
    icon_->setVisible(style_.icon != QuestionIcon::None);
    // A pixmap is set even for QuestionIcon::None, where IconPixmap falls back to the question
    // pixmap; the label is hidden in that case.
    const int size = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(
        QApplication::style()->standardIcon(IconPixmap(style_.icon), nullptr, this).pixmap(size, size));
    // With OK alone the cancel button goes and OK stands where the pair stood.
    cancel_->setVisible(!style_.okOnly);
}

void TFrmCoQsnDlg1::showEvent(QShowEvent* event) {
    TFormEx::showEvent(event);
    // The alert lets the platform play the sound that belongs to the icon, as message boxes do.
    if (style_.icon != QuestionIcon::None) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

TFrmCoQsnDlg2::TFrmCoQsnDlg2(QWidget* parent) : TFrmCoQsnDlg1(parent, QStringLiteral("FrmCoQsnDlg2")) {
    Below()->addSpacing(6);
    // All the radio buttons share the dialog as their parent, so Qt's automatic exclusivity lets
    // only one be checked at a time.
    for (int i = 0; i < kChoices; ++i) {
        auto* radio = new QRadioButton(QStringLiteral("選択%1").arg(i + 1), this);
        radio->setObjectName(QStringLiteral("RdoChoice%1").arg(i + 1));
        auto* note = new QLabel(this);
        note->setTextFormat(Qt::PlainText);
        note->setContentsMargins(24, 0, 0, 4);
        QFont small = note->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        note->setFont(small);
        // The PlaceholderText role draws the note in the palette's dimmer placeholder colour.
        note->setForegroundRole(QPalette::PlaceholderText);
        Below()->addWidget(radio);
        Below()->addWidget(note);
        radio->hide();
        note->hide();
        choices_[static_cast<std::size_t>(i)] = radio;
        notes_[static_cast<std::size_t>(i)] = note;
    }
}

void TFrmCoQsnDlg2::SetChoice(int index, const QString& caption, const QString& note) {
    if (index < 0 || index >= kChoices) return;
    const auto i = static_cast<std::size_t>(index);
    choices_[i]->setText(caption);
    choices_[i]->show();
    notes_[i]->setText(note);
    // An empty note stays hidden, so it takes no space in the fixed-size layout.
    notes_[i]->setVisible(!note.isEmpty());
}

void TFrmCoQsnDlg2::HideChoice(int index) {
    if (index < 0 || index >= kChoices) return;
    choices_[static_cast<std::size_t>(index)]->hide();
    notes_[static_cast<std::size_t>(index)]->hide();
}

void TFrmCoQsnDlg2::Select(int index) {
    // An index out of range checks nothing; if no button is checked, Chosen returns -1.
    if (index >= 0 && index < kChoices) choices_[static_cast<std::size_t>(index)]->setChecked(true);
}

int TFrmCoQsnDlg2::Chosen() const {
    for (int i = 0; i < kChoices; ++i)
        if (choices_[static_cast<std::size_t>(i)]->isChecked()) return i;
    return -1;
}

bool AskQuestion(QWidget* parent, std::string_view message, std::uint32_t style) {
    TFrmCoQsnDlg1 dialog(parent);
    dialog.SetMessage(Q(message));
    dialog.SetStyle(style);
    return dialog.exec() == QDialog::Accepted;
}

int AskChoice(QWidget* parent, std::string_view message, const std::vector<std::string>& choices,
              int defaultIndex, std::uint32_t style) {
    TFrmCoQsnDlg2 dialog(parent);
    dialog.SetMessage(Q(message));
    dialog.SetStyle(style);
    // Choices beyond kChoices are dropped; Choose sends only lists that fit.
    const int count = std::min(static_cast<int>(choices.size()), TFrmCoQsnDlg2::kChoices);
    for (int i = 0; i < count; ++i) {
        const QString text = Q(choices[static_cast<std::size_t>(i)]);
        // Only the first newline splits a choice. "Save\nkeeps a copy" gives the caption "Save"
        // and the note "keeps a copy", while a choice without a newline has no note.
        const qsizetype br = text.indexOf(QLatin1Char('\n'));
        dialog.SetChoice(i, br < 0 ? text : text.left(br), br < 0 ? QString() : text.mid(br + 1));
    }
    // A default outside the filled choices selects the first choice instead.
    dialog.Select(defaultIndex >= 0 && defaultIndex < count ? defaultIndex : 0);
    // Cancel, Escape or closing the window returns -1.
    if (dialog.exec() != QDialog::Accepted) return -1;
    return dialog.Chosen();
}

} // namespace kivora

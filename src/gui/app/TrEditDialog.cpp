/*
 * Shows a TCoTrEditForm as seven labelled line edits, a group of placement radio buttons, and OK
 * and Cancel buttons, with the form holding all state. Each keystroke writes into the form's
 * fields, and leaving a field calls the form's Leave; Refresh then copies the form's texts and
 * read-only flags back into the edits. OK copies every edit once more and accepts only when the
 * form's Ok succeeds on the model.
 */
#include "gui/app/TrEditDialog.h"

#include "gui/common/QtText.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {
namespace {

// Limits each edit to 96 characters, as QLineEdit counts them.
constexpr int kMaxLength = 96;

struct TFieldDef {
    TrField field;
    const char* label;
};
// The row order of the dialog. edits_ is indexed by each TrField's integer value, so every value
// must be below 7.
constexpr std::array<TFieldDef, 7> kFields{{
    {TrField::WorkType, "工　　　種"},
    {TrField::Kind, "種　　　別"},
    {TrField::Detail, "細　　　別"},
    {TrField::Grade, "規　　　格"},
    {TrField::Unit, "単　　　位"},
    {TrField::Quantity, "数　　　量"},
    {TrField::DailyWork, "日当り作業量"},
}};

// Maps a field to its member. DailyWork, and any value the switch does not name, falls through to
// dailyWork.
std::string& Text(TTrEditFields& f, TrField field) {
    switch (field) {
    case TrField::WorkType:
        return f.workType;
    case TrField::Kind:
        return f.kind;
    case TrField::Detail:
        return f.detail;
    case TrField::Grade:
        return f.grade;
    case TrField::Unit:
        return f.unit;
    case TrField::Quantity:
        return f.quantity;
    case TrField::DailyWork:
        break;
    }
    return f.dailyWork;
}

} // namespace

TFrmCoTrEdit::TFrmCoTrEdit(QWidget* parent, TCoTrEditForm& form, TScheduleModel& model, IPrompt& prompt)
    : TFormEx(parent, QStringLiteral("FrmCoTrEdit")), form_(form), model_(model), prompt_(prompt) {
    setWindowTitle(Q(form.Caption()));
    SetEnterMovesFocus(true);
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    for (const TFieldDef& def : kFields) {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(kMaxLength);
        edits_[static_cast<std::size_t>(def.field)] = edit;
        fields->addRow(QString::fromUtf8(def.label), edit);
        const TrField field = def.field;
        connect(edit, &QLineEdit::textEdited, this,
                [this, field](const QString& text) { Text(form_.Fields(), field) = S(text); });
        connect(edit, &QLineEdit::editingFinished, this, [this, field] { LeaveField(field); });
        if (field == TrField::Quantity || field == TrField::DailyWork) {
            edit->setAlignment(Qt::AlignRight);
            // These two are right-aligned and filtered so that focusing them selects all their
            // text.
            edit->installEventFilter(this);
        }
    }
    layout->addLayout(fields);

    options_ = new QGroupBox(QStringLiteral("追加方法選択"), this);
    auto* optionsLayout = new QVBoxLayout(options_);
    group_ = new QButtonGroup(this);
    // Only the placements the form offers get a button, and each button's id in the group is the
    // placement's integer value.
    for (TrPlace place : form.Offered()) {
        auto* radio = new QRadioButton(Q(form.PlaceCaption(place)), options_);
        radios_[place] = radio;
        group_->addButton(radio, static_cast<int>(place));
        optionsLayout->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, place] { Choose(place); });
    }
    layout->addWidget(options_);
    // Plain editing needs no placement, so the choice is hidden in Edit mode.
    options_->setVisible(form.Mode() != TrEditMode::Edit);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(Q(form.OkCaption()), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    connect(ok_, &QPushButton::clicked, this, &TFrmCoTrEdit::OkClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    Refresh();
    Edit(TrField::Detail)->setFocus();
}

QRadioButton* TFrmCoTrEdit::Option(TrPlace place) const {
    const auto it = radios_.find(place);
    return it == radios_.end() ? nullptr : it->second;
}

bool TFrmCoTrEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    return TFormEx::eventFilter(watched, event);
}

void TFrmCoTrEdit::Choose(TrPlace place) {
    form_.Choose(place);
    Refresh();
}

void TFrmCoTrEdit::LeaveField(TrField field) {
    Text(form_.Fields(), field) = S(Edit(field)->text());
    form_.Leave(field);
    Refresh();
}

void TFrmCoTrEdit::Refresh() {
    for (const TFieldDef& def : kFields) {
        QLineEdit* edit = Edit(def.field);
        const QString text = Q(Text(form_.Fields(), def.field));
        // Setting only changed texts leaves the cursor and undo history of unchanged edits alone.
        if (edit->text() != text) edit->setText(text);
        const bool readOnly = form_.ReadOnly(def.field);
        edit->setReadOnly(readOnly);
        // NoFocus keeps focus moves off read-only fields.
        edit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
        // A read-only field is grey.
        edit->setStyleSheet(readOnly ? QStringLiteral("QLineEdit { background: #d4d0c8; }") : QString());
    }
    // Checks the radio button of the form's current placement, if there is one and it is offered.
    if (const auto place = form_.Placement())
        if (QRadioButton* radio = Option(*place)) radio->setChecked(true);
}

void TFrmCoTrEdit::OkClicked() {
    // OK does not rely on editingFinished having run. Every text is copied, and the two number
    // fields get their Leave processing, before the form's Ok decides; when Ok fails, the dialog
    // stays open.
    for (const TFieldDef& def : kFields)
        Text(form_.Fields(), def.field) = S(Edit(def.field)->text());
    form_.Leave(TrField::Quantity);
    form_.Leave(TrField::DailyWork);
    if (form_.Ok(model_, prompt_)) accept();
}

} // namespace kivora

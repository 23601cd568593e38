/*
 * Builds the period-adjust dialog as a view over a TPeriodAdjustForm, which holds every value and
 * rule while the widgets only show and collect text. Each of the seven edits is stored in fields_
 * at its TAdjustField index, so FieldOf and Field can map between a widget and a field. The
 * watcher's first callback calls EnterField on the form. The second writes the edit's text into
 * the form, calls LeaveField, then Refresh, which copies all texts and enabled or read-only states
 * back from the form. Change flushes the focused edit the same way, then calls Apply.
 */
#include "gui/calendar/PeriodAdjustDialog.h"

#include "gui/calendar/DialogSupport.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kivora {
namespace {

// Shows a value the form computes: a framed, right-aligned label at least width pixels wide, never
// typed into.
QLabel* ValueLabel(QWidget* parent, int width) {
    auto* label = new QLabel(parent);
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

TFrmCoDtEdt::TFrmCoDtEdt(QWidget* parent, TPeriodAdjustForm& form, IPrompt& prompt)
    : QDialog(parent), form_(form), prompt_(prompt) {
    setWindowTitle(Q(TPeriodAdjustForm::Caption));
    auto* layout = new QVBoxLayout(this);
    // Every edit must be made here, because Refresh dereferences all seven slots of fields_ and
    // FieldOf relies on the slot index being the field's enum value.
    const auto edit = [&](QWidget* owner, TAdjustField field, int width, int length) {
        auto* e = new QLineEdit(owner);
        e->setFixedWidth(width);
        e->setMaxLength(length);
        e->setAlignment(Qt::AlignRight);
        fields_[static_cast<std::size_t>(field)] = e;
        return e;
    };

    auto* values = new QGroupBox(Q("工程"), this);
    auto* grid = new QGridLayout(values);
    grid->addWidget(new QLabel(Q("開　始"), values), 0, 0);
    grid->addWidget(edit(values, TAdjustField::Start, 80, 7), 0, 1);
    grid->addWidget(new QLabel(Q("日　数"), values), 0, 2);
    grid->addWidget(edit(values, TAdjustField::Days, 80, 7), 0, 3);
    grid->addWidget(new QLabel(Q("加　算"), values), 1, 0);
    grid->addWidget(edit(values, TAdjustField::Added, 80, 4), 1, 1);
    grid->addWidget(new QLabel(Q("班　数"), values), 1, 2);
    grid->addWidget(edit(values, TAdjustField::Crews, 80, 4), 1, 3);
    rain_ = ValueLabel(values, 80);
    other_ = ValueLabel(values, 80);
    grid->addWidget(new QLabel(Q("雨　休"), values), 2, 0);
    grid->addWidget(rain_, 2, 1);
    grid->addWidget(new QLabel(Q("他"), values), 2, 2);
    grid->addWidget(other_, 2, 3);
    // The empty fifth column takes all spare width, keeping the four value columns packed at the
    // left.
    grid->setColumnStretch(4, 1);
    layout->addWidget(values);

    auto* split = new QGroupBox(Q("分割"), this);
    auto* splitGrid = new QGridLayout(split);
    byCount_ = new QRadioButton(Q(TPeriodAdjustForm::ByCountText), split);
    byQuantity_ = new QRadioButton(Q(TPeriodAdjustForm::ByQuantityText), split);
    // The group makes the two radio buttons exclusive, so the toggled signal of byQuantity_ alone
    // reports both directions of a switch.
    auto* group = new QButtonGroup(this);
    group->addButton(byCount_);
    group->addButton(byQuantity_);
    // This is set before the toggled connection below exists, so the initial state is not sent to
    // the form.
    byCount_->setChecked(true);
    splitGrid->addWidget(byCount_, 0, 0);
    splitGrid->addWidget(edit(split, TAdjustField::Count, 80, 3), 0, 1);
    splitGrid->addWidget(byQuantity_, 1, 0);
    splitGrid->addWidget(edit(split, TAdjustField::Quantity, 110, 14), 1, 1);
    unit_ = new QLabel(split);
    splitGrid->addWidget(unit_, 1, 2);
    splitGrid->addWidget(new QLabel(Q("日数間隔"), split), 2, 0);
    splitGrid->addWidget(edit(split, TAdjustField::Interval, 80, 4), 2, 1);
    splitGrid->setColumnStretch(2, 1);
    layout->addWidget(split);

    auto* preview = new QGroupBox(Q("期間"), this);
    auto* previewGrid = new QGridLayout(preview);
    range_ = new QLabel(preview);
    QFont bold = range_->font();
    bold.setBold(true);
    range_->setFont(bold);
    startDate_ = ValueLabel(preview, 110);
    endDate_ = ValueLabel(preview, 110);
    previewGrid->addWidget(range_, 0, 0, 1, 4);
    previewGrid->addWidget(new QLabel(Q("開始日"), preview), 1, 0);
    previewGrid->addWidget(startDate_, 1, 1);
    previewGrid->addWidget(new QLabel(Q("終了日"), preview), 1, 2);
    previewGrid->addWidget(endDate_, 1, 3);
    previewGrid->setColumnStretch(4, 1);
    layout->addWidget(preview);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(Q("変　更"), this);
    auto* cancel = new QPushButton(Q("キャンセル"), this);
    // With auto-default off on both buttons, pressing Return in an edit triggers neither button.
    ok_->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &TFrmCoDtEdt::Change);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The form learns the split mode first, so the Refresh that follows can swap which of Count
    // and Quantity is read-only.
    connect(byQuantity_, &QRadioButton::toggled, this, [this](bool on) {
        form_.SetByQuantity(on);
        Refresh();
    });
    watcher_ = std::make_unique<TFieldWatcher>(
        [this](QWidget* w) {
            // FieldOf returns nothing for widgets outside fields_, so the cast below is only
            // applied to the seven line edits.
            if (const auto field = FieldOf(w)) {
                form_.EnterField(*field);
                static_cast<QLineEdit*>(w)->selectAll();
            }
        },
        [this](QWidget* w) {
            const auto field = FieldOf(w);
            // Read-only edits are skipped so that text the form derived, such as Count in quantity
            // mode, is never written back as if it were input.
            if (!field || static_cast<QLineEdit*>(w)->isReadOnly()) return;
            form_.SetText(*field, S(static_cast<QLineEdit*>(w)->text()));
            form_.LeaveField(*field);
            Refresh();
        });
    for (QLineEdit* e : fields_)
        watcher_->Watch(e);
    // This first Refresh fills every edit and label before focus is placed; focus goes to Start
    // only when the form allows Start to be edited, and otherwise to Days.
    Refresh();
    (form.StartEditable() ? Field(TAdjustField::Start) : Field(TAdjustField::Days))->setFocus();
}

// Linear search over the seven slots. The matching slot index is cast straight to TAdjustField.
// Any other widget, such as a radio button or the OK button, gives nullopt.
std::optional<TAdjustField> TFrmCoDtEdt::FieldOf(QWidget* widget) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] == widget) return static_cast<TAdjustField>(i);
    return std::nullopt;
}

void TFrmCoDtEdt::Refresh() {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const QString text = Q(form_.Text(static_cast<TAdjustField>(i)));
        // Only changed texts are set, because setText would also reset the cursor and selection of
        // an edit the user is in.
        if (fields_[i]->text() != text) fields_[i]->setText(text);
    }
    // In lump-sum mode, the by-quantity choice and the Quantity edit are disabled, but the radio's
    // checked state is left as it is.
    const bool lumpSum = form_.LumpSum();
    byQuantity_->setEnabled(!lumpSum);
    const bool byQuantity = form_.ByQuantity();
    // Start is both read-only and disabled when the form forbids it, whereas Count and Quantity
    // only turn read-only and stay enabled.
    Field(TAdjustField::Start)->setReadOnly(!form_.StartEditable());
    Field(TAdjustField::Start)->setEnabled(form_.StartEditable());
    Field(TAdjustField::Count)->setReadOnly(byQuantity);
    Field(TAdjustField::Quantity)->setReadOnly(!byQuantity);
    Field(TAdjustField::Quantity)->setEnabled(!lumpSum);
    rain_->setText(Q(form_.RainText()));
    other_->setText(Q(form_.OtherText()));
    unit_->setText(Q(form_.UnitText()));
    range_->setText(Q(form_.RangeText()));
    startDate_->setText(Q(form_.StartDateText()));
    endDate_->setText(Q(form_.EndDateText()));
}

void TFrmCoDtEdt::Change() {
    // The focused field is left before the button acts.
    if (QWidget* focused = focusWidget()) {
        // Unlike the leave callback, this does not skip read-only edits; their text can only have
        // come from Refresh, so writing it back sends the form its own value.
        if (const auto field = FieldOf(focused)) {
            form_.SetText(*field, S(static_cast<QLineEdit*>(focused)->text()));
            form_.LeaveField(*field);
            Refresh();
        }
    }
    // Apply receives the prompt so it can ask or warn the user itself; when it returns false the
    // dialog stays open with what was entered.
    if (form_.Apply(prompt_)) accept();
}

} // namespace kivora

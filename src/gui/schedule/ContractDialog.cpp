/*
 * Builds the contract dialog as a view over a TContractForm. Each editor sends its text to the
 * form on every user edit and tells the form when the focus leaves it. Refresh then copies the
 * form's texts and list selections back into every control. The constructor must run Build,
 * ApplyLocks and Refresh in that order, because the later two read the controls that Build stores
 * in editors_. OK has the form confirm through a TContractPrompt, which adds notes to the rate
 * question. Of the two ShowContractDialog functions, only the workspace one also reloads chain
 * days and recomputes after acceptance.
 */
#include "gui/schedule/ContractDialog.h"

#include "core/app/CoEditWorkspace.h"
#include "core/calendar/DateReader.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/ScheduleModel.h"
#include "core/settings/CoDisplaySettings.h"
#include "gui/calendar/DatePicker.h"
#include "gui/common/QtText.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {
namespace {

using F = ContractField;
// The same pattern parses a field's text for the picker's first date and formats the date the
// picker returns.
constexpr std::string_view kScreenDate = "YYYY/MM/DD";

// These four fields get date cells with a calendar button, and their edits refuse the input
// method.
bool IsDate(F field) {
    return field == F::Start || field == F::PreviousEnd || field == F::End || field == F::ChartStart;
}

QLabel* Caption(const char* text, QWidget* parent) {
    return new QLabel(QString::fromUtf8(text), parent);
}

// The caption at the head of a row.
QLabel* RowCaption(const char* text, QWidget* parent) {
    QLabel* caption = Caption(text, parent);
    // Build looks for this object name, so only row captions count toward the shared caption
    // width; the "～" and "日" labels made by Caption do not.
    caption->setObjectName(QStringLiteral("caption"));
    return caption;
}

// Read-only fields and locked lists in the colour of read-only cells.
void PaintReadOnly(QWidget* widget) {
    if (qobject_cast<QComboBox*>(widget)) {
        // Styles paint drop-down lists from their own palette roles; a style sheet is what holds.
        widget->setStyleSheet(
            QStringLiteral("QComboBox:disabled { background: rgb(%1, %2, %3); color: palette(text); }")
                .arg(kNotEditableColour.r)
                .arg(kNotEditableColour.g)
                .arg(kNotEditableColour.b));
        return;
    }
    // Base and Button take the read-only colour in every group. Text and ButtonText are copied
    // from Active into each group, so a read-only widget keeps its normal text colour instead of
    // turning grey.
    QPalette colours = widget->palette();
    const QColor cell(kNotEditableColour.r, kNotEditableColour.g, kNotEditableColour.b);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, cell);
        colours.setColor(group, QPalette::Button, cell);
        colours.setColor(group, QPalette::Text, colours.color(QPalette::Active, QPalette::Text));
        colours.setColor(group, QPalette::ButtonText, colours.color(QPalette::Active, QPalette::ButtonText));
    }
    widget->setPalette(colours);
}

// The width of a text of n characters of the widget's font, with room for the frame.
int CharsWide(const QWidget* widget, int n, QChar sample = QLatin1Char('0')) {
    // For example, n = 10 with a sample 8 px wide gives 80 + 16 = 96 px.
    return widget->fontMetrics().horizontalAdvance(QString(n, sample)) + 16;
}

// The hourglass for as long as it lives.
struct BusyCursor {
    // The override cursor works as a stack; each object pushes once and pops once, and copying is
    // deleted so no copy can pop a second time.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

int TContractPrompt::Choose(std::string_view message, const std::vector<std::string>& choices,
                            int defaultIndex) {
    // Only the rate question with exactly two choices gets notes. The choices keep their order,
    // with the note after a line break, so the returned index still points into the original
    // choices.
    if (message != TContractForm::kRateQuestion || choices.size() != 2)
        return inner_.Choose(message, choices, defaultIndex);
    const std::vector<std::string> noted{choices[0] + "\n全ての雨休率を変更する",
                                         choices[1] + "\n現在の雨休率と同じ場合に変更する"};
    return inner_.Choose(message, noted, defaultIndex);
}

// The focus goes to the form's focus field only if that field has a control, since entries in
// editors_ start as null.
TFrmCoAtrb::TFrmCoAtrb(QWidget* parent, TContractForm& form, const TCalendarTables& calendar, IPrompt& prompt)
    : TFormEx(parent, QStringLiteral("FrmCoAtrb")), form_(form), prompt_(prompt),
      calendar_(&calendar.Holidays, &calendar.Sixdays) {
    setWindowTitle(QStringLiteral("工事情報等入力"));
    SetEnterMovesFocus(true);
    Build();
    ApplyLocks();
    Refresh();
    if (QWidget* first = Editor(form_.Focus())) first->setFocus(Qt::OtherFocusReason);
}

// Returns null when the field's control is a list or there is none; List works the same way the
// other way round.
QLineEdit* TFrmCoAtrb::Edit(ContractField field) const {
    return qobject_cast<QLineEdit*>(Editor(field));
}
QComboBox* TFrmCoAtrb::List(ContractField field) const {
    return qobject_cast<QComboBox*>(Editor(field));
}

void TFrmCoAtrb::Build() {
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    auto* column = new QVBoxLayout(page);
    QWidget* contract = BuildContractGroup();
    QWidget* schedule = BuildScheduleGroup();
    // Both groups' captions take the width of the widest, so that their fields line up.
    int captionWidth = 0;
    for (const QWidget* group : {contract, schedule})
        for (const QLabel* caption : group->findChildren<QLabel*>(QStringLiteral("caption")))
            captionWidth = std::max(captionWidth, caption->sizeHint().width() + 8);
    for (QWidget* group : {contract, schedule})
        static_cast<QGridLayout*>(group->layout())->setColumnMinimumWidth(0, captionWidth);
    column->addWidget(contract);
    column->addWidget(schedule);
    column->addStretch();
    tabs->addTab(page, QStringLiteral("工事情報等"));
    layout->addWidget(tabs);

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("設　定"), this);
    ok_->setObjectName(QStringLiteral("BtnOK"));
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The dialog takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok_, &QPushButton::clicked, this, &TFrmCoAtrb::OkClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit* TFrmCoAtrb::MakeEdit(ContractField field, int chars, bool rightAligned) {
    auto* edit = new QLineEdit(this);
    // A maximum length of zero or less leaves the QLineEdit's own limit in place.
    if (TContractForm::MaxLength(field) > 0) edit->setMaxLength(TContractForm::MaxLength(field));
    edit->setFixedWidth(CharsWide(edit, chars));
    if (rightAligned) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (IsDate(field)) edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->installEventFilter(this);
    // textEdited fires only on user input, not on setText, so Refresh writing the texts back does
    // not call Edited again.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { Edited(field, text); });
    editors_[Index(field)] = edit;
    return edit;
}

QComboBox* TFrmCoAtrb::MakeList(ContractField field, const std::vector<std::string>& items, int selected) {
    auto* list = new QComboBox(this);
    for (const std::string& item : items)
        list->addItem(Q(item));
    list->setCurrentIndex(selected);
    list->setMinimumContentsLength(14);
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    list->installEventFilter(this);
    // The Bureau list calls SelectBureau and every other list calls SelectType; activated fires
    // only on a user choice.
    connect(list, &QComboBox::activated, this, [this, field](int index) {
        if (field == F::Bureau)
            form_.SelectBureau(index);
        else
            form_.SelectType(index);
    });
    editors_[Index(field)] = list;
    return list;
}

// A date edit with its calendar button.
QWidget* TFrmCoAtrb::DateCell(ContractField field) {
    auto* cell = new QWidget(this);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(MakeEdit(field, 10, false));
    auto* button = new QPushButton(QStringLiteral("…"), cell);
    button->setToolTip(QStringLiteral("カレンダーから指定"));
    // Clicking a button that takes no focus leaves the focus in the edit, so the edit gets no
    // FocusOut and LeaveField is not called.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(button->sizeHint().height());
    // The PreviousEnd button is always disabled; PickDateFor also refuses any field the form does
    // not let the user edit.
    button->setEnabled(field != F::PreviousEnd);
    connect(button, &QPushButton::clicked, this, [this, field] { PickDateFor(field); });
    dateButtons_[Index(field)] = button;
    row->addWidget(button);
    return cell;
}

QWidget* TFrmCoAtrb::BuildContractGroup() {
    auto* group = new QGroupBox(QStringLiteral("工事情報"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(RowCaption("工事名称", group), 0, 0);
    grid->addWidget(MakeEdit(F::Name, 40, false), 0, 1);
    grid->addWidget(RowCaption("地 先 名", group), 1, 0);
    grid->addWidget(MakeEdit(F::Site, 40, false), 1, 1);
    grid->addWidget(RowCaption("事業区分", group), 2, 0);
    grid->addWidget(MakeEdit(F::Business, 20, false), 2, 1, Qt::AlignLeft);
    grid->addWidget(RowCaption("工事区分", group), 3, 0);
    grid->addWidget(MakeEdit(F::Category, 20, false), 3, 1, Qt::AlignLeft);
    // These widths replace the ones MakeEdit set, now measured in characters of the given sample:
    // 30 for the name and the site, 12 for the other two fields.
    Edit(F::Name)->setFixedWidth(CharsWide(Edit(F::Name), 30, QChar(0x6F22)));
    Edit(F::Site)->setFixedWidth(CharsWide(Edit(F::Site), 30, QChar(0x6F22)));
    Edit(F::Business)->setFixedWidth(CharsWide(Edit(F::Business), 12, QChar(0x6F22)));
    Edit(F::Category)->setFixedWidth(CharsWide(Edit(F::Category), 12, QChar(0x6F22)));

    // The period: start ～ end, days; in a change design the previous end stands beside the start
    // and the current end below it, under the same columns.
    auto* period = new QGridLayout;
    period->setHorizontalSpacing(6);
    // The dialog is in change-design mode exactly when the form shows PreviousEnd.
    const bool change = form_.Visible(F::PreviousEnd);
    period->addWidget(DateCell(F::Start), 0, 0);
    period->addWidget(Caption("～", group), 0, 1);
    // The PreviousEnd cell is always built, so the field has an editor and a button, but it is
    // only hidden outside a change design.
    QWidget* previous = DateCell(F::PreviousEnd);
    if (change)
        period->addWidget(previous, 0, 2);
    else
        previous->hide();
    // In a change design the rows are Start ～ PreviousEnd, then ～ End, days, 日 and the count
    // label. Otherwise a single row holds Start ～ End, days and 日.
    const int endRow = change ? 1 : 0;
    if (change) period->addWidget(Caption("～", group), endRow, 1);
    period->addWidget(DateCell(F::End), endRow, 2);
    period->addWidget(MakeEdit(F::Days, 5, true), endRow, 3);
    period->addWidget(Caption("日", group), endRow, 4);
    changeCount_ = new QLabel(Q(form_.ChangeCountLabel()), group);
    changeCount_->setVisible(change);
    period->addWidget(changeCount_, endRow, 5);
    period->setColumnStretch(6, 1);
    grid->addWidget(RowCaption("工　 　期", group), 4, 0);
    // In a change design the period spans grid rows 4 and 5, which moves the cost row from 5 to 6.
    grid->addLayout(period, 4, 1, change ? 2 : 1, 1);

    const int costRow = change ? 6 : 5;
    auto* cost = new QHBoxLayout;
    cost->addWidget(MakeEdit(F::Cost, 15, true));
    costComparison_ = new QLabel(Q(form_.CostComparisonLabel()), group);
    costComparison_->setVisible(change);
    cost->addWidget(costComparison_);
    cost->addStretch();
    grid->addWidget(RowCaption("直接工事費(円)", group), costRow, 0);
    grid->addLayout(cost, costRow, 1);
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget* TFrmCoAtrb::BuildScheduleGroup() {
    auto* group = new QGroupBox(QStringLiteral("工程情報"), this);
    auto* grid = new QGridLayout(group);
    int row = 0;
    // Each call puts a caption and a control on the current row and then moves to the next row.
    auto add = [&](const char* label, QWidget* widget) {
        grid->addWidget(RowCaption(label, group), row, 0);
        grid->addWidget(widget, row++, 1, Qt::AlignLeft);
    };
    add("整 備 局", MakeList(F::Bureau, form_.BureauItems(), form_.BureauIndex()));
    add("工程表開始日", DateCell(F::ChartStart));
    add("対象工事区分", MakeList(F::Type, form_.TypeItems(), form_.TypeIndex()));
    add("準備工(日数)", MakeEdit(F::Preparation, 6, true));
    add("後片付け工(日数)", MakeEdit(F::ClearingUp, 6, true));
    add("雨休率(係数)", MakeEdit(F::Rate, 6, true));
    grid->setColumnStretch(1, 1);
    return group;
}

// Fields that cannot be edited are read-only in the read-only colour and out of the Tab order.
void TFrmCoAtrb::ApplyLocks() {
    // A locked edit becomes read-only, so its text can still be selected; a locked list is
    // disabled. Both lose the focus.
    for (int i = 0; i < kContractFieldCount; ++i) {
        const auto field = static_cast<F>(i);
        QWidget* editor = Editor(field);
        if (!editor || form_.Editable(field)) continue;
        if (QLineEdit* edit = Edit(field))
            edit->setReadOnly(true);
        else
            editor->setEnabled(false);
        editor->setFocusPolicy(Qt::NoFocus);
        PaintReadOnly(editor);
    }
}

std::optional<ContractField> TFrmCoAtrb::FieldOf(const QObject* widget) const {
    // A null widget never matches, and a null slot in editors_ cannot equal a real widget.
    for (int i = 0; i < kContractFieldCount; ++i)
        if (widget && editors_[static_cast<std::size_t>(i)] == widget) return static_cast<F>(i);
    return std::nullopt;
}

bool TFrmCoAtrb::eventFilter(QObject* watched, QEvent* event) {
    const auto field = FieldOf(watched);
    if (field && event->type() == QEvent::FocusOut) {
        // Leaving means the focus went elsewhere in this dialog, not to another window or a popup.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // These two reasons are left out so that switching windows or opening a list's popup does
        // not count as leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) LeaveField(*field);
    } else if (field && event->type() == QEvent::FocusIn) {
        // The select-all is deferred until the event that gave the focus has been handled.
        // Otherwise a mouse press could move the cursor and clear the selection.
        if (QLineEdit* edit = Edit(*field)) QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    }
    // Events are always passed on to TFormEx and are never consumed here.
    return TFormEx::eventFilter(watched, event);
}

void TFrmCoAtrb::Edited(ContractField field, const QString& text) {
    form_.SetText(field, text.toStdString());
    // Refreshing after every keystroke shows at once whatever the form derives from this text in
    // other fields.
    Refresh();
}

void TFrmCoAtrb::LeaveField(ContractField field) {
    form_.Leave(field);
    Refresh();
}

void TFrmCoAtrb::Refresh() {
    for (int i = 0; i < kContractFieldCount; ++i) {
        const auto field = static_cast<F>(i);
        if (QLineEdit* edit = Edit(field)) {
            const QString text = Q(form_.Text(field));
            // Edits whose text is unchanged are skipped, so they keep their cursor and selection.
            if (edit->text() == text) continue;
            const int cursor = edit->cursorPosition();
            edit->setText(text);
            // The focused edit keeps its cursor, clamped to the new length: a cursor at 8 in a
            // text shortened to 5 characters moves to 5. Other edits show their start.
            if (edit->hasFocus())
                edit->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
            else
                edit->setCursorPosition(0);
        }
    }
    // Signals from both lists are blocked while their selections are set from the form.
    const QSignalBlocker bureau(List(F::Bureau));
    const QSignalBlocker type(List(F::Type));
    List(F::Bureau)->setCurrentIndex(form_.BureauIndex());
    List(F::Type)->setCurrentIndex(form_.TypeIndex());
}

void TFrmCoAtrb::PickDateFor(ContractField field) {
    if (!form_.Editable(field)) return;
    // If the text does not parse, initial is empty and is handed to the picker as it is.
    const auto initial = TryParseDate(form_.Text(field), kScreenDate);
    const auto chosen = PickDate(this, calendar_, initial);
    if (!chosen) return;
    // The date is written to the form, not to the edit; Refresh carries it to the edit, and the
    // focus then selects its text.
    form_.SetText(field, FormatDate(*chosen, kScreenDate));
    Refresh();
    Editor(field)->setFocus(Qt::OtherFocusReason);
}

void TFrmCoAtrb::OkClicked() {
    // A field that still has the focus (OK pressed without leaving it) is left first.
    if (const auto field = FieldOf(focusWidget())) LeaveField(*field);
    // The prompt wrapper exists only for this Confirm call.
    TContractPrompt prompt(prompt_);
    if (!form_.Confirm(prompt)) {
        Refresh();
        // After a failed confirmation, the form's Focus names the field to correct; its text is
        // selected so typing replaces it.
        QWidget* editor = Editor(form_.Focus());
        editor->setFocus(Qt::OtherFocusReason);
        if (QLineEdit* edit = Edit(form_.Focus())) edit->selectAll();
        return;
    }
    accept();
}

bool ShowContractDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                        std::optional<std::string> presetRate) {
    TScheduleModel& model = ws.Model();
    TContractForm form(ws.Document(), model.View(), ws.Bureaus(), ws.ConstructionTypes(), &model.Lines(),
                       std::move(presetRate));
    TFrmCoAtrb dialog(parent, form, ws.CalendarTables(), prompt);
    if (dialog.exec() != QDialog::Accepted) return false;
    // After acceptance the document is marked modified, chain days are reloaded with the same
    // prompt, and the recompute runs under the hourglass. The hourglass is removed when busy goes
    // out of scope on return.
    ws.SetModified(true);
    ReloadChainDays(ws, prompt);
    const BusyCursor busy;
    ws.Recompute();
    return true;
}

bool ShowContractDialog(QWidget* parent, TXMLTag& document, const TSbkList& bureaus, const TTAbList& types,
                        const TCalendarTables& calendar, IPrompt& prompt) {
    // There is no line list and the view mode is the default one. This overload only reports
    // acceptance and does not mark anything modified.
    TContractForm form(document, TViewMode{}, bureaus, types);
    TFrmCoAtrb dialog(parent, form, calendar, prompt);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kivora

/*
 * Builds the two plan windows and runs their commands. TFrmCoPlnDb mirrors a TPlanRegisterForm:
 * typed text goes into the form, leaving an edit or picking a date calls the form's Leave, and
 * Refresh copies the form's texts back. The form therefore holds the state and the widgets only
 * show it. TFrmCoPlnAst lists the assist form's rows, passes the selection to it and enables Start
 * and Delete as the form allows. RunPlanSave and RunPlanAssist check the document and the database
 * place, build a form and its window, run it, and update the workspace only after the window is
 * accepted.
 */
#include "gui/plandb/PlanWindows.h"

#include "core/app/CoEditWorkspace.h"
#include "core/calendar/DateReader.h"
#include "gui/calendar/DatePicker.h"
#include "gui/common/QtText.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kivora {
namespace {

using F = PlanField;
// The one format used both to parse a field's text for the picker's starting date and to write the
// picked date back into the field.
constexpr std::string_view kScreenDate = "YYYY/MM/DD";

// Fixed width for n characters: the advance of n zeros in the widget's font plus 16 pixels of
// margin; with 7-pixel digits, 10 characters give 86 pixels.
int CharsWide(const QWidget* widget, int n) {
    return widget->fontMetrics().horizontalAdvance(QString(n, QLatin1Char('0'))) + 16;
}

// Holds the wait cursor for one scope; the destructor restores it also when the call inside
// throws, before Guarded catches. Copying is deleted so each override is pushed and popped exactly
// once.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Database errors are shown as the application shows errors; the window stays.
template <class F> bool Guarded(IPrompt& prompt, F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception are caught; their message goes to the prompt
        // and the call counts as failed.
        prompt.Error(e.what());
        return false;
    }
}

// A caller's runner replaces the modal exec; callers act only when the result equals
// QDialog::Accepted.
int Run(QDialog& dialog, const TPlanDialogRunner& run) {
    return run ? run(dialog) : dialog.exec();
}

} // namespace

// --- 工程表登録 ---

TFrmCoPlnDb::TFrmCoPlnDb(QWidget* parent, TPlanRegisterForm& form, TScheduleModel& model,
                         TAssistDbPlace place, const TCalendarTables& calendar, IPrompt& prompt)
    : TFormEx(parent, QStringLiteral("FrmCoPlnDb")), form_(form), model_(model), place_(std::move(place)),
      prompt_(prompt), calendar_(&calendar.Holidays, &calendar.Sixdays) {
    setWindowTitle(QStringLiteral("工程表登録"));
    SetEnterMovesFocus(true);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    auto* grid = new QGridLayout(page);
    // Labels are parented to the tab page and take UTF-8 captions.
    const auto caption = [page](const char* text) { return new QLabel(QString::fromUtf8(text), page); };
    grid->addWidget(caption("工事名称"), 0, 0);
    // Six grid columns: the name and the read-only fields span columns 1 to 5, while the period
    // row puts start, tilde, end, days and the day label in columns 1 to 5.
    grid->addWidget(MakeEdit(F::Name, 40), 0, 1, 1, 5);
    grid->addWidget(caption("事業区分"), 1, 0);
    grid->addWidget(MakeEdit(F::Business, 20), 1, 1, 1, 5, Qt::AlignLeft);
    grid->addWidget(caption("工事区分"), 2, 0);
    grid->addWidget(MakeEdit(F::Category, 20), 2, 1, 1, 5, Qt::AlignLeft);
    grid->addWidget(caption("工　 　期"), 3, 0);
    grid->addWidget(DateCell(F::Start), 3, 1);
    grid->addWidget(caption("～"), 3, 2);
    grid->addWidget(DateCell(F::End), 3, 3);
    grid->addWidget(MakeEdit(F::Days, 5), 3, 4);
    Edit(F::Days)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(caption("日"), 3, 5);
    grid->addWidget(caption("対象工事区分"), 4, 0);
    // The index is set before the signal is connected, so filling the list does not call
    // SelectType.
    types_ = new QComboBox(page);
    for (const std::string& item : form_.TypeItems())
        types_->addItem(Q(item));
    types_->setCurrentIndex(form_.TypeIndex());
    types_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(types_, &QComboBox::currentIndexChanged, this, [this](int index) { form_.SelectType(index); });
    grid->addWidget(types_, 4, 1, 1, 5, Qt::AlignLeft);
    // The empty column 6 and row 5 absorb spare space, so the fixed-width fields stay at the top
    // left.
    grid->setColumnStretch(6, 1);
    grid->setRowStretch(5, 1);
    tabs->addTab(page, QStringLiteral("工事情報等"));
    layout->addWidget(tabs);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    register_ = new QPushButton(QStringLiteral("登　録"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(register_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(register_, &QPushButton::clicked, this, &TFrmCoPlnDb::RegisterClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Business and category can be neither typed into nor focused, so their text only ever comes
    // from the form through Refresh.
    for (F field : {F::Business, F::Category}) {
        Edit(field)->setReadOnly(true);
        Edit(field)->setFocusPolicy(Qt::NoFocus);
    }
    // Runs after every edit exists, so each one starts with the form's text.
    Refresh();
    Edit(F::Name)->setFocus(Qt::OtherFocusReason);
}

QLineEdit* TFrmCoPlnDb::MakeEdit(PlanField field, int chars) {
    auto* edit = new QLineEdit(this);
    // A maximum length of zero or less leaves the edit unlimited.
    if (TPlanRegisterForm::MaxLength(field) > 0) edit->setMaxLength(TPlanRegisterForm::MaxLength(field));
    edit->setFixedWidth(CharsWide(edit, chars));
    // The date edits take plain keystrokes, without the input method.
    if (field == F::Start || field == F::End) edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The filter catches FocusOut, which is when the form's Leave check runs.
    edit->installEventFilter(this);
    // textEdited fires only for the user's edits and not for setText, so Refresh writing the texts
    // back does not feed them into the form again.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        form_.SetText(field, S(text));
        Refresh();
    });
    // FieldOf and Refresh find edits through this array; a field with no edit, such as Type, keeps
    // a null entry.
    edits_[Index(field)] = edit;
    return edit;
}

QWidget* TFrmCoPlnDb::DateCell(PlanField field) {
    auto* cell = new QWidget(this);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(MakeEdit(field, 10));
    auto* button = new QPushButton(QStringLiteral("…"), cell);
    button->setToolTip(QStringLiteral("カレンダーから指定"));
    // Clicking a button that takes no focus leaves the focus in the edit, so no FocusOut and no
    // Leave run before the picker opens.
    button->setFocusPolicy(Qt::NoFocus);
    // Width equal to the button's height makes it square.
    button->setFixedWidth(button->sizeHint().height());
    connect(button, &QPushButton::clicked, this, [this, field] { PickDateFor(field); });
    dateButtons_[Index(field)] = button;
    row->addWidget(button);
    return cell;
}

std::optional<PlanField> TFrmCoPlnDb::FieldOf(const QObject* widget) const {
    for (int i = 0; i < kPlanFieldCount; ++i)
        if (widget && edits_[static_cast<std::size_t>(i)] == widget) return static_cast<F>(i);
    return std::nullopt;
}

bool TFrmCoPlnDb::eventFilter(QObject* watched, QEvent* event) {
    const auto field = FieldOf(watched);
    if (field && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another window or to a popup does not count as leaving the field, so Leave
        // runs only when the focus moves within the window.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            form_.Leave(*field);
            Refresh();
        }
    }
    // The event is never consumed here; the base filter still sees it.
    return TFormEx::eventFilter(watched, event);
}

// Shows the form's texts; the edit that has the focus keeps its cursor.
void TFrmCoPlnDb::Refresh() {
    for (int i = 0; i < kPlanFieldCount; ++i) {
        QLineEdit* edit = edits_[static_cast<std::size_t>(i)];
        // Fields without an edit are skipped.
        if (!edit) continue;
        const QString text = Q(form_.Text(static_cast<F>(i)));
        // Untouched texts keep their cursor and selection while the user types.
        if (edit->text() == text) continue;
        const int cursor = edit->cursorPosition();
        edit->setText(text);
        // The focused edit keeps its cursor, clamped to the new length: cursor at 8, text
        // shortened to 5, cursor at 5. Other edits show their text from the start.
        edit->setCursorPosition(edit->hasFocus() ? std::min(cursor, static_cast<int>(text.size())) : 0);
    }
    // Blocking signals keeps the index change from calling SelectType back into the form.
    const QSignalBlocker block(types_);
    types_->setCurrentIndex(form_.TypeIndex());
}

void TFrmCoPlnDb::PickDateFor(PlanField field) {
    // The field's current text, parsed in the screen format, gives the picker its starting date.
    const auto chosen = PickDate(this, calendar_, TryParseDate(form_.Text(field), kScreenDate));
    // A cancelled picker changes nothing.
    if (!chosen) return;
    form_.SetText(field, FormatDate(*chosen, kScreenDate));
    // The picked date is checked with Leave as if the user had typed it and left the field; the
    // focus then goes back to the edit.
    form_.Leave(field);
    Refresh();
    Edit(field)->setFocus(Qt::OtherFocusReason);
}

void TFrmCoPlnDb::RegisterClicked() {
    // Register runs under the wait cursor; a database exception becomes a shown error and counts
    // as not written.
    const bool written = Guarded(prompt_, [&] {
        const BusyCursor busy;
        return form_.Register(prompt_, model_, place_);
    });
    // Refresh runs in both outcomes because Register may have changed the form's texts.
    Refresh();
    if (written) {
        accept();
        return;
    }
    // The window stays, with the focus on the field of the failed check.
    QWidget* field = form_.Focus() == F::Type ? static_cast<QWidget*>(types_) : Edit(form_.Focus());
    // Edit returns null for a field without an edit, leaving the focus where it is.
    if (!field) return;
    field->setFocus(Qt::OtherFocusReason);
    if (QLineEdit* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
}

// --- 工程表アシスト ---

TFrmCoPlnAst::TFrmCoPlnAst(QWidget* parent, TPlanAssistForm& form, TScheduleModel& model, IPrompt& prompt)
    : TFormEx(parent, QStringLiteral("FrmCoPlnAst")), form_(form), model_(model), prompt_(prompt) {
    setWindowTitle(QStringLiteral("工程表アシスト"));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    list_ = new QTreeWidget(tabs);
    // A flat list with one selectable row, highlighted across all columns.
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAllColumnsShowFocus(true);
    QStringList headers;
    for (std::string_view column : TPlanAssistForm::kColumns)
        headers << Q(column);
    list_->setHeaderLabels(headers);
    tabs->addTab(list_, QStringLiteral("工程表一覧"));
    layout->addWidget(tabs);

    auto* buttons = new QHBoxLayout;
    delete_ = new QPushButton(QStringLiteral("削除"), this);
    // Whether Delete exists at all is the form's choice; whether it is enabled is decided per
    // selection.
    delete_->setVisible(form_.DeleteShown());
    buttons->addWidget(delete_);
    buttons->addStretch();
    start_ = new QPushButton(QStringLiteral("開　始"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(start_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &TFrmCoPlnAst::SelectionChanged);
    // A double click goes through the same CanStart check as the button.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { StartClicked(); });
    connect(start_, &QPushButton::clicked, this, &TFrmCoPlnAst::StartClicked);
    connect(delete_, &QPushButton::clicked, this, &TFrmCoPlnAst::DeleteClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fill runs last because SelectionChanged uses start_ and delete_.
    Fill();
    resize(640, 360);
}

void TFrmCoPlnAst::Fill() {
    // Signals stay blocked while clearing and adding rows, so SelectionChanged does not fire for
    // each one; it runs once at the end, with the selection reset to none.
    const QSignalBlocker block(list_);
    list_->clear();
    for (int i = 0; i < form_.Count(); ++i) {
        QStringList texts;
        for (const std::string& text : form_.Row(i))
            texts << Q(text);
        list_->addTopLevelItem(new QTreeWidgetItem(texts));
    }
    for (int c = 0; c < list_->columnCount(); ++c)
        list_->resizeColumnToContents(c);
    form_.Select(-1);
    SelectionChanged();
}

void TFrmCoPlnAst::SelectionChanged() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // Rows are added in the form's order, so the item index is the form's row index; no selection
    // gives -1.
    form_.Select(selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front()));
    start_->setEnabled(form_.CanStart());
    delete_->setEnabled(form_.CanDelete());
}

void TFrmCoPlnAst::StartClicked() {
    if (!form_.CanStart()) return;
    // The range is 0 to 3 for the form's step callback; an empty cancel text shows no cancel
    // button, and a minimum duration of zero lets the window appear without delay.
    QProgressDialog progress(QStringLiteral("工程表データを解析しています。"), QString(), 0, 3, this);
    progress.setWindowTitle(QStringLiteral("処理中"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    const bool applied = Guarded(prompt_, [&] {
        const BusyCursor busy;
        return form_.Start(model_, [&](int step) { progress.setValue(step); });
    });
    progress.close();
    // The window stays open when Start failed or threw.
    if (applied) accept();
}

void TFrmCoPlnAst::DeleteClicked() {
    // The list is rebuilt only after a successful delete, keeping it in step with the form's rows.
    if (Guarded(prompt_, [&] { return form_.DeleteSelected(prompt_); })) Fill();
}

// --- the commands ---

TAssistDbPlace PlanPlace(const TCoEditWorkspace& ws, ISecretStore* secrets) {
    return ws.AssistPlace(secrets);
}

void RunPlanSave(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TAssistDbPlace& place,
                 const TPlanDialogRunner& run) {
    // Without a document the command does nothing.
    if (!ws.HasDocument()) return;
    // MissingPlanDatabase gives a message only when the database is missing.
    if (const auto missing = MissingPlanDatabase(place)) {
        prompt.Error(*missing);
        return;
    }
    TPlanRegisterForm form(ws.Document(), ws.ConstructionTypes());
    TFrmCoPlnDb window(parent, form, ws.Model(), place, ws.CalendarTables(), prompt);
    if (Run(window, run) != QDialog::Accepted) return;
    // Only a local plan file is recorded among the written databases; a server place adds nothing.
    if (!place.IsServer()) ws.WrittenDatabases().Add(place.File(TAssistDb::PlanAssist));
}

bool RunPlanAssist(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TAssistDbPlace& place,
                   const TPlanDialogRunner& run) {
    if (!ws.HasDocument()) return false;
    // The question defaults to No; any answer other than Yes ends the command.
    if (prompt.Ask(kPlanAssistQuestion, Answer::No) != Answer::Yes) return false;
    if (const auto missing = MissingPlanDatabase(place)) {
        prompt.Error(*missing);
        return false;
    }
    // Building the form reads the database and may throw, so it is built in place inside Guarded
    // rather than declared directly.
    std::optional<TPlanAssistForm> form;
    if (!Guarded(prompt, [&] {
            form.emplace(ws.Document(), place, ws.Settings().planRegistration);
            return true;
        }))
        return false;
    TFrmCoPlnAst window(parent, *form, ws.Model(), prompt);
    if (Run(window, run) != QDialog::Accepted) return false;
    // The document is marked modified only after an applied plan.
    ws.SetModified(true);
    return true;
}

} // namespace kivora

/*
 * Provides the case registration window TFrmCoPlnDbAI over a TCaseRegisterForm, and the two
 * commands that use it. The window is a view: typed text goes to form.SetText, leaving a field
 * calls form.Leave, and Refresh copies the form's texts and list choices back into the widgets.
 * RunCaseSave fills the form from the open document and runs the window, whose register button
 * writes one case. RunCaseFolderSave shows a disabled window while RegisterCaseFiles walks a
 * chosen folder, and WindowHost opens each file through the editor, reports progress and refreshes
 * the window. Both commands first check the case database and read the standard breakdown.
 */
#include "gui/plandb/CaseWindows.h"

#include "core/app/CoEditWorkspace.h"
#include "core/app/DocumentFormat.h"
#include "core/calendar/DateReader.h"
#include "gui/calendar/DatePicker.h"
#include "gui/common/QtText.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kivora {
namespace {

using F = CaseField;
// The same format parses a field's text for the date picker and writes the picked date back.
constexpr std::string_view kScreenDate = "YYYY/MM/DD";

int CharsWide(const QWidget* widget, int n) {
    // The width of n zeros in the widget's font plus 16 pixels for frame and padding; a date edit
    // asks for 10.
    return widget->fontMetrics().horizontalAdvance(QString(n, QLatin1Char('0'))) + 16;
}

struct BusyCursor {
    // The wait cursor is restored when the object goes out of scope, even after an exception.
    // Copying is deleted so each set has exactly one restore.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Database errors are shown as the application shows errors; the window stays.
template <class Fn> bool Guarded(IPrompt& prompt, Fn&& f) {
    try {
        // f's own result passes through; only a thrown std::exception is turned into a message and
        // false.
        return f();
    } catch (const std::exception& e) {
        prompt.Error(e.what());
        return false;
    }
}

// The bulk registration opens each file through the editor and shows it in the window.
class WindowHost : public ICaseFolderHost {
public:
    WindowHost(TCoEditWorkspace& ws, const TCaseDocumentOpener& open, TFrmCoPlnDbAI& window,
               QProgressDialog& progress)
        : ws_(ws), open_(open), window_(window), progress_(progress) {}
    // A file that is no schedule document is passed over without a message.
    bool Open(const std::filesystem::path& file, std::uint8_t mode) override {
        try {
            // The file is read as XML and checked before the editor sees it. Any std::exception
            // marks it as no schedule document, and only a file that passes is opened with the
            // mode.
            TXMLTag doc;
            doc.LoadFromFile(file);
            CheckScheduleDocument(doc);
            CheckDocumentFormat(doc);
        } catch (const std::exception&) {
            return false;
        }
        return open_(file, mode);
    }
    TScheduleModel& Model() override { return ws_.Model(); }
    void Progress(const std::filesystem::path& file, int index, int count) override {
        // The maximum is reset from count on each call. processEvents keeps the dialog painting
        // while the registration loop runs on this thread.
        progress_.setMaximum(count);
        progress_.setValue(index);
        progress_.setLabelText(Q(file.string()));
        QApplication::processEvents();
    }
    void Show(const TCaseRegisterForm&) override {
        // The argument is not used. Refresh rereads the window's own form, which RunCaseFolderSave
        // also hands to RegisterCaseFiles.
        window_.Refresh();
        QApplication::processEvents();
    }

private:
    TCoEditWorkspace& ws_;
    const TCaseDocumentOpener& open_;
    TFrmCoPlnDbAI& window_;
    QProgressDialog& progress_;
};

} // namespace

TFrmCoPlnDbAI::TFrmCoPlnDbAI(QWidget* parent, TCaseRegisterForm& form, TScheduleModel& model,
                             TAssistDbPlace place, TtTaikeiList& standard, const TCalendarTables& calendar,
                             IPrompt& prompt)
    : TFormEx(parent, QStringLiteral("FrmCoPlnDbAI")), form_(form), model_(model), place_(std::move(place)),
      standard_(standard), prompt_(prompt), calendar_(&calendar.Holidays, &calendar.Sixdays) {
    setWindowTitle(QStringLiteral("工程事例登録(AI)"));
    SetEnterMovesFocus(true);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    auto* grid = new QGridLayout(page);
    const auto caption = [page](const char* text) { return new QLabel(QString::fromUtf8(text), page); };
    grid->addWidget(caption("工事名称"), 0, 0);
    // Column 0 holds the captions and columns 1 to 5 the fields. Row 4 lays out the start date, ～,
    // the end date, the day count and 日 across them.
    grid->addWidget(MakeEdit(F::Name, 40), 0, 1, 1, 5);
    grid->addWidget(caption("地 先 名"), 1, 0);
    grid->addWidget(MakeEdit(F::Site, 40), 1, 1, 1, 5);
    grid->addWidget(caption("事業区分"), 2, 0);
    grid->addWidget(MakeEdit(F::Business, 20), 2, 1, 1, 5, Qt::AlignLeft);
    grid->addWidget(caption("工事区分"), 3, 0);
    grid->addWidget(MakeEdit(F::Category, 20), 3, 1, 1, 5, Qt::AlignLeft);
    grid->addWidget(caption("工　 　期"), 4, 0);
    grid->addWidget(DateCell(F::Start), 4, 1);
    grid->addWidget(caption("～"), 4, 2);
    grid->addWidget(DateCell(F::End), 4, 3);
    grid->addWidget(MakeEdit(F::Days, 5), 4, 4);
    Edit(F::Days)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(caption("日"), 4, 5);
    grid->addWidget(caption("直接工事費(円)"), 5, 0);
    grid->addWidget(MakeEdit(F::Cost, 15), 5, 1, 1, 5, Qt::AlignLeft);
    Edit(F::Cost)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(caption("整備局"), 6, 0);
    // Choosing a list entry passes its index to the form. Refresh sets the index back with signals
    // blocked, so the form is not called again.
    bureaus_ = MakeList(form_.BureauItems(), [this](int i) { form_.SelectBureau(i); });
    grid->addWidget(bureaus_, 6, 1, 1, 5, Qt::AlignLeft);
    grid->addWidget(caption("対象工事区分"), 7, 0);
    types_ = MakeList(form_.TypeItems(), [this](int i) { form_.SelectType(i); });
    grid->addWidget(types_, 7, 1, 1, 5, Qt::AlignLeft);
    // Column 6 and row 8 take the spare space, so the fields stay at the top left.
    grid->setColumnStretch(6, 1);
    grid->setRowStretch(8, 1);
    tabs->addTab(page, QStringLiteral("工事情報等"));
    layout->addWidget(tabs);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    register_ = new QPushButton(QStringLiteral("登　録"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(register_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(register_, &QPushButton::clicked, this, &TFrmCoPlnDbAI::RegisterClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Business and Category are shown but cannot be typed into or focused; their text comes only
    // from the form.
    for (F field : {F::Business, F::Category}) {
        Edit(field)->setReadOnly(true);
        Edit(field)->setFocusPolicy(Qt::NoFocus);
    }
    // Shows what the form already holds, for example what Fill took from the document, before the
    // name field gets the focus.
    Refresh();
    Edit(F::Name)->setFocus(Qt::OtherFocusReason);
}

QLineEdit* TFrmCoPlnDbAI::MakeEdit(CaseField field, int chars) {
    auto* edit = new QLineEdit(this);
    // A maximum of zero or less leaves QLineEdit's own limit.
    if (TCaseRegisterForm::MaxLength(field) > 0) edit->setMaxLength(TCaseRegisterForm::MaxLength(field));
    edit->setFixedWidth(CharsWide(edit, chars));
    // Input methods are off for the date fields, so digits go straight in.
    if (field == F::Start || field == F::End) edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->installEventFilter(this);
    // textEdited, unlike textChanged, is not raised by Refresh's setText, so the form is not fed
    // its own text back. Each keystroke refreshes every field, since the form may change others.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        form_.SetText(field, S(text));
        Refresh();
    });
    // Fields without an edit, such as the two lists, keep null entries, which Refresh skips.
    edits_[Index(field)] = edit;
    return edit;
}

QComboBox* TFrmCoPlnDbAI::MakeList(const std::vector<std::string>& items, const std::function<void(int)>& select) {
    auto* list = new QComboBox(this);
    for (const std::string& item : items)
        list->addItem(Q(item));
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // select is copied into the lambda, so the caller's function object need not outlive the list.
    connect(list, &QComboBox::currentIndexChanged, this, [select](int index) { select(index); });
    return list;
}

QWidget* TFrmCoPlnDbAI::DateCell(CaseField field) {
    auto* cell = new QWidget(this);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(MakeEdit(field, 10));
    auto* button = new QPushButton(QStringLiteral("…"), cell);
    button->setToolTip(QStringLiteral("カレンダーから指定"));
    button->setFocusPolicy(Qt::NoFocus);
    // The width is set to the height hint, so the button is square.
    button->setFixedWidth(button->sizeHint().height());
    connect(button, &QPushButton::clicked, this, [this, field] { PickDateFor(field); });
    row->addWidget(button);
    return cell;
}

std::optional<CaseField> TFrmCoPlnDbAI::FieldOf(const QObject* widget) const {
    for (int i = 0; i < kCaseFieldCount; ++i)
        if (widget && edits_[static_cast<std::size_t>(i)] == widget) return static_cast<F>(i);
    return std::nullopt;
}

bool TFrmCoPlnDbAI::eventFilter(QObject* watched, QEvent* event) {
    const auto field = FieldOf(watched);
    if (field && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the field runs the form's check, except when another window became active or a
        // popup opened, so switching away does not cut into an edit.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            form_.Leave(*field);
            Refresh();
        }
    }
    return TFormEx::eventFilter(watched, event);
}

void TFrmCoPlnDbAI::Refresh() {
    for (int i = 0; i < kCaseFieldCount; ++i) {
        QLineEdit* edit = edits_[static_cast<std::size_t>(i)];
        if (!edit) continue;
        const QString text = Q(form_.Text(static_cast<F>(i)));
        // Unchanged text is left alone, so its cursor and selection stay.
        if (edit->text() == text) continue;
        const int cursor = edit->cursorPosition();
        edit->setText(text);
        // A focused field keeps its cursor, clamped to the new length: a cursor at 8 in a text
        // that becomes 6 characters long goes to 6. Other fields show their start.
        edit->setCursorPosition(edit->hasFocus() ? std::min(cursor, static_cast<int>(text.size())) : 0);
    }
    // The blockers stop setCurrentIndex from calling SelectBureau or SelectType back.
    const QSignalBlocker blockBureaus(bureaus_);
    bureaus_->setCurrentIndex(form_.BureauIndex());
    const QSignalBlocker blockTypes(types_);
    types_->setCurrentIndex(form_.TypeIndex());
}

void TFrmCoPlnDbAI::PickDateFor(CaseField field) {
    // The field's current text is the picker's starting date. Cancelling changes nothing; a picked
    // date is written in screen format and then checked as if the reader had left the field.
    const auto chosen = PickDate(this, calendar_, TryParseDate(form_.Text(field), kScreenDate));
    if (!chosen) return;
    form_.SetText(field, FormatDate(*chosen, kScreenDate));
    form_.Leave(field);
    Refresh();
    Edit(field)->setFocus(Qt::OtherFocusReason);
}

void TFrmCoPlnDbAI::RegisterClicked() {
    // Runs under the wait cursor. An exception shows its message and counts as not written.
    const bool written = Guarded(prompt_, [&] {
        const BusyCursor busy;
        return form_.Register(prompt_, model_, place_, standard_).written;
    });
    // Refresh runs either way, so whatever the form changed during registration is shown.
    Refresh();
    if (written) {
        accept();
        return;
    }
    // The window stays, with the focus on the field of the failed check.
    QWidget* field = form_.Focus() == F::Bureau ? static_cast<QWidget*>(bureaus_)
                     : form_.Focus() == F::Type ? static_cast<QWidget*>(types_)
                                                : Edit(form_.Focus());
    if (!field) return;
    field->setFocus(Qt::OtherFocusReason);
    // Selecting the text lets the reader type over the failed value.
    if (QLineEdit* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
}

// --- the commands ---

TAssistDbPlace CasePlace(const TCoEditWorkspace& ws, ISecretStore* secrets) {
    return ws.AssistPlace(secrets);
}

void RunCaseSave(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TAssistDbPlace& place,
                 const TCaseDialogRunner& run) {
    // Does nothing without an open document. A missing database or an unreadable standard
    // breakdown ends the command after the message.
    if (!ws.HasDocument()) return;
    if (const auto missing = MissingCaseDatabase(place)) {
        prompt.Error(*missing);
        return;
    }
    std::optional<TtTaikeiList> standard;
    if (!Guarded(prompt, [&] {
            standard.emplace(ReadStandardBreakdown(place));
            return true;
        }))
        return;
    TCaseRegisterForm form(ws.Bureaus(), ws.ConstructionTypes());
    // The form is filled before the window is built, so the constructor's Refresh shows the
    // document's values.
    form.Fill(ws.Document());
    TFrmCoPlnDbAI window(parent, form, ws.Model(), place, *standard, ws.CalendarTables(), prompt);
    if ((run ? run(window) : window.exec()) != QDialog::Accepted) return;
    // Only an accepted window records the local case database file as written; a server place
    // records nothing.
    if (!place.IsServer()) ws.WrittenDatabases().Add(place.File(TAssistDb::Cases));
}

bool RunCaseFolderSave(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TAssistDbPlace& place,
                       const TCaseDocumentOpener& open, const TCaseFolderChooser& chooseFolder) {
    if (const auto missing = MissingCaseDatabase(place)) {
        prompt.Error(*missing);
        return false;
    }
    // The question is told whether an open document has unsaved changes; no answer ends the
    // command.
    const auto mode = AskCaseFolderMode(prompt, ws.HasDocument() && ws.Modified());
    if (!mode) return false;
    // A supplied chooser replaces the folder dialog. An empty choice from the dialog means no
    // folder.
    const auto folder = chooseFolder ? chooseFolder() : [parent]() -> std::optional<std::filesystem::path> {
        const QString chosen = QFileDialog::getExistingDirectory(parent, QStringLiteral("フォルダの選択"));
        if (chosen.isEmpty()) return std::nullopt;
        return std::filesystem::path(S(chosen));
    }();
    if (!folder) return false;

    std::optional<TtTaikeiList> standard;
    if (!Guarded(prompt, [&] {
            standard.emplace(ReadStandardBreakdown(place));
            return true;
        }))
        return false;
    const auto files = CaseFolderFiles(*folder);
    TCaseRegisterForm form(ws.Bureaus(), ws.ConstructionTypes());
    TFrmCoPlnDbAI window(parent, form, ws.Model(), place, *standard, ws.CalendarTables(), prompt);
    // The window is shown but disabled and not run modally, so the reader sees each file's values
    // without being able to edit them.
    window.setEnabled(false);
    window.show();
    // The maximum starts at the file count; WindowHost resets it for each file.
    QProgressDialog progress(QString(), QString(), 0, static_cast<int>(files.size()), parent);
    progress.setWindowTitle(QStringLiteral("工程表登録(AI)"));
    progress.setMinimumDuration(0);
    WindowHost host(ws, open, window, progress);
    {
        const BusyCursor busy;
        RegisterCaseFiles(files, *mode, form, *standard, place, prompt, host);
    }
    progress.close();
    window.close();
    // For a local database the file is recorded as written once the walk ends, whatever number of
    // files was registered.
    if (!place.IsServer()) ws.WrittenDatabases().Add(place.File(TAssistDb::Cases));
    return true;
}

} // namespace kivora

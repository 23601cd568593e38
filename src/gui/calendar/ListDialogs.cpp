/*
 * Builds the suppression and restriction entry dialogs, their list dialogs, and the row-list
 * helpers they share. Each entry dialog copies the form into its widgets with Show and copies the
 * widgets back with Read. A TFieldWatcher runs Read, then the form's LeaveField, then Show
 * whenever a watched edit is left, so text the form rewrites appears at once. The list dialogs
 * send the pop-up menu, the double click and the row buttons to the same AddEntry, ChangeEntry and
 * DeleteEntry calls, and Refresh refills the list through FillRowList. Each constructor builds the
 * list, then the buttons and the selection link, and calls Refresh last, because Refresh and
 * CurrentRow use list_.
 */
#include "gui/calendar/ListDialogs.h"

#include "gui/calendar/DialogSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kivora {
namespace {

// Only cancel is connected here (to reject), so the caller must connect the returned OK button.
// The optional left widget sits before the stretch, which pushes OK and cancel to the right edge.
QPushButton* AddButtons(QDialog* dialog, QBoxLayout* layout, const char* okText, QWidget* left = nullptr) {
    auto* row = new QHBoxLayout;
    if (left) row->addWidget(left);
    row->addStretch(1);
    auto* ok = new QPushButton(Q(okText), dialog);
    ok->setDefault(true);
    auto* cancel = new QPushButton(Q("キャンセル"), dialog);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return ok;
}

// A maxLength of zero or less sets no length limit of its own; the restriction dialog passes 0 so
// that longer text the form shows after leaving a field is not cut.
QLineEdit* NumberEdit(QWidget* parent, int maxLength, int width) {
    auto* edit = new QLineEdit(parent);
    if (maxLength > 0) edit->setMaxLength(maxLength);
    edit->setFixedWidth(width);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// The pop-up menu of a row list: add, change (also double click) and delete, the last two only
// on a row.
void AddRowMenu(QTreeWidget* list, const char* add, const char* change, const char* remove,
                const std::function<void()>& onAdd, const std::function<void()>& onChange,
                const std::function<void()>& onDelete) {
    // With CustomContextMenu, Qt emits customContextMenuRequested instead of showing its own menu,
    // which lets the lambda build the menu each time.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, list, [=](const QPoint& at) {
        QMenu menu(list);
        // Uses the list's current item, not the item under the pointer, so a right-click on empty
        // space with a row selected still enables change and delete.
        const bool onRow = list->currentItem() != nullptr;
        // The add and delete entries are left out when their callbacks are empty, but change is
        // always added and the double click always calls onChange, so onChange must be callable.
        if (onAdd) menu.addAction(Q(add), onAdd);
        menu.addAction(Q(change), onChange)->setEnabled(onRow);
        if (onDelete) menu.addAction(Q(remove), onDelete)->setEnabled(onRow);
        // The position arrives in viewport coordinates and is mapped to global ones for the menu;
        // exec blocks until the menu closes, so the stack-held menu outlives the chosen action.
        menu.exec(list->viewport()->mapToGlobal(at));
    });
    // The clicked item is ignored: onChange acts on the current item, which Qt sets when the row
    // is clicked.
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, list, [onChange] { onChange(); });
}

// Buttons beside the list that do what its pop-up menu does, for users who do not right-click.
QHBoxLayout* RowButtons(QWidget* owner, QTreeWidget* list, const std::function<void()>& onAdd,
                        const std::function<void()>& onChange, const std::function<void()>& onDelete) {
    auto* row = new QHBoxLayout;
    auto* add = new QPushButton(Q("追加..."), owner);
    auto* change = new QPushButton(Q("変更..."), owner);
    auto* remove = new QPushButton(Q("削除"), owner);
    for (QPushButton* b : {add, change, remove}) {
        // Turning off autoDefault keeps Enter going to the dialog's default OK button instead of
        // these buttons.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    row->addStretch(1);
    QObject::connect(add, &QPushButton::clicked, owner, onAdd);
    QObject::connect(change, &QPushButton::clicked, owner, onChange);
    QObject::connect(remove, &QPushButton::clicked, owner, onDelete);
    // Runs once now to set the initial state, then again on every change of the current item; with
    // no current item, both change and delete are disabled.
    const auto enable = [=] {
        change->setEnabled(list->currentItem() != nullptr);
        remove->setEnabled(list->currentItem() != nullptr);
    };
    QObject::connect(list, &QTreeWidget::currentItemChanged, owner, enable);
    enable();
    return row;
}

// Only top-level rows are ever added, so the top-level index is the row number; it is -1 when
// nothing is selected.
int RowOf(QTreeWidget* list) {
    QTreeWidgetItem* item = list->currentItem();
    return item ? list->indexOfTopLevelItem(item) : -1;
}

} // namespace

QTreeWidget* MakeRowList(QWidget* parent, const std::vector<std::string_view>& columns) {
    auto* list = new QTreeWidget(parent);
    // Flat, uniform rows: no expand decoration, and equal heights let Qt skip measuring each row.
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setColumnCount(static_cast<int>(columns.size()));
    QStringList headers;
    for (std::string_view c : columns)
        headers << Q(c);
    list->setHeaderLabels(headers);
    list->header()->setStretchLastSection(true);
    return list;
}

void FillRowList(QTreeWidget* list, const std::vector<std::vector<std::string>>& rows, int selected,
                 const std::vector<int>& numbers) {
    // clear deletes every item, so pointers to old items become invalid and currentItemChanged
    // fires with the current item cleared.
    list->clear();
    for (const auto& row : rows) {
        auto* item = new QTreeWidgetItem(list);
        for (std::size_t c = 0; c < row.size(); ++c)
            item->setText(static_cast<int>(c), Q(row[c]));
        // Right alignment is set per item for each numbered column, even a column the row gives no
        // text for.
        for (int c : numbers)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c : numbers)
        list->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    for (int c = 0; c < list->columnCount(); ++c)
        list->resizeColumnToContents(c);
    // An out-of-range selected value, such as -1, or 3 with three rows, leaves the list with no
    // current item.
    if (selected >= 0 && selected < list->topLevelItemCount())
        list->setCurrentItem(list->topLevelItem(selected));
}

// --- suppression entry ---

TFrmHolidayEntry::TFrmHolidayEntry(QWidget* parent, THolidayEntryForm& form, IPrompt& prompt,
                                   TEntryCommit<THolidayEntryForm> commit)
    : TFrmCoEntry(parent, form, prompt, std::move(commit)) {
    setWindowTitle(Q(THolidayEntryForm::Caption));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    kind_ = new QComboBox(this);
    kind_->setEditable(true);
    for (const auto& choice : THolidayEntryForm::KindChoices())
        kind_->addItem(Q(choice));
    kind_->setMinimumWidth(280);
    // When the form marks the kind read-only, the combo is disabled but still shows form.Kind
    // through Show.
    kind_->setEnabled(!form.KindReadOnly);
    grid->addWidget(new QLabel(Q("作業不能日の種類"), this), 0, 0);
    grid->addWidget(kind_, 0, 1, 1, 5);
    // Puts month and day edits (two characters, 40 pixels wide) into edits_ and lays out the
    // label, month, "月", day and "日" in columns 0 to 4; column 5 takes the stretch.
    const auto pair = [&](int row, const char* label, THolidayField month, THolidayField day) {
        edits_[static_cast<std::size_t>(month)] = NumberEdit(this, 2, 40);
        edits_[static_cast<std::size_t>(day)] = NumberEdit(this, 2, 40);
        grid->addWidget(new QLabel(Q(label), this), row, 0);
        grid->addWidget(Field(month), row, 1);
        grid->addWidget(new QLabel(Q("月"), this), row, 2);
        grid->addWidget(Field(day), row, 3);
        grid->addWidget(new QLabel(Q("日"), this), row, 4);
    };
    pair(1, "期間　自", THolidayField::StartMonth, THolidayField::StartDay);
    pair(2, "期間　至", THolidayField::EndMonth, THolidayField::EndDay);
    // The year edits allow four characters and span two grid columns.
    edits_[static_cast<std::size_t>(THolidayField::FirstYear)] = NumberEdit(this, 4, 60);
    edits_[static_cast<std::size_t>(THolidayField::LastYear)] = NumberEdit(this, 4, 60);
    grid->addWidget(new QLabel(Q("開始適用年"), this), 3, 0);
    grid->addWidget(Field(THolidayField::FirstYear), 3, 1, 1, 2);
    grid->addWidget(new QLabel(Q("終了適用年"), this), 4, 0);
    grid->addWidget(Field(THolidayField::LastYear), 4, 1, 1, 2);
    enabled_ = new QCheckBox(Q("有効"), this);
    grid->addWidget(enabled_, 5, 1, 1, 3);
    grid->setColumnStretch(5, 1);
    layout->addLayout(grid);
    for (std::string_view hint : THolidayEntryForm::Hints()) {
        auto* label = new QLabel(Q(std::string("※") + std::string(hint)), this);
        label->setStyleSheet("color: #404040;");
        layout->addWidget(label);
    }
    ok_ = AddButtons(this, layout, "登　録");
    connect(ok_, &QPushButton::clicked, this, &TFrmHolidayEntry::Register);

    // The watcher has no Qt parent, so only this unique_ptr owns it. Widgets not in edits_ give no
    // field and are ignored.
    watcher_ = std::make_unique<TFieldWatcher>(nullptr, [this](QWidget* w) {
        if (const auto field = FieldOf(w)) {
            // Read comes first so LeaveField sees the current text of every field; Show then
            // displays whatever LeaveField rewrote.
            Read();
            form_.LeaveField(*field);
            Show();
        }
    });
    for (QLineEdit* edit : edits_)
        if (edit) watcher_->Watch(edit);
    // Fills the widgets from the form before the dialog is first shown.
    Show();
}

std::optional<THolidayField> TFrmHolidayEntry::FieldOf(QWidget* widget) const {
    for (std::size_t i = 0; i < edits_.size(); ++i)
        if (edits_[i] == widget) return static_cast<THolidayField>(i);
    return std::nullopt;
}

void TFrmHolidayEntry::Read() {
    // On an editable combo, currentText includes typed text that is not in the choice list.
    form_.Kind = S(kind_->currentText());
    form_.StartMonth = S(Field(THolidayField::StartMonth)->text());
    form_.StartDay = S(Field(THolidayField::StartDay)->text());
    form_.EndMonth = S(Field(THolidayField::EndMonth)->text());
    form_.EndDay = S(Field(THolidayField::EndDay)->text());
    form_.FirstYear = S(Field(THolidayField::FirstYear)->text());
    form_.LastYear = S(Field(THolidayField::LastYear)->text());
    form_.Enabled = enabled_->isChecked();
}

void TFrmHolidayEntry::Show() {
    // On an editable combo, setCurrentText sets the edit text even when it matches no item.
    kind_->setCurrentText(Q(form_.Kind));
    Field(THolidayField::StartMonth)->setText(Q(form_.StartMonth));
    Field(THolidayField::StartDay)->setText(Q(form_.StartDay));
    Field(THolidayField::EndMonth)->setText(Q(form_.EndMonth));
    Field(THolidayField::EndDay)->setText(Q(form_.EndDay));
    Field(THolidayField::FirstYear)->setText(Q(form_.FirstYear));
    Field(THolidayField::LastYear)->setText(Q(form_.LastYear));
    enabled_->setChecked(form_.Enabled);
}

void TFrmHolidayEntry::FocusField(THolidayField field) {
    // Kind has no line edit (its edits_ slot stays null), so the combo takes the focus instead.
    if (field == THolidayField::Kind)
        kind_->setFocus();
    else
        Field(field)->setFocus();
}

// --- restriction entry ---

TFrmRestdayEntry::TFrmRestdayEntry(QWidget* parent, TRestdayEntryForm& form, IPrompt& prompt,
                                   TEntryCommit<TRestdayEntryForm> commit)
    : TFrmCoEntry(parent, form, prompt, std::move(commit)) {
    setWindowTitle(Q(TRestdayEntryForm::Caption));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    kind_ = new QComboBox(this);
    kind_->setEditable(true);
    for (const auto& choice : TRestdayEntryForm::KindChoices())
        kind_->addItem(Q(choice));
    kind_->setMinimumWidth(380);
    kindText_ = new QLabel(this);
    grid->addWidget(new QLabel(Q("作業制限・制約の種類"), this), 0, 0);
    grid->addWidget(kind_, 0, 1, 1, 2);
    // The combo and the read-only label share one grid cell, and KindShown makes exactly one of
    // them visible.
    grid->addWidget(kindText_, 0, 1, 1, 2);
    kind_->setVisible(form.KindShown);
    kindText_->setVisible(!form.KindShown);
    // No length limit on the widget: a limit would also cut the grouped form shown after leaving.
    rate_ = NumberEdit(this, 0, 80);
    days_ = NumberEdit(this, 0, 80);
    grid->addWidget(new QLabel(Q("補 正 率"), this), 1, 0);
    grid->addWidget(rate_, 1, 1);
    grid->addWidget(new QLabel(Q("補正日数"), this), 2, 0);
    grid->addWidget(days_, 2, 1);
    enabled_ = new QCheckBox(Q("有効"), this);
    grid->addWidget(enabled_, 3, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    ok_ = AddButtons(this, layout, "登　録");
    connect(ok_, &QPushButton::clicked, this, &TFrmRestdayEntry::Register);
    watcher_ = std::make_unique<TFieldWatcher>(nullptr, [this](QWidget* w) {
        Read();
        // Only rate_ and days_ are watched, so any widget other than rate_ is taken as the days
        // field.
        form_.LeaveField(w == rate_ ? TRestdayField::Rate : TRestdayField::Days);
        Show();
    });
    watcher_->Watch(rate_);
    watcher_->Watch(days_);
    Show();
}

void TFrmRestdayEntry::Read() {
    // While the label is shown, the form keeps its own Kind, because the hidden combo is not read.
    if (form_.KindShown) form_.Kind = S(kind_->currentText());
    form_.Rate = S(rate_->text());
    form_.Days = S(days_->text());
    form_.Enabled = enabled_->isChecked();
}

void TFrmRestdayEntry::Show() {
    // Kind goes to both the combo and the label, so whichever one is visible is up to date.
    kind_->setCurrentText(Q(form_.Kind));
    kindText_->setText(Q(form_.Kind));
    rate_->setText(Q(form_.Rate));
    days_->setText(Q(form_.Days));
    enabled_->setChecked(form_.Enabled);
}

void TFrmRestdayEntry::FocusField(TRestdayField field) {
    switch (field) {
    case TRestdayField::Kind:
        kind_->setFocus();
        break;
    case TRestdayField::Rate:
        rate_->setFocus();
        break;
    case TRestdayField::Days:
        days_->setFocus();
        break;
    }
}

// --- the list dialogs ---

TFrmCoList::TFrmCoList(QWidget* parent, std::string_view caption)
    : QDialog(parent), runEntry_([](QDialog& d) { return d.exec(); }) {
    setWindowTitle(Q(caption));
    resize(760, 420);
}

QHBoxLayout* TFrmCoList::BuildList(QWidget* page, QVBoxLayout* pageLayout,
                                   const std::vector<std::string_view>& columns, const TMenuTexts& menu) {
    // Must run before ShowRows, CurrentRow or Connect, which all use list_.
    list_ = MakeRowList(page, columns);
    AddRowMenu(
        list_, menu.add, menu.change, menu.remove, [this] { AddEntry(); }, [this] { ChangeEntry(); },
        [this] { DeleteEntry(); });
    pageLayout->addWidget(list_, 1);
    auto* row = RowButtons(
        page, list_, [this] { AddEntry(); }, [this] { ChangeEntry(); }, [this] { DeleteEntry(); });
    pageLayout->addLayout(row);
    return row;
}

void TFrmCoList::BuildButtons(QVBoxLayout* layout, std::function<void(bool)> onOk) {
    useAsDefault_ = new QCheckBox(Q("デフォルトとして使用する"), this);
    ok_ = AddButtons(this, layout, "登　録", useAsDefault_);
    // onOk runs before accept, so the form's UseAsDefault is set before the caller sees Accepted.
    connect(ok_, &QPushButton::clicked, this, [this, onOk = std::move(onOk)] {
        onOk(useAsDefault_->isChecked());
        accept();
    });
}

void TFrmCoList::ShowRows(const std::vector<std::vector<std::string>>& rows, int selected,
                          const std::vector<int>& numbers) {
    FillRowList(list_, rows, selected, numbers);
}

int TFrmCoList::CurrentRow() const {
    return RowOf(list_);
}

TFrmHolidayList::TFrmHolidayList(QWidget* parent, THolidayListForm& form, IPrompt& prompt)
    : TFrmCoListOf(parent, form, prompt) {
    auto* layout = new QVBoxLayout(this);
    const auto& columns = THolidayListForm::Columns();
    // Copies the form's column names into the vector of string_views that BuildList takes.
    BuildList(this, layout, {columns.begin(), columns.end()},
              {"作業不能日の追加(&N)...", "作業不能日の変更(&E)...", "作業不能日の削除(&D)..."});
    // Connect must follow BuildList, because it connects to List(); Refresh comes last to fill the
    // rows and restore the selection.
    Connect(layout);
    Refresh();
}

TFrmRestdayList::TFrmRestdayList(QWidget* parent, TRestdayListForm& form, IPrompt& prompt)
    : TFrmCoListOf(parent, form, prompt) {
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    auto* pageLayout = new QVBoxLayout(page);
    const auto& columns = TRestdayListForm::Columns();
    // The returned row holds the add, change and delete buttons and ends in a stretch, so the sum
    // labels added below line up at its right edge.
    QHBoxLayout* sums = BuildList(
        page, pageLayout, {columns.begin(), columns.end()},
        {"作業制約・制限の追加(&N)...", "作業制約・制限の変更(&E)...", "作業制約・制限の削除(&D)..."});
    rateSum_ = new QLabel(page);
    daysSum_ = new QLabel(page);
    for (QLabel* l : {rateSum_, daysSum_}) {
        l->setMinimumWidth(90);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameShape(QFrame::StyledPanel);
    }
    sums->addWidget(new QLabel(Q("補正率"), page));
    sums->addWidget(rateSum_);
    sums->addSpacing(12);
    sums->addWidget(new QLabel(Q("補正日数"), page));
    sums->addWidget(daysSum_);
    tabs->addTab(page, Q(TRestdayListForm::Tab));
    layout->addWidget(tabs, 1);
    Connect(layout);
    Refresh();
}

void TFrmRestdayList::Refresh() {
    // Right-aligns columns 1 and 2. The sums are read again from the form on every refresh, so
    // they follow each add, change and delete.
    ShowForm({1, 2});
    rateSum_->setText(Q(form_.RateSumText()));
    daysSum_->setText(Q(form_.DaysSumText()));
}

} // namespace kivora

/*
 * Provides two dialogs over core forms. TFrmCoTreeZTR picks a predecessor period from a tree of
 * nodes and each node's period list. TFrmCoLnkZTR edits a period's link conditions and values
 * through a TLinkForm and holds no values of its own. Its line edits report entering and leaving
 * through a TFieldWatcher, and each text is written into the form on leave. Refresh copies every
 * text, editable state, label and the predecessor list back from the form. Adding a predecessor
 * runs the selection dialog over a TLinkTargetForm built on the same link form.
 */
#include "gui/calendar/LinkDialog.h"

#include "gui/calendar/DatePicker.h"
#include "gui/calendar/DialogSupport.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace kivora {
namespace {

// The placement of the selection window, kept between uses while the program runs.
QByteArray& TreeGeometry() {
    // A function-local static, created on first use and shared by every selection window.
    static QByteArray geometry;
    return geometry;
}

// A framed, mouse-selectable value box; a width of 0 leaves the minimum width alone.
QLabel* ValueLabel(QWidget* parent, int width = 0) {
    auto* label = new QLabel(parent);
    label->setFrameShape(QFrame::StyledPanel);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (width > 0) label->setMinimumWidth(width);
    return label;
}

// The find dialog of the selection window: the text, the direction and the case option.
class TFindDialog : public QDialog {
public:
    explicit TFindDialog(QWidget* parent) : QDialog(parent) {
        setWindowTitle(Q("検索"));
        auto* layout = new QGridLayout(this);
        text = new QLineEdit(this);
        matchCase = new QCheckBox(Q("大文字と小文字を区別する"), this);
        backward = new QRadioButton(Q("上へ"), this);
        auto* forward = new QRadioButton(Q("下へ"), this);
        // Forward is the initial choice; callers read only `backward`, so the direction is forward
        // whenever it is unchecked.
        forward->setChecked(true);
        auto* next = new QPushButton(Q("次を検索"), this);
        next->setDefault(true);
        auto* cancel = new QPushButton(Q("キャンセル"), this);
        layout->addWidget(new QLabel(Q("検索する文字列:"), this), 0, 0);
        layout->addWidget(text, 0, 1, 1, 2);
        layout->addWidget(next, 0, 3);
        layout->addWidget(matchCase, 1, 0, 1, 2);
        layout->addWidget(backward, 1, 2);
        layout->addWidget(forward, 2, 2);
        layout->addWidget(cancel, 1, 3);
        connect(next, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    // Public so Find can read the entries after exec() returns.
    QLineEdit* text;
    QCheckBox* matchCase;
    QRadioButton* backward;
};

} // namespace

// --- the link-target selection ---

TFrmCoTreeZTR::TFrmCoTreeZTR(QWidget* parent, TLinkTargetForm& form, IPrompt& prompt)
    : QDialog(parent), form_(form), prompt_(prompt) {
    setWindowTitle(Q(TLinkTargetForm::Caption));
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);
    splitter_ = new QSplitter(this);
    tree_ = new QTreeWidget(splitter_);
    tree_->setHeaderLabel(Q(TLinkTargetForm::TreeHeading));
    // The tree is at least as wide as sixteen 'X' characters, so the splitter cannot squeeze it
    // below that.
    tree_->setMinimumWidth(QFontMetrics(tree_->font()).horizontalAdvance(QString(16, QChar('X'))));
    auto* right = new QWidget(splitter_);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(Q(TLinkTargetForm::PeriodHeading), right);
    heading->setFrameShape(QFrame::StyledPanel);
    rightLayout->addWidget(heading);
    periods_ = new QListWidget(right);
    rightLayout->addWidget(periods_, 1);
    splitter_->addWidget(tree_);
    splitter_->addWidget(right);
    splitter_->setChildrenCollapsible(false);
    // The tree gets 3 parts of any extra width for every 2 parts the period list gets.
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    layout->addWidget(splitter_, 1);

    auto* buttons = new QHBoxLayout;
    auto* find = new QPushButton(Q("検索(&F)"), this);
    auto* retry = new QPushButton(Q("再試行(&R)"), this);
    choose_ = new QPushButton(Q("選　択"), this);
    choose_->setDefault(true);
    auto* cancel = new QPushButton(Q("キャンセル"), this);
    buttons->addWidget(find);
    buttons->addWidget(retry);
    buttons->addStretch(1);
    buttons->addWidget(choose_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Only the choose button reacts to Enter; the others have autoDefault off.
    for (QPushButton* b : {find, retry, cancel})
        b->setAutoDefault(false);

    // A new current node reloads the period list, which disables choose until a period row is
    // current.
    connect(tree_, &QTreeWidget::currentItemChanged, this, &TFrmCoTreeZTR::ShowPeriods);
    connect(periods_, &QListWidget::currentRowChanged, this,
            [this](int row) { choose_->setEnabled(row >= 0); });
    connect(periods_, &QListWidget::itemDoubleClicked, this, &TFrmCoTreeZTR::Choose);
    connect(choose_, &QPushButton::clicked, this, &TFrmCoTreeZTR::Choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(find, &QPushButton::clicked, this, &TFrmCoTreeZTR::Find);
    // Retry asks the form to rebuild its nodes and then refills the tree from them.
    connect(retry, &QPushButton::clicked, this, [this] {
        form_.Rebuild();
        Build();
    });
    // Geometry saved by an earlier window is restored when there is any; otherwise the resize
    // above stands.
    if (!TreeGeometry().isEmpty()) restoreGeometry(TreeGeometry());
    Build();
}

TFrmCoTreeZTR::~TFrmCoTreeZTR() {
    // The geometry is saved on destruction, whether the window was accepted or cancelled.
    TreeGeometry() = saveGeometry();
}

// Each item stores its index into form_.Nodes() as user data; a null item maps to -1.
int TFrmCoTreeZTR::NodeOf(const QTreeWidgetItem* item) const {
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

void TFrmCoTreeZTR::Build() {
    tree_->clear();
    std::vector<QTreeWidgetItem*> open; // the last item of each depth
    QTreeWidgetItem* initial = nullptr;
    const auto& nodes = form_.Nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        // Nodes arrive in order with a depth, and trimming `open` to that depth leaves the parent
        // as its last item. For example, with depths 0, 1, 1, 0, the second depth-1 node trims to
        // size 1 and hangs under the depth-0 item, while the last node trims to 0 and becomes
        // top-level. A depth beyond the open chain attaches under its last item.
        open.resize(std::min(open.size(), static_cast<std::size_t>(n.depth)));
        QTreeWidgetItem* item = open.empty() ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(open.back());
        item->setText(0, Q(n.node->Text()));
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        open.push_back(item);
        // The form's initial node is remembered and made current after the tree is expanded.
        if (static_cast<int>(i) == form_.InitialNode()) initial = item;
    }
    tree_->expandAll();
    if (initial) tree_->setCurrentItem(initial);
    // Called again so the period list is reset even when no initial node became current.
    ShowPeriods();
}

void TFrmCoTreeZTR::ShowPeriods() {
    periods_->clear();
    // With no current item, NodeOf gives -1 and the form decides which texts, if any, that yields.
    for (const auto& text : form_.PeriodTexts(NodeOf(tree_->currentItem())))
        periods_->addItem(Q(text));
    choose_->setEnabled(false);
}

void TFrmCoTreeZTR::Choose() {
    // The form checks the node and row, possibly through the prompt, and the window closes only
    // when it accepts the choice.
    if (form_.Choose(prompt_, NodeOf(tree_->currentItem()), periods_->currentRow())) accept();
}

bool TFrmCoTreeZTR::FindNext(const QString& text, bool forward, bool matchCase) {
    // The form searches from the current node in the given direction and returns a node index, or
    // a negative value when nothing matched.
    const int found = form_.Find(prompt_, S(text), NodeOf(tree_->currentItem()), forward, matchCase);
    if (found < 0) return false;
    // The whole tree is walked to find the item carrying that index.
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if (NodeOf(*it) == found) tree_->setCurrentItem(*it);
    return true;
}

void TFrmCoTreeZTR::Find() {
    TFindDialog dialog(this);
    // A cancelled search, or an empty search text, does nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.text->text().isEmpty()) return;
    FindNext(dialog.text->text(), !dialog.backward->isChecked(), dialog.matchCase->isChecked());
}

// --- the link dialog ---

TFrmCoLnkZTR::TFrmCoLnkZTR(QWidget* parent, TLinkForm& form, IPrompt& prompt, const TCalendarTables* calendar)
    : QDialog(parent), form_(form), prompt_(prompt), calendar_(calendar),
      runTarget_([](QDialog& d) { return d.exec(); }) {
    setWindowTitle(Q(TLinkForm::Caption));
    auto* layout = new QVBoxLayout(this);

    auto* lineBox = new QGroupBox(Q("対象工種"), this);
    auto* lineGrid = new QGridLayout(lineBox);
    // Each row pairs a caption with a framed value box at least 320 pixels wide.
    const auto lineValue = [&](int row, const char* caption, const std::string& text) {
        lineGrid->addWidget(new QLabel(Q(caption), lineBox), row, 0);
        auto* value = ValueLabel(lineBox, 320);
        value->setText(Q(text));
        lineGrid->addWidget(value, row, 1);
    };
    lineValue(0, "細別", form.LineDetail());
    lineValue(1, "規格", form.LineGrade());
    lineValue(2, "数量", form.LineQuantity());
    lineGrid->setColumnStretch(1, 1);
    layout->addWidget(lineBox);

    auto* middle = new QHBoxLayout;
    // Left: the predecessors and the details of the selected one.
    auto* listBox = new QGroupBox(Q("先行作業"), this);
    auto* listLayout = new QVBoxLayout(listBox);
    list_ = new QListWidget(listBox);
    list_->setMinimumWidth(280);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    listLayout->addWidget(list_, 1);
    auto* detailGrid = new QGridLayout;
    const char* detailCaptions[] = {"工種", "種別", "細別", "規格", "単位", "数量", "期間"};
    // Seven rows, matching the seven strings ShowDetails sends, in the same order.
    for (int i = 0; i < 7; ++i) {
        detailGrid->addWidget(new QLabel(Q(detailCaptions[i]), listBox), i, 0);
        details_[static_cast<std::size_t>(i)] = ValueLabel(listBox);
        detailGrid->addWidget(details_[static_cast<std::size_t>(i)], i, 1);
    }
    detailGrid->setColumnStretch(1, 1);
    listLayout->addLayout(detailGrid);
    middle->addWidget(listBox, 1);

    auto* addPredAction = new QAction(Q("先行作業の追加(&N)..."), this);
    // The shortcuts belong to the dialog, so they work without opening the menu.
    addPredAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    auto* deleteAction = new QAction(Q("先行作業の削除(&D)..."), this);
    deleteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    addAction(addPredAction);
    addAction(deleteAction);
    connect(addPredAction, &QAction::triggered, this, &TFrmCoLnkZTR::AddPredecessor);
    connect(deleteAction, &QAction::triggered, this, &TFrmCoLnkZTR::DeletePredecessor);
    connect(list_, &QWidget::customContextMenuRequested, this, [=, this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(addPredAction);
        // Delete is enabled in the menu only while a predecessor is selected. It is enabled again
        // after the menu closes, so its shortcut is not left disabled.
        deleteAction->setEnabled(form_.Selected() >= 0);
        menu.addAction(deleteAction);
        menu.exec(list_->viewport()->mapToGlobal(at));
        deleteAction->setEnabled(true);
    });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The list row becomes the form's selection before the details are redrawn.
        form_.Select(row);
        ShowDetails();
    });

    // Right: link conditions, the period's values and the preview.
    auto* valueBox = new QGroupBox(Q("工程"), this);
    auto* grid = new QGridLayout(valueBox);
    priority_ = new QCheckBox(Q("主工種区分"), valueBox);
    grid->addWidget(priority_, 0, 0, 1, 4);
    linkPoint_ = new QComboBox(valueBox);
    for (std::string_view point : TLinkForm::LinkPoints)
        linkPoint_->addItem(Q(point));
    // fields_ is indexed by TLinkField, and FieldOf maps a widget back to its field by that index.
    fields_[static_cast<std::size_t>(TLinkField::LinkDays)] = new QLineEdit(valueBox);
    Field(TLinkField::LinkDays)->setMaxLength(3);
    Field(TLinkField::LinkDays)->setFixedWidth(48);
    Field(TLinkField::LinkDays)->setAlignment(Qt::AlignRight);
    grid->addWidget(new QLabel(Q("接続点"), valueBox), 1, 0);
    grid->addWidget(linkPoint_, 1, 1);
    grid->addWidget(Field(TLinkField::LinkDays), 1, 2);
    grid->addWidget(new QLabel(Q("日後に開始"), valueBox), 1, 3);

    numberMode_ = new QRadioButton(Q(TLinkForm::NumberModeText), valueBox);
    dateMode_ = new QRadioButton(Q(TLinkForm::DateModeText), valueBox);
    numberMode_->setChecked(true);
    auto* modes = new QButtonGroup(this);
    modes->addButton(numberMode_);
    modes->addButton(dateMode_);
    grid->addWidget(numberMode_, 2, 0, 1, 2);
    grid->addWidget(dateMode_, 2, 2, 1, 2);

    // Adds a right-aligned edit of fixed width and the given maximum length, registered in fields_
    // under its TLinkField.
    const auto numberField = [&](int row, int column, const char* caption, TLinkField field, int length) {
        auto* edit = new QLineEdit(valueBox);
        edit->setMaxLength(length);
        edit->setFixedWidth(80);
        edit->setAlignment(Qt::AlignRight);
        fields_[static_cast<std::size_t>(field)] = edit;
        grid->addWidget(new QLabel(Q(caption), valueBox), row, column);
        grid->addWidget(edit, row, column + 1);
    };
    numberField(3, 0, "開　始", TLinkField::Start, 7);
    numberField(3, 2, "日　数", TLinkField::Days, 7);
    numberField(4, 0, "加　算", TLinkField::Added, 4);
    numberField(4, 2, "班　数", TLinkField::Crews, 4);
    rain_ = ValueLabel(valueBox);
    rain_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    other_ = ValueLabel(valueBox);
    other_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(new QLabel(Q("雨　　　休"), valueBox), 5, 0);
    grid->addWidget(rain_, 5, 1);
    grid->addWidget(new QLabel(Q("他"), valueBox), 5, 2);
    grid->addWidget(other_, 5, 3);

    // Each date edit gets a pick button bound to its own field; the button is returned so Refresh
    // can enable it only in date mode.
    const auto dateField = [&](int row, const char* caption, TLinkField field) {
        auto* edit = new QLineEdit(valueBox);
        edit->setFixedWidth(110);
        fields_[static_cast<std::size_t>(field)] = edit;
        auto* pick = new QPushButton(Q("…"), valueBox);
        pick->setAutoDefault(false);
        pick->setFixedWidth(32);
        pick->setToolTip(Q("カレンダーから指定"));
        connect(pick, &QPushButton::clicked, this, [this, field] { PickInto(field); });
        grid->addWidget(new QLabel(Q(caption), valueBox), row, 0);
        auto* box = new QHBoxLayout;
        box->addWidget(edit);
        box->addWidget(pick);
        box->addStretch(1);
        grid->addLayout(box, row, 1, 1, 3);
        return pick;
    };
    startPick_ = dateField(6, "開始日", TLinkField::StartDate);
    endPick_ = dateField(7, "終了日", TLinkField::EndDate);
    preview_ = new QLabel(valueBox);
    QFont bold = preview_->font();
    bold.setBold(true);
    preview_->setFont(bold);
    grid->addWidget(preview_, 8, 0, 1, 4);
    grid->setRowStretch(9, 1);
    middle->addWidget(valueBox);
    layout->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(Q("変　更"), this);
    auto* cancel = new QPushButton(Q("キャンセル"), this);
    // Neither button is a default, so Enter cannot close the dialog; inside a field, the watcher
    // turns Enter into a focus move.
    ok_->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, [this] {
        // The focused field is left before the button acts.
        if (QWidget* focused = focusWidget(); focused && FieldOf(focused)) {
            // The focused field's text and leave step go into the form directly, then the check
            // box's state, before accepting.
            form_.SetText(*FieldOf(focused), S(static_cast<QLineEdit*>(focused)->text()));
            form_.LeaveField(*FieldOf(focused));
        }
        form_.Priority = priority_->isChecked();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The box goes into the form at once: every refresh shows the form's value.
    connect(priority_, &QCheckBox::toggled, this, [this](bool on) { form_.Priority = on; });
    // The link point and the date mode change what the form shows, so each change is followed by a
    // refresh.
    connect(linkPoint_, &QComboBox::currentIndexChanged, this, [this](int index) {
        form_.SetLinkPoint(index);
        Refresh();
    });
    connect(dateMode_, &QRadioButton::toggled, this, [this](bool on) {
        form_.SetDateMode(on);
        Refresh();
    });
    // Entering a field tells the form and selects the text for overtyping. Leaving an editable
    // field writes its text into the form, lets the form act on it and refreshes. A read-only
    // field's text is never written back.
    watcher_ = std::make_unique<TFieldWatcher>(
        [this](QWidget* w) {
            if (const auto field = FieldOf(w)) {
                form_.EnterField(*field);
                static_cast<QLineEdit*>(w)->selectAll();
            }
        },
        [this](QWidget* w) {
            const auto field = FieldOf(w);
            if (!field || !form_.Editable(*field)) return;
            form_.SetText(*field, S(static_cast<QLineEdit*>(w)->text()));
            form_.LeaveField(*field);
            Refresh();
        });
    // Only the line edits are watched; the combo box, check box and radio buttons report through
    // their own signals.
    for (QLineEdit* edit : fields_)
        watcher_->Watch(edit);
    Refresh();
    ShowDetails();
    Field(TLinkField::Start)->setFocus();
}

// A linear search over fields_; any widget that is not one of these line edits gives no field.
std::optional<TLinkField> TFrmCoLnkZTR::FieldOf(QWidget* widget) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] == widget) return static_cast<TLinkField>(i);
    return std::nullopt;
}

void TFrmCoLnkZTR::Refresh() {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const auto field = static_cast<TLinkField>(i);
        QLineEdit* edit = fields_[i];
        // Text is replaced only when it differs, so an unchanged field keeps its cursor and
        // selection.
        if (edit->text() != Q(form_.Text(field))) edit->setText(Q(form_.Text(field)));
        edit->setReadOnly(!form_.Editable(field));
        QPalette palette = edit->palette();
        // A non-editable field is made read-only on a light grey base rather than disabled, so its
        // value stays readable.
        palette.setColor(QPalette::Base, form_.Editable(field) ? QColor(Qt::white) : QColor(236, 236, 236));
        edit->setPalette(palette);
    }
    // The link days and link point only matter with predecessors, so both are disabled when there
    // are none.
    Field(TLinkField::LinkDays)->setEnabled(form_.HasPredecessors());
    {
        // Blocked so that setting the index from the form does not fire the change handler and
        // refresh again.
        const QSignalBlocker block(linkPoint_);
        linkPoint_->setCurrentIndex(form_.LinkPoint());
    }
    linkPoint_->setEnabled(form_.HasPredecessors());
    priority_->setChecked(form_.Priority);
    startPick_->setEnabled(form_.DateMode());
    endPick_->setEnabled(form_.DateMode());
    rain_->setText(Q(form_.RainText()));
    other_->setText(Q(form_.OtherText()));
    preview_->setText(Q(form_.Preview()));
    // The list is refilled only when its count differs from the form's items; callers that change
    // the items clear the list first to force a refill. Signals stay blocked so setting the
    // current row does not call back into form_.Select.
    const QSignalBlocker block(list_);
    if (list_->count() != static_cast<int>(form_.Items().size())) {
        list_->clear();
        for (const auto& item : form_.Items())
            list_->addItem(Q(item.name));
    }
    list_->setCurrentRow(form_.Selected());
    ShowDetails();
}

void TFrmCoLnkZTR::ShowDetails() {
    // Details of the form's selected predecessor; the labels are disabled when there are no
    // predecessors.
    const TLinkDetails d = form_.Details(form_.Selected());
    // The order matches detailCaptions in the constructor.
    const std::string* texts[] = {&d.workType, &d.kind, &d.detail, &d.grade, &d.unit, &d.quantity, &d.range};
    for (std::size_t i = 0; i < details_.size(); ++i) {
        details_[i]->setText(Q(*texts[i]));
        details_[i]->setEnabled(form_.HasPredecessors());
    }
}

void TFrmCoLnkZTR::AddPredecessor() {
    // The target form is built on this link form; after acceptance, the list is rebuilt from form_
    // alone.
    TLinkTargetForm target(form_);
    TFrmCoTreeZTR dialog(this, target, prompt_);
    if (runTarget_(dialog) != QDialog::Accepted) return;
    list_->clear(); // rebuilt with the new item
    Refresh();
}

void TFrmCoLnkZTR::DeletePredecessor() {
    // The form may prompt and refuse; the list is cleared and rebuilt only when it deletes.
    if (form_.DeleteSelected(prompt_)) {
        list_->clear();
        Refresh();
    }
}

void TFrmCoLnkZTR::PickInto(TLinkField field) {
    // Without calendar tables, or for a read-only field, no picker opens.
    if (!calendar_ || !form_.Editable(field)) return;
    TCalendarCoEx calendar(&calendar_->Holidays, &calendar_->Sixdays);
    std::optional<TDate> initial;
    // The picker opens on the day the field shows. That day number N counts from the base date, so
    // the date is base + N - 1; for example, day 10 with a base on the 1st opens on the 10th.
    // Without a base or a readable day, PickDate falls back to today.
    if (const auto day = DayOfShownText(form_.Base(), form_.Text(field)); day && form_.Base().Serial() != 0)
        initial = form_.Base() + static_cast<int>(*day - 1);
    const auto date = PickDate(this, calendar, initial);
    if (!date) return;
    // The picked date goes through the same enter, set and leave steps as typing, so the form
    // reacts as it would to an edit.
    form_.EnterField(field);
    form_.SetText(field, FormatDate(*date, "YYYY/MM/DD"));
    form_.LeaveField(field);
    Refresh();
}

} // namespace kivora

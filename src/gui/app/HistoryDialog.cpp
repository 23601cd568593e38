/*
 * Provides the history window and the remark editor, both driven by a THistoryForm. TFrmCoHisDlg
 * lists the form's rows, enables its buttons from the current selection and the form's rules, and
 * edits remarks through TFrmCoHisMemo. After an edit it refills the list, keeping the row. OK or a
 * double click asks the form to choose. The dialog closes only when the form returns a choice,
 * which Run then hands back. TQtHistoryView offers both windows as the modal view that the history
 * commands call.
 */
#include "gui/app/HistoryDialog.h"

#include "gui/common/QtText.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kivora {
namespace {

// Width of n characters "X" in the widget's font.
int CharsWidth(const QWidget& w, int n) {
    // Sizes are expressed in characters so that they follow the user's font. CharsWidth(w, 5), for
    // example, is the width of "XXXXX".
    return QFontMetrics(w.font()).horizontalAdvance(QString(n, QLatin1Char('X')));
}

} // namespace

TFrmCoHisDlg::TFrmCoHisDlg(THistoryForm& form, QWidget* parent)
    : TFormEx(parent, QStringLiteral("FrmCoHisDlg")), form_(form) {
    setWindowTitle(Q(form.Caption()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q(form.Message()), this));
    layout->addWidget(new QLabel(Q(form.CurrentText()), this));

    // The No., period and remark columns get 5, 40 and 30 characters. The list is at least 78
    // characters wide and about seven rows tall, and the last column stretches.
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("No."), QStringLiteral("工期"), QStringLiteral("摘要")});
    list_->setColumnWidth(0, CharsWidth(*list_, 5));
    list_->setColumnWidth(1, CharsWidth(*list_, 40));
    list_->setColumnWidth(2, CharsWidth(*list_, 30));
    list_->setMinimumWidth(CharsWidth(*list_, 78));
    list_->setMinimumHeight(list_->sizeHintForRow(0) * 7 + 40);
    list_->header()->setStretchLastSection(true);
    layout->addWidget(list_);

    auto* buttons = new QHBoxLayout;
    edit_ = new QPushButton(QStringLiteral("摘要の編集"), this);
    ok_ = new QPushButton(Q(form.OkCaption()), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(edit_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(edit_, &QPushButton::clicked, this, &TFrmCoHisDlg::EditRemark);
    connect(ok_, &QPushButton::clicked, this, &TFrmCoHisDlg::Accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &TFrmCoHisDlg::UpdateButtons);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Accept(); });
    // The list is filled before UpdateButtons, so the buttons start disabled until a row is
    // selected.
    Fill();
    UpdateButtons();
}

// The selected index is remembered across the clear and reselected afterwards, so the row being
// edited stays selected after a remark change.
void TFrmCoHisDlg::Fill() {
    const auto selected = SelectedRow();
    list_->clear();
    for (const THistoryRow& row : form_.Rows()) {
        auto* item = new QTreeWidgetItem(list_, {Q(row.number), Q(row.period), Q(row.remark)});
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (selected) list_->setCurrentItem(list_->topLevelItem(*selected));
}

std::optional<int> TFrmCoHisDlg::SelectedRow() const {
    const QTreeWidgetItem* item = list_->currentItem();
    // A current item that has been deselected, for example by a control-click, counts as no
    // selection.
    if (!item || !item->isSelected()) return std::nullopt;
    return list_->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
}

void TFrmCoHisDlg::UpdateButtons() {
    const auto row = SelectedRow();
    // Editing needs both a selection and the form's permission for that row. OK needs only a
    // selection.
    edit_->setEnabled(row && form_.CanEditRemark(*row));
    ok_->setEnabled(row.has_value());
}

// The remark changes only in the form, and only when the memo is accepted. The list is then
// rebuilt from the form's rows.
void TFrmCoHisDlg::EditRemark() {
    const auto row = SelectedRow();
    if (!row || !form_.CanEditRemark(*row)) return;
    TFrmCoHisMemo memo(Q(form_.Remark(*row)), this);
    if (memo.exec() != QDialog::Accepted) return;
    form_.SetRemark(*row, memo.Remark().toStdString());
    Fill();
}

// The form may turn the choice down. chosen_ is then empty and the dialog stays open.
void TFrmCoHisDlg::Accept() {
    chosen_ = form_.Choose(SelectedRow());
    if (chosen_) accept();
}

TFrmCoHisMemo::TFrmCoHisMemo(const QString& remark, QWidget* parent)
    : TFormEx(parent, QStringLiteral("FrmCoHisMemo")) {
    setWindowTitle(QStringLiteral("摘要の編集"));
    SetEnterMovesFocus(true);
    auto* layout = new QVBoxLayout(this);
    editor_ = new QLineEdit(remark, this);
    // The editor refuses input beyond the longest remark the history list keeps.
    editor_->setMaxLength(static_cast<int>(TCoHisLst::kMaxRemark));
    editor_->setMinimumWidth(CharsWidth(*editor_, 60));
    layout->addWidget(editor_);
    auto* buttons = new QHBoxLayout;
    auto* change = new QPushButton(QStringLiteral("変  更"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addStretch(1);
    buttons->addWidget(change);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(change, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFrmCoHisMemo::Remark() const {
    return editor_->text();
}

// Cancel gives nullopt. Otherwise the result is the entry the form accepted in Accept.
std::optional<int> TQtHistoryView::Run(THistoryForm& form) {
    TFrmCoHisDlg dialog(form, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Chosen();
}

std::optional<std::string> TQtHistoryView::EditRemark(const std::string& remark) {
    TFrmCoHisMemo memo(Q(remark), parent_);
    if (memo.exec() != QDialog::Accepted) return std::nullopt;
    return memo.Remark().toStdString();
}

} // namespace kivora

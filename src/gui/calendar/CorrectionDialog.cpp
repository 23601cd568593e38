/*
 * Shows a TCorrectionForm as a dialog with a tristate all-settings box, the restriction and
 * suppression rows with their sums, and OK and cancel buttons. The form holds every value and the
 * widgets only display it; Refresh rebuilds all of them from the form after any change. Toggling
 * the box pushes the new state into the form and refreshes. Double-clicking a row, or using its
 * context menu, opens the matching single-entry dialog, whose change callback sends the edit back
 * through the form for that row. Entry dialogs run through runEntry_.
 */
#include "gui/calendar/CorrectionDialog.h"

#include "gui/calendar/DialogSupport.h"
#include "gui/calendar/ListDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kivora {
namespace {

const QColor kDiffering(192, 192, 192); // silver: the selected periods hold different values

// Gives a list two routes to onChange: a one-item context menu, disabled when no row is current,
// and a double-click on an item.
void AddChangeMenu(QTreeWidget* list, const char* text, const std::function<void()>& onChange) {
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, list, [=](const QPoint& at) {
        QMenu menu(list);
        menu.addAction(Q(text), onChange)->setEnabled(list->currentItem() != nullptr);
        menu.exec(list->viewport()->mapToGlobal(at));
    });
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, list, [onChange] { onChange(); });
}

// Index of the current top-level row, or -1 when there is none; both change handlers return early
// on -1.
int RowOf(QTreeWidget* list) {
    QTreeWidgetItem* item = list->currentItem();
    return item ? list->indexOfTopLevelItem(item) : -1;
}

// Rows on which the periods differ are drawn on silver; disabled lists on grey.
void Shade(QTreeWidget* list, bool enabled, const std::function<bool(int)>& differs) {
    // A disabled list keeps its rows but gets a grey base. Silver is set on every column of each
    // row where `differs` holds.
    list->setEnabled(enabled);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, enabled ? QColor(Qt::white) : QColor(224, 224, 224));
    list->setPalette(palette);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (differs(i))
            for (int c = 0; c < list->columnCount(); ++c)
                list->topLevelItem(i)->setBackground(c, kDiffering);
}

} // namespace

TFrmCorrection::TFrmCorrection(QWidget* parent, TCorrectionForm& form, IPrompt& prompt)
    : QDialog(parent), form_(form), prompt_(prompt), runEntry_([](QDialog& d) { return d.exec(); }) {
    setWindowTitle(Q(TCorrectionForm::Caption));
    resize(780, 560);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    auto* pageLayout = new QVBoxLayout(page);
    all_ = new QCheckBox(Q("全設定"), page);
    // The box accepts the partial state only when the form allows it.
    all_->setTristate(form.PartialAllowed());
    pageLayout->addWidget(all_);

    auto* restrictionBox = new QGroupBox(Q("作業制限・制約"), page);
    auto* rLayout = new QVBoxLayout(restrictionBox);
    const auto& rColumns = TRestdayListForm::Columns();
    // Column headings come from the list forms, so these lists have the same columns as the
    // standalone list dialogs.
    restrictions_ = MakeRowList(restrictionBox, {rColumns.begin(), rColumns.end()});
    AddChangeMenu(restrictions_, "作業制約・制限の変更(&E)...", [this] { ChangeRestriction(); });
    rLayout->addWidget(restrictions_, 1);
    auto* sums = new QHBoxLayout;
    sums->addStretch(1);
    rateSum_ = new QLabel(restrictionBox);
    daysSum_ = new QLabel(restrictionBox);
    for (QLabel* l : {rateSum_, daysSum_}) {
        l->setMinimumWidth(90);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameShape(QFrame::StyledPanel);
    }
    sums->addWidget(new QLabel(Q("補正率"), restrictionBox));
    sums->addWidget(rateSum_);
    sums->addSpacing(12);
    sums->addWidget(new QLabel(Q("補正日数"), restrictionBox));
    sums->addWidget(daysSum_);
    rLayout->addLayout(sums);
    pageLayout->addWidget(restrictionBox, 1);

    auto* suppressionBox = new QGroupBox(Q("作業不能日"), page);
    auto* sLayout = new QVBoxLayout(suppressionBox);
    const auto& sColumns = THolidayListForm::Columns();
    suppressions_ = MakeRowList(suppressionBox, {sColumns.begin(), sColumns.end()});
    AddChangeMenu(suppressions_, "作業不能日の変更(&E)...", [this] { ChangeSuppression(); });
    sLayout->addWidget(suppressions_, 1);
    pageLayout->addWidget(suppressionBox, 1);
    tabs->addTab(page, Q(TCorrectionForm::Tab));
    layout->addWidget(tabs, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(Q("設　定"), this);
    ok_->setDefault(true);
    auto* cancel = new QPushButton(Q("キャンセル"), this);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The Qt check states map onto TAllSettings; any state other than Checked or Unchecked becomes
    // Partial.
    connect(all_, &QCheckBox::stateChanged, this, [this](int state) {
        form_.SetAllSettings(state == Qt::Checked     ? TAllSettings::Checked
                             : state == Qt::Unchecked ? TAllSettings::Unchecked
                                                      : TAllSettings::Partial);
        Refresh();
    });
    Refresh();
}

void TFrmCorrection::Refresh() {
    // Blocking the box's signals while setting its state keeps this refresh from re-entering the
    // stateChanged handler and writing the value back into the form.
    const QSignalBlocker block(all_);
    all_->setTristate(form_.PartialAllowed());
    all_->setCheckState(form_.AllSettings() == TAllSettings::Checked     ? Qt::Checked
                        : form_.AllSettings() == TAllSettings::Unchecked ? Qt::Unchecked
                                                                         : Qt::PartiallyChecked);
    // Both lists are refilled from the form each time, and the current row index is handed to
    // FillRowList with the rows.
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < form_.Restrictions().Count(); ++i) {
        const auto texts = form_.RestrictionRow(i);
        rows.emplace_back(texts.begin(), texts.end());
    }
    FillRowList(restrictions_, rows, RowOf(restrictions_), {1, 2});
    rows.clear();
    for (int i = 0; i < form_.Suppressions().Count(); ++i) {
        const auto texts = form_.SuppressionRow(i);
        rows.emplace_back(texts.begin(), texts.end());
    }
    FillRowList(suppressions_, rows, RowOf(suppressions_));
    // Shading runs after the refill, so it applies to the new rows.
    Shade(restrictions_, form_.ListsEnabled(), [this](int i) { return form_.RestrictionDiffers(i); });
    Shade(suppressions_, form_.ListsEnabled(), [this](int i) { return form_.SuppressionDiffers(i); });
    // Both sums are computed from the form's restriction list.
    rateSum_->setText(Q(RestdayRateSum(form_.Restrictions())));
    daysSum_->setText(Q(RestdayDaysSum(form_.Restrictions())));
}

void TFrmCorrection::ChangeRestriction() {
    const int row = RowOf(restrictions_);
    // Does nothing without a current row or while the form has the lists disabled.
    if (row < 0 || !form_.ListsEnabled()) return;
    // The entry form comes back by value from the form. The entry dialog's callback passes the
    // edited entry to form_.ChangeRestriction for the same row and returns that result.
    TRestdayEntryForm entry = form_.EditRestriction(row);
    TFrmRestdayEntry dialog(this, entry, prompt_, [this, row](TRestdayEntryForm& f, IPrompt& p) {
        return form_.ChangeRestriction(row, f, p);
    });
    // Only an accepted entry dialog refreshes the view.
    if (runEntry_(dialog) == QDialog::Accepted) Refresh();
}

void TFrmCorrection::ChangeSuppression() {
    const int row = RowOf(suppressions_);
    // Same flow as ChangeRestriction, for the suppression list.
    if (row < 0 || !form_.ListsEnabled()) return;
    THolidayEntryForm entry = form_.EditSuppression(row);
    TFrmHolidayEntry dialog(this, entry, prompt_, [this, row](THolidayEntryForm& f, IPrompt& p) {
        return form_.ChangeSuppression(row, f, p);
    });
    if (runEntry_(dialog) == QDialog::Accepted) Refresh();
}

} // namespace kivora

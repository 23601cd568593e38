/*
 * Declares the dialog over TPeriodAdjustForm, with accessors that expose its edits, radio buttons,
 * range label and OK button.
 */
#pragma once
// The period adjustment "期間の調整": a view over TPeriodAdjustForm.
#include "core/common/Prompt.h"
#include "core/schedule/PeriodAdjustForm.h"
#include "gui/calendar/DialogSupport.h"

#include <QDialog>
#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kivora {

class TFrmCoDtEdt : public QDialog {
public:
    TFrmCoDtEdt(QWidget* parent, TPeriodAdjustForm& form, IPrompt& prompt);
    // Indexing is unchecked, so each TAdjustField value must lie between 0 and 6.
    QLineEdit* Field(TAdjustField field) const { return fields_[static_cast<std::size_t>(field)]; }
    QRadioButton* ByCount() const { return byCount_; }
    QRadioButton* ByQuantity() const { return byQuantity_; }
    QLabel* Range() const { return range_; }
    QPushButton* OkButton() const { return ok_; }

private:
    void Refresh();
    void Change();
    std::optional<TAdjustField> FieldOf(QWidget* widget) const;

    // The dialog holds only references to the form and the prompt, so both must outlive it.
    TPeriodAdjustForm& form_;
    IPrompt& prompt_;
    // Indexed by TAdjustField; the constructor fills every slot.
    std::array<QLineEdit*, 7> fields_{};
    QRadioButton* byCount_;
    QRadioButton* byQuantity_;
    QLabel* rain_;
    QLabel* other_;
    QLabel* unit_;
    QLabel* range_;
    QLabel* startDate_;
    QLabel* endDate_;
    QPushButton* ok_;
    std::unique_ptr<TFieldWatcher> watcher_; // last: destroyed before the dialog's fields
};

} // namespace kivora

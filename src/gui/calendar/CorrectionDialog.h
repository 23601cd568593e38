/*
 * Declares the correction dialog, which keeps references to the form and the prompt, so both must
 * outlive it. Its widgets are exposed through getters so callers can drive it.
 */
#pragma once
// The per-period dialog "補正日数の設定": a view over TCorrectionForm.
#include "core/schedule/CorrectionForm.h"
#include "core/common/Prompt.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace kivora {

class TFrmCorrection : public QDialog {
public:
    using EntryRunner = std::function<int(QDialog&)>;
    TFrmCorrection(QWidget* parent, TCorrectionForm& form, IPrompt& prompt);
    QCheckBox* AllSettings() const { return all_; }
    QTreeWidget* Restrictions() const { return restrictions_; }
    QTreeWidget* Suppressions() const { return suppressions_; }
    QPushButton* OkButton() const { return ok_; }
    // Replaces how the restriction and suppression entry dialogs are run; the default is exec().
    void SetEntryRunner(EntryRunner runner) { runEntry_ = std::move(runner); }

    void ChangeRestriction();
    void ChangeSuppression();

private:
    void Refresh();

    TCorrectionForm& form_;
    IPrompt& prompt_;
    QCheckBox* all_;
    QTreeWidget* restrictions_;
    QTreeWidget* suppressions_;
    QLabel* rateSum_;
    QLabel* daysSum_;
    QPushButton* ok_;
    EntryRunner runEntry_;
};

} // namespace kivora

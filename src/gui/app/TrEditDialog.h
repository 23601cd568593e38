#pragma once
// The breakdown dialog "工種体系": a view over TCoTrEditForm. OK runs the edit on the model.
#include "core/app/CoTrEdit.h"
#include "gui/settings/FormEx.h"

#include <array>
#include <map>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kivora {

class TFrmCoTrEdit : public TFormEx {
    Q_OBJECT
public:
    TFrmCoTrEdit(QWidget* parent, TCoTrEditForm& form, TScheduleModel& model, IPrompt& prompt);

    QLineEdit* Edit(TrField field) const { return edits_[static_cast<std::size_t>(field)]; }
    // The radio button of an offered placement; none when it is not offered.
    QRadioButton* Option(TrPlace place) const;
    QGroupBox* OptionsPanel() const { return options_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    // 数量 and 日当り作業量 select their whole text on entry.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose(TrPlace place);
    void LeaveField(TrField field);
    void OkClicked();
    // Shows the form's texts and read-only states.
    void Refresh();

    TCoTrEditForm& form_;
    TScheduleModel& model_;
    IPrompt& prompt_;
    std::array<QLineEdit*, 7> edits_{};
    std::map<TrPlace, QRadioButton*> radios_;
    QButtonGroup* group_ = nullptr;
    QGroupBox* options_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace kivora

#pragma once
// The contract dialog "工事情報等入力": a view over TContractForm.
#include "core/calendar/CalendarData.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/common/Prompt.h"
#include "core/schedule/ContractForm.h"
#include "gui/settings/FormEx.h"

#include <array>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class TCoEditWorkspace;

class TFrmCoAtrb : public TFormEx {
    Q_OBJECT
public:
    // calendar: the holiday and six-day tables the date buttons' picker shows.
    TFrmCoAtrb(QWidget* parent, TContractForm& form, const TCalendarTables& calendar, IPrompt& prompt);

    // The control of a field (a line edit, or a drop-down list for 整備局 and 対象工事区分).
    QWidget* Editor(ContractField field) const { return editors_[Index(field)]; }
    QLineEdit* Edit(ContractField field) const;
    QComboBox* List(ContractField field) const;
    // The calendar button of a date field, or none.
    QPushButton* DateButton(ContractField field) const { return dateButtons_[Index(field)]; }
    QLabel* ChangeCountLabel() const { return changeCount_; }
    QLabel* CostComparisonLabel() const { return costComparison_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static std::size_t Index(ContractField field) { return static_cast<std::size_t>(field); }
    void Build();
    QWidget* BuildContractGroup();
    QWidget* BuildScheduleGroup();
    QLineEdit* MakeEdit(ContractField field, int width, bool rightAligned);
    QComboBox* MakeList(ContractField field, const std::vector<std::string>& items, int selected);
    QWidget* DateCell(ContractField field);
    void ApplyLocks();
    void Edited(ContractField field, const QString& text);
    void LeaveField(ContractField field);
    void PickDateFor(ContractField field);
    void OkClicked();
    // Shows the form's texts; the edit that has the focus keeps its cursor.
    void Refresh();
    std::optional<ContractField> FieldOf(const QObject* widget) const;

    TContractForm& form_;
    IPrompt& prompt_;
    TCalendarCoEx calendar_;
    std::array<QWidget*, kContractFieldCount> editors_{};
    std::array<QPushButton*, kContractFieldCount> dateButtons_{};
    QLabel* changeCount_ = nullptr;
    QLabel* costComparison_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Carries the contract's rate question to the prompt with the notes under each choice, so that
// the question dialog shows "一括変更を行う" with "全ての雨休率を変更する" beneath it.
class TContractPrompt : public IPrompt {
public:
    explicit TContractPrompt(IPrompt& inner) : inner_(inner) {}
    Answer Ask(std::string_view message, Answer defaultAnswer, bool withCancel, MessageKind kind) override {
        return inner_.Ask(message, defaultAnswer, withCancel, kind);
    }
    void Inform(std::string_view message) override { inner_.Inform(message); }
    void Warn(std::string_view message) override { inner_.Warn(message); }
    void Error(std::string_view message) override { inner_.Error(message); }
    int Choose(std::string_view message, const std::vector<std::string>& choices, int defaultIndex) override;

private:
    IPrompt& inner_;
};

// The command "工事情報等入力" (and the first step of a change design): runs the dialog on the open
// document with its lines; presetRate: a rate proposed by the caller (the non-working-rate
// window). On OK the cover is written, the 準備工 and 後片付け工 lines take their new days, and the
// schedule is recomputed. True when the document changed.
bool ShowContractDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                        std::optional<std::string> presetRate = std::nullopt);

// The same for a document an import is building (no lines yet); true when confirmed, which is
// what lets the import adopt the document.
bool ShowContractDialog(QWidget* parent, TXMLTag& document, const TSbkList& bureaus, const TTAbList& types,
                        const TCalendarTables& calendar, IPrompt& prompt);

} // namespace kivora

#pragma once
// The plan windows: "工程表登録" (TFrmCoPlnDb), a view over TPlanRegisterForm that registers the
// open schedule as a plan, and "工程表アシスト" (TFrmCoPlnAst), a view over TPlanAssistForm that
// lists the plans of the document's classification and applies one; and the two commands.
#include "core/calendar/CalendarData.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/common/Prompt.h"
#include "core/plandb/PlanAssist.h"
#include "core/plandb/PlanRegistration.h"
#include "gui/settings/FormEx.h"

#include <QDialog>
#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kivora {

class ISecretStore;
class TCoEditWorkspace;

using TPlanDialogRunner = std::function<int(QDialog&)>;

class TFrmCoPlnDb : public TFormEx {
    Q_OBJECT
public:
    // calendar: the holiday and six-day tables the date buttons' picker shows.
    TFrmCoPlnDb(QWidget* parent, TPlanRegisterForm& form, TScheduleModel& model, TAssistDbPlace place,
                const TCalendarTables& calendar, IPrompt& prompt);

    QLineEdit* Edit(PlanField field) const { return edits_[Index(field)]; }
    QComboBox* TypeList() const { return types_; }
    QPushButton* DateButton(PlanField field) const { return dateButtons_[Index(field)]; }
    QPushButton* RegisterButton() const { return register_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static std::size_t Index(PlanField field) { return static_cast<std::size_t>(field); }
    QLineEdit* MakeEdit(PlanField field, int chars);
    QWidget* DateCell(PlanField field);
    void PickDateFor(PlanField field);
    void RegisterClicked();
    void Refresh();
    std::optional<PlanField> FieldOf(const QObject* widget) const;

    TPlanRegisterForm& form_;
    TScheduleModel& model_;
    TAssistDbPlace place_;
    IPrompt& prompt_;
    TCalendarCoEx calendar_;
    std::array<QLineEdit*, kPlanFieldCount> edits_{};
    std::array<QPushButton*, kPlanFieldCount> dateButtons_{};
    QComboBox* types_ = nullptr;
    QPushButton* register_ = nullptr;
};

class TFrmCoPlnAst : public TFormEx {
    Q_OBJECT
public:
    TFrmCoPlnAst(QWidget* parent, TPlanAssistForm& form, TScheduleModel& model, IPrompt& prompt);

    QTreeWidget* List() const { return list_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* DeleteButton() const { return delete_; }

private:
    void Fill();
    void SelectionChanged();
    void StartClicked();
    void DeleteClicked();

    TPlanAssistForm& form_;
    TScheduleModel& model_;
    IPrompt& prompt_;
    QTreeWidget* list_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* delete_ = nullptr;
};

// Where the editor finds the plan databases: where the settings place them (a server's password
// from secrets), else beside the program.
TAssistDbPlace PlanPlace(const TCoEditWorkspace& ws, ISecretStore* secrets = nullptr);

// "工程表登録": with the plan database missing shows its error; otherwise the window. A written plan
// file is recorded among the databases compacted at the end (a server's is not). Changes nothing
// in the schedule.
void RunPlanSave(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TAssistDbPlace& place,
                 const TPlanDialogRunner& run = {});

// "工程表アシスト": the question, the missing-file error, then the window. An applied plan leaves the
// links rebuilt, cycles cut and successors synchronised, and the document modified; the caller
// recomputes. True then.
bool RunPlanAssist(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TAssistDbPlace& place,
                   const TPlanDialogRunner& run = {});

} // namespace kivora

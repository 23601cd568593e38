#pragma once
// The case registration window "工程事例登録(AI)" (TFrmCoPlnDbAI), a view over TCaseRegisterForm
// that registers the open schedule as a case; the command 工程表登録(AI) and, with Shift and Ctrl
// held, the registration of every schedule of a folder tree.
#include "core/calendar/CalendarData.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/common/Prompt.h"
#include "core/plandb/CaseFolder.h"
#include "core/plandb/CaseRegisterForm.h"
#include "core/plandb/CaseRegistration.h"
#include "gui/settings/FormEx.h"

#include <QDialog>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kivora {

class TCoEditWorkspace;

using TCaseDialogRunner = std::function<int(QDialog&)>;

class TFrmCoPlnDbAI : public TFormEx {
    Q_OBJECT
public:
    TFrmCoPlnDbAI(QWidget* parent, TCaseRegisterForm& form, TScheduleModel& model, TAssistDbPlace place,
                  TtTaikeiList& standard, const TCalendarTables& calendar, IPrompt& prompt);

    QLineEdit* Edit(CaseField field) const { return edits_[Index(field)]; }
    QComboBox* BureauList() const { return bureaus_; }
    QComboBox* TypeList() const { return types_; }
    QPushButton* RegisterButton() const { return register_; }
    // Shows the form's texts and selections (after the form was filled anew).
    void Refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static std::size_t Index(CaseField field) { return static_cast<std::size_t>(field); }
    QLineEdit* MakeEdit(CaseField field, int chars);
    QWidget* DateCell(CaseField field);
    QComboBox* MakeList(const std::vector<std::string>& items, const std::function<void(int)>& select);
    void PickDateFor(CaseField field);
    void RegisterClicked();
    std::optional<CaseField> FieldOf(const QObject* widget) const;

    TCaseRegisterForm& form_;
    TScheduleModel& model_;
    TAssistDbPlace place_;
    TtTaikeiList& standard_;
    IPrompt& prompt_;
    TCalendarCoEx calendar_;
    std::array<QLineEdit*, kCaseFieldCount> edits_{};
    QComboBox* bureaus_ = nullptr;
    QComboBox* types_ = nullptr;
    QPushButton* register_ = nullptr;
};

class ISecretStore;

// Where the editor finds the case database: the server of the settings (its password from
// secrets when given) or the program's folder.
TAssistDbPlace CasePlace(const TCoEditWorkspace& ws, ISecretStore* secrets = nullptr);

// "工程表登録(AI)": the missing-file error, or the window. A written case file is recorded among the
// databases compacted at the end (a server's is not). Changes nothing in the schedule.
void RunCaseSave(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TAssistDbPlace& place,
                 const TCaseDialogRunner& run = {});

// The same command with Shift and Ctrl held: the questions, the folder dialog (chooseFolder), then
// every schedule of the tree opened through open and registered, the window showing each. True
// when the run went through (the workspace then holds the last file opened).
using TCaseFolderChooser = std::function<std::optional<std::filesystem::path>()>;
using TCaseDocumentOpener = std::function<bool(const std::filesystem::path&, std::uint8_t)>;
bool RunCaseFolderSave(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TAssistDbPlace& place,
                       const TCaseDocumentOpener& open, const TCaseFolderChooser& chooseFolder = {});

} // namespace kivora

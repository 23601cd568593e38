#pragma once
// The settings dialog "環境設定": day display, the colours of the schedule's two rows, and whether
// the choice becomes the settings file's default.
#include "core/app/AssistServerForm.h"
#include "core/common/Prompt.h"
#include "core/settings/ConfigForm.h"
#include "gui/settings/FormEx.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>

class QCheckBox;
class QSpinBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kivora {

class TCoEditWorkspace;

QColor ToQColor(TRGBColour colour);
TRGBColour FromQColor(const QColor& colour);

class TFrmCoConfig : public TFormEx {
    Q_OBJECT
public:
    // The colour dialog, started with the row's colour; nothing when cancelled.
    using ColourPicker = std::function<std::optional<TRGBColour>(QWidget* parent, TRGBColour initial)>;

    // tagMask: which tabs are shown (TConfigForm::kEditorTagMask for the schedule editor).
    TFrmCoConfig(QWidget* parent, const TCoDisplaySettings& current, IPrompt& prompt,
                 std::uint32_t tagMask = TConfigForm::kEditorTagMask);

    void SetColourPicker(ColourPicker picker) { picker_ = std::move(picker); }
    const TConfigForm& Form() const { return form_; }

    QComboBox* DayDisplayList() const { return dayDisplay_; }
    QLabel* Panel(DisplayColour which) const { return panels_[Index(which)]; }
    QPushButton* ChangeButton(DisplayColour which) const { return change_[Index(which)]; }
    QPushButton* ResetButton(DisplayColour which) const { return reset_[Index(which)]; }
    QCheckBox* DefaultCheck() const { return useAsDefault_; }
    QSpinBox* AutosaveMinutes() const { return autosave_; }
    // The interval shown (read from the store by the caller).
    void SetAutosaveMinutes(int minutes);
    QPushButton* OkButton() const { return ok_; }
    QTabWidget* Tabs() const { return tabs_; }

    // The tab "工程表アシスト" over the server form (which outlives the dialog); OK refuses to
    // close while its values are not valid.
    void AddAssistServerTab(TAssistServerForm& form);
    QLineEdit* ServerField(int index) const { return serverFields_[static_cast<std::size_t>(index)]; }
    QLineEdit* PasswordField() const { return password_; }

private:
    static std::size_t Index(DisplayColour which) { return static_cast<std::size_t>(which); }
    QWidget* BuildSettingsTab();
    void ChangeClicked(DisplayColour which);
    void ResetClicked(DisplayColour which);
    void OkClicked();
    void PaintPanel(DisplayColour which);

    TConfigForm form_;
    IPrompt& prompt_;
    ColourPicker picker_;
    QTabWidget* tabs_ = nullptr;
    QComboBox* dayDisplay_ = nullptr;
    std::array<QLabel*, 4> panels_{};
    std::array<QPushButton*, 4> change_{};
    std::array<QPushButton*, 4> reset_{};
    QCheckBox* useAsDefault_ = nullptr;
    QSpinBox* autosave_ = nullptr;
    QPushButton* ok_ = nullptr;
    TAssistServerForm* server_ = nullptr;
    std::array<QLineEdit*, 4> serverFields_{}; // host, port, database, user
    QLineEdit* password_ = nullptr;
};

// The command "環境設定(&O)...": runs the dialog over the display settings of the program; on OK
// they take the dialog's values, the settings file (settingsFile, or the one the workspace found beside the
// program) takes them when "デフォルトとして使用する" is checked, and an open document is marked modified so
// that its next save stores them. The server of the plan and case databases goes into the settings
// file, its password into the secret store (secrets). True on OK: the caller then applies the
// settings to its sheets.
bool ShowSettingsDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                        std::optional<std::filesystem::path> settingsFile = std::nullopt,
                        ISecretStore* secrets = nullptr);

} // namespace kivora

/*
 * TFrmCoConfig edits a TConfigForm built from the current display settings, and its widgets only
 * mirror that form. A colour change or reset goes into form_ at once and repaints its panel. The
 * autosave interval, day display and default check reach form_ only on OK, and only after the
 * optional server tab has validated. ShowSettingsDialog adds the server tab and seeds the interval
 * from the store before running the dialog. After OK it writes the interval, the server and the
 * settings file, reporting each failure through the prompt.
 */
#include "gui/settings/ConfigDialog.h"

#include "core/app/CoEditWorkspace.h"
#include "core/app/RecoveryCopy.h"
#include "core/settings/SettingsFileIO.h"
#include "core/settings/SettingsPaths.h"
#include "gui/common/QtText.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kivora {
namespace {

// Each tab carries its tag under this property name, and the constructor reads it back against
// tagMask to decide whether the tab is visible.
constexpr char kTabTag[] = "kivoraTag";

// This is the default ColourPicker. A cancelled QColorDialog returns an invalid QColor, which
// becomes nullopt.
std::optional<TRGBColour> PickWithColourDialog(QWidget* parent, TRGBColour initial) {
    const QColor chosen = QColorDialog::getColor(ToQColor(initial), parent, QStringLiteral("色の設定"));
    if (!chosen.isValid()) return std::nullopt;
    return FromQColor(chosen);
}

} // namespace

QColor ToQColor(TRGBColour colour) {
    return QColor(colour.r, colour.g, colour.b);
}

// Only red, green and blue come from the QColor; the fourth member is always false here.
TRGBColour FromQColor(const QColor& colour) {
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue()), false};
}

// picker_ starts as the real colour dialog; SetColourPicker can replace it after construction.
TFrmCoConfig::TFrmCoConfig(QWidget* parent, const TCoDisplaySettings& current, IPrompt& prompt,
                           std::uint32_t tagMask)
    : TFormEx(parent, QStringLiteral("FrmCoConfig")), form_(current), prompt_(prompt),
      picker_(PickWithColourDialog) {
    setWindowTitle(Q(TConfigForm::kCaption));
    SetEnterMovesFocus(true);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    QWidget* settingsTab = BuildSettingsTab();
    settingsTab->setProperty(kTabTag, TConfigForm::kSettingsTabTag);
    tabs_->addTab(settingsTab, QStringLiteral("設定"));
    // Only the tabs present at this point are filtered by tagMask; the tab that AddAssistServerTab
    // adds later gets no visibility check.
    for (int i = tabs_->count() - 1; i >= 0; --i)
        tabs_->setTabVisible(i, TabVisible(tabs_->widget(i)->property(kTabTag).toInt(), tagMask));
    layout->addWidget(tabs_);

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("BtnOK"));
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so minimumSize equals maximumSize
    // and TFormEx::Sizeable reports false. Only the position of a stored placement is therefore
    // taken back.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok_, &QPushButton::clicked, this, &TFrmCoConfig::OkClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* TFrmCoConfig::BuildSettingsTab() {
    auto* tab = new QWidget(tabs_);
    auto* column = new QVBoxLayout(tab);

    auto* basic = new QGroupBox(QStringLiteral("基本設定"), tab);
    auto* basicRow = new QHBoxLayout(basic);
    basicRow->addWidget(new QLabel(QStringLiteral("日数表示"), basic));
    dayDisplay_ = new QComboBox(basic);
    dayDisplay_->setObjectName(QStringLiteral("CmbKPLNCtrlBase"));
    for (std::string_view item : TConfigForm::kDayDisplayItems)
        dayDisplay_->addItem(Q(item));
    // The list's order must match the indices that DayDisplayIndex and SetDayDisplayIndex use,
    // because only the index crosses between the two.
    dayDisplay_->setCurrentIndex(form_.DayDisplayIndex());
    basicRow->addWidget(dayDisplay_);
    basicRow->addStretch();
    column->addWidget(basic);
    auto* autosaveRow = new QHBoxLayout;
    autosaveRow->addWidget(new QLabel(Q(TConfigForm::kAutosaveLabel), tab));
    autosave_ = new QSpinBox(tab);
    autosave_->setObjectName(QStringLiteral("SpnAutoSave"));
    // setValue clamps to this range, so a stored interval above kMaxAutosaveMinutes shows as the
    // maximum.
    autosave_->setRange(0, TConfigForm::kMaxAutosaveMinutes);
    autosave_->setValue(form_.AutosaveMinutes());
    autosaveRow->addWidget(autosave_);
    autosaveRow->addStretch();
    column->addLayout(autosaveRow);

    auto* colours = new QGroupBox(QStringLiteral("色設定"), tab);
    auto* grid = new QGridLayout(colours);
    struct Row {
        DisplayColour which;
        const char* name;
        const char* caption;
    };
    // Each Upper entry is preceded by a heading that spans all three columns. The grid therefore
    // reads heading, upper, lower for text and then for bars: six rows, with line running from 0
    // to 5.
    static constexpr Row kRows[] = {
        {DisplayColour::UpperText, "PnlCfgColorFontMemo", "上段"},
        {DisplayColour::LowerText, "PnlCfgColorFontData", "下段"},
        {DisplayColour::UpperBar, "PnlCfgColorBarCMemo", "上段"},
        {DisplayColour::LowerBar, "PnlCfgColorBarCData", "下段"},
    };
    int line = 0;
    for (const Row& row : kRows) {
        if (row.which == DisplayColour::UpperText || row.which == DisplayColour::UpperBar) {
            const bool text = row.which == DisplayColour::UpperText;
            grid->addWidget(
                new QLabel(text ? QStringLiteral("文字の色") : QStringLiteral("工程線の色"), colours), line++,
                0, 1, 3);
        }
        auto* panel = new QLabel(QString::fromUtf8(row.caption), colours);
        panel->setObjectName(QString::fromLatin1(row.name));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAutoFillBackground(true);
        panel->setMinimumSize(120, 26);
        auto* change = new QPushButton(QStringLiteral("色の変更"), colours);
        auto* reset = new QPushButton(QStringLiteral("初期値に戻す"), colours);
        // The three arrays are indexed by the enum's value, so their size of 4 assumes
        // DisplayColour values 0 to 3.
        const std::size_t i = Index(row.which);
        panels_[i] = panel;
        change_[i] = change;
        reset_[i] = reset;
        grid->addWidget(panel, line, 0);
        grid->addWidget(change, line, 1);
        grid->addWidget(reset, line, 2);
        grid->setRowMinimumHeight(line, 30);
        ++line;
        // Each lambda captures its own copy of which, so each pair of buttons acts only on its own
        // row.
        const DisplayColour which = row.which;
        connect(change, &QPushButton::clicked, this, [this, which] { ChangeClicked(which); });
        connect(reset, &QPushButton::clicked, this, [this, which] { ResetClicked(which); });
        // PaintPanel reads panels_ through Index, so the panel must be stored (above) before its
        // first paint.
        PaintPanel(which);
    }
    grid->setColumnMinimumWidth(0, 140);
    grid->setContentsMargins(24, 8, 12, 8);
    column->addWidget(colours);

    useAsDefault_ = new QCheckBox(QStringLiteral("デフォルトとして使用する"), tab);
    useAsDefault_->setObjectName(QStringLiteral("ChkDefault"));
    useAsDefault_->setChecked(form_.UseAsDefault());
    column->addWidget(useAsDefault_);
    return tab;
}

void TFrmCoConfig::PaintPanel(DisplayColour which) {
    QLabel* panel = panels_[Index(which)];
    const TPanelLook look = form_.PanelLook(which, FromQColor(palette().color(QPalette::Window)));
    // The label's own palette is copied and only Window and WindowText are changed. The Window
    // colour shows only because setAutoFillBackground was turned on when the panel was built.
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, ToQColor(look.background));
    colours.setColor(QPalette::WindowText, ToQColor(look.text));
    panel->setPalette(colours);
}

void TFrmCoConfig::ChangeClicked(DisplayColour which) {
    // The picker opens on the form's current colour. If it is cancelled, form_ and the panel stay
    // as they were.
    const auto chosen = picker_(this, form_.PanelColour(which));
    if (!chosen) return;
    form_.ChangeColour(which, *chosen);
    PaintPanel(which);
}

void TFrmCoConfig::ResetClicked(DisplayColour which) {
    // ResetColour may ask through prompt_; its result decides whether anything changed, and the
    // panel is repainted only then.
    if (form_.ResetColour(which, prompt_)) PaintPanel(which);
}

// The value passes through form_ first, and the spin box then shows what form_ kept, so any
// adjustment the form makes is visible.
void TFrmCoConfig::SetAutosaveMinutes(int minutes) {
    form_.SetAutosaveMinutes(minutes);
    autosave_->setValue(form_.AutosaveMinutes());
}

// Only a pointer to the form is kept, so the form must outlive the dialog. The field order host,
// port, database, user must match serverFields_ and the texts array in OkClicked.
void TFrmCoConfig::AddAssistServerTab(TAssistServerForm& form) {
    server_ = &form;
    auto* tab = new QWidget(tabs_);
    auto* rows = new QFormLayout(tab);
    const TAssistServer& server = form.Server();
    const std::array<std::pair<const char*, const std::string*>, 4> fields{{
        {"サーバー", &server.host},
        {"ポート", &server.port},
        {"データベース", &server.database},
        {"ユーザー", &server.user},
    }};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        serverFields_[i] = new QLineEdit(Q(*fields[i].second), tab);
        rows->addRow(QString::fromUtf8(fields[i].first), serverFields_[i]);
    }
    // Index 0 is the host field and index 1 the port field, in the order of fields above.
    serverFields_[0]->setPlaceholderText(QStringLiteral("空欄: プログラムと同じフォルダのファイル"));
    serverFields_[1]->setPlaceholderText(QStringLiteral("5432"));
    password_ = new QLineEdit(tab);
    password_->setEchoMode(QLineEdit::Password);
    password_->setText(Q(form.Password()));
    password_->setEnabled(form.SecretStoreAvailable());
    // Without a secret store the field is disabled, and its placeholder note takes the place of a
    // password.
    if (!form.SecretStoreAvailable()) {
        // The note stands whole in the empty field: the field is as wide as it needs.
        password_->setPlaceholderText(Q(TAssistServerForm::kNoStoreNote));
        QStyleOptionFrame option;
        option.initFrom(password_);
        // The text width is the note's advance plus 8 pixels. The style then adds the line edit's
        // frame and margins to it, so a note 300 pixels wide asks for 308 pixels plus the frame.
        const QSize text(password_->fontMetrics().horizontalAdvance(password_->placeholderText()) + 8,
                         password_->fontMetrics().height());
        password_->setMinimumWidth(
            password_->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, password_).width());
    }
    rows->addRow(QStringLiteral("パスワード"), password_);
    tabs_->addTab(tab, Q(TAssistServerForm::kTabCaption));
}

void TFrmCoConfig::OkClicked() {
    // The edited server values are written into server_ before Validate runs. A refusal therefore
    // keeps them in the form, leaves the dialog open, and leaves form_ untouched by the other
    // controls.
    if (server_) {
        TAssistServer& server = server_->Server();
        std::string* texts[] = {&server.host, &server.port, &server.database, &server.user};
        for (std::size_t i = 0; i < serverFields_.size(); ++i)
            *texts[i] = serverFields_[i]->text().toStdString();
        server_->SetPassword(password_->text().toStdString());
        if (const std::string error = server_->Validate(); !error.empty()) {
            prompt_.Error(error);
            return;
        }
    }
    // Only here do the spin box, the list and the check box reach form_.
    form_.SetAutosaveMinutes(autosave_->value());
    form_.SetDayDisplayIndex(dayDisplay_->currentIndex());
    form_.SetUseAsDefault(useAsDefault_->isChecked());
    accept();
}

bool ShowSettingsDialog(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                        std::optional<std::filesystem::path> settingsFile, ISecretStore* secrets) {
    TCoDisplaySettings& settings = ws.Display();
    TFrmCoConfig dialog(parent, settings, prompt);
    // An explicit settingsFile takes the place of the workspace's own file for this run.
    TIniFile file = settingsFile ? TIniFile(*settingsFile) : ws.SettingsFile();
    TAssistServerForm server(file, secrets);
    dialog.AddAssistServerTab(server);
    const std::string rootKey = ws.Parameters().SettingsRootKey();
    // The interval is read before exec, so the spin box opens on the stored value rather than the
    // form's.
    dialog.SetAutosaveMinutes(ReadAutosaveMinutes(ws.Store(), rootKey));
    if (dialog.exec() != QDialog::Accepted) return false;
    // A failed write of the interval is reported, but the server and display settings below are
    // still applied.
    try {
        WriteAutosaveMinutes(ws.Store(), rootKey, dialog.Form().AutosaveMinutes());
    } catch (const std::exception& e) {
        prompt.Error(e.what());
    }
    // The server reaches the workspace's settings before the file is touched, so it stays in use
    // even if storing it fails.
    ws.Settings().assistServer = server.Server();
    try {
        // These three steps share one try block, so a throw from an earlier step skips the later
        // ones.
        server.Confirm(file, secrets);
        file.UpdateFile();
        dialog.Form().Confirm(settings, &file);
    } catch (const std::exception& e) {
        // The settings are already in force; only the default could not be stored.
        prompt.Error(e.what());
    }
    // The document is marked modified only when one is open, so that its next save stores the new
    // settings.
    if (ws.HasDocument()) ws.SetModified(true);
    return true;
}

} // namespace kivora

/*
 * Builds the observation import question dialog over the form model TFrmCoWeather: the prompt
 * text, a relabelled OK button and a grid of hour check boxes. Each box writes its state straight
 * into the form model and re-enables OK from the model's CanImport. Pressing OK goes through
 * ImportClicked, which closes the dialog with OK only when the model's Confirm returns true.
 */
#include "gui/weather/CoWeatherWindow.h"

#include "gui/common/QtText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

constexpr int kBoxesPerRow = 6;

} // namespace

TCoWeatherWindow::TCoWeatherWindow(QWidget* parent, TFrmCoWeather& form)
    : TFrmCoQsnDlg1(parent, QStringLiteral("FrmCoWeather")), form_(form) {
    setWindowTitle(QStringLiteral("気象庁気象データの取り込み"));
    // Windows line breaks in the prompt become plain newlines for the label.
    SetMessage(Q(TFrmCoWeather::PromptText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    OkButton()->setText(QStringLiteral("気象データ取得"));
    // Any direct clicked-to-accept connection is removed, so OK cannot close the dialog before
    // Confirm has been asked.
    disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
    connect(OkButton(), &QPushButton::clicked, this, &TCoWeatherWindow::ImportClicked);

    auto* grid = new QGridLayout;
    for (int hour = 0; hour < kWeatherHourCount; ++hour) {
        auto* box = new QCheckBox(Q(TWHHList::Caption(hour)), this);
        box->setObjectName(Q(TFrmCoWeather::BoxName(hour)));
        box->setChecked(form_.Hours().Checked(hour));
        connect(box, &QCheckBox::toggled, this, [this, hour](bool on) {
            form_.SetChecked(hour, on);
            OkButton()->setEnabled(form_.CanImport());
        });
        // With six boxes per row, hour 13 lands in row 2, column 1.
        grid->addWidget(box, hour / kBoxesPerRow, hour % kBoxesPerRow);
        boxes_[static_cast<std::size_t>(hour)] = box;
    }
    Below()->addLayout(grid);
    // Sets the starting state, because the toggled handlers only run when a box changes.
    OkButton()->setEnabled(form_.CanImport());
}

void TCoWeatherWindow::ImportClicked() {
    if (form_.Confirm()) accept();
}

} // namespace kivora

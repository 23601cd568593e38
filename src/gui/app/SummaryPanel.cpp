/*
 * Lays out the summary panel as three side-by-side parts, stretched 3:2:0: a grid of cover-data
 * fields, a detail grid of non-working days, and the view-mode group box. Each field is a caption
 * label and a value label in a sunken, coloured frame, optionally followed by a comparison label.
 * Value and comparison labels are kept in maps keyed by the caption string; Show fills them
 * through those keys, and FieldText and ComparisonText read them back the same way. Show repaints
 * everything at once from a TCoverTexts and reads the colours from display_ each time, so colour
 * changes take effect on the next Show.
 */
#include "gui/app/SummaryPanel.h"

#include "core/app/ScheduleSheets.h"
#include "core/app/ViewModeTexts.h"
#include "core/settings/CoDisplaySettings.h"
#include "gui/common/QtText.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kivora {
namespace {

// Formats a 0xRRGGBB value as a CSS colour with six zero-padded lowercase hex digits: 0xFF becomes
// "#0000ff".
QString Css(std::uint32_t rgb) {
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

QString TextColour(TRGBColour c) {
    return QStringLiteral("color: %1;").arg(Css(Rgb(c)));
}

// The white fill of the detail fields.
constexpr std::uint32_t kPlain = 0xFFFFFF;

// Each caption is at once the label text, the key into fields_ and comparisons_, and the value
// label's object name, so AddField and every SetField must use the same constant.
const QString kName = QStringLiteral("工事名称");
const QString kBusiness = QStringLiteral("事業区分");
const QString kWork = QStringLiteral("工事区分");
const QString kFrom = QStringLiteral("工期　自");
const QString kTo = QStringLiteral("工期　至");
const QString kContractDays = QStringLiteral("工期日数(至-自)");
const QString kPlanned = QStringLiteral("工程表工期日数");
const QString kCost = QStringLiteral("直接工事費(円)");
const QString kPreparation = QStringLiteral("準備工(日数)");
const QString kClearing = QStringLiteral("後片付け工(日数)");
const QString kRate = QStringLiteral("雨休率(係数)");
const QString kFormula = QStringLiteral("算定式による日数");
const QString kJudgement = QStringLiteral("判定 ≫≫≫≫≫");
const QString kWorking = QStringLiteral("実工事日数");
// Indexed 0 to 2, in step with unworkableRates and unworkableDays in Show.
const QString kUnworkable[3] = {QStringLiteral("不能日数(休日)"), QStringLiteral("不能日数(降雨)"),
                                QStringLiteral("不能日数(WBGT)")};

} // namespace

TSummaryPanel::TSummaryPanel(const TCoDisplaySettings& display, QWidget* parent)
    : QWidget(parent), display_(display) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);

    auto* main = new QWidget(this);
    auto* grid = new QGridLayout(main);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // The fields sit in two column groups: the caption is at column 0 or 3, the value one column
    // to the right, and the comparison label two to the right, in column 2 or 5.
    const std::uint32_t fixed = Rgb(kNotEditableColour);
    const std::uint32_t judgement = Rgb(kJudgementFieldColour);
    const std::uint32_t value = Rgb(kValueFieldColour);
    AddField(grid, 0, 0, kName, fixed);
    grid->addWidget(fields_[kName]->parentWidget(), 0, 1, 1, 5);
    AddField(grid, 1, 0, kBusiness, fixed);
    AddField(grid, 2, 0, kWork, fixed);
    AddField(grid, 3, 0, kFrom, fixed);
    AddField(grid, 4, 0, kTo, fixed, true);
    AddField(grid, 5, 0, kContractDays, fixed, true);
    AddField(grid, 1, 3, kPlanned, judgement, true);
    AddField(grid, 2, 3, kCost, value, true);
    AddField(grid, 3, 3, kPreparation, value);
    AddField(grid, 4, 3, kClearing, value);
    AddField(grid, 5, 3, kRate, value);
    AddField(grid, 6, 3, kFormula, judgement, true);
    AddField(grid, 6, 0, kJudgement, judgement);
    outer->addWidget(main, 3);

    detail_ = new QWidget(this);
    auto* detail = new QGridLayout(detail_);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setHorizontalSpacing(4);
    detail->setVerticalSpacing(2);
    // The detail fields use the plain fill. Row 5 takes the spare height, so rows 0 to 3 stay
    // packed at the top.
    AddField(detail, 0, 0, kWorking, kPlain);
    for (int i = 0; i < 3; ++i) {
        AddField(detail, i + 1, 0, kUnworkable[i], kPlain, true);
    }
    detail->setRowStretch(5, 1);
    outer->addWidget(detail_, 2);

    // A stretch of 0 with a minimum width of 150 keeps the mode box narrow while the other two
    // parts share the rest.
    auto* box = new QGroupBox(QStringLiteral("計画モード"), this);
    auto* boxLayout = new QVBoxLayout(box);
    modeCaption_ = new QLabel(box);
    modeCaption_->setAlignment(Qt::AlignCenter);
    modeCaption_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    upper_ = new QLabel(box);
    lower_ = new QLabel(box);
    divider_ = new QFrame(box);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Sunken);
    boxLayout->addWidget(modeCaption_);
    boxLayout->addWidget(upper_);
    boxLayout->addWidget(divider_);
    boxLayout->addWidget(lower_);
    boxLayout->addStretch(1);
    box->setMinimumWidth(150);
    outer->addWidget(box, 0);
}

// Builds one field and registers it by caption; a second call with the same caption replaces the
// map entries, and the earlier labels can no longer be reached through the maps. The value label
// can be selected with the mouse but not edited. A comparison label exists for SetComparison to
// find only when comparison is true.
QLabel* TSummaryPanel::AddField(QGridLayout* grid, int row, int column, const QString& caption,
                                std::uint32_t fill, bool comparison) {
    auto* label = new QLabel(caption, this);
    grid->addWidget(label, row, column);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(4, 1, 4, 1);
    auto* field = new QLabel(frame);
    field->setObjectName(caption);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(field, 1);
    frame->setStyleSheet(QStringLiteral("QFrame { background: %1; }").arg(Css(fill)));
    frame->setMinimumWidth(120);
    grid->addWidget(frame, row, column + 1);
    fields_[caption] = field;
    if (comparison) {
        auto* compare = new QLabel(this);
        compare->setMinimumWidth(130);
        grid->addWidget(compare, row, column + 2);
        comparisons_[caption] = compare;
    }
    return field;
}

void TSummaryPanel::SetField(const QString& caption, const std::string& text) {
    // std::map::at throws std::out_of_range for a caption that AddField never registered.
    fields_.at(caption)->setText(Q(text));
}

void TSummaryPanel::SetComparison(const QString& caption, const std::string& text, bool shown) {
    QLabel* label = comparisons_.at(caption);
    // A hidden comparison keeps its label and its place in the grid and only shows an empty text.
    // Its colour is the upper-text colour in force.
    label->setText(shown ? Q(text) : QString());
    label->setStyleSheet(TextColour(display_.ColourInForce(DisplayColour::UpperText)));
}

void TSummaryPanel::Show(const TCoverTexts& t, Judgement judgement, TViewMode view, bool chartTab,
                         bool hasDocument) {
    // A default TCoverTexts stands in when there is no document, so the same SetField calls clear
    // the fields.
    const TCoverTexts texts = hasDocument ? t : TCoverTexts{};
    SetField(kName, texts.contractName);
    SetField(kBusiness, texts.businessCategory);
    SetField(kWork, texts.workCategory);
    SetField(kFrom, texts.contractStart);
    SetField(kTo, texts.contractEnd);
    SetField(kContractDays, texts.contractDays);
    SetField(kPlanned, texts.plannedDays);
    SetField(kCost, texts.directCost);
    SetField(kPreparation, texts.preparationDays);
    SetField(kClearing, texts.clearingDays);
    SetField(kRate, texts.rate);
    SetField(kFormula, texts.formulaDays);
    SetField(kJudgement, texts.judgement);
    // The judgement is red and bold only when a document is open and the judgement is Check;
    // otherwise the style is cleared.
    fields_.at(kJudgement)
        ->setStyleSheet(hasDocument && judgement == Judgement::Check
                            ? QStringLiteral("color: #ff0000; font-weight: bold;")
                            : QString());
    SetField(kWorking, texts.workingDays);
    for (std::size_t i = 0; i < 3; ++i) {
        SetField(kUnworkable[i], texts.unworkableRates[i]);
        SetComparison(kUnworkable[i], texts.unworkableDays[i], true);
        // This runs after SetComparison, so the non-working day counts drop the upper-text colour
        // and keep the default one.
        comparisons_.at(kUnworkable[i])->setStyleSheet(QString());
    }
    // Comparison labels only while an order mode compares with an earlier design.
    const bool compare = hasDocument && view.changeCount > 0 && IsOrderMode(view);
    SetComparison(kTo, texts.previousEnd, compare);
    SetComparison(kContractDays, texts.previousContractDays, compare);
    SetComparison(kCost, texts.previousCost, compare);
    SetComparison(kFormula, texts.previousFormulaDays, compare);
    SetComparison(kPlanned, texts.previousPlannedDays, compare);

    const TCoDisplaySettings& display = display_;
    modeCaption_->setText(hasDocument ? Q(ViewModeBoxCaption(view.mode)) : QString());
    upper_->setText(hasDocument ? Q(UpperRowLabel(view.mode)) : QString());
    lower_->setText(hasDocument ? Q(LowerRowLabel(view.mode)) : QString());
    // Mode 0 centres the lower label; every other mode aligns it left.
    lower_->setAlignment(view.mode == 0 ? Qt::AlignCenter : Qt::AlignLeft);
    divider_->setVisible(hasDocument && ShowsRowDivider(view.mode));
    // On the chart tab the labels take the bar colours; elsewhere they take the text colours.
    upper_->setStyleSheet(
        TextColour(display.ColourInForce(chartTab ? DisplayColour::UpperBar : DisplayColour::UpperText)));
    lower_->setStyleSheet(
        TextColour(display.ColourInForce(chartTab ? DisplayColour::LowerBar : DisplayColour::LowerText)));
}

void TSummaryPanel::SetDetailVisible(bool on) {
    detail_->setVisible(on);
}

bool TSummaryPanel::DetailVisible() const {
    // isHidden reports the panel's own flag, so the answer holds even while the panel or a parent
    // is off screen, which isVisible would not.
    return !detail_->isHidden();
}

QString TSummaryPanel::FieldText(const QString& caption) const {
    // Uses find rather than at, so an unknown caption gives an empty string instead of throwing.
    const auto found = fields_.find(caption);
    return found == fields_.end() ? QString() : found->second->text();
}

QString TSummaryPanel::ComparisonText(const QString& caption) const {
    const auto found = comparisons_.find(caption);
    return found == comparisons_.end() ? QString() : found->second->text();
}

QString TSummaryPanel::ModeBoxText() const {
    return modeCaption_->text();
}
QString TSummaryPanel::UpperRowText() const {
    return upper_->text();
}
QString TSummaryPanel::LowerRowText() const {
    return lower_->text();
}

} // namespace kivora

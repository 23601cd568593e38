/*
 * Lays out a dialog over the form model TFrmUkyWBGT: a left pane of result fields, rate display
 * and the precipitation and WBGT conditions, and a right pane of precipitation, WBGT and summary
 * sheets. Edits are copied into the model's inputs, the affected series is judged again, and a
 * single-shot timer is armed so that one aggregation runs after a burst of edits. Loads and
 * aggregation run as jobs on a worker thread through RunJob, which locks the window, shows
 * progress and applies the result on the window's thread afterwards. Opening loads start after the
 * first show, and closing while a job runs stops it and defers the close.
 */
#include "gui/weather/UkyWbgtWindow.h"

#include "gui/common/QtText.h"
#include "gui/weather/WeatherSheets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

namespace kivora {

namespace {

// Row captions of the result group, one for each cause index used in the form's Rates and Days
// arrays.
constexpr std::array<const char*, kCauseCount> kCauseRows{"不能日数(休日)", "不能日数(降雨)",
                                                          "不能日数(WBGT)"};
constexpr std::array<const char*, kCauseCount> kRateRows{"休日", "降雨", "ＷＢＧＴ"};
constexpr std::array<const char*, 3> kPeriodRows{"休日", "降水量", "ＷＢＧＴ"};

// Read-only edits also leave the focus chain, so focus moving between fields skips them.
QLineEdit* NumberEdit(int width, bool readOnly = false) {
    auto* edit = new QLineEdit;
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(width);
    edit->setReadOnly(readOnly);
    if (readOnly) edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

// Index 0 is "以上" and 1 is "を超える"; these indexes are what the inputs store as conditions, so their
// order must stay.
QComboBox* ConditionList() {
    auto* list = new QComboBox;
    list->addItems({QStringLiteral("以上"), QStringLiteral("を超える")});
    return list;
}

QSpinBox* Spin(int low, int high) {
    auto* spin = new QSpinBox;
    spin->setRange(low, high);
    spin->setAlignment(Qt::AlignRight);
    return spin;
}

// "降水量データ (*.csv)|*.CSV" as a Qt name filter; file names of either case are offered.
QString NameFilter(const std::string& filter) {
    // For "降水量データ (*.csv)|*.CSV": the label is "降水量データ (*.csv)", its part before '(' trimmed is
    // "降水量データ", and the result is "降水量データ (*.csv *.CSV)". Without '|' the whole string is the
    // label; without '(' QString::left keeps the whole label.
    const QString label = Q(filter.substr(0, filter.find('|')));
    return label.left(label.indexOf('(')).trimmed() + QStringLiteral(" (*.csv *.CSV)");
}

QTableView* MakeSheet(QAbstractItemModel* model, const std::vector<int>& widths) {
    auto* view = new QTableView;
    view->setHorizontalHeader(new TSheetHeader(view));
    view->setModel(model);
    view->verticalHeader()->hide();
    // Uniform rows: the view never measures the tens of thousands of rows one by one.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font height plus 6 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->horizontalHeader()->setStretchLastSection(true);
    // Widths apply to the leading columns in order; the last column stretches over whatever is
    // left.
    for (std::size_t i = 0; i < widths.size(); ++i)
        view->setColumnWidth(static_cast<int>(i), widths[i]);
    return view;
}

} // namespace

TUkyWbgtWindow::TUkyWbgtWindow(QWidget* parent, TFrmUkyWBGT& form, IPrompt& prompt, IRateTransferHost& host,
                               TWeatherFilePicker picker)
    : TFormEx(parent, QStringLiteral("FrmUkyWBGT")), form_(form), prompt_(prompt), host_(host),
      picker_(std::move(picker)) {
    // When no picker is given, a Qt open-file dialog is used; cancelling it gives an empty name
    // and so no path.
    if (!picker_) {
        picker_ = [this](const TWeatherFileDialog& d) -> std::optional<std::filesystem::path> {
            const QString file = QFileDialog::getOpenFileName(this, Q(d.Title), Q(d.InitialFolder.string()),
                                                              NameFilter(d.Filter));
            if (file.isEmpty()) return std::nullopt;
            return std::filesystem::path(S(file));
        };
    }
    // Single-shot: every ArmAggregation restarts the countdown, so only the last of several quick
    // edits leads to an aggregation.
    timer_.setSingleShot(true);
    timer_.setInterval(kAggregationDelayMs);
    connect(&timer_, &QTimer::timeout, this, &TUkyWbgtWindow::AggregationTimerFired);
    SetEnterMovesFocus(true);
    // Build must come first, since every Show call writes into widgets it creates.
    Build();
    ShowSettings();
    ShowPeriods();
    ShowRates();
    ShowFields();
    ShowPrecipitation();
    ShowWbgt();
    ShowSummary();
}

TUkyWbgtWindow::~TUkyWbgtWindow() {
    // The worker is stopped and waited for, because its queued progress calls target a widget of
    // this window. Its finished handler will not run any more, so the cursor is restored here.
    if (!worker_) return;
    stop_.request_stop();
    worker_->wait();
    QApplication::restoreOverrideCursor(); // set by SetBusy; the job's end is not handled any more
}

// --- layout ---

void TUkyWbgtWindow::Build() {
    setWindowTitle(Q(TFrmUkyWBGT::kCaption));
    setMinimumSize(800, 740);
    resize(1080, 760);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* menu = new QMenuBar(this);
    outer->setMenuBar(menu);
    auto* tools = new QToolBar(this);
    outer->addWidget(tools);
    content_ = new QWidget(this);
    auto* panes = new QHBoxLayout(content_);
    panes->addWidget(BuildLeftPane());
    panes->addWidget(BuildRightPane(), 1);
    outer->addWidget(content_, 1);
    auto* status = new QStatusBar(this);
    progressText_ = new QLabel(status);
    progress_ = new QProgressBar(status);
    progress_->setFixedWidth(240);
    progress_->setTextVisible(false);
    stopButton_ = new QPushButton(QStringLiteral("中止"), status);
    connect(stopButton_, &QPushButton::clicked, this, &TUkyWbgtWindow::StopJob);
    status->addWidget(progressText_, 1);
    status->addPermanentWidget(progress_);
    status->addPermanentWidget(stopButton_);
    // Progress bar and stop button stay hidden until SetBusy.
    progress_->hide();
    stopButton_->hide();
    outer->addWidget(status);
    // The menu is built last because its View entries toggle the toolbar and the status bar.
    BuildMenu(menu, tools, status);
}

void TUkyWbgtWindow::BuildMenu(QMenuBar* menu, QToolBar* tools, QStatusBar* status) {
    QMenu* file = menu->addMenu(QStringLiteral("ファイル(&F)"));
    QAction* precip = file->addAction(QStringLiteral("降水量データの取得(&1)..."), this,
                                      &TUkyWbgtWindow::LoadPrecipitation);
    QAction* wbgt =
        file->addAction(QStringLiteral("暑さ指数(WBGT)データの取得(&2)..."), this, &TUkyWbgtWindow::LoadWbgt);
    file->addSeparator();
    // Goes through reject, and so through the done override below.
    file->addAction(QStringLiteral("閉じる(&C)"), this, &QDialog::reject);
    tools->addAction(precip);
    tools->addAction(wbgt);
    precip->setIconText(QStringLiteral("降水量データの取得"));
    wbgt->setIconText(QStringLiteral("暑さ指数(WBGT)データの取得"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);

    QMenu* view = menu->addMenu(QStringLiteral("表示(&V)"));
    QAction* showTools = view->addAction(QStringLiteral("ツールバー(&T)"));
    QAction* showStatus = view->addAction(QStringLiteral("ステータスバー(&S)"));
    // Both start checked because both bars start visible.
    for (QAction* a : {showTools, showStatus}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    connect(showTools, &QAction::toggled, tools, &QWidget::setVisible);
    connect(showStatus, &QAction::toggled, status, &QWidget::setVisible);
}

QWidget* TUkyWbgtWindow::BuildLeftPane() {
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(BuildResultGroup());
    transferButton_ = new QPushButton(QStringLiteral("↑ 実働日数・作業不能日数集計 ↑"));
    // Not auto-default, so focusing it does not make it the button that Enter presses.
    transferButton_->setAutoDefault(false);
    connect(transferButton_, &QPushButton::clicked, this, &TUkyWbgtWindow::Transfer);
    column->addWidget(transferButton_);
    column->addWidget(BuildRateGroup());
    column->addWidget(BuildPrecipGroup());
    column->addWidget(BuildWbgtGroup());
    column->addStretch(1);
    pane->setFixedWidth(290);
    return pane;
}

QWidget* TUkyWbgtWindow::BuildResultGroup() {
    auto* group = new QGroupBox(QStringLiteral("実働日数・作業不能日数"));
    auto* grid = new QGridLayout(group);
    // Wide enough for five digits plus a margin.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16;
    grid->addWidget(new QLabel(QStringLiteral("実工事日数")), 0, 0);
    workingDays_ = NumberEdit(width);
    grid->addWidget(workingDays_, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("日間")), 0, 3);
    // textEdited fires only on typing, not on setText, so ShowFields writing into the edit does
    // not write back into the model.
    connect(workingDays_, &QLineEdit::textEdited, this,
            [this](const QString& t) { form_.Fields().WorkingDays = S(t); });
    // After the model's leave step, every field is redisplayed from the model so whatever it
    // changed shows.
    connect(workingDays_, &QLineEdit::editingFinished, this, [this] {
        form_.LeaveWorkingDays();
        ShowFields();
    });
    for (std::size_t i = 0; i < kCauseCount; ++i) {
        const int row = static_cast<int>(i) + 1;
        grid->addWidget(new QLabel(QString::fromUtf8(kCauseRows[i])), row, 0);
        rateEdits_[i] = NumberEdit(width);
        daysEdits_[i] = NumberEdit(width);
        grid->addWidget(rateEdits_[i], row, 1);
        grid->addWidget(daysEdits_[i], row, 2);
        grid->addWidget(new QLabel(QStringLiteral("日間")), row, 3);
        connect(rateEdits_[i], &QLineEdit::textEdited, this,
                [this, i](const QString& t) { form_.Fields().Rates[i] = S(t); });
        connect(rateEdits_[i], &QLineEdit::editingFinished, this, [this, i] {
            form_.LeaveRate(i);
            ShowFields();
        });
        // Days edits store their text only; there is no leave step for them.
        connect(daysEdits_[i], &QLineEdit::textEdited, this,
                [this, i](const QString& t) { form_.Fields().Days[i] = S(t); });
    }
    grid->setColumnStretch(4, 1);
    // The whole group is disabled when the form is not editable.
    group->setEnabled(form_.Editable());
    return group;
}

QWidget* TUkyWbgtWindow::BuildRateGroup() {
    auto* group = new QGroupBox(QStringLiteral("雨休率"));
    auto* grid = new QGridLayout(group);
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("00.000")) + 16;
    // Runs one row more than there are causes: the last row is the total, with no note label.
    for (std::size_t i = 0; i <= kCauseCount; ++i) {
        const int row = static_cast<int>(i);
        const bool total = i == kCauseCount;
        grid->addWidget(new QLabel(total ? QStringLiteral("全体") : QString::fromUtf8(kRateRows[i])), row, 0);
        QLineEdit* edit = NumberEdit(width, true);
        grid->addWidget(edit, row, 1);
        if (total) {
            total_ = edit;
            continue;
        }
        groupEdits_[i] = edit;
        notes_[i] = new QLabel;
        grid->addWidget(notes_[i], row, 2);
    }
    // Data the rates stand on that the user must know of: years without data, mixed stations.
    dataWarning_ = new QLabel;
    dataWarning_->setObjectName(QStringLiteral("dataWarning"));
    dataWarning_->setWordWrap(true);
    dataWarning_->setStyleSheet(QStringLiteral("color: #c00000;"));
    // The warning spans the three columns below the rate rows.
    grid->addWidget(dataWarning_, static_cast<int>(kCauseCount) + 1, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    return group;
}

QWidget* TUkyWbgtWindow::BuildPrecipGroup() {
    auto* group = new QGroupBox(QStringLiteral("降水量"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("不稼働日とする条件")), 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("降水量の日合計(mm)")), 1, 0, 1, 4);
    precipThreshold_ = NumberEdit(fontMetrics().horizontalAdvance(QStringLiteral("0000.0")) + 16);
    grid->addWidget(precipThreshold_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("mm")), 2, 2);
    precipCondition_ = ConditionList();
    grid->addWidget(precipCondition_, 2, 3);
    grid->setColumnStretch(4, 1);
    // Threshold edits apply on leaving the field or pressing Enter, not per keystroke; true judges
    // the precipitation series again.
    connect(precipThreshold_, &QLineEdit::editingFinished, this, [this] { SettingsEdited(true); });
    connect(precipCondition_, &QComboBox::currentIndexChanged, this, [this] { SettingsEdited(true); });
    return group;
}

QWidget* TUkyWbgtWindow::BuildWbgtGroup() {
    auto* group = new QGroupBox(QStringLiteral("暑さ指数(WBGT)"));
    auto* grid = new QGridLayout(group);
    wbgtStart_ = Spin(kMinHour, kMaxHour);
    wbgtEnd_ = Spin(kMinHour, kMaxHour);
    grid->addWidget(new QLabel(QStringLiteral("対象時間(開始)")), 0, 0);
    grid->addWidget(wbgtStart_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("時")), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("対象時間(終了)")), 1, 0);
    grid->addWidget(wbgtEnd_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("時")), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("不稼働日とする条件")), 2, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("WBGT")), 3, 0);
    wbgtThreshold_ = NumberEdit(fontMetrics().horizontalAdvance(QStringLiteral("0000.0")) + 16);
    grid->addWidget(wbgtThreshold_, 3, 1);
    wbgtCondition_ = ConditionList();
    grid->addWidget(wbgtCondition_, 3, 2, 1, 2);
    grid->setColumnStretch(4, 1);
    // Each spin step re-judges the WBGT series and restarts the aggregation timer.
    connect(wbgtStart_, &QSpinBox::valueChanged, this, [this] { SettingsEdited(false); });
    connect(wbgtEnd_, &QSpinBox::valueChanged, this, [this] { SettingsEdited(false); });
    connect(wbgtThreshold_, &QLineEdit::editingFinished, this, [this] { SettingsEdited(false); });
    connect(wbgtCondition_, &QComboBox::currentIndexChanged, this, [this] { SettingsEdited(false); });
    return group;
}

QWidget* TUkyWbgtWindow::BuildRightPane() {
    tabs_ = new QTabWidget;
    // Tab indexes 0, 1 and 2 match the indexes of sheets_ and the tab switches after loads.
    tabs_->addTab(BuildSeriesTab(0, precipStation_, precipErrorsOnly_), QStringLiteral("降水量"));
    tabs_->addTab(BuildSeriesTab(1, wbgtStation_, wbgtErrorsOnly_), QStringLiteral("WBGT"));
    tabs_->addTab(BuildSummaryTab(), QStringLiteral("集計"));
    return tabs_;
}

// station and errorsOnly are references so the caller's member pointers receive the new widgets.
QWidget* TUkyWbgtWindow::BuildSeriesTab(int tab, QLabel*& station, QCheckBox*& errorsOnly) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    station = new QLabel;
    errorsOnly = new QCheckBox(QStringLiteral("エラー行のみ"));
    top->addWidget(station, 1);
    top->addWidget(errorsOnly);
    column->addLayout(top);
    const QFontMetrics fm = fontMetrics();
    const int date = fm.horizontalAdvance(QStringLiteral("2020/12/31(日)")) + 16;
    const int status = fm.horizontalAdvance(QStringLiteral("エラーチェック")) + 14;
    const int value = fm.horizontalAdvance(QStringLiteral("日合計(mm)")) + 12;
    const int time = fm.horizontalAdvance(QStringLiteral("00:00")) + 24;
    if (tab == 0) {
        precipModel_ = new TPrecipSheetModel(this);
        sheets_[0] = MakeSheet(precipModel_, {date, value, status, status});
        // Toggling the filter judges the series again, rebuilds the sheet with the filter, and
        // arms aggregation.
        connect(errorsOnly, &QCheckBox::toggled, this, [this] {
            form_.JudgePrecipitationAgain();
            ShowPrecipitation();
            ArmAggregation();
        });
    } else {
        wbgtModel_ = new TWbgtSheetModel(this);
        sheets_[1] = MakeSheet(wbgtModel_, {date, time, time, status, status});
        connect(errorsOnly, &QCheckBox::toggled, this, [this] {
            form_.JudgeWbgtAgain();
            ShowWbgt();
            ArmAggregation();
        });
    }
    column->addWidget(sheets_[static_cast<std::size_t>(tab)], 1);
    return page;
}

QWidget* TUkyWbgtWindow::BuildSummaryTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    // Each of the three periods takes two grid rows: controls in row 2i, its period text in row
    // 2i+1.
    for (std::size_t i = 0; i < 3; ++i) {
        const int row = 2 * static_cast<int>(i);
        yearLists_[i] = new QComboBox;
        // Year lists are filled once here from the model's years.
        for (const auto& year : form_.Years())
            yearLists_[i]->addItem(Q(year->Label));
        yearCounts_[i] = Spin(kMinAverageYears, kMaxAverageYears);
        periodLabels_[i] = new QLabel;
        // The period under its choice, so that it is never cut off in a narrow window.
        grid->addWidget(new QLabel(QString::fromUtf8(kPeriodRows[i])), row, 0);
        grid->addWidget(yearLists_[i], row, 1);
        grid->addWidget(new QLabel(QStringLiteral("過去")), row, 2);
        grid->addWidget(yearCounts_[i], row, 3);
        grid->addWidget(new QLabel(QStringLiteral("ヶ年平均")), row, 4);
        grid->addWidget(periodLabels_[i], row + 1, 1, 1, 5);
        connect(yearLists_[i], &QComboBox::currentIndexChanged, this, [this] { PeriodsEdited(); });
        connect(yearCounts_[i], &QSpinBox::valueChanged, this, [this] { PeriodsEdited(); });
    }
    grid->setColumnStretch(5, 1);
    grid->setVerticalSpacing(2);
    column->addLayout(grid);

    summaryModel_ = new TSummarySheetModel(this);
    footerModel_ = new TSummaryFooterModel(this);
    const QFontMetrics fm = fontMetrics();
    const int date = fm.horizontalAdvance(QStringLiteral("2020/12/31(日)")) + 16;
    const int names = fm.horizontalAdvance(QStringLiteral("振替休日")) + 12;
    const int cell = fm.horizontalAdvance(QStringLiteral("降水量")) + 12;
    const int wbgt = fm.horizontalAdvance(QStringLiteral("日数に変換")) + 12;
    sheets_[2] = MakeSheet(summaryModel_, {date, names, cell, cell, cell, cell, wbgt});
    column->addWidget(sheets_[2], 1);

    // The footer row keeps to the sheet's columns and horizontal scrolling.
    footer_ = new QTableView;
    footer_->setModel(footerModel_);
    footer_->horizontalHeader()->hide();
    footer_->verticalHeader()->hide();
    footer_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    footer_->setSelectionMode(QAbstractItemView::NoSelection);
    footer_->setFocusPolicy(Qt::NoFocus);
    footer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first RestDay columns of the footer merge into one cell.
    footer_->setSpan(0, 0, 1, TSummarySheetModel::RestDay);
    const int rowHeight = fm.height() + 8;
    footer_->verticalHeader()->setDefaultSectionSize(rowHeight);
    footer_->setFixedHeight(rowHeight + 2 * footer_->frameWidth());
    QTableView* sheet = sheets_[2];
    // Widths are copied once here; later resizes follow through sectionResized, and scrolling
    // follows the sheet one way only.
    for (int c = 0; c < TSummarySheetModel::ColumnCount; ++c)
        footer_->setColumnWidth(c, sheet->columnWidth(c));
    connect(sheet->horizontalHeader(), &QHeaderView::sectionResized, footer_,
            [this](int c, int, int size) { footer_->setColumnWidth(c, size); });
    connect(sheet->horizontalScrollBar(), &QScrollBar::valueChanged, footer_->horizontalScrollBar(),
            &QScrollBar::setValue);
    column->addWidget(footer_);
    return page;
}

// --- state into the widgets ---

void TUkyWbgtWindow::ShowSettings() {
    const TUkyInputs& in = form_.Inputs();
    // Blocks the signals that would call SettingsEdited while model values are written back; the
    // line edits need no blocker since setText does not emit editingFinished.
    const QSignalBlocker b1(precipCondition_), b2(wbgtStart_), b3(wbgtEnd_), b4(wbgtCondition_);
    precipThreshold_->setText(Q(in.PrecipThreshold));
    precipCondition_->setCurrentIndex(in.PrecipCondition);
    wbgtStart_->setValue(in.WbgtStart);
    wbgtEnd_->setValue(in.WbgtEnd);
    wbgtThreshold_->setText(Q(in.WbgtThreshold));
    wbgtCondition_->setCurrentIndex(in.WbgtCondition);
    for (std::size_t i = 0; i < 3; ++i) {
        // Without these blockers PeriodsEdited would copy a half-updated pair back into the
        // inputs.
        const QSignalBlocker l(yearLists_[i]), c(yearCounts_[i]);
        yearLists_[i]->setCurrentIndex(in.YearIndex[i]);
        yearCounts_[i]->setValue(in.YearCount[i]);
    }
}

void TUkyWbgtWindow::ShowPeriods() {
    for (std::size_t i = 0; i < 3; ++i)
        periodLabels_[i]->setText(Q(form_.PeriodLabel(i)));
}

void TUkyWbgtWindow::ShowRates() {
    const TRateGroup& group = form_.RateGroup();
    for (std::size_t i = 0; i < kCauseCount; ++i) {
        groupEdits_[i]->setText(Q(group.Rates[i]));
        notes_[i]->setText(Q(form_.Notes()[i]));
    }
    total_->setText(Q(group.Total));
    std::string warning;
    for (const std::string& line : form_.DataWarnings())
        warning += (warning.empty() ? "" : "\n") + line;
    dataWarning_->setText(Q(warning));
    dataWarning_->setVisible(!warning.empty());
}

void TUkyWbgtWindow::ShowFields() {
    const TConditionFields& f = form_.Fields();
    workingDays_->setText(Q(f.WorkingDays));
    for (std::size_t i = 0; i < kCauseCount; ++i) {
        rateEdits_[i]->setText(Q(f.Rates[i]));
        daysEdits_[i]->setText(Q(f.Days[i]));
    }
}

void TUkyWbgtWindow::ShowPrecipitation() {
    // The sheet is rebuilt from the series with the current filter setting.
    precipModel_->Reset(MakeLink(form_.Precipitation(), precipErrorsOnly_->isChecked()));
    precipStation_->setText(Q(form_.PrecipitationStationLabel()));
}

void TUkyWbgtWindow::ShowWbgt() {
    wbgtModel_->Reset(MakeLink(form_.Wbgt(), wbgtErrorsOnly_->isChecked()));
    wbgtStation_->setText(Q(form_.WbgtStationLabel()));
}

void TUkyWbgtWindow::ShowSummary() {
    summaryModel_->Reset(&form_.Days());
    footerModel_->Reset(&form_.Days());
}

// --- edits ---

void TUkyWbgtWindow::SettingsEdited(bool precipitation) {
    // All six settings are copied whichever group changed; only the series named by the flag is
    // judged again.
    TUkyInputs& in = form_.Inputs();
    in.PrecipThreshold = S(precipThreshold_->text());
    in.PrecipCondition = precipCondition_->currentIndex();
    in.WbgtStart = wbgtStart_->value();
    in.WbgtEnd = wbgtEnd_->value();
    in.WbgtThreshold = S(wbgtThreshold_->text());
    in.WbgtCondition = wbgtCondition_->currentIndex();
    if (precipitation) {
        form_.JudgePrecipitationAgain();
        // Only the sheet is refreshed here; the station label is left as it is.
        precipModel_->Reset(MakeLink(form_.Precipitation(), precipErrorsOnly_->isChecked()));
    } else {
        form_.JudgeWbgtAgain();
        wbgtModel_->Reset(MakeLink(form_.Wbgt(), wbgtErrorsOnly_->isChecked()));
    }
    ArmAggregation();
}

void TUkyWbgtWindow::PeriodsEdited() {
    TUkyInputs& in = form_.Inputs();
    for (std::size_t i = 0; i < 3; ++i) {
        in.YearIndex[i] = yearLists_[i]->currentIndex();
        in.YearCount[i] = yearCounts_[i]->value();
    }
    ShowPeriods();
    ArmAggregation();
}

// --- loading and aggregating off the window's thread ---

void TUkyWbgtWindow::SetBusy(const QString& message) {
    // Disables the panes and every action of menu and toolbar; range 0..0 shows a busy indicator
    // until the first progress report.
    content_->setEnabled(false);
    for (QAction* a : findChildren<QAction*>())
        a->setEnabled(false);
    progressText_->setText(QStringLiteral("処理中：") + message);
    progress_->setRange(0, 0);
    progress_->show();
    stopButton_->setEnabled(true);
    stopButton_->show();
    // Undone by ClearBusy, or by the destructor when the job's end is never handled.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TUkyWbgtWindow::ClearBusy() {
    QApplication::restoreOverrideCursor();
    stopButton_->hide();
    progress_->hide();
    progressText_->clear();
    for (QAction* a : findChildren<QAction*>())
        a->setEnabled(true);
    content_->setEnabled(true);
}

void TUkyWbgtWindow::StopJob() {
    // Only acts while a job runs; the button is disabled so the request is made once.
    if (!Busy()) return;
    stop_.request_stop();
    stopButton_->setEnabled(false);
    progressText_->setText(QStringLiteral("処理中：中止しています"));
}

void TUkyWbgtWindow::RunJob(const QString& message, std::shared_ptr<TWeatherJob> job,
                            std::function<void()> then) {
    SetBusy(message);
    // A fresh stop source for each job, because one that has been asked to stop stays stopped.
    stop_ = std::stop_source();
    // Written only on the worker and read only in the finished handler, after the thread has
    // ended.
    auto error = std::make_shared<std::string>();
    // The job owns what it reads, so the worker touches nothing of the window but the progress
    // bar, through queued calls; the window waits for the worker before it goes.
    QThread* thread = QThread::create([job, stop = stop_.get_token(), error, bar = progress_] {
        // Runs on the worker; each report is queued to the window's thread. Step 3 of 10 sets
        // range 0..10 and value 3, which also ends the busy indicator.
        const TJobProgress progress = [bar](int step, int total) {
            QMetaObject::invokeMethod(
                bar,
                [bar, step, total] {
                    bar->setRange(0, total);
                    bar->setValue(step);
                },
                Qt::QueuedConnection);
        };
        try {
            job->Run(stop, progress);
        } catch (const std::exception& e) {
            *error = e.what();
        }
    });
    // Parented to the window, so it is deleted with it if deleteLater has not run yet.
    thread->setParent(this);
    worker_ = thread;
    // Runs on the window's thread once the worker ends; worker_ is cleared first so the window is
    // no longer busy for the continuation and for done.
    connect(thread, &QThread::finished, this, [this, thread, job, then = std::move(then), error] {
        worker_ = nullptr;
        thread->deleteLater();
        JobEnded(*error);
        // The continuation runs only if the job threw nothing, reports Finished, and no close is
        // waiting.
        if (error->empty() && job->Finished() && !pendingClose_) then();
        // exchange clears the waiting result before done uses it, so it is applied once.
        if (pendingClose_) done(*std::exchange(pendingClose_, std::nullopt));
    });
    thread->start();
}

void TUkyWbgtWindow::JobEnded(const std::string& error) {
    ClearBusy();
    // Errors are not shown when the window is about to close.
    if (!error.empty() && !pendingClose_) prompt_.Error(error);
}

void TUkyWbgtWindow::LoadPrecipitationFrom(std::filesystem::path folder, std::function<void()> then) {
    auto job = std::make_shared<TPrecipitationLoadJob>(std::move(folder));
    // The result moves into the model and is shown before the caller's continuation runs.
    RunJob(QStringLiteral("降水量データを取得中"), job, [this, job, then = std::move(then)] {
        form_.TakePrecipitation(job->TakeResult());
        ShowPrecipitation();
        then();
    });
}

void TUkyWbgtWindow::LoadWbgtFrom(std::filesystem::path folder, std::function<void()> then) {
    auto job = std::make_shared<TWbgtLoadJob>(std::move(folder), form_.StationList());
    RunJob(QStringLiteral("暑さ指数(WBGT)データを取得中"), job, [this, job, then = std::move(then)] {
        form_.TakeWbgt(job->TakeResult());
        ShowWbgt();
        then();
    });
}

// Chains the loads: precipitation first, WBGT in its continuation, then finish. With both folders
// known, aggregation is armed after both; with neither, finish runs at once and does nothing. A
// precipitation load that fails or is stopped skips the rest.
void TUkyWbgtWindow::StartOpeningLoads() {
    const auto precip = form_.PrecipitationFolder();
    const auto wbgt = form_.WbgtFolder();
    const bool any = precip || wbgt;
    std::function<void()> finish = [this, any] {
        if (any) ArmAggregation();
    };
    std::function<void()> loadWbgt = [this, wbgt, finish] {
        if (wbgt)
            LoadWbgtFrom(*wbgt, finish);
        else
            finish();
    };
    if (precip)
        LoadPrecipitationFrom(*precip, loadWbgt);
    else
        loadWbgt();
}

void TUkyWbgtWindow::LoadPrecipitation() {
    if (Busy()) return;
    // The model asks through the picker; no folder means the user cancelled and nothing happens.
    const auto folder = form_.PrecipitationFolder(picker_);
    if (!folder) return;
    LoadPrecipitationFrom(*folder, [this] {
        // Blocked so unchecking does not run the toggled handler, which would judge the series
        // again; this continuation shows and arms once itself.
        const QSignalBlocker block(precipErrorsOnly_);
        precipErrorsOnly_->setChecked(false);
        ShowPrecipitation();
        tabs_->setCurrentIndex(0);
        ArmAggregation();
    });
}

void TUkyWbgtWindow::LoadWbgt() {
    if (Busy()) return;
    const auto folder = form_.WbgtFolder(picker_);
    if (!folder) return;
    LoadWbgtFrom(*folder, [this] {
        const QSignalBlocker block(wbgtErrorsOnly_);
        wbgtErrorsOnly_->setChecked(false);
        ShowWbgt();
        tabs_->setCurrentIndex(1);
        ArmAggregation();
    });
}

void TUkyWbgtWindow::ArmAggregation() {
    timer_.start();
}

void TUkyWbgtWindow::AggregationTimerFired() {
    // A load or an aggregation still running: try again once it has had time to end.
    if (Busy()) {
        // Restarting the timer retries after another delay instead of starting a second job.
        timer_.start();
        return;
    }
    // Nothing changed since the last aggregation, or no job can be made: the summary stays.
    if (!form_.AggregationDue()) return;
    std::shared_ptr<TAggregationJob> job = form_.AggregationJob();
    if (!job) return;
    RunJob(QStringLiteral("気象データを集計中"), job, [this, job] {
        // The list shown so far stays alive until the sheet lets go of it.
        summaryModel_->Reset(nullptr);
        footerModel_->Reset(nullptr);
        // The new result goes into the model before both sheets and the rates are shown from it.
        form_.TakeAggregation(job->TakeResult());
        ShowSummary();
        ShowRates();
    });
}

// --- commands ---

void TUkyWbgtWindow::Transfer() {
    if (Busy()) return;
    // Fields are redisplayed only when the model reports that the transfer took place.
    if (form_.Transfer(prompt_, host_)) ShowFields();
}

void TUkyWbgtWindow::done(int result) {
    if (Busy()) {
        // Closing stops the job; the window closes as soon as it has.
        pendingClose_ = result;
        StopJob();
        return;
    }
    // closed_ makes the model's Close run once even if done is called again.
    if (!closed_) {
        closed_ = true;
        timer_.stop();
        changed_ = form_.Close();
    }
    (void)result; // the outcome is whether the document changed, however the window was closed
    // Accepted exactly when the model's Close reported a change.
    TFormEx::done(changed_ ? QDialog::Accepted : QDialog::Rejected);
}

void TUkyWbgtWindow::closeEvent(QCloseEvent* event) {
    // A close request while busy is ignored and routed to done, which stops the job and defers the
    // close.
    if (Busy()) {
        event->ignore();
        done(QDialog::Rejected);
        return;
    }
    TFormEx::closeEvent(event);
}

void TUkyWbgtWindow::showEvent(QShowEvent* event) {
    TFormEx::showEvent(event);
    // Opening loads start on the first show only.
    if (opened_) return;
    opened_ = true;
    // A zero-delay timer starts the loads after the show has been handled, so the window is
    // already visible while it is locked.
    QTimer::singleShot(0, this, &TUkyWbgtWindow::StartOpeningLoads);
}

} // namespace kivora

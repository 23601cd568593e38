#pragma once
// The window "工期設定における不稼働率算定": a view over the form model TFrmUkyWBGT. Series are read
// and aggregated by jobs on a worker thread while the window shows the progress, stays painted and
// offers 中止; a 500 ms one-shot timer debounces the aggregation after every change of a setting.
#include "core/weather/UnitFrmUkyWBGT.h"
#include "gui/settings/FormEx.h"

#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QThread;
class QMenuBar;
class QToolBar;
class QStatusBar;

namespace kivora {

class TPrecipSheetModel;
class TWbgtSheetModel;
class TSummarySheetModel;
class TSummaryFooterModel;

class TUkyWbgtWindow : public TFormEx {
    Q_OBJECT
public:
    static constexpr int kAggregationDelayMs = 500;

    // picker: the open-file dialog of the interactive loads (a QFileDialog when empty).
    TUkyWbgtWindow(QWidget* parent, TFrmUkyWBGT& form, IPrompt& prompt, IRateTransferHost& host,
                   TWeatherFilePicker picker = {});
    ~TUkyWbgtWindow() override;

    // The opening loads (automatic, from the stored folders); run once the window is shown.
    void StartOpeningLoads();
    // The menu commands "降水量データの取得(&1)..." and "暑さ指数(WBGT)データの取得(&2)...".
    void LoadPrecipitation();
    void LoadWbgt();
    // "↑ 実働日数・作業不能日数集計 ↑".
    void Transfer();
    // True while a load or an aggregation runs.
    bool Busy() const { return worker_ != nullptr; }
    // "中止": asks the running job to stop; what it has read or aggregated so far is dropped.
    void StopJob();
    QPushButton* StopButton() const { return stopButton_; }
    // True when closing changed the document.
    bool Changed() const { return changed_; }

    // For tests and screenshots.
    QTabWidget* Tabs() const { return tabs_; }
    QTableView* Sheet(int tab) const { return sheets_.at(static_cast<std::size_t>(tab)); }
    QLineEdit* WorkingDaysEdit() const { return workingDays_; }
    QLineEdit* RateEdit(std::size_t cause) const { return rateEdits_.at(cause); }
    QLineEdit* DaysEdit(std::size_t cause) const { return daysEdits_.at(cause); }
    QLineEdit* RateGroupEdit(std::size_t cause) const { return groupEdits_.at(cause); }
    QLineEdit* TotalEdit() const { return total_; }
    QLineEdit* PrecipThresholdEdit() const { return precipThreshold_; }
    QComboBox* YearList(std::size_t kind) const { return yearLists_.at(kind); }
    QSpinBox* YearCount(std::size_t kind) const { return yearCounts_.at(kind); }
    QPushButton* TransferButton() const { return transferButton_; }
    QTimer& AggregationTimer() { return timer_; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    QWidget* BuildLeftPane();
    QWidget* BuildResultGroup();
    QWidget* BuildRateGroup();
    QWidget* BuildPrecipGroup();
    QWidget* BuildWbgtGroup();
    QWidget* BuildRightPane();
    QWidget* BuildSeriesTab(int tab, QLabel*& station, QCheckBox*& errorsOnly);
    QWidget* BuildSummaryTab();
    void BuildMenu(QMenuBar* menu, QToolBar* tools, QStatusBar* status);

    // Runs the job on a worker thread with the progress message; then runs on this thread after a
    // job that went to its end (not after one stopped or failed).
    void RunJob(const QString& message, std::shared_ptr<TWeatherJob> job, std::function<void()> then);
    void JobEnded(const std::string& error);
    void SetBusy(const QString& message);
    void ClearBusy();
    void LoadPrecipitationFrom(std::filesystem::path folder, std::function<void()> then);
    void LoadWbgtFrom(std::filesystem::path folder, std::function<void()> then);

    void ArmAggregation();
    void AggregationTimerFired();
    void SettingsEdited(bool precipitation);
    void PeriodsEdited();

    void ShowSettings();
    void ShowPeriods();
    void ShowRates();
    void ShowFields();
    void ShowPrecipitation();
    void ShowWbgt();
    void ShowSummary();

    TFrmUkyWBGT& form_;
    IPrompt& prompt_;
    IRateTransferHost& host_;
    TWeatherFilePicker picker_;
    QTimer timer_;
    QThread* worker_ = nullptr;
    std::stop_source stop_;
    // The result of a close asked for while a job ran; the window closes once the job has stopped.
    std::optional<int> pendingClose_;
    bool opened_ = false;
    bool changed_ = false;
    bool closed_ = false;

    QWidget* content_ = nullptr;
    QLineEdit* workingDays_ = nullptr;
    std::array<QLineEdit*, kCauseCount> rateEdits_{};
    std::array<QLineEdit*, kCauseCount> daysEdits_{};
    std::array<QLineEdit*, kCauseCount> groupEdits_{};
    std::array<QLabel*, kCauseCount> notes_{};
    QLabel* dataWarning_ = nullptr;
    QLineEdit* total_ = nullptr;
    QPushButton* transferButton_ = nullptr;
    QLineEdit* precipThreshold_ = nullptr;
    QComboBox* precipCondition_ = nullptr;
    QSpinBox* wbgtStart_ = nullptr;
    QSpinBox* wbgtEnd_ = nullptr;
    QLineEdit* wbgtThreshold_ = nullptr;
    QComboBox* wbgtCondition_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::array<QTableView*, 3> sheets_{};
    QTableView* footer_ = nullptr;
    QLabel* precipStation_ = nullptr;
    QLabel* wbgtStation_ = nullptr;
    QCheckBox* precipErrorsOnly_ = nullptr;
    QCheckBox* wbgtErrorsOnly_ = nullptr;
    std::array<QComboBox*, 3> yearLists_{};
    std::array<QSpinBox*, 3> yearCounts_{};
    std::array<QLabel*, 3> periodLabels_{};
    QLabel* progressText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    TPrecipSheetModel* precipModel_ = nullptr;
    TWbgtSheetModel* wbgtModel_ = nullptr;
    TSummarySheetModel* summaryModel_ = nullptr;
    TSummaryFooterModel* footerModel_ = nullptr;
};

} // namespace kivora

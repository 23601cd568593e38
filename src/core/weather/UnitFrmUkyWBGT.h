#pragma once
// TFrmUkyWBGT: the form model of the window "工期設定における不稼働率算定". It holds the judging
// settings and averaging periods as the window's fields, the two series and the aggregated days,
// the rates shown in "雨休率", the result fields of "実働日数・作業不能日数", and what the transfer
// and the closing do with them. Loading and aggregating are split into a part that may run off
// the window's thread (working on lists of their own) and a Take step that hands the result over.
#include "core/calendar/CalendarData.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"
#include "core/weather/NonWorkingRate.h"
#include "core/weather/RateConditions.h"
#include "core/weather/RateTransferHost.h"
#include "core/weather/WeatherJobs.h"
#include "core/weather/WeatherLoad.h"
#include "core/weather/WeatherSeries.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace kivora {

class TZTR_INIObj;

inline constexpr int kMinAverageYears = 1;
inline constexpr int kMaxAverageYears = 10;
inline constexpr int kMinHour = 1;
inline constexpr int kMaxHour = 24;

// The averaging periods, in the order of the causes: holidays, precipitation, WBGT.
enum TPeriodKind : std::size_t { kHolidayPeriod = 0, kPrecipPeriod = 1, kWbgtPeriod = 2 };

// The fields of the groups "降水量" and "暑さ指数(WBGT)" and of the tab "集計".
struct TUkyInputs {
    std::string PrecipThreshold; // mm per day, as typed
    int PrecipCondition = kAtOrAbove;
    int WbgtStart = 8;
    int WbgtEnd = 17;
    std::string WbgtThreshold;
    int WbgtCondition = kAtOrAbove;
    std::array<int, 3> YearIndex{-1, -1, -1}; // index in the year list; -1 for none
    std::array<int, 3> YearCount{10, 10, 5};  // 過去 n ヶ年平均
    bool operator==(const TUkyInputs&) const = default;
};

class TFrmUkyWBGT {
public:
    static constexpr std::string_view kCaption = "工期設定における不稼働率算定";
    static constexpr std::string_view kPreviousNote = "(前回計算結果)";
    static constexpr std::string_view kAskApply = "不稼働率算定結果を工期設定条件に反映しますか？";
    static constexpr std::string_view kAskInitialise =
        "集計データが無いため、前回処理結果で工期設定の条件を初期化します。\nよろしいですか？";
    static constexpr std::string_view kNoPrecipitation = "≪降水量データを取得してください。≫";
    static constexpr std::string_view kNoWbgt = "≪暑さ指数(WBGT)データを取得してください。≫";

    // Opening steps 4 and 6: the settings into the fields, the year lists and periods, and the
    // previous results from the document. editable: the result fields may be changed.
    TFrmUkyWBGT(TXMLTag& doc, const TCalendarTables& tables, TZTR_INIObj& settings, bool editable,
                int currentYear = TDate::Today().Year(),
                std::filesystem::path stationList = StationListPath());
    TFrmUkyWBGT(const TFrmUkyWBGT&) = delete;
    TFrmUkyWBGT& operator=(const TFrmUkyWBGT&) = delete;

    // --- series ---
    // The folder to read (automatic without a picker); see WeatherLoad.h.
    std::optional<std::filesystem::path> PrecipitationFolder(const TWeatherFilePicker& pick = {});
    std::optional<std::filesystem::path> WbgtFolder(const TWeatherFilePicker& pick = {});
    const std::filesystem::path& StationList() const { return stationList_; }
    // A freshly read series replaces the shown one; it is judged and a new aggregation is due.
    void TakePrecipitation(std::unique_ptr<TZTR_PRECList> list);
    void TakeWbgt(std::unique_ptr<TZTR_WBGTList> list);
    // Folder and reading in one step, on the calling thread; true when a folder was read.
    bool LoadPrecipitationNow(const TWeatherFilePicker& pick = {});
    bool LoadWbgtNow(const TWeatherFilePicker& pick = {});
    const TZTR_PRECList& Precipitation() const { return *precs_; }
    const TZTR_WBGTList& Wbgt() const { return *wbgts_; }
    // "地点：name", or the request to read the data while the series is empty.
    std::string PrecipitationStationLabel() const;
    std::string WbgtStationLabel() const;

    // --- settings and periods ---
    TUkyInputs& Inputs() { return inputs_; }
    const TUkyInputs& Inputs() const { return inputs_; }
    const TZTR_NendoList& Years() const { return years_; }
    // The period of the selected year and number of years; none when no year is selected.
    std::optional<TZTR_Period> Period(std::size_t kind) const;
    std::string PeriodLabel(std::size_t kind) const { return kivora::PeriodLabel(Period(kind)); }
    // A threshold, condition or hour changed: the settings go into the series, which is judged again.
    void JudgePrecipitationAgain();
    void JudgeWbgtAgain();

    // --- aggregation ---
    // Whether a field, a station label or a reloaded series differs from the last aggregation.
    bool AggregationDue() const;
    // The settings read from the fields (hours and years clamped, thresholds read leniently);
    // none when a period has no year.
    std::optional<TZTR_AggregateSettings> AggregationSettings();
    // The aggregation of the series as they stand now with the fields' settings, as a job that owns
    // copies of them and a calendar of the national holidays of its own; none when a period has
    // no year. The window runs it off its thread and hands the result to TakeAggregation.
    std::unique_ptr<TAggregationJob> AggregationJob();
    // The aggregated days become the shown ones: rates, "雨休率", notes cleared, snapshot taken.
    void TakeAggregation(std::unique_ptr<TZTR_SDATList> days);
    // AggregationJob run and taken on the calling thread; false when a period has no year.
    bool AggregateNow();
    const TZTR_SDATList& Days() const { return *days_; }
    const std::optional<TZTR_Rates>& Rates() const { return rates_; }
    // What the last aggregation's data lack: a series without usable data in its period, years
    // without data, files of several stations (see NonWorkingRate.h); empty when nothing.
    const std::vector<std::string>& DataWarnings() const { return dataWarnings_; }

    // --- "雨休率" ---
    const TRateGroup& RateGroup() const { return group_; }
    const std::array<std::string, kCauseCount>& Notes() const { return notes_; }

    // --- "実働日数・作業不能日数" ---
    bool Editable() const { return editable_; }
    TConditionFields& Fields() { return fields_; }
    const TConditionFields& Fields() const { return fields_; }
    void LeaveWorkingDays() { kivora::LeaveWorkingDays(fields_); }
    void LeaveRate(std::size_t cause) { kivora::LeaveRate(fields_, cause); }
    // "↑ 実働日数・作業不能日数集計 ↑": asks, opens the contract dialog with 全体 as the proposed
    // rate and, when both are confirmed, fills the result fields. False when refused.
    bool Transfer(IPrompt& prompt, IRateTransferHost& host);

    // --- closing ---
    // Writes the result fields into the document when they differ from the opening record and
    // stores the settings; true when the document changed (also through the contract dialog).
    bool Close();

private:
    void FillInputs();
    void ReadSettingsIntoSeries();
    struct Snapshot {
        TUkyInputs Inputs;
        std::string PrecipStation;
        std::string WbgtStation;
        int Reloads = 0;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Current() const { return {inputs_, precs_->StationName, wbgts_->StationName, reloads_}; }

    TXMLTag& doc_;
    TZTR_INIObj& settings_;
    bool editable_;
    std::filesystem::path stationList_;
    const TCalendarTables& tables_;
    TZTR_NendoList years_;
    TUkyInputs inputs_;
    std::unique_ptr<TZTR_PRECList> precs_ = std::make_unique<TZTR_PRECList>();
    std::unique_ptr<TZTR_WBGTList> wbgts_ = std::make_unique<TZTR_WBGTList>();
    std::unique_ptr<TZTR_SDATList> days_ = std::make_unique<TZTR_SDATList>();
    std::optional<TZTR_Rates> rates_;
    std::vector<std::string> dataWarnings_;
    TRateGroup group_;
    std::array<std::string, kCauseCount> notes_;
    TConditionFields fields_;
    TFieldData opening_;
    Snapshot snapshot_;
    int reloads_ = 0;
    bool contractConfirmed_ = false;
};

} // namespace kivora

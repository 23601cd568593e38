/*
 * Drives the non-working-rate window. Settings become the window's inputs; the inputs are pushed
 * into the precipitation and WBGT series, which are then judged. An aggregation over the chosen
 * periods yields the rates shown in the rate group. A snapshot of the inputs, both station names
 * and a reload counter decides whether a new aggregation is due. Transfer carries the rates and
 * real working days into the result fields once both the user and the contract dialog agree. Close
 * writes those fields only when they differ from the opening record, then stores the settings.
 */
#include "core/weather/UnitFrmUkyWBGT.h"

#include "core/common/NumberText.h"
#include "core/weather/WeatherSettings.h"

#include <algorithm>

namespace kivora {

namespace {

// Resolve maps the stored year first. The result is that year's index, or -1 when the list lacks
// it, which Period treats as no year selected.
int YearIndexOf(const TZTR_NendoList& years, int storedYear) {
    const int year = years.Resolve(storedYear);
    for (int i = 0; i < years.Count(); ++i)
        if (years[i]->Year == year) return i;
    return -1;
}

// A count outside 1..10 falls back to 1 rather than being clamped: 0 or 12 both give 1, while 7
// stays 7.
int YearCountOf(int stored) {
    return stored < kMinAverageYears || stored > kMaxAverageYears ? kMinAverageYears : stored;
}

// Any value other than kAbove becomes kAtOrAbove.
std::uint8_t ConditionOf(int condition) {
    return condition == kAbove ? kAbove : kAtOrAbove;
}

std::string StationLabel(bool empty, const std::string& station, std::string_view request) {
    return empty ? std::string(request) : "地点：" + station;
}

} // namespace

TFrmUkyWBGT::TFrmUkyWBGT(TXMLTag& doc, const TCalendarTables& tables, TZTR_INIObj& settings, bool editable,
                         int currentYear, std::filesystem::path stationList)
    : doc_(doc), settings_(settings), editable_(editable), stationList_(std::move(stationList)),
      tables_(tables) {
    // The snapshot is the state before the fields are filled, so that the first aggregation
    // armed by the opening loads always runs.
    snapshot_ = Current();
    // The year list is built before FillInputs, which looks the stored years up in it.
    years_.Build(tables.Eras, currentYear);
    FillInputs();
    ReadSettingsIntoSeries();
    fields_ = ReadConditions(doc_);
    // Until an aggregation runs, the rate group shows the previous computed values, each marked
    // with the previous-result note.
    group_ = RateGroupOf(fields_);
    notes_.fill(std::string(kPreviousNote));
    // The opening record is taken from the fields as read from the document, so Close writes only
    // what the user or a transfer changed.
    opening_ = MakeFieldData(fields_);
}

void TFrmUkyWBGT::FillInputs() {
    inputs_.PrecipThreshold = WriteFloat(settings_.PrecipThreshold);
    inputs_.PrecipCondition = ConditionOf(settings_.PrecipCondition);
    inputs_.WbgtStart = std::clamp(settings_.WbgtStart, kMinHour, kMaxHour);
    inputs_.WbgtEnd = std::clamp(settings_.WbgtEnd, kMinHour, kMaxHour);
    inputs_.WbgtThreshold = WriteFloat(settings_.WbgtThreshold);
    inputs_.WbgtCondition = ConditionOf(settings_.WbgtCondition);
    const std::array<int, 3> stored{settings_.HolidayYear, settings_.PrecipYear, settings_.WbgtYear};
    const std::array<int, 3> counts{settings_.HolidayYears, settings_.PrecipYears, settings_.WbgtYears};
    // The index order follows TPeriodKind: holidays, precipitation, WBGT.
    for (std::size_t i = 0; i < 3; ++i) {
        inputs_.YearIndex[i] = YearIndexOf(years_, stored[i]);
        inputs_.YearCount[i] = YearCountOf(counts[i]);
    }
}

void TFrmUkyWBGT::ReadSettingsIntoSeries() {
    // Clamping writes back into inputs_, so values typed out of range are corrected in the fields
    // themselves; for example, a year count of 15 becomes 10.
    inputs_.WbgtStart = std::clamp(inputs_.WbgtStart, kMinHour, kMaxHour);
    inputs_.WbgtEnd = std::clamp(inputs_.WbgtEnd, kMinHour, kMaxHour);
    for (int& count : inputs_.YearCount)
        count = std::clamp(count, kMinAverageYears, kMaxAverageYears);
    precs_->Threshold = ReadNumber(inputs_.PrecipThreshold);
    precs_->Condition = ConditionOf(inputs_.PrecipCondition);
    wbgts_->StartHour = inputs_.WbgtStart;
    wbgts_->EndHour = inputs_.WbgtEnd;
    wbgts_->Threshold = ReadNumber(inputs_.WbgtThreshold);
    wbgts_->Condition = ConditionOf(inputs_.WbgtCondition);
}

std::optional<std::filesystem::path> TFrmUkyWBGT::PrecipitationFolder(const TWeatherFilePicker& pick) {
    return kivora::PrecipitationFolder(settings_, pick);
}

std::optional<std::filesystem::path> TFrmUkyWBGT::WbgtFolder(const TWeatherFilePicker& pick) {
    return kivora::WbgtFolder(settings_, pick);
}

void TFrmUkyWBGT::TakePrecipitation(std::unique_ptr<TZTR_PRECList> list) {
    precs_ = std::move(list);
    // The reload counter is part of the snapshot, so taking a series makes an aggregation due even
    // when the station and inputs are unchanged.
    ++reloads_;
    JudgePrecipitationAgain();
}

void TFrmUkyWBGT::TakeWbgt(std::unique_ptr<TZTR_WBGTList> list) {
    wbgts_ = std::move(list);
    ++reloads_;
    JudgeWbgtAgain();
}

bool TFrmUkyWBGT::LoadPrecipitationNow(const TWeatherFilePicker& pick) {
    const auto folder = PrecipitationFolder(pick);
    if (!folder) return false;
    auto list = std::make_unique<TZTR_PRECList>();
    if (!LoadPrecipitationFolder(*folder, *list)) return false;
    TakePrecipitation(std::move(list));
    return true;
}

bool TFrmUkyWBGT::LoadWbgtNow(const TWeatherFilePicker& pick) {
    const auto folder = WbgtFolder(pick);
    if (!folder) return false;
    auto list = std::make_unique<TZTR_WBGTList>();
    if (!LoadWbgtFolder(*folder, stationList_, *list)) return false;
    TakeWbgt(std::move(list));
    return true;
}

std::string TFrmUkyWBGT::PrecipitationStationLabel() const {
    return StationLabel(precs_->Empty(), precs_->StationName, kNoPrecipitation);
}

std::string TFrmUkyWBGT::WbgtStationLabel() const {
    return StationLabel(wbgts_->Empty(), wbgts_->StationName, kNoWbgt);
}

std::optional<TZTR_Period> TFrmUkyWBGT::Period(std::size_t kind) const {
    const int index = inputs_.YearIndex.at(kind);
    // Rejects both -1 and indexes past the list. The count is normalised again, so an out-of-range
    // count yields a one-year period.
    if (index < 0 || index >= years_.Count()) return std::nullopt;
    return AveragingPeriod(years_[index]->Year, YearCountOf(inputs_.YearCount.at(kind)));
}

void TFrmUkyWBGT::JudgePrecipitationAgain() {
    ReadSettingsIntoSeries();
    JudgePrecipitation(*precs_);
}

void TFrmUkyWBGT::JudgeWbgtAgain() {
    ReadSettingsIntoSeries();
    JudgeWbgt(*wbgts_);
}

bool TFrmUkyWBGT::AggregationDue() const {
    return !(Current() == snapshot_);
}

std::optional<TZTR_AggregateSettings> TFrmUkyWBGT::AggregationSettings() {
    ReadSettingsIntoSeries();
    const auto holiday = Period(kHolidayPeriod);
    const auto precip = Period(kPrecipPeriod);
    const auto wbgt = Period(kWbgtPeriod);
    // A single period without a year makes the whole aggregation impossible.
    if (!holiday || !precip || !wbgt) return std::nullopt;
    TZTR_AggregateSettings s;
    s.Holiday = *holiday;
    s.Precip = *precip;
    s.Wbgt = *wbgt;
    s.PrecipThreshold = precs_->Threshold;
    s.PrecipCondition = precs_->Condition;
    s.WbgtStart = wbgts_->StartHour;
    s.WbgtEnd = wbgts_->EndHour;
    s.WbgtThreshold = wbgts_->Threshold;
    s.WbgtCondition = wbgts_->Condition;
    return s;
}

void TFrmUkyWBGT::TakeAggregation(std::unique_ptr<TZTR_SDATList> days) {
    days_ = std::move(days);
    // Each cause is averaged over its own number of years.
    rates_ = ComputeRates(*days_, inputs_.YearCount[kHolidayPeriod], inputs_.YearCount[kPrecipPeriod],
                          inputs_.YearCount[kWbgtPeriod]);
    group_ = RateGroupOf(rates_);
    dataWarnings_ = WeatherDataWarnings(*precs_, *wbgts_, *days_);
    // The missing-data reason, when there is one, goes ahead of the other warnings.
    if (const auto reason = MissingDataReason(*days_)) dataWarnings_.insert(dataWarnings_.begin(), *reason);
    // The previous-result notes are cleared because the group now shows this aggregation. The
    // snapshot is taken last, so AggregationDue stays false until something changes again.
    notes_.fill({});
    snapshot_ = Current();
}

std::unique_ptr<TAggregationJob> TFrmUkyWBGT::AggregationJob() {
    const auto settings = AggregationSettings();
    if (!settings) return nullptr;
    return std::make_unique<TAggregationJob>(*precs_, *wbgts_, *settings, tables_);
}

bool TFrmUkyWBGT::AggregateNow() {
    const auto job = AggregationJob();
    if (!job) return false;
    job->Run({});
    TakeAggregation(job->TakeResult());
    return true;
}

bool TFrmUkyWBGT::Transfer(IPrompt& prompt, IRateTransferHost& host) {
    if (!editable_) return false;
    // Without aggregated days, the transfer initialises from the previous results and the question
    // says so. The same emptiness withholds the unrounded rates below.
    const std::string_view question = days_->Empty() ? kAskInitialise : kAskApply;
    if (prompt.Ask(question, Answer::Yes) != Answer::Yes) return false;
    // 全体 is proposed as the contract rate. Once the dialog is confirmed the document has changed,
    // which Close reports even if the fields end up equal.
    if (!host.ConfirmContract(group_.Total)) return false;
    contractConfirmed_ = true;
    TTransferSource source;
    source.Group = group_;
    source.Rates = days_->Empty() ? std::nullopt : rates_;
    source.HasPrecipitation = !precs_->Empty();
    source.HasWbgt = !wbgts_->Empty();
    // The span and suppressions are read after the dialog, so the working days use the recomputed
    // schedule.
    source.WorkingDays = RealWorkingDays(doc_, host.ScheduleSpan(), host.Suppressions());
    TransferInto(fields_, source);
    return true;
}

bool TFrmUkyWBGT::Close() {
    // Only an editable form writes, and only when the change record differs from the opening one.
    const bool fieldsChanged = editable_ && !SameFieldData(opening_, MakeFieldData(fields_));
    if (fieldsChanged) WriteConditions(doc_, fields_);

    ReadSettingsIntoSeries();
    // An empty total, as after rates that could not be computed, keeps the stored rate.
    if (!group_.Total.empty()) settings_.RainHolidayRate = group_.Total;
    const auto yearOf = [this](std::size_t kind) {
        const int index = inputs_.YearIndex[kind];
        // A year index outside the list is stored as year 0.
        return index >= 0 && index < years_.Count() ? years_[index]->Year : 0;
    };
    settings_.HolidayYear = yearOf(kHolidayPeriod);
    settings_.PrecipYear = yearOf(kPrecipPeriod);
    settings_.WbgtYear = yearOf(kWbgtPeriod);
    settings_.HolidayYears = inputs_.YearCount[kHolidayPeriod];
    settings_.PrecipYears = inputs_.YearCount[kPrecipPeriod];
    settings_.WbgtYears = inputs_.YearCount[kWbgtPeriod];
    // These are taken from the series after ReadSettingsIntoSeries, so the parsed thresholds are
    // stored rather than the typed text.
    settings_.PrecipThreshold = precs_->Threshold;
    settings_.PrecipCondition = precs_->Condition;
    settings_.WbgtStart = wbgts_->StartHour;
    settings_.WbgtEnd = wbgts_->EndHour;
    settings_.WbgtThreshold = wbgts_->Threshold;
    settings_.WbgtCondition = wbgts_->Condition;
    return fieldsChanged || contractConfirmed_;
}

} // namespace kivora

#pragma once
// The long steps of the rate computation as jobs that may run off the window's thread: each owns
// copies of everything it reads (its own calendar among them), reports its progress, stops early
// when asked through its stop token, and keeps its result until the window's thread takes it.
#include "core/calendar/CalendarData.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/weather/NonWorkingRate.h"
#include "core/weather/WeatherSeries.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

namespace kivora {

// Steps done, steps in all.
using TJobProgress = std::function<void(int done, int total)>;

class TWeatherJob {
public:
    virtual ~TWeatherJob() = default;
    // Runs the job on the calling thread. False when stop was requested before the end: the
    // partial result is dropped. A file that cannot be read raises its error.
    bool Run(std::stop_token stop, const TJobProgress& progress = {});
    // Whether Run went to the end.
    bool Finished() const { return finished_; }

protected:
    // False when stopped.
    virtual bool Work(const std::stop_token& stop, const TJobProgress& progress) = 0;
    virtual void DropResult() = 0;

private:
    bool finished_ = false;
};

// The precipitation files of one folder, read into a list of the job's own.
class TPrecipitationLoadJob : public TWeatherJob {
public:
    explicit TPrecipitationLoadJob(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // The list read; empty before the job finished (and after it was taken).
    std::unique_ptr<TZTR_PRECList> TakeResult() { return std::move(list_); }

protected:
    bool Work(const std::stop_token& stop, const TJobProgress& progress) override;
    void DropResult() override { list_.reset(); }

private:
    std::filesystem::path folder_;
    std::unique_ptr<TZTR_PRECList> list_;
};

// The WBGT files of one folder with the station list, read into a list of the job's own.
class TWbgtLoadJob : public TWeatherJob {
public:
    TWbgtLoadJob(std::filesystem::path folder, std::filesystem::path stationList)
        : folder_(std::move(folder)), stationList_(std::move(stationList)) {}
    std::unique_ptr<TZTR_WBGTList> TakeResult() { return std::move(list_); }

protected:
    bool Work(const std::stop_token& stop, const TJobProgress& progress) override;
    void DropResult() override { list_.reset(); }

private:
    std::filesystem::path folder_;
    std::filesystem::path stationList_;
    std::unique_ptr<TZTR_WBGTList> list_;
};

// The aggregation of copies of the two series with the settings, over a calendar of the job's own
// built from copies of the holiday tables.
class TAggregationJob : public TWeatherJob {
public:
    TAggregationJob(const TZTR_PRECList& precs, const TZTR_WBGTList& wbgts,
                    const TZTR_AggregateSettings& settings, const TCalendarTables& tables);
    std::unique_ptr<TZTR_SDATList> TakeResult() { return std::move(days_); }

protected:
    bool Work(const std::stop_token& stop, const TJobProgress& progress) override;
    void DropResult() override { days_.reset(); }

private:
    TZTR_PRECList precs_;
    TZTR_WBGTList wbgts_;
    TZTR_AggregateSettings settings_;
    THoliday_List holidays_;
    TSixdays_List sixdays_;
    TCalendarCoEx calendar_{&holidays_, &sixdays_};
    std::unique_ptr<TZTR_SDATList> days_;
};

// Copies of a series with its settings and station name.
void CopySeries(const TZTR_PRECList& from, TZTR_PRECList& to);
void CopySeries(const TZTR_WBGTList& from, TZTR_WBGTList& to);

} // namespace kivora

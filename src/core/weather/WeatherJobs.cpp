/*
 * Runs the weather loads and the aggregation as stoppable jobs. Run clears the finished flag and
 * calls the subclass's Work. It keeps the result only when Work succeeded and no stop was
 * requested before or after it; otherwise it calls DropResult. The load jobs turn a stop request
 * into an exception thrown from the per-file progress callback, which unwinds the folder load and
 * is caught in Work. The aggregation job deep-copies both series when it is built, so it reads
 * nothing the window may change.
 */
#include "core/weather/WeatherJobs.h"

#include <type_traits>

namespace kivora {

namespace {

// Leaves a folder load between two files when the job is to stop.
struct EStopped {};

TZTR_LoadProgress StoppingProgress(const std::stop_token& stop, const TJobProgress& progress) {
    // The callback holds references to stop and progress, so it may only be called while both
    // live; each Work passes it straight into a load call that returns before Work does.
    return [&stop, &progress](int done, int total) {
        // Checked after each file, so a stop takes effect between files; the throw leaves the list
        // partly read and skips the folder load's finishing step.
        if (stop.stop_requested()) throw EStopped{};
        if (progress) progress(done, total);
    };
}

template <class List> void CopyItems(const List& from, List& to) {
    to.Clear();
    for (const auto& item : from)
        to.Add(std::make_unique<std::remove_cvref_t<decltype(*item)>>(*item));
}

} // namespace

bool TWeatherJob::Run(std::stop_token stop, const TJobProgress& progress) {
    finished_ = false;
    // A stop requested after Work returned true still counts as stopped, so a complete result is
    // dropped as well.
    if (!stop.stop_requested() && Work(stop, progress) && !stop.stop_requested()) {
        finished_ = true;
        return true;
    }
    DropResult();
    return false;
}

bool TPrecipitationLoadJob::Work(const std::stop_token& stop, const TJobProgress& progress) {
    list_ = std::make_unique<TZTR_PRECList>();
    try {
        LoadPrecipitationFolder(folder_, *list_, nullptr, StoppingProgress(stop, progress));
    } catch (const EStopped&) {
        return false;
    }
    return true;
}

bool TWbgtLoadJob::Work(const std::stop_token& stop, const TJobProgress& progress) {
    list_ = std::make_unique<TZTR_WBGTList>();
    try {
        LoadWbgtFolder(folder_, stationList_, *list_, nullptr, StoppingProgress(stop, progress));
    } catch (const EStopped&) {
        return false;
    }
    return true;
}

// holidays_ and sixdays_ are declared before calendar_, so they are initialised first and
// calendar_ points at the job's own copies of the tables.
TAggregationJob::TAggregationJob(const TZTR_PRECList& precs, const TZTR_WBGTList& wbgts,
                                 const TZTR_AggregateSettings& settings, const TCalendarTables& tables)
    : settings_(settings), holidays_(tables.Holidays), sixdays_(tables.Sixdays) {
    CopySeries(precs, precs_);
    CopySeries(wbgts, wbgts_);
}

bool TAggregationJob::Work(const std::stop_token& stop, const TJobProgress& progress) {
    days_ = std::make_unique<TZTR_SDATList>();
    return Aggregate(precs_, wbgts_, settings_, calendar_, *days_, stop, progress);
}

namespace {

// What every series carries beside its readings.
template <class TList>
void CopySeriesHeader(const TList& from, TList& to) {
    CopyItems(from, to);
    to.StationName = from.StationName;
    to.Stations = from.Stations;
    to.Threshold = from.Threshold;
    to.Condition = from.Condition;
}

} // namespace

void CopySeries(const TZTR_PRECList& from, TZTR_PRECList& to) {
    CopySeriesHeader(from, to);
}

void CopySeries(const TZTR_WBGTList& from, TZTR_WBGTList& to) {
    CopySeriesHeader(from, to);
    // The WBGT series carries its judging hours on top of the common header fields.
    to.StartHour = from.StartHour;
    to.EndHour = from.EndHour;
}

} // namespace kivora

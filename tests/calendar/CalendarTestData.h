#pragma once
// Loading the shipped parameter file and the public reference lists the calendar is checked against.
#include "core/calendar/CalendarData.h"
#include "core/calendar/Date.h"

#include <filesystem>
#include <map>
#include <string>

namespace kivora::test {

// The calendar tables of data/QKZTR.res.
const TCalendarTables& ShippedTables();

inline std::filesystem::path SharedData(const char* relative) {
    return std::filesystem::path(KIVORA_SHARED_DATA) / relative;
}

// The Cabinet Office list: date → name (UTF-8). Empty when the file is missing.
std::map<TDate, std::string> CabinetOfficeHolidays();

} // namespace kivora::test

#pragma once
// Loading the shipped parameter file and the public reference lists in tests/data the calendar is checked
// against.
#include "core/calendar/CalendarData.h"
#include "core/calendar/Date.h"

#include <filesystem>
#include <map>
#include <string>

namespace kivora::test {

// The calendar tables of data/QKZTR.res.
const TCalendarTables& ShippedTables();

// The Cabinet Office list (tests/data): date → name (UTF-8).
std::map<TDate, std::string> CabinetOfficeHolidays();

} // namespace kivora::test

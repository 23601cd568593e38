#pragma once
// Loading the calendar tables (eras, holiday rules, six-day table) from the system-parameter file.
#include "core/calendar/HolidayList.h"
#include "core/calendar/JpnYearList.h"
#include "core/calendar/SixdaysList.h"

#include <string>
#include <string_view>
#include <vector>

namespace kivora {

class TXMLTag;

struct TCalendarTables {
    TJpnYear_List Eras;
    THoliday_List Holidays;
    TSixdays_List Sixdays;

    void Clear() {
        Eras.Clear();
        Holidays.Clear();
        Sixdays.Clear();
    }
};

// One comma-separated row per call, columns as the parameter file holds them.
// Era: name, abbreviation, start "YYYY", "YYYY/MM" or "YYYY/MM/DD" (a date that does not read
// gives serial 0).
void AddNengoRow(TJpnYear_List& eras, std::string_view row);
// Holiday rule: Year, Month, Day, Code, Name, FirstYear, LastYear, NoSubstitute, NotDayOff.
void AddHolidayRow(THoliday_List& rules, std::string_view row);
// Six-day table: Year, Month, Day, LunarMonth. An impossible date raises EDateError.
void AddSixdaysRow(TSixdays_List& sixdays, std::string_view row);

// The start date of an era row's date text.
TDate ReadEraStartDate(std::string_view text);

// Clears the tables and reads "ParamInfo"/"Calendar"/"Data" of the loaded parameter file, whose
// text is an XML document with "Nengo", "Holiday" and "Sixdays", each holding "Data" rows. A fault
// in the payload stops the load and keeps what was read so far; the result is false then, and
// when the payload is missing.
bool LoadCalendarTables(const TXMLTag& parameters, TCalendarTables& tables);
// The same from the payload text itself.
bool LoadCalendarPayload(std::string_view payload, TCalendarTables& tables);

} // namespace kivora

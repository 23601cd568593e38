#pragma once
// The 工期 fields of the registration windows (工程表登録, 工程事例登録(AI)): 工期(自) and 工期(至)
// shown as "YYYY/MM/DD" and the days between them ("日"), kept in step while the user types.
#include "core/calendar/Date.h"

#include <string>
#include <string_view>

namespace kivora {

// A date in any form the date reader takes, as the window shows it ("YYYY/MM/DD"); empty when it
// is no date.
std::string ScreenDateText(std::string_view text, TDate today);
// A shown date as the tables store it ("YYYYMMDD"); empty when it is no date.
std::string StoredDateText(std::string_view screen, TDate today);

// A typed day count: a positive one is reformatted and sets the end to start + days − 1; anything
// else empties the field.
void TypeRegisterDays(std::string_view typed, std::string_view start, std::string& end, std::string& days,
                      TDate today);
// The days from the dates: end − start + 1, or end − start − 1 when the start is later (which the
// typed-days rule then empties). Nothing changes while either date is missing.
void RegisterDaysFromDates(std::string_view start, std::string& end, std::string& days, TDate today);

} // namespace kivora

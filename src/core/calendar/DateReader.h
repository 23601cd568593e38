#pragma once
// Reading dates from texts typed by users or stored in files ("2024/05/01", "20240501",
// "2024-5-1", "2024年5月1日", "240501", "5/1", …).
#include "core/calendar/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace kivora {

// Reads a date text. The format (e.g. "YYYY/MM/DD", "YYYYMMDD", "YYYY/MM") gives the order of a
// "y/m/d" text and whether the text names a day at all: a format without "D" reads a year and a
// month and gives the first of that month. Missing parts are taken from today; a day of 99 is the
// last day of the month. A text that names no possible date raises EDateError.
TDate ParseDate(std::string_view text, std::string_view format, TDate today = TDate::Today());
std::optional<TDate> TryParseDate(std::string_view text, std::string_view format,
                                  TDate today = TDate::Today());

// The strict form alone: three numbers joined by "/" in the order the format gives (its first
// letter Y, M or D), a year of one or two digits windowed (0..60 → 2000s, 61..99 → 1900s).
std::optional<TDate> ReadShortDate(std::string_view text, std::string_view format);

// Days from the first "YYYY/MM/DD" text to the second (negative when the first is later); 0 when
// either does not read as a date.
int DateTextDiff(std::string_view first, std::string_view second, TDate today = TDate::Today());

// The text trimmed and rewritten with the format; the default text when it is empty, does not
// read as a date, or reads as serial 0.
std::string NormalizeDateText(std::string_view text, std::string_view defaultText, std::string_view format,
                              TDate today = TDate::Today());

} // namespace kivora

#pragma once
// Texts shared by the period dialogs: day numbers shown as dates, the period range label and the
// normalisation of the numeric period fields.
#include "core/calendar/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivora {

// The numeric fields of a period as the dialogs edit them.
enum class TPeriodField { Start, Days, Added, Crews };

// A field's text normalised when the field is left: 開始 and 加算 whole numbers, 日数 rounded
// half away from zero to two decimals within 0.01 … 9999.99, 班数 a whole number of at least 1;
// an empty text stays empty.
std::string NormalizePeriodField(TPeriodField field, std::string_view text);

// A day number text shown as the date "YYYY/MM/DD" counted from the base date, or as "%d日" when
// the document has no base date (serial 0); empty for an empty text.
std::string DayShownText(TDate base, std::string_view dayText);
// The day number of a shown date text ("YYYY/MM/DD" and the date reader's other forms, or "%d日"
// without a base date); none when the text does not read.
std::optional<std::int64_t> DayOfShownText(TDate base, std::string_view text);

// "期間%d [%s日～%s日]"; a missing start or end leaves its place empty.
std::string PeriodRangeText(int number, std::string_view start, std::string_view end);
// "期間%d～%d [%s日～%s日]", or the one-period form when first equals last.
std::string PeriodRangeText(int first, int last, std::string_view start, std::string_view end);

} // namespace kivora

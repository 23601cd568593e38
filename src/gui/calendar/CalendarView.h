#pragma once
// The month-grid calendar control: each day cell shows its number (Sundays and holidays red,
// Saturdays blue), the holiday's name at the bottom and the six-day name in the top right corner.
#include "core/calendar/UnitCalendarEx.h"

#include <QCalendarWidget>
#include <string>

namespace kivora {

class TCalendarEx : public QCalendarWidget {
public:
    // Either table may be absent; the control keeps pointers to them.
    TCalendarEx(const THoliday_List* rules, const TSixdays_List* sixdays, QWidget* parent = nullptr);

    TDate Date() const;
    void SetDate(TDate date);
    // The holiday names of a date of the shown month (day-off and named-only rows), ", "-joined.
    std::string HolidayNames(TDate date) const;
    const TCalendarMonth& Month() const { return month_; }

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    void BuildMonth(int year, int month);

    TCalendarMonth month_;
};

} // namespace kivora

#pragma once
// The date picker "カレンダーから指定": a month calendar with holidays and six-day names, buttons
// that move it by a year or a month or to today, and the holiday names of the selected day.
#include "core/calendar/Date.h"
#include "core/calendar/UnitCalendarEx.h"

#include <QDialog>
#include <optional>

class QLabel;

namespace kivora {

class TCalendarEx;

class TFrmCalendar : public QDialog {
public:
    TFrmCalendar(QWidget* parent, const THoliday_List* rules, const TSixdays_List* sixdays,
                 std::optional<TDate> initial);
    TDate Date() const;
    TCalendarEx* Calendar() const { return calendar_; }

private:
    void Move(int years, int months);
    void ShowMonth();
    void ShowHolidayNames();

    TCalendarEx* calendar_;
    QLabel* caption_;
    QLabel* holidays_;
};

// Shows the picker opened at the initial date (today when none) and returns the chosen date, or
// nothing when the user cancels.
std::optional<TDate> PickDate(QWidget* parent, const TCalendarCoEx& calendar, std::optional<TDate> initial);

} // namespace kivora

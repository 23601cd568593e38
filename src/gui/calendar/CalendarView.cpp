/*
 * Draws a Qt month calendar in the Japanese locale, with Sunday-first weeks, no navigation bar and
 * no week numbers, and paints each day cell itself. A TCalendarMonth holds the holiday and six-day
 * data for one month. It is rebuilt whenever the shown page changes, and the widget is then
 * repainted. paintCell reads the holiday index, names and six-day name of each cell from that
 * month object, so the cells follow the month last built. Dates pass between TDate and QDate
 * through year, month and day.
 */
#include "gui/calendar/CalendarView.h"

#include "gui/calendar/DialogSupport.h"

#include <QLocale>
#include <QPainter>
#include <QTextCharFormat>

namespace kivora {
namespace {

// Sundays and holidays share the red; Saturdays that are not holidays use the blue.
const QColor kSundayColor(Qt::red);
const QColor kSaturdayColor(Qt::blue);

QDate ToQDate(TDate date) {
    const TYmd ymd = date.Ymd();
    return QDate(ymd.Year, ymd.Month, ymd.Day);
}

} // namespace

TCalendarEx::TCalendarEx(const THoliday_List* rules, const TSixdays_List* sixdays, QWidget* parent)
    : QCalendarWidget(parent), month_(rules, sixdays) {
    setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    setFirstDayOfWeek(Qt::Sunday);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    setNavigationBarVisible(false);
    setGridVisible(true);
    QTextCharFormat sunday;
    sunday.setForeground(kSundayColor);
    setWeekdayTextFormat(Qt::Sunday, sunday);
    QTextCharFormat saturday;
    saturday.setForeground(kSaturdayColor);
    setWeekdayTextFormat(Qt::Saturday, saturday);
    setMinimumSize(560, 400);
    // Rebuilding on every page change keeps month_ in step with the shown month, which is the only
    // data paintCell reads.
    connect(this, &QCalendarWidget::currentPageChanged, this, [this](int y, int m) { BuildMonth(y, m); });
    // The first build covers the month shown at construction, before any page change.
    BuildMonth(yearShown(), monthShown());
}

void TCalendarEx::BuildMonth(int year, int month) {
    month_.BuildMonth(year, month);
    // update() repaints the cells with the newly built month data.
    update();
}

TDate TCalendarEx::Date() const {
    const QDate d = selectedDate();
    return TDate::FromYmd(d.year(), d.month(), d.day());
}

void TCalendarEx::SetDate(TDate date) {
    const QDate d = ToQDate(date);
    setSelectedDate(d);
    // setCurrentPage shows the date's month; when that month differs, currentPageChanged fires and
    // month_ is rebuilt.
    setCurrentPage(d.year(), d.month());
}

std::string TCalendarEx::HolidayNames(TDate date) const {
    const TYmd ymd = date.Ymd();
    return month_.HolidayNames(ymd.Year, ymd.Month, ymd.Day);
}

// Days of the neighbouring months stay blank, as on a month sheet.
void TCalendarEx::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
    if (date.year() != yearShown() || date.month() != monthShown()) {
        painter->fillRect(rect, palette().base());
        return;
    }
    // Saving the painter state keeps this cell's font and pen changes from reaching the next cell.
    painter->save();
    const bool selected = date == selectedDate();
    painter->fillRect(rect, selected ? palette().highlight() : palette().base());
    const int y = date.year(), m = date.month(), d = date.day();
    const bool holiday = month_.HolidayIndex(y, m, d) >= 0;
    // Qt numbers Monday 1 to Sunday 7, so modulo 7 turns Sunday into 0 and leaves Saturday at 6.
    const int weekday = date.dayOfWeek() % 7; // 0 = Sunday
    QColor color = palette().text().color();
    // A holiday falling on a Saturday stays red, because the blue applies only to non-holidays.
    // Selection then overrides both colours.
    if (weekday == 0 || holiday) color = kSundayColor;
    if (weekday == 6 && !holiday) color = kSaturdayColor;
    if (selected) color = palette().highlightedText().color();
    const double width = rect.width();

    QFont font = painter->font();
    // The day number scales with the cell width, never below 6 points; for example, a 70-pixel
    // cell gives 70 / 3.5 = 20 points.
    font.setPointSizeF(std::max(6.0, width / 3.5));
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect, Qt::AlignCenter, QString::number(d));

    const std::string names = month_.HolidayNames(y, m, d);
    // Names are drawn only on days the month counts as holidays. They are elided at the right to
    // fit the cell less a pixel on each side.
    if (holiday && !names.empty()) {
        font.setPointSizeF(std::max(5.0, width / 8.5));
        painter->setFont(font);
        const QRect bottom = rect.adjusted(1, 0, -1, -2);
        painter->drawText(bottom, Qt::AlignHCenter | Qt::AlignBottom,
                          painter->fontMetrics().elidedText(Q(names), Qt::ElideRight, bottom.width()));
    }
    // The six-day name uses the normal text colour, not the weekday colour, and sits in the top
    // right corner.
    const std::string_view sixday = month_.SixdayName(y, m, d);
    if (!sixday.empty()) {
        font.setPointSizeF(std::max(5.0, width / 9.5));
        painter->setFont(font);
        painter->setPen(selected ? palette().highlightedText().color() : palette().text().color());
        painter->drawText(rect.adjusted(0, 2, -3, 0), Qt::AlignRight | Qt::AlignTop, Q(sixday));
    }
    painter->restore();
}

} // namespace kivora

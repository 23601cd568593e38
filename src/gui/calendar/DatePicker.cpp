/*
 * Builds the date-picker dialog around a TCalendarEx. A bar holds year and month buttons around a
 * caption, the calendar sits below it, and a line shows the holiday names of the selected day.
 * Every move goes through the calendar's SetDate. The caption and holiday line are redrawn from
 * the calendar on page and selection changes, so the calendar alone holds the chosen date.
 * PickDate opens the dialog modally and returns the selected day when it is accepted.
 */
#include "gui/calendar/DatePicker.h"

#include "core/common/TextUtil.h"
#include "gui/calendar/CalendarView.h"
#include "gui/calendar/DialogSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <fmt/format.h>

namespace kivora {

TFrmCalendar::TFrmCalendar(QWidget* parent, const THoliday_List* rules, const TSixdays_List* sixdays,
                           std::optional<TDate> initial)
    : QDialog(parent) {
    setWindowTitle(Q("カレンダーから指定"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Adds a bar button with autoDefault off, so Enter keeps going to the choose button.
    const auto button = [&](const char* text, auto slot) {
        auto* b = new QPushButton(Q(text), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button("前年", [this] { Move(-1, 0); });
    button("先月", [this] { Move(0, -1); });
    caption_ = new QLabel(this);
    caption_->setAlignment(Qt::AlignCenter);
    QFont big = caption_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    caption_->setFont(big);
    bar->addWidget(caption_, 1);
    button("今日", [this] {
        calendar_->SetDate(TDate::Today());
        ShowMonth();
    });
    button("翌月", [this] { Move(0, 1); });
    button("翌年", [this] { Move(1, 0); });
    layout->addLayout(bar);

    calendar_ = new TCalendarEx(rules, sixdays, this);
    // An initial date with a serial of 0 or less is ignored, and the calendar keeps its own
    // default selection.
    if (initial && initial->Serial() > 0) calendar_->SetDate(*initial);
    layout->addWidget(calendar_, 1);

    auto* bottom = new QHBoxLayout;
    holidays_ = new QLabel(Q("国民の祝日"), this);
    holidays_->setMinimumWidth(300);
    bottom->addWidget(holidays_, 1);
    auto* choose = new QPushButton(Q("選　択"), this);
    choose->setDefault(true);
    auto* cancel = new QPushButton(Q("キャンセル"), this);
    bottom->addWidget(choose);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    connect(choose, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Activating a day in the grid, by double-click or Enter, accepts at once.
    connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);
    connect(calendar_, &QCalendarWidget::selectionChanged, this, &TFrmCalendar::ShowHolidayNames);
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this] {
        ShowMonth();
        ShowHolidayNames();
    });
    // Sets the caption for the starting page; later page changes update it through the signal.
    ShowMonth();
}

TDate TFrmCalendar::Date() const {
    return calendar_->Date();
}

// Moves by years and months keeping the day, clamped to the target month's length.
void TFrmCalendar::Move(int years, int months) {
    // Year and month steps fold into one month count; for example, the previous-year button moves
    // by 1 * -12 + 0 = -12 months.
    calendar_->SetDate(AddMonths(calendar_->Date(), years * 12 + months));
    ShowMonth();
}

void TFrmCalendar::ShowMonth() {
    caption_->setText(
        Q(ToFullWidth(fmt::format("{}年{}月", calendar_->yearShown(), calendar_->monthShown()))));
}

void TFrmCalendar::ShowHolidayNames() {
    holidays_->setText(Q(calendar_->HolidayNames(calendar_->Date())));
}

std::optional<TDate> PickDate(QWidget* parent, const TCalendarCoEx& calendar, std::optional<TDate> initial) {
    // The dialog receives only the pointers to the calendar's rule and six-day tables.
    TFrmCalendar dialog(parent, calendar.Rules(), calendar.Sixdays(), initial.value_or(TDate::Today()));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Date();
}

} // namespace kivora

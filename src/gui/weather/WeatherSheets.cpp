/*
 * The models answer each data and headerData call by reading the series link or aggregated day
 * list they were last given, so no cell is stored and only the rows on screen are computed. Every
 * Reset swaps that source between beginResetModel and endResetModel, which makes attached views
 * drop their cached indexes and row counts. The precipitation and WBGT models take their link by
 * move, while the summary and footer models keep only a pointer, so that list must outlive the
 * next Reset. TSheetHeader asks whichever model it shows for kHeaderGroupRole and the colour
 * roles, and sizes itself from the wrapped caption heights.
 */
#include "gui/weather/WeatherSheets.h"

#include "core/common/NumberText.h"
#include "gui/common/QtText.h"

#include <QColor>
#include <QPainter>
#include <array>

namespace kivora {

namespace {

// kRed marks Sundays, public holidays and error cells and headers; kBlue marks Saturdays; kGrey
// dims counts of a day already counted in another column; kWhite is the text on red and the base
// colour that shading darkens.
const QColor kRed(210, 0, 0);
const QColor kBlue(0, 0, 200);
const QColor kGrey(160, 160, 160);
const QColor kWhite(255, 255, 255);

// Indexed by TDate::DayOfWeek(), so 0 gives 日 and 6 gives 土, the same numbering WeekdayColour
// tests.
constexpr std::array<std::string_view, 7> kWeekdays{"日", "月", "火", "水", "木", "金", "土"};

// "2020/4/5(日)": the date text and its one-letter weekday.
QString DateWithWeekday(const TEntDT& date) {
    // A zero Day has no date to look up, so the text is shown as it stands, with no weekday in
    // brackets.
    if (date.Day == 0) return Q(date.Text);
    return Q(date.Text) + QStringLiteral("(") +
           Q(kWeekdays[static_cast<std::size_t>(TDate(date.Day).DayOfWeek())]) + QStringLiteral(")");
}

// Only Sundays (0) turn red and Saturdays (6) blue; the empty variant leaves the view's default
// text colour.
QVariant WeekdayColour(const TEntDT& date) {
    if (date.Day == 0) return {};
    const int weekday = TDate(date.Day).DayOfWeek();
    if (weekday == 0) return kRed;
    if (weekday == 6) return kBlue;
    return {};
}

// The second line of an error column's caption; any positive count, even 1, turns it to "データの確認".
QString ErrorStatus(int errors) {
    return errors > 0 ? QStringLiteral("データの確認") : QStringLiteral("ＯＫ");
}

// The error column's cell and header: "×" (or the status) white on red when in error.
QVariant ErrorCell(bool error, int role) {
    switch (role) {
    case Qt::DisplayRole:
        return error ? QStringLiteral("×") : QStringLiteral("○");
    case Qt::BackgroundRole:
        return error ? QVariant(kRed) : QVariant();
    case Qt::ForegroundRole:
        return error ? QVariant(kWhite) : QVariant();
    case Qt::TextAlignmentRole:
        // Centred whether or not the cell is in error.
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

// Gives only the colours; the caption text for DisplayRole comes from each model's own switch.
QVariant ErrorHeader(int errors, int role) {
    if (role == Qt::BackgroundRole && errors > 0) return kRed;
    if (role == Qt::ForegroundRole && errors > 0) return kWhite;
    return {};
}

QVariant Mark(bool on, int role) {
    // "○" marks a day judged non-working; any other day shows an empty cell.
    if (role == Qt::DisplayRole) return on ? QStringLiteral("○") : QString();
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

QVariant RightAligned(const std::string& text, int role) {
    if (role == Qt::DisplayRole) return Q(text);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// A blank for zero, else the number.
QString NonZero(double value) {
    // Negative values are blanked as well as zero; for example 2.5 shows as WriteFloat's text and
    // 0 as an empty cell.
    return value > 0 ? Q(WriteFloat(value)) : QString();
}

// Cells of a cause outside its averaging period are shaded: the background at 60 % brightness.
QColor Shaded(const QColor& colour) {
    // Hue and saturation stay and the value is cut in integer arithmetic: white's 255 becomes 153,
    // a mid grey.
    return QColor::fromHsv(colour.hsvHue(), colour.hsvSaturation(), colour.value() * 60 / 100);
}

} // namespace

// --- header ---

TSheetHeader::TSheetHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Captions are centred, and selected sections are not highlighted.
    setDefaultAlignment(Qt::AlignCenter);
    setHighlightSections(false);
    // Captions wrap within their columns, so the header grows and shrinks with the widths.
    connect(this, &QHeaderView::sectionResized, this, [this] { updateGeometry(); });
}

bool TSheetHeader::HasGroups() const {
    // Any single column with a non-empty group caption makes the group band appear across the
    // whole header.
    if (!model()) return false;
    for (int i = 0; i < count(); ++i)
        if (!model()->headerData(i, orientation(), kHeaderGroupRole).toString().isEmpty()) return true;
    return false;
}

int TSheetHeader::GroupHeight() const {
    // The font height plus 8 pixels of padding; zero when no column has a group, so the
    // single-band sheets get no empty strip.
    return HasGroups() ? fontMetrics().height() + 8 : 0;
}

// The height of the tallest caption as it wraps in its column.
int TSheetHeader::BodyHeight() const {
    int height = fontMetrics().height();
    if (!model()) return height;
    for (int i = 0; i < count(); ++i) {
        // The width minus 4 matches the 2-pixel insets paintSection draws the caption in, and the
        // floor of 8 keeps a very narrow column from measuring against a zero width; the
        // 10000-high box lets the wrapped text take any height.
        const QRect box(0, 0, std::max(sectionSize(i) - 4, 8), 10000);
        const QString text = model()->headerData(i, orientation()).toString();
        height = std::max(height,
                          fontMetrics().boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, text).height());
    }
    return height;
}

QSize TSheetHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    // The width comes from QHeaderView; the height is the group band plus the tallest wrapped
    // caption plus 8 pixels of padding.
    size.setHeight(GroupHeight() + BodyHeight() + 8);
    return size;
}

void TSheetHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid() || !model()) return;
    painter->save();
    const QColor line = palette().color(QPalette::Mid);
    const QColor face = palette().color(QPalette::Button);
    const QString group = model()->headerData(logicalIndex, orientation(), kHeaderGroupRole).toString();
    QRect body = rect;
    // Columns without a group keep the full rect, so in "集計" the 日付 caption spans both bands.
    if (!group.isEmpty()) {
        const QRect top(rect.left(), rect.top(), rect.width(), GroupHeight());
        body.setTop(top.bottom() + 1);
        int first = logicalIndex, last = logicalIndex;
        const auto groupOf = [this](int i) {
            return model()->headerData(i, orientation(), kHeaderGroupRole).toString();
        };
        // Walks left and right over neighbours with the same group caption to find the run this
        // section belongs to.
        while (first > 0 && groupOf(first - 1) == group)
            --first;
        while (last + 1 < count() && groupOf(last + 1) == group)
            ++last;
        const int left = sectionViewportPosition(first);
        // The span covers the whole run, but the clip below limits drawing to this section's
        // slice, so each section paints its part of one caption centred over the run.
        const QRect span(left, top.top(), sectionViewportPosition(last) + sectionSize(last) - left,
                         top.height());
        painter->fillRect(top, face);
        painter->setClipRect(top);
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(span, Qt::AlignCenter, group);
        painter->setClipping(false);
        painter->setPen(line);
        painter->drawLine(top.bottomLeft(), top.bottomRight());
        // The vertical divider of the group band is drawn only after the run's last section, so
        // the run reads as one cell.
        if (logicalIndex == last) painter->drawLine(top.topRight(), top.bottomRight());
    }
    const QVariant background = model()->headerData(logicalIndex, orientation(), Qt::BackgroundRole);
    const QVariant foreground = model()->headerData(logicalIndex, orientation(), Qt::ForegroundRole);
    // The model's colour when it gives one (ErrorHeader's red), else the button face of the
    // palette.
    painter->fillRect(body, background.canConvert<QColor>() ? background.value<QColor>() : face);
    painter->setPen(foreground.canConvert<QColor>() ? foreground.value<QColor>()
                                                    : palette().color(QPalette::ButtonText));
    painter->drawText(body.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap,
                      model()->headerData(logicalIndex, orientation()).toString());
    painter->setPen(line);
    painter->drawLine(body.topRight(), body.bottomRight());
    // The bottom line spans the whole rect, group band included.
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->restore();
}

// --- 降水量 ---

void TPrecipSheetModel::Reset(TZTR_PRECLink link) {
    beginResetModel();
    link_ = std::move(link);
    endResetModel();
}

int TPrecipSheetModel::rowCount(const QModelIndex& parent) const {
    // A flat table: one row per item of the link, and no rows under any valid parent.
    return parent.isValid() ? 0 : static_cast<int>(link_.Items.size());
}

int TPrecipSheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant TPrecipSheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Items are held by pointer and dereferenced here.
    const TZTR_PRECItem& item = *link_.Items[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0:
        if (role == Qt::DisplayRole) return DateWithWeekday(item.Date);
        if (role == Qt::ForegroundRole) return WeekdayColour(item.Date);
        return {};
    case 1:
        return RightAligned(item.Prec.Text, role);
    case 2:
        return ErrorCell(item.Error != 0, role);
    default:
        // Column 3, the last of the four columns.
        return Mark(item.NonWorking != 0, role);
    }
}

QVariant TPrecipSheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    // For the error column every role but DisplayRole goes to ErrorHeader, which colours it red
    // when the link counts any error; its caption gets the status as a second line.
    if (section == 2 && role != Qt::DisplayRole) return ErrorHeader(link_.ErrorCount, role);
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case 0:
        return QStringLiteral("日付");
    case 1:
        return QStringLiteral("日合計(mm)");
    case 2:
        return QStringLiteral("エラーチェック\n") + ErrorStatus(link_.ErrorCount);
    default:
        return QStringLiteral("不稼働日判定");
    }
}

// --- WBGT ---

void TWbgtSheetModel::Reset(TZTR_WBGTLink link) {
    beginResetModel();
    link_ = std::move(link);
    endResetModel();
}

int TWbgtSheetModel::rowCount(const QModelIndex& parent) const {
    // One row per item, as in the precipitation sheet.
    return parent.isValid() ? 0 : static_cast<int>(link_.Items.size());
}

int TWbgtSheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant TWbgtSheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TZTR_WBGTItem& item = *link_.Items[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0:
        if (role == Qt::DisplayRole) return DateWithWeekday(item.Date);
        if (role == Qt::ForegroundRole) return WeekdayColour(item.Date);
        return {};
    case 1:
        return RightAligned(item.Time.Text, role);
    case 2:
        return RightAligned(item.WBGT.Text, role);
    case 3:
        return ErrorCell(item.Error != 0, role);
    default:
        return Mark(item.NonWorking != 0, role);
    }
}

QVariant TWbgtSheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    // Column 3 here is the error column, since the time column shifts it along by one.
    if (section == 3 && role != Qt::DisplayRole) return ErrorHeader(link_.ErrorCount, role);
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case 0:
        return QStringLiteral("日付");
    case 1:
        return QStringLiteral("時刻");
    case 2:
        return QStringLiteral("WBGT");
    case 3:
        return QStringLiteral("エラーチェック\n") + ErrorStatus(link_.ErrorCount);
    default:
        return QStringLiteral("不稼働日判定");
    }
}

// --- 集計 ---

void TSummarySheetModel::Reset(const TZTR_SDATList* days) {
    beginResetModel();
    days_ = days;
    endResetModel();
}

int TSummarySheetModel::rowCount(const QModelIndex& parent) const {
    // With no list attached the sheet shows no rows.
    return parent.isValid() || !days_ ? 0 : days_->Count();
}

int TSummarySheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TSummarySheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !days_) return {};
    const TZTR_SDATItem& day = *days_->Item(index.row());
    const TDate date(day.Date.Day);
    const auto column = static_cast<Column>(index.column());
    // The period whose cause the column belongs to; the date column has none.
    const TZTR_Period* period = nullptr;
    // Each cause's two columns, its error column and its count column, are tied to that cause's
    // averaging period.
    if (column == HolidayName || column == RestDay) period = &days_->Holiday;
    if (column == PrecipError || column == RainDay) period = &days_->Precip;
    if (column == WbgtError || column == WbgtDays) period = &days_->Wbgt;
    // The date column has no period and is never shaded.
    const bool outside = period && !period->Contains(date);
    // An error is only shown inside the precipitation period; there, a day with no entries counts
    // as an error, else the first entry's Error flag decides.
    const bool precipError = days_->Precip.Contains(date) && (day.Precs.empty() || day.Precs.front().Error);
    // Inside the WBGT period a day is in error when it has no readings or any one reading is
    // flagged.
    const bool wbgtError = days_->Wbgt.Contains(date) &&
                           (day.Wbgts.empty() || std::any_of(day.Wbgts.begin(), day.Wbgts.end(),
                                                             [](const TZTR_WBGTItem& w) { return w.Error; }));

    // Error cells are red; cells outside their period are shaded, white giving grey 153. An error
    // column's flag already requires its own period, so a red cell is never shaded.
    if (role == Qt::BackgroundRole) {
        QVariant base;
        if ((column == PrecipError && precipError) || (column == WbgtError && wbgtError)) base = kRed;
        if (!outside) return base;
        return Shaded(base.canConvert<QColor>() ? base.value<QColor>() : kWhite);
    }
    switch (column) {
    case Date:
        if (role == Qt::DisplayRole) return DateWithWeekday(day.Date);
        if (role == Qt::ForegroundRole) {
            // Weekday is compared with 1 and 7 here, not the 0 and 6 of DayOfWeek.
            if (day.Weekday == 1 || day.PublicHoliday) return kRed;
            if (day.Weekday == 7) return kBlue;
        }
        return {};
    case HolidayName:
        // Also the tool tip, so a name too long for the column can still be read.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return Q(day.HolidayNames);
        if (role == Qt::ForegroundRole && day.PublicHoliday) return kRed;
        return {};
    case PrecipError:
    case WbgtError: {
        const bool error = column == PrecipError ? precipError : wbgtError;
        if (role == Qt::DisplayRole) return error ? QStringLiteral("×") : QString();
        if (role == Qt::ForegroundRole && error) return kWhite;
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return {};
    }
    case RestDay:
        if (role == Qt::DisplayRole) return day.RestDay ? QStringLiteral("1") : QString();
        // break, unlike return, falls through to the right alignment set after the switch.
        break;
    case RainDay:
        if (role == Qt::DisplayRole) return day.RainDay ? QStringLiteral("1") : QString();
        // A rain day that is also a rest day is greyed, and a WBGT count on a rest or rain day
        // likewise.
        if (role == Qt::ForegroundRole && day.RestDay) return kGrey;
        break;
    case WbgtDays:
        if (role == Qt::DisplayRole) return NonZero(day.WbgtDays);
        if (role == Qt::ForegroundRole && (day.RestDay || day.RainDay)) return kGrey;
        break;
    default:
        return {};
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TSummarySheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    const auto column = static_cast<Column>(section);
    const int precipErrors = days_ ? days_->PrecipErrorDays : 0;
    const int wbgtErrors = days_ ? days_->WbgtErrorDays : 0;
    if (role == kHeaderGroupRole) {
        // The enum order gives columns 1 to 3 the "エラーチェック" band and 4 to 6 "不稼働日数"; 日付 has none.
        if (column >= HolidayName && column <= WbgtError) return QStringLiteral("エラーチェック");
        if (column >= RestDay) return QStringLiteral("不稼働日数");
        return {};
    }
    if (column == PrecipError && role != Qt::DisplayRole) return ErrorHeader(precipErrors, role);
    if (column == WbgtError && role != Qt::DisplayRole) return ErrorHeader(wbgtErrors, role);
    if (role != Qt::DisplayRole) return {};
    switch (column) {
    case Date:
        return QStringLiteral("日付");
    case HolidayName:
    // Both columns read "休日" and are told apart by their group band.
    case RestDay:
        return QStringLiteral("休日");
    case PrecipError:
        return QStringLiteral("降水量\n") + ErrorStatus(precipErrors);
    case WbgtError:
        return QStringLiteral("ＷＢＧＴ\n") + ErrorStatus(wbgtErrors);
    case RainDay:
        return QStringLiteral("降水量");
    case WbgtDays:
        return QStringLiteral("ＷＢＧＴ\n※時間→日数に変換\n（１日＝８ｈ換算）");
    default:
        return {};
    }
}

void TSummaryFooterModel::Reset(const TZTR_SDATList* days) {
    beginResetModel();
    days_ = days;
    endResetModel();
}

int TSummaryFooterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

int TSummaryFooterModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TSummarySheetModel::ColumnCount;
}

QVariant TSummaryFooterModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Every footer cell, the label included, gets a light grey background.
    if (role == Qt::BackgroundRole) return QColor(235, 235, 235);
    if (index.column() == TSummarySheetModel::Date) {
        if (role == Qt::DisplayRole) return QStringLiteral("(各平均期間における不稼働日数)");
        return {};
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    // The totals need a list; without one the cells stay empty but keep their alignment.
    if (role != Qt::DisplayRole || !days_) return {};
    switch (index.column()) {
    case TSummarySheetModel::RestDay:
        return NonZero(days_->RestDays);
    case TSummarySheetModel::RainDay:
        return NonZero(days_->RainDays);
    case TSummarySheetModel::WbgtDays:
        return NonZero(days_->WbgtDays);
    default:
        return {};
    }
}

} // namespace kivora

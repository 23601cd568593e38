/*
 * Shows a TUDnList as a grid with two header rows and twelve columns. Open builds the items from
 * the model's edited variant, fills in their stored texts, and gives none when no line names a
 * usage item. Cell formats each column from an item. Only the name, grade, rental and remark
 * columns are editable, through Enter, which records that a change was made. WriteBack writes the
 * items back to the document's usage block.
 */
#include "core/schedule/UsageDaysForm.h"

#include "core/common/NumberText.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/ScheduleSummary.h"

#include <cmath>
#include <fmt/format.h>

namespace kivora {
namespace {

// The column order matches the entries of kHeader and kWidths and the column indices in
// HeaderSpans.
enum Column : int {
    kName = 0,
    kGrade = 1,
    kRental = 2,
    kStartLine = 3,
    kStart = 4,
    kTilde = 5,
    kEndLine = 6,
    kEnd = 7,
    kDays = 8,
    kMonths = 9,
    kWorkingDays = 10,
    kRemark = 11,
};

// Row 0 holds the main captions and row 1 the captions under 対象項目の期間. Text cells contain CR LF
// line breaks.
constexpr std::array<std::array<std::string_view, TUsageDaysForm::kColumns>, TUsageDaysForm::kHeaderRows>
    kHeader{{
        {"項目", "規格", "鋼矢板\r\n等の賃\r\n料期間", "対象項目の期間", "", "", "", "", "供用日数",
         "供用月数", "実作業日数\r\n（参考）", "備考"},
        {"", "", "", "種別、細別", "開始", "", "種別、細別", "終了", "", "", "", ""},
    }};

constexpr std::array<double, TUsageDaysForm::kColumns> kWidths{18.38, 18.38, 6.63, 18, 5,  5,
                                                               18,    5,     15,   15, 15, 18.88};

// The parent's name, CR LF, the line's own name.
std::string LineNames(const TSlObj* line) {
    if (!line || !line->node) return {};
    const TTrObj* parent = line->node->parent;
    // A missing parent still yields a leading CR LF before the line's own name.
    return (parent ? parent->name : std::string()) + "\r\n" + line->node->name;
}

// "#,##0.00" of a value already rounded to two decimals.
std::string GroupedTwoDecimals(double value) {
    // Example: −1234.5 formats as "1234.50". The whole part "1234" is grouped into "1,234", then
    // ".50" and the sign are added, giving "-1,234.50".
    const std::string text = fmt::format("{:.2f}", std::fabs(value));
    const std::string whole = GroupedNumber(std::stoll(text.substr(0, text.size() - 3)));
    return (value < 0 ? "-" : "") + whole + text.substr(text.size() - 3);
}

std::string DayText(const TDtObj* period, const std::string TDtObj::*field) {
    // The member pointer lets one helper show either the placed start or the end; a missing period
    // gives an empty cell.
    return period ? GroupedNumber(ReadInteger(period->*field)) : std::string();
}

} // namespace

std::optional<TUsageDaysForm> TUsageDaysForm::Open(const TScheduleModel& model, const TXMLTag& doc,
                                                   double rate) {
    const std::vector<TSlObj*>& rows = model.Rows();
    // The copy converts the rows to const pointers, as the span parameter needs.
    const std::vector<const TSlObj*> lines(rows.begin(), rows.end());
    TUDnList items = BuildUsageItems(lines, EditedSlot(model.View()), model.PeriodCount(), rate);
    if (items.Empty()) return std::nullopt;
    // The texts are read only after the items exist, because ReadUsageBlock fills in only items it
    // can find by number.
    ReadUsageBlock(doc, items);
    return TUsageDaysForm(std::move(items));
}

std::string_view TUsageDaysForm::Header(int row, int column) {
    if (row < 0 || row >= kHeaderRows || column < 0 || column >= kColumns) return {};
    return kHeader[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

const std::vector<TUsageHeaderSpan>& TUsageDaysForm::HeaderSpans() {
    // Each entry pairs with a kHeader caption: entries with a 2 cover captions that have an empty
    // cell below them, 対象項目の期間 stretches over the five columns from kStartLine, and 開始 also covers
    // the tilde column.
    static const std::vector<TUsageHeaderSpan> spans{
        {0, kName, 2, 1},      {0, kGrade, 2, 1},       {0, kRental, 2, 1},
        {0, kStartLine, 1, 5}, {1, kStart, 1, 2},       {0, kDays, 2, 1},
        {0, kMonths, 2, 1},    {0, kWorkingDays, 2, 1}, {0, kRemark, 2, 1},
    };
    return spans;
}

double TUsageDaysForm::ColumnWidth(int column) {
    return column >= 0 && column < kColumns ? kWidths[static_cast<std::size_t>(column)] : 0;
}

bool TUsageDaysForm::Editable(int column) {
    return column == kName || column == kGrade || column == kRental || column == kRemark;
}

std::string TUsageDaysForm::Cell(int row, int column) const {
    // Row indices match the order of items_, so rows follow item numbers.
    if (row < 0 || row >= RowCount()) return {};
    const TUDnItem& item = items_.Items()[static_cast<std::size_t>(row)];
    switch (column) {
    case kName:
        return item.name;
    case kGrade:
        return item.grade;
    case kRental:
        return item.rental;
    case kStartLine:
        return LineNames(item.startLine);
    case kStart:
        return DayText(item.startPeriod, &TDtObj::placedStart);
    case kTilde:
        return "～";
    case kEndLine:
        return LineNames(item.endLine);
    case kEnd:
        return DayText(item.endPeriod, &TDtObj::end);
    case kDays:
        // Days, months and working days are computed and formatted on each call rather than stored
        // as text.
        return GroupedNumber(item.Days()) + " 日間";
    case kMonths:
        return GroupedTwoDecimals(item.Months()) + "ヶ月";
    case kWorkingDays:
        return GroupedNumber(item.workingDays) + " 日間";
    case kRemark:
        return item.remark;
    default:
        return {};
    }
}

std::string* TUsageDaysForm::EditableText(int row, int column) {
    if (row < 0 || row >= RowCount()) return nullptr;
    TUDnItem& item = items_.Items()[static_cast<std::size_t>(row)];
    switch (column) {
    case kName:
        return &item.name;
    case kGrade:
        return &item.grade;
    case kRental:
        return &item.rental;
    case kRemark:
        return &item.remark;
    default:
        return nullptr;
    }
}

bool TUsageDaysForm::Enter(int row, int column, std::string text) {
    std::string* target = EditableText(row, column);
    // A non-editable cell or unchanged text returns false, so changed_ is set only by an actual
    // edit.
    if (!target || *target == text) return false;
    *target = std::move(text);
    changed_ = true;
    return true;
}

void TUsageDaysForm::WriteBack(TXMLTag& doc) const {
    // Only the four text fields are written; the spans and day counts are rebuilt from the lines
    // each time the form is opened.
    WriteUsageBlock(doc, items_);
}

} // namespace kivora

/*
 * Lays out and fills the two sheets of the schedule grid and maps sheet cells back to the model
 * for editing. The tree sheet holds numbers and names, the data sheet holds line and period
 * values, with two rows per detail line below kSheetHeaderRows header rows. Build collects the
 * model's lines in tree order, then either patches the existing rows through KeepRows or starts
 * fresh sheets. Refresh renders each line into a TLineImage and writes only those lines whose
 * digest differs from the one in shown_. lines_, numbers_ and shown_ stay index-aligned: one entry
 * per line, with a digest of 0 meaning not yet written. Enter stores cell input through TCellEdit,
 * recomputes the workspace and refreshes.
 */
#include "core/app/ScheduleSheets.h"

#include "core/app/CoEditWorkspace.h"
#include "core/common/NumberText.h"
#include "core/schedule/PeriodCalc.h"
#include "core/schedule/ScheduleModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <tuple>
#include <unordered_map>

namespace kivora {
namespace {

// Group caption for header row 0 and column caption for header row 1 of one line column.
struct HeaderText {
    std::string_view group;
    std::string_view caption;
};

// Captions of columns 0 to 15; line breaks as in the sheet layouts.
constexpr std::array<HeaderText, kColFirstPeriod> kLineHeaders{{
    {"", "区分"},
    {"", "単位"},
    {"", "金額"},
    {"", "数量"},
    {"1班当り", "日当り\r\n作業量"},
    {"", "標準作業\r\n　日数"},
    {"雨休日", "合計"},
    {"雨休日", "雨休率\r\nによる"},
    {"雨休日", " 現場\r\n閉所日"},
    {"雨休日", " 気象\r\nによる"},
    {"", "設定残\r\n 日数"},
    {"", "雨休率"},
    {"", "抑制\r\n期間"},
    {"供用", "①"},
    {"供用", "②"},
    {"供用", "③"},
}};
// Captions of the nine columns repeated for each period, indexed by the offset within the period;
// PeriodValue and DataColumnRef use the same offsets.
constexpr std::array<std::string_view, kPeriodColumnWidth> kPeriodHeaders{
    "開\r\n始", "日\r\n数", "加\r\n算", "班\r\n数", "ク\r\nリ", "日\r\n補", "雨\r\n休", "他", "終\r\n了"};
constexpr std::string_view kRemarksHeader = "摘　　　要";

// Indexed by the Slot value, so this order has to follow the Slot enumeration.
constexpr std::array<std::string_view, kSlotCount> kSlotNames{"今回", "当初", "前回", "実施", "実績"};

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kLinkedStartText = 0x0000FF;
constexpr std::string_view kCheckMark = "✓";

std::string_view SlotName(Slot slot) {
    return kSlotNames[static_cast<std::size_t>(slot)];
}

// Closure and weather days together, with the fraction dropped. For example, 0.4 and 0.5 give 0,
// so a line needs a whole day between them before PeriodValue shows the rain mark.
double ClosureSum(const TTlObj& v) {
    return std::trunc(ReadNumber(v.rainClosure) + ReadNumber(v.rainWeather));
}

// The stored value of a line column as the sheet shows it.
std::string LineValue(const TSlObj& line, const TTlObj& v, int column) {
    // Columns 0 and 1 fall through to the default and give empty text; FillLine fills those two
    // itself.
    switch (column) {
    case kColAmount:
        // An empty amount stays empty rather than showing 0; otherwise 1234567, for example, shows
        // as "1,234,567".
        return v.amount.empty() ? std::string{} : TSheet::FormatNumber(ReadNumber(v.amount), "#,##0");
    case kColQuantity:
        return QuantityDisplayText(line, v.quantity);
    case kColDailyWork:
        return v.dailyWork;
    case kColStandardDays:
        return v.standardDays;
    case kColRainTotal:
        return v.rainDays;
    case kColRateDays:
        return v.rainRate;
    case kColClosure:
        return v.rainClosure;
    case kColWeather:
        return v.rainWeather;
    case kColRemaining:
        return v.remainingDays;
    case kColRate:
        return v.rate;
    case kColSuppression:
        // Only the stored "1" shows the check mark; any other value leaves the cell empty.
        return v.suppressionOn == "1" ? std::string(kCheckMark) : std::string{};
    default:
        // The three usage columns map in order onto usage[0] to usage[2].
        if (column >= kColUsage1 && column <= kColUsage3)
            return v.usage[static_cast<std::size_t>(column - kColUsage1)];
        return {};
    }
}

// A period value by its offset in the period's columns; the 雨休 column shows the manual days when
// the line has closure or weather days.
std::string PeriodValue(const TTlObj& v, const TDtObj* p, int offset) {
    // When the line has no period k, every column of that period stays empty.
    if (!p) return {};
    switch (offset) {
    case 0:
        return p->start;
    case 1:
        return p->days;
    case 2:
        return p->added;
    case 3:
        return p->crews;
    case 4:
        return p->critical;
    case 5:
        return p->correction;
    case 6:
        return ClosureSum(v) > 0 ? p->rainMark : p->rainDays;
    case 7:
        return p->otherDays;
    default:
        return p->end;
    }
}

// FindPeriod is reached through a const_cast. Callers here only read the result, which is null
// when the variant has no period k.
const TDtObj* PeriodOf(const TTlObj& v, std::int32_t k) {
    return const_cast<TDspDtList&>(v.periods).FindPeriod(k, false);
}

// Alignment test for FillLine: amount through the last period column counts as numeric, except the
// suppression check column. The label, unit and remarks columns do not count.
bool IsNumberColumn(int column, std::int32_t periodCount) {
    return column >= kColAmount && column != kColSuppression && column < RemarksColumn(periodCount);
}

} // namespace

// Packs the colour as 0xRRGGBB; for example, r 255, g 128, b 0 gives 0xFF8000.
std::uint32_t Rgb(TRGBColour c) {
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// Maps a data-sheet column to what it edits: either a line column, or a period number with its
// offset and enterable period column. A ref left at its defaults, with period 0 as PeriodAt relies
// on, edits nothing.
TDataColumnRef DataColumnRef(int column, std::int32_t periodCount) {
    TDataColumnRef ref;
    // Indexed by line column. The 区分, 単位, 合計, 雨休率による and 設定残 columns have no model column, so
    // IsEditable never allows them.
    static constexpr std::array<std::optional<LineColumn>, kColFirstPeriod> kLineColumns{
        std::nullopt,
        std::nullopt,
        LineColumn::Amount,
        LineColumn::Quantity,
        LineColumn::DailyWork,
        LineColumn::StandardDays,
        std::nullopt,
        std::nullopt,
        LineColumn::Closure,
        LineColumn::Weather,
        std::nullopt,
        LineColumn::Rate,
        LineColumn::Suppression,
        LineColumn::Usage1,
        LineColumn::Usage2,
        LineColumn::Usage3,
    };
    // A negative column gives the default ref.
    if (column < 0) return ref;
    if (column < kColFirstPeriod) {
        ref.line = kLineColumns[static_cast<std::size_t>(column)];
    } else if (column < RemarksColumn(periodCount)) {
        // With nine columns per period starting at column 16: column 30 gives period (30 - 16) / 9
        // + 1 = 2 and offset 14 % 9 = 5. That is the 日補 column, which has no PeriodColumn and so
        // cannot be entered.
        ref.period = (column - kColFirstPeriod) / kPeriodColumnWidth + 1;
        ref.offset = (column - kColFirstPeriod) % kPeriodColumnWidth;
        // Offsets 5 (日補), 7 (他) and 8 (終了) are shown but cannot be entered.
        static constexpr std::array<std::optional<PeriodColumn>, kPeriodColumnWidth> kPeriodColumns{
            PeriodColumn::Start, PeriodColumn::Days,     PeriodColumn::Added,
            PeriodColumn::Crews, PeriodColumn::Critical, std::nullopt,
            PeriodColumn::Rain,  std::nullopt,           std::nullopt};
        ref.periodColumn = kPeriodColumns[static_cast<std::size_t>(ref.offset)];
    } else if (column == RemarksColumn(periodCount)) {
        // The single column after the periods is the remarks column; columns beyond it give the
        // default ref.
        ref.line = LineColumn::Remarks;
    }
    return ref;
}

// Starts from the book's default sheet, renamed to the tree sheet, plus a new data sheet. Clear
// then replaces both through FreshSheets and lays them out for an empty schedule of one period.
TScheduleSheets::TScheduleSheets() {
    book_.RenameSheet("Sheet1", std::string(kTreeSheetName));
    tree_ = book_.Sheet(kTreeSheetName);
    data_ = &book_.AddSheet(std::string(kDataSheetName));
    for (TSheet* sheet : {tree_, data_}) {
        sheet->autoCalc = false;
        sheet->fixedRowCount = true;
    }
    book_.SetActiveSheet(data_);
    Clear();
}

// Back to no lines and one period. shown_ is emptied together with lines_ so that there is still
// one digest per line.
void TScheduleSheets::Clear() {
    lines_.clear();
    numbers_.clear();
    shown_.clear();
    FreshSheets();
    periodCount_ = 1;
    LayoutTree();
    LayoutData(1);
}

// Three columns, and rows for the header plus two per line, so LayoutTree has to run again after
// any change to lines_.
void TScheduleSheets::LayoutTree() {
    tree_->SetSize(3, kSheetHeaderRows + 2 * LineCount());
    tree_->SetFixed(0, kSheetHeaderRows);
    tree_->SetHostText(0, 1, "No.");
    tree_->SetHostText(1, 0, "工　　種");
    tree_->SetHostText(1, 1, "種　　別");
    tree_->SetHostText(2, 0, "細　　別");
    tree_->SetHostText(2, 1, "規　　格");
    tree_->SetColumnWidth(0, 32);
    tree_->SetColumnWidth(1, 150);
    tree_->SetColumnWidth(2, 200);
}

void TScheduleSheets::LayoutData(std::int32_t periodCount) {
    // RemarksColumn is the last column index, hence the + 1 to get the count.
    const int columns = RemarksColumn(periodCount) + 1;
    data_->SetSize(columns, kSheetHeaderRows + 2 * LineCount());
    data_->SetFixed(1, kSheetHeaderRows);
    // Every line column first gets width 56; the lines after this loop narrow or widen particular
    // ones.
    for (int c = 0; c < kColFirstPeriod; ++c) {
        const HeaderText& h = kLineHeaders[static_cast<std::size_t>(c)];
        data_->SetHostText(c, 0, std::string(h.group));
        data_->SetHostText(c, 1, std::string(h.caption));
        data_->SetColumnWidth(c, 56);
    }
    data_->SetColumnWidth(kColRowLabel, 36);
    data_->SetColumnWidth(kColUnit, 40);
    data_->SetColumnWidth(kColAmount, 96);
    data_->SetColumnWidth(kColSuppression, 36);
    for (int c = kColUsage1; c <= kColUsage3; ++c)
        data_->SetColumnWidth(c, 32);
    // Each of the nine columns of period k carries "期間k" in header row 0; the 日数 column (offset 1)
    // is wider.
    for (std::int32_t k = 1; k <= periodCount; ++k) {
        for (int o = 0; o < kPeriodColumnWidth; ++o) {
            const int c = kColFirstPeriod + kPeriodColumnWidth * (k - 1) + o;
            data_->SetHostText(c, 0, fmt::format("期間{}", k));
            data_->SetHostText(c, 1, std::string(kPeriodHeaders[static_cast<std::size_t>(o)]));
            data_->SetColumnWidth(c, o == 1 ? 52 : 40);
        }
    }
    const int remarks = RemarksColumn(periodCount);
    data_->SetHostText(remarks, 0, "");
    data_->SetHostText(remarks, 1, std::string(kRemarksHeader));
    data_->SetColumnWidth(remarks, 200);
}

// Rebuilds the line list from the model and adapts the sheets to it before refreshing.
// periodCount_ is set here before Refresh is called, so Refresh's own call back into Build is not
// repeated.
void TScheduleSheets::Build(TScheduleModel& model, const TCoDisplaySettings& display) {
    std::vector<TSheetLine> lines;
    // Indexes only rows that have a tree node; tree nodes with no such row are then left out of
    // lines.
    std::unordered_map<const TTrObj*, TSlObj*> byNode;
    for (TSlObj* line : model.Rows())
        if (line && line->node) byNode[line->node] = line;
    // One entry per detail line, in tree order, as the bar chart draws them.
    for (const TTrObj* node : model.Tree().InOrder()) {
        const auto found = byNode.find(node);
        if (found != byNode.end()) lines.push_back({node, found->second});
    }
    std::vector<std::int32_t> numbers;
    for (const TSheetLine& entry : lines)
        numbers.push_back(entry.line->number);
    // KeepRows runs only when the period count is unchanged, and when it succeeds it has already
    // moved rows and digests. Otherwise both sheets start empty.
    if (model.PeriodCount() != periodCount_ || !KeepRows(numbers)) {
        periodCount_ = model.PeriodCount();
        FreshSheets();
        // All digests become 0. Key never returns 0, so every line differs and is written.
        shown_.assign(lines.size(), 0);
    }
    lines_ = std::move(lines);
    numbers_ = std::move(numbers);
    LayoutTree();
    LayoutData(periodCount_);
    Refresh(model, display);
}

// Deletes and re-adds both sheets, so tree_ and data_ point to new sheets afterwards, and the data
// sheet is made active again.
void TScheduleSheets::FreshSheets() {
    // New sheets: no cell of a column or row that is gone lingers.
    for (TSheet* sheet : {tree_, data_}) {
        // The name is copied before DeleteSheet, because it is read from the sheet being deleted.
        const std::string name = sheet->Name();
        book_.DeleteSheet(name);
    }
    tree_ = &book_.AddSheet(std::string(kTreeSheetName));
    data_ = &book_.AddSheet(std::string(kDataSheetName));
    for (TSheet* sheet : {tree_, data_}) {
        sheet->autoCalc = false;
        sheet->fixedRowCount = true;
    }
    book_.SetActiveSheet(data_);
}

// Finds the longest unchanged runs of line numbers at the start (head) and at the end (tail),
// capped so they cannot overlap, and replaces only the rows between them. Example: with 10 lines
// before and one inserted at index 3, head is 3 and tail 7. Since 2 * 10 >= 10 the rows are kept:
// removed is 0, added is 2 rows at kSheetHeaderRows + 6, and a 0 digest goes into shown_ at index
// 3. With head 2 and tail 2 out of 10, 8 < 10 gives false.
bool TScheduleSheets::KeepRows(const std::vector<std::int32_t>& numbers) {
    const std::size_t before = numbers_.size();
    const std::size_t common = std::min(numbers.size(), before);
    std::size_t head = 0;
    while (head < common && numbers[head] == numbers_[head])
        ++head;
    std::size_t tail = 0;
    while (tail < common - head && numbers[numbers.size() - 1 - tail] == numbers_[before - 1 - tail])
        ++tail;
    // Another document, or most lines changed: the sheets keep cells of deleted rows, so laying
    // them out afresh is both quicker and leaner.
    if (2 * (head + tail) < before) return false;
    // at is the upper row of the first changed line. removed and added count sheet rows, two per
    // line.
    const int at = kSheetHeaderRows + 2 * static_cast<int>(head);
    const int removed = 2 * static_cast<int>(before - head - tail);
    const int added = 2 * static_cast<int>(numbers.size() - head - tail);
    // The same rows change on both sheets, which keeps tree and data rows aligned.
    for (TSheet* sheet : {tree_, data_}) {
        if (removed > 0) sheet->DeleteRows(at, removed);
        if (added > 0) sheet->InsertRows(at, added);
    }
    // shown_ is first made one digest per old line. Then the changed middle's digests are dropped
    // and zeros inserted for the new middle, so unchanged lines keep their digests and Refresh
    // skips them.
    shown_.resize(before, 0);
    shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(head),
                 shown_.begin() + static_cast<std::ptrdiff_t>(before - tail));
    shown_.insert(shown_.begin() + static_cast<std::ptrdiff_t>(head), numbers.size() - head - tail, 0);
    return true;
}

// Digest of the line's cells in order, mixing each cell's column, upper or lower row, colours,
// alignment, flags and text into 64 bits. Refresh compares it with shown_ to skip lines that would
// be drawn the same way.
std::uint64_t TScheduleSheets::TLineImage::Key() const {
    std::uint64_t key = 0x9E3779B97F4A7C15ULL;
    const auto mix = [&key](std::uint64_t value) {
        key = (key ^ value) * 0xFF51AFD7ED558CCDULL;
        key ^= key >> 32;
    };
    for (std::size_t i = 0; i < used; ++i) {
        const TCellImage& c = cells[i];
        // The row within the line only: a line moved up or down by others keeps its digest.
        mix(std::uint64_t{static_cast<std::uint32_t>(c.column)} << 32 |
            static_cast<std::uint32_t>(c.row & 1));
        mix(std::uint64_t{c.color} << 32 | c.fontColor);
        mix(std::uint64_t{static_cast<std::uint32_t>(c.align)} << 2 | std::uint64_t{c.tree} << 1 |
            c.attributes);
        mix(std::hash<std::string_view>{}(c.text));
    }
    // Never the value of a line not yet shown.
    return key == 0 ? 1 : key;
}

// Overwrites the slot at used, adding one only when the vector is full. cells only grows, so slots
// past used keep old content that Key and WriteTo never read.
TScheduleSheets::TCellImage& TScheduleSheets::TLineImage::Add(bool tree, int column, int row,
                                                              std::string text) {
    if (used == cells.size()) cells.emplace_back();
    TCellImage& c = cells[used++];
    c = TCellImage{tree, column, row, std::move(text)};
    return c;
}

// Tree cells carry no colours; WriteTo then sets only a non-zero alignment on them.
TScheduleSheets::TCellImage& TScheduleSheets::TLineImage::Tree(int column, int row, std::string text) {
    TCellImage& c = Add(true, column, row, std::move(text));
    c.attributes = false;
    return c;
}

void TScheduleSheets::TLineImage::Data(int column, int row, std::string text, std::uint32_t color,
                                       std::uint32_t fontColor, int align) {
    TCellImage& c = Add(false, column, row, std::move(text));
    c.attributes = true;
    c.color = color;
    c.fontColor = fontColor;
    c.align = align;
}

// Moves each cell's text into its sheet, so the image's texts are used up afterwards; Key has to
// be taken before this call.
void TScheduleSheets::TLineImage::WriteTo(TSheet& tree, TSheet& data) {
    for (std::size_t i = 0; i < used; ++i) {
        TCellImage& c = cells[i];
        TSheet& sheet = c.tree ? tree : data;
        // Attributes are touched only when there is something to set, so a tree cell with
        // alignment 0 keeps the attributes it already has.
        if (c.attributes || c.align != 0) {
            TCellAttributes& a = sheet.Cell(c.column, c.row).attributes;
            a.align = c.align;
            if (c.attributes) {
                a.color = c.color;
                a.fontColor = c.fontColor;
            }
        }
        sheet.SetHostText(c.column, c.row, std::move(c.text));
    }
}

// Renders every line and writes those whose digest changed. A change in the period count goes
// through Build instead, since the columns no longer match.
void TScheduleSheets::Refresh(TScheduleModel& model, const TCoDisplaySettings& display) {
    if (model.PeriodCount() != periodCount_) {
        Build(model, display);
        return;
    }
    // Resizes shown_ to one digest per line; new entries are 0 and so are always written.
    shown_.resize(lines_.size(), 0);
    const TTrObj* workType = nullptr;
    const TTrObj* kind = nullptr;
    TLineImage image;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const int row = kSheetHeaderRows + 2 * static_cast<int>(i);
        const TSheetLine& entry = lines_[i];
        // The running number changes with every line added or removed above; it is not part of
        // the line's digest.
        std::string number = std::to_string(i + 1);
        // The number cell is written only when its text differs, since it lies outside the digest.
        if (const TCellObj* cell = tree_->Find(0, row); !cell || cell->Text() != number) {
            tree_->Cell(0, row).attributes.align = 1;
            tree_->SetHostText(0, row, std::move(number));
        }
        image.Clear();
        // The tree sheet's number column is empty on the lower row.
        image.Tree(0, row + 1, "");
        // The work type (工種) and kind (種別) stand on the first line of their group only.
        const TTrObj* k = entry.node->parent;
        const TTrObj* w = k ? k->parent : nullptr;
        // workType and kind hold the previous line's groups, so a second line under the same 種別
        // gets empty group cells. Ancestors below level 1 are never shown.
        image.Tree(1, row, w && w != workType && w->level >= 1 ? w->name : std::string{});
        image.Tree(1, row + 1, k && k != kind && k->level >= 1 ? k->name : std::string{});
        workType = w;
        kind = k;
        FillLine(model, entry, row, display, image);
        // A line that shows as it did is not written again: after an undo or a cell entry most
        // lines are unchanged, and writing every cell is the cost of a refresh.
        const std::uint64_t key = image.Key();
        if (key == shown_[i]) continue;
        image.WriteTo(*tree_, *data_);
        shown_[i] = key;
    }
}

// Renders one line into image. The name and grade go on the tree sheet. On the data sheet, the
// edited variant goes on the lower row, and the comparison text goes on the upper row when the
// view compares two slots. Order modes also add colour marks to lower cells.
void TScheduleSheets::FillLine(TScheduleModel& model, const TSheetLine& entry, int row,
                               const TCoDisplaySettings& display, TLineImage& image) const {
    const TViewMode view = model.View();
    const TSlObj& line = *entry.line;
    const TTlObj& edited = line.Variant(EditedSlot(view));
    const TTlObj& shown = line.Variant(ShownSlot(view));
    // Order schedules compare only lines that existed at a change design.
    const bool compare =
        ShownSlot(view) != EditedSlot(view) && (!IsOrderMode(view) || entry.node->changeFlag);
    const std::uint32_t upperText = Rgb(display.ColourInForce(DisplayColour::UpperText));
    const std::uint32_t lowerText = Rgb(display.ColourInForce(DisplayColour::LowerText));

    image.Tree(2, row, entry.node->name);
    image.Tree(2, row + 1, entry.node->grade);

    // The lower row's cell of each column, for the marks below.
    std::vector<std::size_t>& lower = image.lowerOfColumn;
    // Holds an index into image.cells per data column. put sets it and lowerCell reads it after
    // later cells were added; it is reset for each line.
    lower.assign(static_cast<std::size_t>(RemarksColumn(periodCount_) + 1), 0);
    // Adds two cells per column, lower then upper. Alignment is 1 for number columns, 2 for the
    // suppression and 区分 columns, and 0 otherwise. Both rows are filled white when editable and
    // kNotEditableColour otherwise.
    const auto put = [&](int column, std::string lowerValue, std::string upperValue, bool editable) {
        int align = IsNumberColumn(column, periodCount_) ? 1 : 0;
        if (column == kColSuppression || column == kColRowLabel) align = 2;
        const std::uint32_t fill = editable ? kWhite : Rgb(kNotEditableColour);
        // Recorded before Data increments used, so it is the lower cell's index.
        lower[static_cast<std::size_t>(column)] = image.used;
        image.Data(column, row + 1, std::move(lowerValue), fill, lowerText, align);
        image.Data(column, row, compare ? std::move(upperValue) : std::string{}, fill, upperText, align);
    };
    const auto compared = [&](const std::string& current, const std::string& other) {
        return ComparisonText(current, other);
    };
    const auto lowerCell = [&](int column) -> TCellImage& {
        return image.cells[lower[static_cast<std::size_t>(column)]];
    };

    // The upper row stays empty unless the line is compared.
    const auto lineEditable = [&](int column) {
        const TDataColumnRef ref = DataColumnRef(column, periodCount_);
        return ref.line && IsLineCellEditable(line, view, *ref.line);
    };
    // The 区分 column names the edited slot on the lower row and the shown slot on the upper row,
    // for instance 今回 below and 当初 above.
    put(kColRowLabel, std::string(SlotName(EditedSlot(view))), std::string(SlotName(ShownSlot(view))),
        lineEditable(kColRowLabel));
    put(kColUnit, entry.node->unit, "", lineEditable(kColUnit));
    // Columns from amount to the last line column come from LineValue for the edited variant,
    // compared with the shown variant only when compare holds.
    for (int c = kColAmount; c < kColFirstPeriod; ++c) {
        std::string value = LineValue(line, edited, c);
        std::string other = compare ? compared(value, LineValue(line, shown, c)) : std::string{};
        put(c, std::move(value), std::move(other), lineEditable(c));
    }
    for (std::int32_t k = 1; k <= periodCount_; ++k) {
        const TDtObj* p = PeriodOf(edited, k);
        const TDtObj* q = compare ? PeriodOf(shown, k) : nullptr;
        for (int o = 0; o < kPeriodColumnWidth; ++o) {
            const int column = kColFirstPeriod + kPeriodColumnWidth * (k - 1) + o;
            // A period cell is editable only when its offset has a PeriodColumn and
            // IsPeriodCellEditable agrees for this line's period.
            const std::optional<PeriodColumn> enterable = DataColumnRef(column, periodCount_).periodColumn;
            std::string value = PeriodValue(edited, p, o);
            std::string other = compare ? compared(value, PeriodValue(shown, q, o)) : std::string{};
            put(column, std::move(value), std::move(other),
                enterable && IsPeriodCellEditable(line, p, view, *enterable));
        }
        // Period marks are drawn only in order modes and only for periods the edited variant has.
        if (!p || !IsOrderMode(view)) continue;
        const TPeriodMarks marks = PeriodMarks(line, *p, view);
        const int first = kColFirstPeriod + kPeriodColumnWidth * (k - 1);
        // A linked start is marked by its text colour alone; only otherwise can the start cell be
        // filled.
        if (marks.startText)
            lowerCell(first).fontColor = kLinkedStartText;
        else if (marks.start)
            lowerCell(first).color = Rgb(kRatePart1Colour);
        if (marks.days) lowerCell(first + 1).color = Rgb(kRatePart1Colour);
        if (marks.crews) lowerCell(first + 3).color = Rgb(kRatePart1Colour);
        if (marks.rain) lowerCell(first + 6).color = Rgb(kRatePart1Colour);
    }
    const int remarks = RemarksColumn(periodCount_);
    put(remarks, edited.remarks, compare ? compared(edited.remarks, shown.remarks) : std::string{},
        lineEditable(remarks));

    // Line marks, like period marks, apply in order modes only.
    if (!IsOrderMode(view)) return;
    const TLineMarks& marks = line.marks;
    if (marks.dailyWork) lowerCell(kColDailyWork).color = Rgb(kRatePart1Colour);
    if (marks.rateDaysSecond) lowerCell(kColRateDays).color = Rgb(kRatePart2Colour);
    if (marks.remaining) lowerCell(kColRemaining).color = Rgb(kRatePart1Colour);
    if (marks.rate) lowerCell(kColRate).color = Rgb(kRatePart1Colour);
}

// Each line takes two rows, so rows kSheetHeaderRows + 2i and + 2i + 1 both give line i. Header
// rows and rows past the last line give null.
const TSheetLine* TScheduleSheets::LineAt(int row) const {
    if (row < kSheetHeaderRows) return nullptr;
    const auto i = static_cast<std::size_t>((row - kSheetHeaderRows) / 2);
    return i < lines_.size() ? &lines_[i] : nullptr;
}

// Returns the lower (editable) row of the line with that number, or -1 when no shown line has it.
int TScheduleSheets::RowOfLine(std::int32_t number) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].line && lines_[i].line->number == number)
            return kSheetHeaderRows + 2 * static_cast<int>(i) + 1;
    return -1;
}

bool TScheduleSheets::IsEditable(TScheduleModel& model, int column, int row) const {
    const TSheetLine* entry = LineAt(row);
    // Only the lower row of a line is editable. Line columns ask IsLineCellEditable; period
    // columns ask IsPeriodCellEditable with the edited variant's period, which may be null.
    if (!entry || !entry->line || IsUpperRow(row)) return false;
    const TDataColumnRef ref = DataColumnRef(column, periodCount_);
    if (ref.line) return IsLineCellEditable(*entry->line, model.View(), *ref.line);
    if (!ref.periodColumn) return false;
    const TDtObj* p = PeriodOf(entry->line->Variant(EditedSlot(model.View())), ref.period);
    return IsPeriodCellEditable(*entry->line, p, model.View(), *ref.periodColumn);
}

// Gives the period number under a cell, on either row of the line, when the edited variant has
// that period.
std::optional<std::int32_t> TScheduleSheets::PeriodAt(TScheduleModel& model, int column, int row) const {
    const TSheetLine* entry = LineAt(row);
    const TDataColumnRef ref = DataColumnRef(column, periodCount_);
    if (!entry || !entry->line || ref.period == 0) return std::nullopt;
    const TDtObj* p = PeriodOf(entry->line->Variant(EditedSlot(model.View())), ref.period);
    if (!p) return std::nullopt;
    return ref.period;
}

// Collects the distinct periods under the given (column, row) cells, ordered by row and then
// column, so the result follows the sheet top to bottom and left to right.
std::vector<TDtObj*> TScheduleSheets::PeriodsAt(TScheduleModel& model,
                                                std::span<const std::pair<int, int>> cells) const {
    std::vector<std::pair<int, int>> sorted(cells.begin(), cells.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second, a.first) < std::tie(b.second, b.first);
    });
    std::vector<TDtObj*> periods;
    for (const auto& [column, row] : sorted) {
        const TSheetLine* entry = LineAt(row);
        const auto number = PeriodAt(model, column, row);
        if (!number) continue;
        // entry is not null here, because PeriodAt returns a number only for a cell on a line.
        TDtObj* p = entry->line->Variant(EditedSlot(model.View())).periods.FindPeriod(*number, false);
        if (p && std::find(periods.begin(), periods.end(), p) == periods.end()) periods.push_back(p);
    }
    return periods;
}

// Stores text in one column for every distinct line among rows, skipping upper rows and rows
// outside lines, and returns false when nothing was stored. After storing, the workspace is
// recomputed first and then refreshed, so the sheet shows the recomputed values.
bool TScheduleSheets::Enter(TCoEditWorkspace& ws, IPrompt& prompt, std::span<const int> rows, int column,
                            std::string_view text) {
    TScheduleModel& model = ws.Model();
    std::vector<TSlObj*> lines;
    for (int row : rows) {
        const TSheetLine* entry = LineAt(row);
        if (!entry || !entry->line || IsUpperRow(row)) continue;
        if (std::find(lines.begin(), lines.end(), entry->line) == lines.end()) lines.push_back(entry->line);
    }
    if (lines.empty()) return false;
    const TDataColumnRef ref = DataColumnRef(column, periodCount_);
    TCellEdit edit(model, prompt, ws.Summary().cover.rate);
    bool stored = false;
    if (ref.line)
        stored = edit.EnterLine(lines, *ref.line, text);
    else if (ref.periodColumn)
        stored = edit.EnterPeriod(lines, ref.period, *ref.periodColumn, text);
    // Nothing stored means no recompute and no refresh.
    if (!stored) return false;
    ws.Recompute();
    Refresh(model, ws.Display());
    return true;
}

} // namespace kivora

/*
 * Exports the open schedule's level-4 lines to an xlsx workbook with two protected sheets and
 * reads a filled-in sheet back. The periods sheet has one start/end date column pair per period,
 * and the bar-chart sheet has one column per day. On export, CoverOf and CollectLines gather the
 * data; TInputSheetWriter writes the periods sheet, then the bar sheet, then saves, and its
 * progress runs over both sheets as twice the line count. On import, InputSheetCandidates lists
 * the sheets whose cover matches, and TInputSheetReader reads the chosen one. TESNmList keys the
 * sheet rows and the schedule lines, and Match pairs them. Each matched row's upper or lower spans
 * are then applied to the document, the period count is raised, the document is reloaded, and
 * links that contradict shown actual dates are detached.
 */
#include "core/exchange/books/InputSheet.h"

#include "core/calendar/UnitCalendarEx.h"
#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/exchange/LibMdlSimilarity.h"
#include "core/exchange/books/InputSheetPeriods.h"
#include "core/schedule/DayNumber.h"
#include "core/schedule/ScheduleModel.h"
#include "core/workbook/XlsBook.h"
#include "core/workbook/XlsxFile.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <memory>

namespace kivora {
namespace {

// Protection password used when the settings hold none, or hold an empty value (see
// InputSheetPassword).
constexpr std::string_view kPasswordDefault = "KVRIS";
constexpr std::string_view kFontName = "HGPｺﾞｼｯｸM";
constexpr double kFontSize = 8;

// Rows: the cover in column B/C from row 2, the table header in rows 12 to 15, then three rows
// per line (a spacer, the upper and the lower row).
constexpr int kCoverRow = 3;
// The four header rows are 12 to 15, and each column header is merged down over all four.
constexpr int kHeaderRow = 12;
// Row 16 is the first line's spacer; UpperRow adds one, so line index i has its upper row at 17 +
// 3i and its lower row at 18 + 3i (index 2: spacer 22, upper 23, lower 24).
constexpr int kFirstLineRow = kHeaderRow + 4;
// Reading stops after this many consecutive rows that carry no № or no names.
constexpr int kEmptyRowsEnd = 10;

// Columns 1 to 9 follow the order of kHeaders, because TInputSheetReader::Col indexes columns_ by
// c - 1. kColFirstData (10) is where the period pairs or the day columns begin.
enum Column : int {
    kColNumber = 1,
    kColId,
    kColLink,
    kColWorkType,
    kColKind,
    kColGrade,
    kColUnit,
    kColAmount,
    kColQuantity,
    kColFirstData
};

// One fixed table column: its header text, which the reader also searches for, and its width.
struct THeader {
    std::string_view text;
    double width; // 0: hidden
};
// The width-0 entry (番号) is written to a hidden column; the reader still finds it by its text to
// recover the line number.
constexpr THeader kHeaders[] = {
    {"№", 2.75},    {"番号", 0},    {"クリ", 2.0}, {"工種", 14.88}, {"上段：種別\n下段：細別", 20.0},
    {"規格", 20.0}, {"単位", 4.63}, {"金額", 8.0}, {"数量", 4.88}};
constexpr std::string_view kRemarksHeader = "摘要";
// Written in this order by WriteCover and searched in this order by CoverMatches; index 0 to 4
// follow TCover's name, business, category, start and end.
constexpr std::string_view kCoverLabels[] = {"工事名称", "事業区分", "工事区分", "工期 自", "工期 至"};

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kHeaderFill = 0xD9D9D9;
constexpr std::uint32_t kUpperBarFill = 0x5B9BD5;
constexpr std::uint32_t kLowerBarFill = 0xED7D31;

// Packs a TRGBColour into 0xRRGGBB, the form passed to XlsColor::Rgb; used for the suppression
// fill.
std::uint32_t Rgb(TRGBColour c) {
    return (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
}

// --- what the export writes for each line ---

struct TLineRow {
    std::int32_t id = 0;
    std::string workType, kind, item, grade, unit, amount, quantity, remarks;
    std::map<int, TDateSpan> upper, lower; // by period number
};

// Walks up `up` parents and returns that node's name, or an empty string when the chain ends
// first. For a level-4 line, 2 gives the grandparent's name and 1 the parent's.
std::string AncestorName(const TTrObj* node, int up) {
    for (; node && up > 0; --up)
        node = node->parent;
    return node ? node->name : std::string();
}

// Only level-4 schedule lines are taken, in model row order. Amount and remarks come from the
// edited slot's variant. The quantity prefers the actual-slot attribute and falls back to the
// element's Quantity text. The upper spans are the implementation periods and the lower spans the
// actual ones, both counted from `base`.
std::vector<TLineRow> CollectLines(TCoEditWorkspace& ws, TDate base) {
    const TXMLTag& doc = ws.Document();
    const Slot edited = EditedSlot(ws.Model().View());
    std::vector<TLineRow> out;
    for (const TSlObj* line : ws.Model().Rows()) {
        if (!IsScheduleLine(line) || line->node->level != 4) continue;
        TLineRow row;
        row.id = line->number;
        row.workType = AncestorName(line->node, 2);
        row.kind = AncestorName(line->node, 1);
        row.item = line->node->name;
        row.grade = line->node->grade;
        row.unit = line->node->unit;
        row.amount = line->Variant(edited).amount;
        XmlNode e = line->Element();
        const std::string actualQuantity =
            TXMLTag::ReadAttr(doc.FindTag(e, tag::Quantity), QuantityAttrName(Slot::Actual));
        row.quantity = actualQuantity.empty() ? doc.ReadText(e, tag::Quantity) : actualQuantity;
        row.remarks = line->Variant(edited).remarks;
        row.upper = StoredPeriodSpans(doc, e, Slot::Implementation, base);
        row.lower = StoredPeriodSpans(doc, e, Slot::Actual, base);
        out.push_back(std::move(row));
    }
    return out;
}

// --- writing ---

class TSheetWriter {
public:
    TSheetWriter(XlsWorkbook& book, XlsSheetData& sheet) : book_(book), sheet_(sheet) {}

    int Style(const XlsStyle& style) { return book_.InternStyle(style); }
    // insert_or_assign means a later write to the same cell replaces the earlier value and style.
    void Put(int column, int row, XlsValue value, int style) {
        sheet_.cells.insert_or_assign(XlsSheetData::Key(column, row),
                                      XlsCellData{std::move(value), {}, style});
    }
    void Text(int column, int row, std::string_view text, int style) {
        Put(column, row, std::string(text), style);
    }
    // Merges are only appended; nothing checks them for overlaps, so callers must keep merged
    // ranges disjoint.
    void Merge(int col1, int row1, int col2, int row2) { sheet_.merges.push_back({col1, row1, col2, row2}); }
    XlsSheetData& Sheet() { return sheet_; }

private:
    XlsWorkbook& book_;
    XlsSheetData& sheet_;
};

// Each field is an index returned by XlsWorkbook::InternStyle.
struct TStyles {
    int plain, header, text, input, amount, quantity, date, coverDate, dayRed, dayBlue, dayPlain,
        daySuppressed, inputDay, upperBar, lowerBar;
};

XlsStyle BaseStyle() {
    XlsStyle s;
    s.font.name = std::string(kFontName);
    s.font.size = kFontSize;
    s.vertical = "center";
    return s;
}

// Each style is copied from an earlier one and changed. text adds thin edges on every side, and
// header is text, centred and filled. input, amount and date are unlocked so they stay editable
// under protection, while quantity derives from text and stays locked. The day styles are the
// header without its fill, differing only in font colour. upperBar and lowerBar are the unlocked
// borderless inputDay with a fill; the reader counts any non-white fill as a marked day.
TStyles MakeStyles(XlsWorkbook& book) {
    TStyles t{};
    XlsStyle base = BaseStyle();
    t.plain = book.InternStyle(base);
    XlsStyle text = base;
    for (XlsEdge& edge : text.edges)
        edge.style = "thin";
    t.text = book.InternStyle(text);
    XlsStyle header = text;
    header.horizontal = "center";
    header.wrap = true;
    header.fill = XlsColor::Rgb(kHeaderFill);
    t.header = book.InternStyle(header);
    XlsStyle input = text;
    input.locked = false;
    t.input = book.InternStyle(input);
    XlsStyle amount = input;
    amount.numFormat = "#,##0";
    t.amount = book.InternStyle(amount);
    XlsStyle quantity = text;
    quantity.numFormat = "#,##0.###";
    t.quantity = book.InternStyle(quantity);
    XlsStyle date = input;
    date.numFormat = "yyyy/m/d";
    t.date = book.InternStyle(date);
    XlsStyle coverDate = base;
    coverDate.numFormat = "yyyy\"年\"m\"月\"d\"日\"";
    coverDate.horizontal = "left";
    t.coverDate = book.InternStyle(coverDate);
    XlsStyle day = header;
    day.fill.reset();
    t.dayPlain = book.InternStyle(day);
    day.font.color = XlsColor::Rgb(kRed);
    t.dayRed = book.InternStyle(day);
    day.font.color = XlsColor::Rgb(kBlue);
    t.dayBlue = book.InternStyle(day);
    XlsStyle suppressed = header;
    suppressed.fill = XlsColor::Rgb(Rgb(kSuppressionFillColour));
    t.daySuppressed = book.InternStyle(suppressed);
    XlsStyle inputDay = base;
    inputDay.locked = false;
    t.inputDay = book.InternStyle(inputDay);
    inputDay.fill = XlsColor::Rgb(kUpperBarFill);
    t.upperBar = book.InternStyle(inputDay);
    inputDay.fill = XlsColor::Rgb(kLowerBarFill);
    t.lowerBar = book.InternStyle(inputDay);
    return t;
}

// Scenario protection is left off. The hash is computed from the password, so the same text must
// be entered to unprotect the sheet.
void WriteSheetDefaults(XlsSheetData& sheet, const std::string& password) {
    sheet.page.paper = 9; // A4
    sheet.page.zoom = 100;
    sheet.page.orientation = "landscape";
    sheet.page.footer[1] = "- &P -";
    sheet.protection.on = true;
    sheet.protection.objects = true;
    sheet.protection.contents = true;
    sheet.protection.scenarios = false;
    sheet.protection.hash = ExcelPasswordHash(password);
}

struct TCover {
    std::string name, business, category;
    TDate start, end;
};

// Writes a heading in row 2 and the five labels in column B of rows 3 to 7, with values in column
// C. The two dates are written as serial numbers in the cover date format, so CellDateText can
// read them back as dates for CoverMatches.
void WriteCover(TSheetWriter& w, const TStyles& s, const TCover& cover) {
    w.Text(1, kCoverRow - 1, "≪工事情報等≫", s.plain);
    const std::string texts[] = {cover.name, cover.business, cover.category};
    for (int i = 0; i < 5; ++i) {
        const int row = kCoverRow + i;
        w.Text(2, row, kCoverLabels[i], s.plain);
        if (i < 3)
            w.Text(3, row, texts[i], s.plain);
        else
            w.Put(3, row, static_cast<double>((i == 3 ? cover.start : cover.end).Serial()), s.coverDate);
    }
}

// Headers of columns 1 to 9 and of the remarks over the four header rows.
void WriteTableHeader(TSheetWriter& w, const TStyles& s, int remarksColumn) {
    XlsSheetData& sheet = w.Sheet();
    // The nine fixed columns; a zero width hides the column instead of setting a width.
    for (int c = 0; c < 9; ++c) {
        const int column = c + 1;
        w.Text(column, kHeaderRow, kHeaders[c].text, s.header);
        w.Merge(column, kHeaderRow, column, kHeaderRow + 3);
        if (kHeaders[c].width > 0)
            sheet.colWidths[column] = kHeaders[c].width;
        else
            sheet.hiddenCols.insert(column);
    }
    w.Text(remarksColumn, kHeaderRow, kRemarksHeader, s.header);
    w.Merge(remarksColumn, kHeaderRow, remarksColumn, kHeaderRow + 3);
    sheet.colWidths[remarksColumn] = 30.0;
}

// Drops a CR only when an LF follows it, so "a\r\nb\rc" becomes "a\nb\rc".
std::string CrLfToLfText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

void WriteLineColumns(TSheetWriter& w, const TStyles& s, const TLineRow& line, int index, int upper,
                      int remarksColumn) {
    XlsSheetData& sheet = w.Sheet();
    // The spacer row above each line is made thin, and the upper and lower rows get equal heights.
    sheet.rowHeights[upper - 1] = 6.0;
    sheet.rowHeights[upper] = 13.5;
    sheet.rowHeights[upper + 1] = 13.5;
    w.Put(kColNumber, upper, static_cast<double>(index + 1), s.text);
    w.Put(kColId, upper, static_cast<double>(line.id), s.text);
    // The link cell is left empty but given the unlocked input style so it can be typed into.
    w.Put(kColLink, upper, {}, s.input);
    w.Text(kColWorkType, upper, line.workType, s.text);
    // The work type's lower cell gets an empty bordered cell; kind and item take the upper and
    // lower rows of one column, so neither is merged below.
    w.Put(kColWorkType, upper + 1, {}, s.text);
    w.Text(kColKind, upper, line.kind, s.text);
    w.Text(kColKind, upper + 1, line.item, s.text);
    w.Text(kColGrade, upper, line.grade, s.text);
    w.Text(kColUnit, upper, line.unit, s.text);
    double number = 0;
    // An amount that does not read as a number is written as an empty cell rather than as text.
    w.Put(kColAmount, upper, XlsReadsAsNumber(line.amount, &number) ? XlsValue(number) : XlsValue{},
          s.amount);
    w.Put(kColQuantity, upper, line.quantity.empty() ? XlsValue{} : XlsValue(ReadNumber(line.quantity)),
          s.quantity);
    w.Text(remarksColumn, upper, CrLfToLfText(line.remarks), s.input);
    // These columns span both rows of the line; the work type, kind and remarks columns are not
    // merged.
    for (const int column : {kColNumber, kColId, kColLink, kColGrade, kColUnit, kColAmount, kColQuantity})
        w.Merge(column, upper, column, upper + 1);
}

// Keeps `lines` by reference, so the vector must outlive the writer. styles_ is built from book_
// in the initialiser, which is only valid while book_ is declared before styles_.
class TInputSheetWriter {
public:
    TInputSheetWriter(const TCover& cover, const std::vector<TLineRow>& lines, const std::string& password,
                      const TInputSheetProgress& progress)
        : cover_(cover), lines_(lines), password_(password), progress_(progress), styles_(MakeStyles(book_)) {
    }

    // Pairs are clamped to 1..kInputSheetPeriods, and remarks follow the last pair (3 periods:
    // pairs in columns 10 to 15, remarks in 16). Returns false when progress asks to stop; the
    // partly written book is then never saved.
    bool WritePeriods(int periodCount) {
        XlsSheetData& sheet = book_.sheets.emplace_back();
        sheet.name = std::string(kPeriodSheetName);
        TSheetWriter w(book_, sheet);
        const int pairs = std::clamp(periodCount, 1, kInputSheetPeriods);
        const int remarks = kColFirstData + 2 * pairs;
        Begin(w, remarks);
        for (int k = 1; k <= pairs; ++k) {
            const int c = kColFirstData + 2 * (k - 1);
            w.Text(c, kHeaderRow, fmt::format("期間{}", k), styles_.header);
            w.Put(c + 1, kHeaderRow, {}, styles_.header);
            w.Merge(c, kHeaderRow, c + 1, kHeaderRow);
            w.Text(c, kHeaderRow + 1, "開始", styles_.header);
            w.Text(c + 1, kHeaderRow + 1, "終了", styles_.header);
            w.Merge(c, kHeaderRow + 1, c, kHeaderRow + 3);
            w.Merge(c + 1, kHeaderRow + 1, c + 1, kHeaderRow + 3);
            sheet.colWidths[c] = sheet.colWidths[c + 1] = 8.0;
        }
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const int upper = UpperRow(i);
            WriteLineColumns(w, styles_, lines_[i], static_cast<int>(i), upper, remarks);
            for (int k = 1; k <= pairs; ++k) {
                const int c = kColFirstData + 2 * (k - 1);
                WriteSpan(w, c, upper, lines_[i].upper, k);
                WriteSpan(w, c, upper + 1, lines_[i].lower, k);
            }
            if (!Step(i)) return false;
        }
        AddWholeNumberRule(sheet);
        return true;
    }

    // Days run from the first of the start's month to the end of the month after the end's month.
    // Start 2024-04-10 and end 2024-06-20 give 2024-04-01 to 2024-07-31: 122 days, with remarks in
    // column 132. Progress continues from the periods sheet by counting from lines_.size().
    bool WriteBars(const TCalendarTables& tables, TCoHoliday_List& suppressions) {
        XlsSheetData& sheet = book_.sheets.emplace_back();
        sheet.name = std::string(kBarSheetName);
        TSheetWriter w(book_, sheet);
        const TDate first = TDate::FromYmd(cover_.start.Year(), cover_.start.Month(), 1);
        const TDate afterEnd = AddMonths(TDate::FromYmd(cover_.end.Year(), cover_.end.Month(), 1), 1);
        const TDate last = afterEnd + (DaysInMonth(afterEnd.Year(), afterEnd.Month()) - 1);
        const int days = last - first + 1;
        const int remarks = kColFirstData + days;
        Begin(w, remarks);
        WriteDayHeader(w, tables, suppressions, first, days);
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const int upper = UpperRow(i);
            WriteLineColumns(w, styles_, lines_[i], static_cast<int>(i), upper, remarks);
            FillDays(w, upper, lines_[i].upper, first, days, styles_.upperBar);
            FillDays(w, upper + 1, lines_[i].lower, first, days, styles_.lowerBar);
            if (!Step(lines_.size() + i)) return false;
        }
        AddWholeNumberRule(sheet);
        return true;
    }

    // Any write error becomes an EWorkbookImportError whose message ends with the underlying error
    // text.
    void Save(const std::string& path) {
        try {
            WriteXlsx(book_, path);
        } catch (const std::exception& e) {
            throw EWorkbookImportError(std::string("Excelのファイルを作成出来ませんでした。\n") + e.what());
        }
    }

private:
    static int UpperRow(std::size_t index) { return kFirstLineRow + 1 + 3 * static_cast<int>(index); }

    // Reports done + 1 out of 2 × lines (both sheets). With no callback, writing always continues.
    bool Step(std::size_t done) {
        return !progress_ || progress_(static_cast<int>(done + 1), static_cast<int>(2 * lines_.size()));
    }

    // Whole quantities show without a decimal point, as on the schedule workbook.
    void AddWholeNumberRule(XlsSheetData& sheet) const {
        if (lines_.empty()) return;
        XlsConditionalFormat rule;
        rule.range = fmt::format("I{}:I{}", UpperRow(0), UpperRow(lines_.size() - 1) + 1);
        rule.type = "expression";
        rule.formula = fmt::format("RIGHT(TEXT(I{},\"0.#\"),1)=\".\"", UpperRow(0));
        rule.numFormat = "#,###";
        sheet.conditions.push_back(std::move(rule));
    }

    // The same preamble on both sheets: default style, protection, cover and header, with the
    // remarks column set by the caller.
    void Begin(TSheetWriter& w, int remarks) {
        w.Sheet().defaultStyle = styles_.plain;
        WriteSheetDefaults(w.Sheet(), password_);
        WriteCover(w, styles_, cover_);
        WriteTableHeader(w, styles_, remarks);
    }

    // Both cells are written even when the line has no period k, so the empty cells still carry
    // the unlocked date style.
    void WriteSpan(TSheetWriter& w, int column, int row, const std::map<int, TDateSpan>& spans, int k) {
        const auto it = spans.find(k);
        const auto serial = [](TDate d) { return XlsValue(static_cast<double>(d.Serial())); };
        w.Put(column, row, it == spans.end() ? XlsValue{} : serial(it->second.first), styles_.date);
        w.Put(column + 1, row, it == spans.end() ? XlsValue{} : serial(it->second.second), styles_.date);
    }

    // Row 12 stays blank. Row 13 shows the year on the first column and on 1 January, row 14 the
    // month on the first column and on each 1st, and row 15 the day number. Year and month cells
    // are merged over each run that ends at a change or at the last day. Every day column gets
    // width 2 and the unlocked inputDay style, so unwritten cells stay editable.
    void WriteDayHeader(TSheetWriter& w, const TCalendarTables& tables, TCoHoliday_List& suppressions,
                        TDate first, int days) {
        TCalendarCoEx calendar(&tables.Holidays, &tables.Sixdays);
        XlsSheetData& sheet = w.Sheet();
        int yearStart = kColFirstData, monthStart = kColFirstData;
        for (int i = 0; i < days; ++i) {
            const TDate day = first + i;
            const int c = kColFirstData + i;
            sheet.colWidths[c] = 2.0;
            sheet.colStyles[c] = styles_.inputDay;
            w.Put(c, kHeaderRow, {}, styles_.dayPlain);
            w.Put(c, kHeaderRow + 1,
                  (day.Day() == 1 && day.Month() == 1) || i == 0 ? XlsValue(double(day.Year())) : XlsValue{},
                  styles_.dayPlain);
            w.Put(c, kHeaderRow + 2, day.Day() == 1 || i == 0 ? XlsValue(double(day.Month())) : XlsValue{},
                  styles_.dayPlain);
            bool suppressed = false;
            // Only enabled suppressions count; the first one covering the day ends the search.
            for (int s = 0; s < suppressions.Count() && !suppressed; ++s)
                suppressed = suppressions.Item(s)->Enabled && suppressions.Item(s)->Covers(day);
            // Day 0 (Sunday) or a calendar holiday is red. Saturday (6) is blue unless it is also
            // a holiday, in which case red wins.
            const bool red = day.DayOfWeek() == 0 || calendar.IsHoliday(day);
            XlsStyle style = StyleAt(suppressed ? styles_.daySuppressed : styles_.dayPlain);
            if (red || day.DayOfWeek() == 6) style.font.color = XlsColor::Rgb(red ? kRed : kBlue);
            w.Put(c, kHeaderRow + 3, static_cast<double>(day.Day()), book_.InternStyle(style));
            const bool lastDay = i + 1 == days;
            const TDate next = day + 1;
            if (lastDay || next.Year() != day.Year()) {
                w.Merge(yearStart, kHeaderRow + 1, c, kHeaderRow + 1);
                yearStart = c + 1;
            }
            if (lastDay || next.Month() != day.Month()) {
                w.Merge(monthStart, kHeaderRow + 2, c, kHeaderRow + 2);
                monthStart = c + 1;
            }
        }
    }

    // Returns a copy, so the caller can change it and intern a new style.
    XlsStyle StyleAt(int index) const { return book_.styles[static_cast<std::size_t>(index)]; }

    // Each span is clipped to the sheet's days, and the period number is ignored. A span ending
    // before `first` writes nothing, and one running past the last day stops at d - first == days.
    void FillDays(TSheetWriter& w, int row, const std::map<int, TDateSpan>& spans, TDate first, int days,
                  int style) {
        for (const auto& [k, span] : spans)
            for (TDate d = std::max(span.first, first); d <= span.second && d - first < days; d += 1)
                w.Put(kColFirstData + (d - first), row, {}, style);
    }

    TCover cover_;
    const std::vector<TLineRow>& lines_;
    std::string password_;
    TInputSheetProgress progress_;
    XlsWorkbook book_;
    TStyles styles_;
};

// A missing or unreadable start becomes today. A missing end becomes the start, and an end before
// the start is raised to the start, so end - start is never negative.
TCover CoverOf(const TXMLTag& doc) {
    XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    TCover c;
    c.name = doc.ReadText(cover, tag::ContractName);
    c.business = doc.ReadText(cover, tag::BusinessCategory);
    c.category = doc.ReadText(cover, tag::ConstructionCategory);
    const auto start = ReadDocumentDate(doc.ReadText(cover, tag::PeriodFrom));
    const auto end = ReadDocumentDate(doc.ReadText(cover, tag::PeriodTo));
    c.start = start.value_or(TDate::Today());
    c.end = std::max(end.value_or(c.start), c.start);
    return c;
}

// --- reading ---

// What one row of a filled-in sheet holds: the date pair of each column pair on the periods sheet,
// the runs of marked days on the bar-chart sheet.
struct TRowSpans {
    // Only one member is filled, chosen by the reader's mode: `pairs` on the periods sheet, `runs`
    // on the bar-chart sheet.
    TPeriodSpans pairs;
    TSpanList runs;
};

// key and words are set in ImportInputSheet after reading. `matched` is set by Match, so each item
// is given to at most one line.
struct TESTrItem {
    int number = 0;
    std::int32_t lineId = 0;
    std::string link, workType, kind, item, grade, unit, amount, quantity, remarks;
    TRowSpans upper, lower;
    std::string key;
    std::shared_ptr<TtList_Words> words = std::make_shared<TtList_Words>();
    bool matched = false;
};

// A numeric cell that reads as a date is formatted YYYY/MM/DD, the same form CoverMatches builds
// from the cover. Anything else falls back to the cell's text.
std::string CellDateText(const TSheetCells& cells, int column, int row) {
    const XlsValue value = cells.Value(column, row);
    if (std::holds_alternative<double>(value)) {
        const auto date = cells.Date(column, row);
        return date ? FormatDate(*date, "YYYY/MM/DD") : cells.Text(column, row);
    }
    return cells.Text(column, row);
}

// Every label must be found and the cell to its right must equal the open document's value
// exactly; one missing label or a single differing character rejects the sheet.
bool CoverMatches(const TSheetCells& cells, const TCover& cover) {
    const TXlsCellList labels(cells, 1, 2, 26, 11);
    const std::string expected[] = {cover.name, cover.business, cover.category,
                                    FormatDate(cover.start, "YYYY/MM/DD"),
                                    FormatDate(cover.end, "YYYY/MM/DD")};
    for (int i = 0; i < 5; ++i) {
        const auto at = labels.Find(kCoverLabels[i]);
        if (!at) return false;
        const std::string text =
            i < 3 ? cells.Text(at->column + 1, at->row) : CellDateText(cells, at->column + 1, at->row);
        if (text != expected[i]) return false;
    }
    return true;
}

class TInputSheetReader {
public:
    // The mode comes from the sheet name alone: a name containing 期間 is read as date pairs, any
    // other as a bar chart.
    TInputSheetReader(const XlsWorkbook& book, const XlsSheetData& sheet, const std::string& name)
        : cells_(book, sheet), periodsMode_(name.find("期間") != std::string::npos) {}

    bool PeriodsMode() const { return periodsMode_; }
    // The periods sheet's column pairs.
    int Pairs() const { return (last_ - first_ + 1) / 2; }
    // The bar-chart sheet's first and last day.
    TDate FirstDay() const { return base_; }
    TDate LastDay() const { return base_ + (last_ - first_); }

    std::vector<TESTrItem> Read() {
        int lastColumn = 1;
        const XlsSheetData& sheet = cells_.Sheet();
        // The loop stops at the first cell beyond row 15, which relies on the cell keys being
        // ordered by row first.
        for (auto it = sheet.cells.begin(); it != sheet.cells.end() && XlsSheetData::KeyRow(it->first) <= 15;
             ++it)
            lastColumn = std::max(lastColumn, XlsSheetData::KeyCol(it->first));
        const TXlsCellList headers(cells_, 1, 1, lastColumn, 15);
        const auto number = headers.Find("№");
        const auto quantity = headers.Find("数量");
        // Without both № and 数量 headers the sheet yields no rows.
        if (!number || !quantity) return {};
        for (std::size_t i = 0; i < std::size(kHeaders); ++i)
            if (const auto at = headers.Find(kHeaders[i].text)) columns_[i] = at->column;
        // Data columns start right after 数量 and end just before 摘要, which is searched right to
        // left on the 数量 header row. If it is not found, remarks are taken from the column two to
        // the right.
        first_ = quantity->column + 1;
        int remarks = quantity->column + 2;
        for (int c = lastColumn; c > quantity->column; --c)
            if (cells_.Text(c, quantity->row) == kRemarksHeader) {
                remarks = c;
                break;
            }
        remarks_ = remarks;
        last_ = remarks - 1;
        // In bar mode, the first day column's three header cells below 数量 hold the year, month and
        // day that WriteDayHeader wrote for its first column. If they are not a valid date, the
        // sheet yields no rows.
        if (!periodsMode_) {
            const auto year = ReadInteger(cells_.NumberText(first_, quantity->row + 1));
            const auto month = ReadInteger(cells_.NumberText(first_, quantity->row + 2));
            const auto day = ReadInteger(cells_.NumberText(first_, quantity->row + 3));
            const auto base =
                TDate::TryFromYmd(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
            if (!base) return {};
            base_ = *base;
        }
        // Starts four rows below the № header, at the first line's spacer row.
        return ReadRows(number->row + 4);
    }

private:
    // Zero means the header was not found; Text then returns an empty string for that column.
    int Col(Column c) const { return columns_[static_cast<std::size_t>(c - 1)]; }
    std::string Text(Column c, int row) const {
        return Col(c) > 0 ? cells_.Text(Col(c), row) : std::string();
    }

    // The row advances by one each time, so spacer and lower rows are visited too. They count as
    // empty when they have no № or no names, and any line resets the count. The item name is read
    // from the kind column's next row. A missing kind takes the work type, and a missing item
    // takes the kind. Without an ID column lineId stays 0.
    std::vector<TESTrItem> ReadRows(int row) {
        std::vector<TESTrItem> items;
        for (int empty = 0; empty < kEmptyRowsEnd; ++row) {
            TESTrItem item;
            const std::string number = Text(kColNumber, row);
            item.workType = Text(kColWorkType, row);
            item.kind = Text(kColKind, row);
            item.item = Text(kColKind, row + 1);
            item.unit = Text(kColUnit, row);
            if (number.empty() ||
                (item.workType.empty() && item.kind.empty() && item.item.empty() && item.unit.empty())) {
                ++empty;
                continue;
            }
            empty = 0;
            if (item.kind.empty()) item.kind = item.workType;
            if (item.item.empty()) item.item = item.kind;
            item.number = static_cast<int>(ReadInteger(number));
            item.lineId = Col(kColId) > 0
                              ? static_cast<std::int32_t>(ReadInteger(cells_.NumberText(Col(kColId), row)))
                              : 0;
            item.link = Text(kColLink, row);
            item.grade = Text(kColGrade, row);
            item.amount = Text(kColAmount, row);
            item.quantity = Text(kColQuantity, row);
            item.remarks = cells_.Text(remarks_, row);
            item.upper = RowSpans(row);
            item.lower = RowSpans(row + 1);
            items.push_back(std::move(item));
        }
        return items;
    }

    TRowSpans RowSpans(int row) const {
        TRowSpans out;
        if (periodsMode_)
            out.pairs = DatePairs(row);
        else
            out.runs = JoinedSpans(MarkedDays(row));
        return out;
    }

    // Pair k (from 1) of the period columns holds period k.
    TPeriodSpans DatePairs(int row) const {
        TPeriodSpans out;
        for (int c = first_, k = 1; c + 1 <= last_; c += 2, ++k) {
            auto start = cells_.Date(c, row);
            auto end = cells_.Date(c + 1, row);
            if (!start && !end) continue;
            if (!start) start = end;
            if (!end) end = start;
            out[k] = {std::min(*start, *end), std::max(*start, *end)};
        }
        return out;
    }

    // Every day cell filled with a colour other than pure white is a day of work.
    TSpanList MarkedDays(int row) const {
        TSpanList out;
        const XlsSheetData& sheet = cells_.Sheet();
        const auto end = sheet.cells.upper_bound(XlsSheetData::Key(last_, row));
        for (auto it = sheet.cells.lower_bound(XlsSheetData::Key(first_, row)); it != end; ++it) {
            const int c = XlsSheetData::KeyCol(it->first);
            const auto fill = cells_.FillRgb(c, row);
            if (!fill || *fill == kWhite) continue;
            const TDate day = base_ + (c - first_);
            out.emplace_back(day, day);
        }
        return out;
    }

    TSheetCells cells_;
    bool periodsMode_;
    std::array<int, std::size(kHeaders)> columns_{};
    int first_ = 0, last_ = 0, remarks_ = 0;
    TDate base_;
};

// "%s|%s|%s|%s" of the names, numbered among equal keys so that repeated names stay distinct.
class TESNmList {
public:
    std::string Key(const std::string& workType, const std::string& kind, const std::string& item,
                    const std::string& grade) {
        const std::string base = fmt::format("{}|{}|{}|{}", workType, kind, item, grade);
        return fmt::format("{}|{:04d}", base, counts_[base]++);
    }

private:
    std::map<std::string, int> counts_;
};

// One level-4 schedule line with its key, tokens and the sheet item Match assigns to it, or null
// if none.
struct TDocLine {
    TSlObj* line;
    std::string key;
    std::shared_ptr<TtList_Words> words = std::make_shared<TtList_Words>();
    TESTrItem* item = nullptr;
};

constexpr int kSimilarityFlags = kSimilarityEditJaro;

// The first pass pairs each line with the first unmatched item carrying its line number, if that
// item's key is equal or it scores at least 100. The second pass gives each line still without an
// item the unmatched item scoring strictly above 90; on a tie the earlier item is kept. Lines are
// taken in row order, so an earlier line wins a contested item.
void Match(std::vector<TDocLine>& lines, std::vector<TESTrItem>& items) {
    std::multimap<std::int32_t, TESTrItem*> byId;
    for (TESTrItem& item : items)
        byId.emplace(item.lineId, &item);
    for (TDocLine& line : lines) {
        const auto [from, to] = byId.equal_range(line.line->number);
        for (auto it = from; it != to && !line.item; ++it) {
            TESTrItem* item = it->second;
            if (item->matched) continue;
            if (item->key == line.key || Score(kSimilarityFlags, *line.words, *item->words) >= 100) {
                item->matched = true;
                line.item = item;
            }
        }
    }
    for (TDocLine& line : lines) {
        if (line.item) continue;
        TESTrItem* best = nullptr;
        double bestScore = 90;
        for (TESTrItem& item : items) {
            if (item.matched) continue;
            const double score = Score(kSimilarityFlags, *line.words, *item.words);
            if (score > bestScore) {
                bestScore = score;
                best = &item;
            }
        }
        if (best) {
            best->matched = true;
            line.item = best;
        }
    }
}

using TShownPeriods = std::map<std::pair<std::int32_t, int>, TDateSpan>; // by line 番号 and period

// The start a period's links give, as the schedule derives it: from the predecessors' dates in the
// schedule, or from the sheet's for a predecessor the sheet shows that is not yet placed there.
std::int64_t LinkedStart(TScheduleModel& model, const TDtObj& period, const TShownPeriods& shown,
                         TDate base) {
    // With linkPoint 0 the result is the latest predecessor start, otherwise the latest
    // predecessor end, plus linkDays. Starts 10 and 14 with ends 20 and 18, linkPoint 1 and
    // linkDays 2 give 22. A predecessor not in the schedule counts as 0 unless the sheet shows it.
    std::int64_t latestStart = 0;
    std::int64_t latestEnd = 0;
    bool first = true;
    for (const auto& link : period.predecessors) {
        TSlObj* line = nullptr;
        TDtObj* p = nullptr;
        std::int64_t s = 0;
        std::int64_t e = 0;
        if (model.FindLinePeriod(model.View(), link->line, link->period, line, p)) {
            s = ReadInteger(p->start);
            e = ReadInteger(p->end);
        }
        const auto typed = shown.find({link->line, link->period});
        // The sheet's dates replace the schedule's only when the starts differ, and then both
        // start and end are taken from the sheet.
        if (typed != shown.end() && s != DayOfDate(base, typed->second.first).value) {
            s = DayOfDate(base, typed->second.first).value;
            e = DayOfDate(base, typed->second.second).value;
        }
        latestStart = first ? s : std::max(latestStart, s);
        latestEnd = first ? e : std::max(latestEnd, e);
        first = false;
    }
    return (period.linkPoint == 0 ? latestStart : latestEnd) + period.linkDays;
}

// The actual schedule records what happened: a period the sheet shows keeps the start the sheet
// gives it; where its links would place it elsewhere, it loses them.
void KeepActualDates(TCoEditWorkspace& ws, const TShownPeriods& shown, TDate base) {
    TScheduleModel& model = ws.Model();
    // This only runs when the view edits the actual slot, whichever slot the import wrote.
    if (EditedSlot(model.View()) != Slot::Actual) return;
    // Each pass clears links, so at most shown.size() passes can find something. The loop returns
    // as soon as a pass detaches nothing. Recomputing between passes lets later passes judge
    // linked starts on the moved dates.
    for (std::size_t pass = 0; pass <= shown.size(); ++pass) {
        // Judged on one state of the schedule, then detached together.
        std::vector<std::pair<TDtObj*, std::int64_t>> detach;
        for (const auto& [key, span] : shown) {
            TSlObj* line = nullptr;
            TDtObj* period = nullptr;
            if (!model.FindLinePeriod(model.View(), key.first, key.second, line, period) ||
                period->predecessors.Empty())
                continue;
            const std::int64_t start = DayOfDate(base, span.first).value;
            if (LinkedStart(model, *period, shown, base) != start) detach.emplace_back(period, start);
        }
        if (detach.empty()) return;
        for (auto& [period, start] : detach) {
            // Clearing the predecessors and writing the sheet's day number as the start leaves the
            // period where the sheet put it.
            period->predecessors.Clear();
            period->start = WriteInteger(start);
        }
        ws.Recompute();
    }
}

// Only the cover's first history with 番号 0 is touched. Its period count is only raised, never
// lowered, and a missing count is read as 1.
void RaisePeriodCount(TXMLTag& doc, int count) {
    XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    for (XmlNode h = doc.FindTag(cover, tag::History); h; h = TXMLTag::NextSameTag(h))
        if (TXMLTag::ReadAttrInt(h, tag::AttrNumber, 0) == 0) {
            if (doc.ReadTextInt(h, tag::PeriodCount, 1) < count) doc.WriteTextInt(h, count, tag::PeriodCount);
            return;
        }
}

} // namespace

// An empty stored value falls back to the default, just like a missing key.
std::string InputSheetPassword(const TIniFile& settings) {
    const std::string value = settings.ReadString("入力シート", "保護パスワード", kPasswordDefault);
    return value.empty() ? std::string(kPasswordDefault) : value;
}

// Compares byte by byte against ASCII characters, so the bytes of multi-byte characters never
// match and pass through unchanged. "A/B.C" becomes "A／B．C_入力シート", with no extension added.
std::string InputSheetFileName(std::string_view contractName) {
    static const std::pair<std::string_view, std::string_view> kReplace[] = {
        {"\\", "￥"}, {"/", "／"}, {":", "："}, {".", "．"}, {";", "；"}, {"*", "＊"},
        {"?", "？"},  {"\"", "”"}, {"<", "＜"}, {">", "＞"}, {"|", "｜"}};
    std::string out;
    for (char ch : contractName) {
        bool replaced = false;
        for (const auto& [from, to] : kReplace)
            if (from.front() == ch) {
                out += to;
                replaced = true;
                break;
            }
        if (!replaced) out += ch;
    }
    return out + "_入力シート";
}

// The document is synced first so edits are exported, and the cover's start is the base for all
// dates. Returns false, with nothing saved, when progress cancels either sheet.
bool ExportInputSheet(TCoEditWorkspace& ws, const std::string& path, const std::string& password,
                      const TInputSheetProgress& progress) {
    ws.SyncDocument();
    const TCover cover = CoverOf(ws.Document());
    const std::vector<TLineRow> lines = CollectLines(ws, cover.start);
    TInputSheetWriter writer(cover, lines, password, progress);
    if (!writer.WritePeriods(ws.Model().PeriodCount())) return false;
    if (!writer.WriteBars(ws.CalendarTables(), ws.Suppressions())) return false;
    writer.Save(path);
    return true;
}

TInputSheetTarget InputSheetTargetOf(TViewMode view) {
    return IsActualMode(view) ? TInputSheetTarget::Actual : TInputSheetTarget::Implementation;
}

std::string_view InputSheetTargetText(TInputSheetTarget target) {
    return target == TInputSheetTarget::Actual ? "実績工程(下段から取得)" : "実施工程(上段から取得)";
}

// Only the cover window is loaded, without drawings. Throws, naming the file, when no sheet's
// cover matches the open document.
std::vector<std::string> InputSheetCandidates(TCoEditWorkspace& ws, const std::string& path) {
    // Only the cover area of each sheet: its labels and the cells to their right.
    XlsxScope scope;
    scope.window = XlsRect{1, 1, 27, 11};
    scope.drawings = false;
    const XlsWorkbook book = OpenWorkbookFile(path, "。", scope);
    const TCover cover = CoverOf(ws.Document());
    std::vector<std::string> out;
    for (const XlsSheetData& sheet : book.sheets)
        if (CoverMatches(TSheetCells(book, sheet), cover)) out.push_back(sheet.name);
    if (out.empty())
        throw EWorkbookImportError("工事情報等に該当する工程表データが見つかりません。\r\n"
                                   "工事名称、事業区分、工事区分、工期が正しいかご確認ください。\r\n[" +
                                   path + "]");
    return out;
}

// Loads only the chosen sheet. The target decides whether each matched line takes the sheet's
// lower row (actual) or upper row (implementation).
TInputSheetResult ImportInputSheet(TCoEditWorkspace& ws, const std::string& path,
                                   const std::string& sheetName, TInputSheetTarget target,
                                   const TInputSheetProgress& progress) {
    XlsxScope scope;
    scope.sheets = {sheetName};
    scope.drawings = false;
    const XlsWorkbook book = OpenWorkbookFile(path, "。", scope);
    const XlsSheetData& sheet = SheetNamed(book, sheetName);
    ws.SyncDocument();
    TXMLTag& doc = ws.Document();
    const TCover cover = CoverOf(doc);
    TInputSheetReader reader(book, sheet, sheetName);
    std::vector<TESTrItem> items = reader.Read();
    TESNmList itemKeys;
    for (TESTrItem& item : items) {
        item.key = itemKeys.Key(item.workType, item.kind, item.item, item.grade);
        Tokenize(item.key, *item.words);
    }
    std::vector<TDocLine> lines;
    TESNmList lineKeys;
    for (TSlObj* line : ws.Model().Rows()) {
        if (!IsScheduleLine(line) || line->node->level != 4) continue;
        TDocLine d{line, lineKeys.Key(AncestorName(line->node, 2), AncestorName(line->node, 1),
                                      line->node->name, line->node->grade)};
        Tokenize(d.key, *d.words);
        lines.push_back(std::move(d));
    }
    Match(lines, items);

    TInputSheetResult result;
    result.itemsRead = static_cast<int>(items.size());
    const Slot slot = target == TInputSheetTarget::Actual ? Slot::Actual : Slot::Implementation;
    TVariantPeriods periods(doc, slot, ws.Suppressions(), cover.start);
    TShownPeriods shown;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TDocLine& line = lines[i];
        // Cancelling stops further lines but keeps those already applied; if any line changed, the
        // steps after the loop still run.
        if (progress && !progress(static_cast<int>(i + 1), static_cast<int>(lines.size()))) break;
        if (!line.item) continue;
        ++result.linesMatched;
        const TRowSpans& row = target == TInputSheetTarget::Actual ? line.item->lower : line.item->upper;
        XmlNode element = line.line->Element();
        const TPeriodSpans stored = StoredPeriodSpans(doc, element, slot, cover.start);
        const TPeriodEdits edits = reader.PeriodsMode()
                                       ? EditsFromPairs(row.pairs, stored, reader.Pairs())
                                       : EditsFromRuns(row.runs, stored, reader.FirstDay(), reader.LastDay());
        if (periods.Apply(element, edits)) ++result.linesChanged;
        // Every period the edits show is recorded, changed or not, so KeepActualDates can compare
        // links against the sheet.
        for (const auto& [k, span] : edits.shown)
            shown[{line.line->number, k}] = span;
    }
    // The order matters: the period count is raised in the document, the document is reloaded into
    // the model, and only then are links checked on the recomputed schedule.
    if (result.linesChanged > 0) {
        RaisePeriodCount(doc, periods.HighestNumber());
        ws.ReloadDocument();
        KeepActualDates(ws, shown, cover.start);
    }
    return result;
}

// Two digits with a leading zero: 3 gives "03".
std::string TCoESheetDlgForm::NumberText(int index) {
    return fmt::format("{:02d}", index);
}

// Returns the first problem as a message, or an empty string once a sheet is selected in range and
// a kind is chosen.
std::string TCoESheetDlgForm::CheckOk() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(sheets_.size()))
        return "取り込みを行うシートを選択してください。";
    if (!choice_) return "取り込みを行う実施工程の種類を選択してください。";
    return {};
}

} // namespace kivora

/*
 * Reads a provisional or schedule workbook into an XML document and applies a schedule workbook to
 * the workspace's lines. TWorkbookReader finds the cover and table labels by text in the sheet's
 * header area, writes the cover and its history, then walks the table rows building a four-level
 * line tree, giving each level-4 line a history numbered 0 with its values and the periods read
 * from column groups; the provisional kind then adds the 準備工 and 後片付け工 chains, the period count,
 * the rate and suppression periods, and renumbers. A provisional import adopts the whole built
 * document once confirmed; a schedule import matches entries to the model's rows by names and
 * occurrence and copies only the values that changed into the edited slot.
 */
#include "core/exchange/books/WorkbookImport.h"

#include "core/common/LibCSV.h"
#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/DayNumber.h"
#include "core/schedule/ScheduleModel.h"
#include "core/workbook/XlsAddress.h"
#include "core/workbook/XlsBook.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <tuple>

namespace kivora {
namespace {

struct TCoverLabel {
    // The value cell lies this many columns right of the label cell.
    std::string_view label;
    int offset;
};

// Where each kind keeps its table and cover, and which fields a period has.
struct TWorkbookLayout {
    std::string_view sheet;
    // Labels are looked up in columns 1 to this column, rows 2 to 15.
    int lastHeaderColumn;
    // 工事名称, 事業区分, 工事区分, 工期自, 工期至, 日数, 直接工事費, 準備工, 後片付け工, 雨休率
    std::array<TCoverLabel, 10> cover;
    // How many period column groups each entry row has.
    int periods;
    // Fields of a period lie in consecutive columns from the period's first column, in this order.
    std::vector<std::string_view> periodFields; // from 開始 on
};

const TWorkbookLayout& LayoutOf(TWorkbookKind kind) {
    static const TWorkbookLayout provisional{"工程表作成用",
                                             47,
                                             {{{"工事名称", 1},
                                               {"事業区分", 1},
                                               {"工事区分", 1},
                                               {"工期　自", 1},
                                               {"工期　至", 1},
                                               {"工期日数（至-自）", 1},
                                               {"直接工事費（円）", 3},
                                               {"準備工（日数）", 3},
                                               {"後片付け工（日数）", 3},
                                               {"雨休率(係数)", 3}}},
                                             5,
                                             {tag::Start, tag::Days, tag::Crews, tag::Critical}};
    static const TWorkbookLayout schedule{"工程表データ",
                                          22,
                                          {{{"工事名称", 1},
                                            {"事業区分", 1},
                                            {"工事区分", 1},
                                            {"工期 自", 1},
                                            {"工期 至", 1},
                                            {"工期日数（至-自）", 1},
                                            {"直接工事費(円)", 1},
                                            {"準備工(日数)", 1},
                                            {"後片付け工(日数)", 1},
                                            {"雨休率(係数)", 1}}},
                                          1,
                                          {tag::Start, tag::Days, tag::Added, tag::Crews, tag::Critical}};
    // Any kind other than Provisional reads with the schedule layout.
    return kind == TWorkbookKind::Provisional ? provisional : schedule;
}

// The provisional workbook's sheet of suppression periods.
constexpr std::string_view kAdminSheet = "管理者用";
// Period k begins 7 columns after period k-1: with 期間1 at column 20, period 3 begins at column 34.
constexpr int kPeriodStride = 7;
// The table ends after 10 rows in a row with no 工種, 種別 or 単位 text.
constexpr int kEmptyRowsEnd = 10;
constexpr int kChainLevels = 4;

class TWorkbookReader {
public:
    // Members are initialised in declaration order, so layout_ is set before cells_ opens
    // layout_.sheet, and cells_ before labels_ scans it; SheetNamed throws when the sheet is
    // missing.
    TWorkbookReader(const XlsWorkbook& book, TWorkbookKind kind, TXMLTag& doc,
                    std::vector<TWorkbookEntry>* entries)
        : book_(book), kind_(kind), layout_(LayoutOf(kind)), cells_(book, SheetNamed(book, layout_.sheet)),
          labels_(cells_, 1, 2, layout_.lastHeaderColumn, 15), doc_(doc), entries_(entries) {}

    // The file name is the workbook's stem plus ".XML", so "工程表.xlsx" gives "工程表.XML".
    void Read(const std::string& path) {
        doc_.NewDocument();
        cover_ = doc_.AddTag(doc_.RootTag(), tag::Cover);
        block_ = doc_.AddTag(doc_.RootTag(), tag::Breakdown);
        doc_.WriteText(cover_, std::filesystem::path(path).stem().string() + ".XML", tag::FileName);
        // The cover is read first because the table names its level-1 line after category_; Finish
        // comes last as it needs the largest period and the day counts read before.
        ReadCover();
        ReadTable();
        if (kind_ == TWorkbookKind::Provisional) Finish();
    }

private:
    // The value cell of a cover label, or none when the label is missing.
    std::optional<TXlsCellList::Position> CoverCell(int index) const {
        const TCoverLabel& label = layout_.cover[static_cast<std::size_t>(index)];
        auto at = labels_.Find(label.label);
        // With a provisional workbook, a 直接工事費 label at column 5 gives its value from column 8.
        if (at) at->column += label.offset;
        return at;
    }
    std::string CoverText(int index) const {
        const auto at = CoverCell(index);
        if (!at) return {};
        const XlsValue value = cells_.Value(at->column, at->row);
        // A number cell is taken as a plain number text, not its formatted display, so a cost
        // shown with separators is stored without them.
        if (std::holds_alternative<double>(value)) return cells_.NumberText(at->column, at->row);
        return cells_.Text(at->column, at->row);
    }
    std::string CoverDate(int index) const {
        const auto at = CoverCell(index);
        const auto date = at ? cells_.Date(at->column, at->row) : std::nullopt;
        // A missing label or a cell that is not a readable date gives an empty text.
        return date ? FormatDocumentDate(*date) : std::string();
    }

    void ReadCover() {
        // Kept because it names the level-1 line of every ordinary entry.
        category_ = CoverText(2);
        const std::pair<std::string_view, std::string> texts[] = {
            {tag::ContractName, CoverText(0)},      {tag::BusinessCategory, CoverText(1)},
            {tag::ConstructionCategory, category_}, {tag::PeriodFrom, CoverDate(3)},
            {tag::PeriodTo, CoverDate(4)},          {tag::PeriodDays, CoverText(5)},
            {tag::DirectCost, CoverText(6)}};
        for (const auto& [name, text] : texts)
            doc_.WriteTextOrDelete(cover_, text, name);
        // Held until Finish, which writes them only for the provisional kind.
        preparationDays_ = ReadInteger(CoverText(7));
        clearingUpDays_ = ReadInteger(CoverText(8));
        rate_ = ReadNumber(CoverText(9));
        // The cover history numbered 0 copies the period dates just written.
        history_ = doc_.AddTag(cover_, tag::History);
        TXMLTag::WriteAttrInt(history_, 0, tag::AttrNumber);
        doc_.WriteText(history_, doc_.ReadText(cover_, tag::PeriodFrom), tag::HistoryStart);
        doc_.WriteText(history_, doc_.ReadText(cover_, tag::PeriodTo), tag::HistoryEnd);
    }

    struct Columns {
        int number = 0, workType = 0, kind = 0, unit = 0, quantity = 0, dailyWork = 0, standardDays = 0,
            rate = 0, period = 0;
    };

    int Column(std::string_view label) const {
        const auto at = labels_.Find(label);
        // A missing label gives column 0, which every reader here treats as no column.
        return at ? at->column : 0;
    }

    // How the entries of the table take their rows.
    enum class TEntryRows {
        Pair,            // names over two rows, the values in the upper row (a table kept by hand)
        PairValuesBelow, // the upper row compares, the lower row holds the edited schedule
        Single,          // one row per entry: the 細別 in the 種別 column, no 種別
    };

    bool MergedOverTwoRows(int column, int row) const {
        const auto& merges = cells_.Sheet().merges;
        return std::any_of(merges.begin(), merges.end(), [&](const XlsRect& r) {
            // Only a merge starting at exactly this cell and ending one row below counts.
            return r.col1 == column && r.row1 == row && r.row2 == row + 1;
        });
    }

    // The rows of the schedule workbook's entries, judged by its first entry: the written
    // workbook merges the names of a line over its two rows and fills the lower row's values;
    // with one row per line the next line follows straight on; a table kept by hand names only
    // the 細別 in the row below the values.
    TEntryRows EntryRowsOf(const Columns& c, int first) const {
        // The provisional workbook always takes two rows per entry with its values in the upper
        // row.
        if (kind_ == TWorkbookKind::Provisional) return TEntryRows::Pair;
        if (MergedOverTwoRows(c.number, first) || MergedOverTwoRows(c.workType, first))
            return TEntryRows::PairValuesBelow;
        const auto filledBelow = [&](std::initializer_list<int> columns) {
            return std::any_of(columns.begin(), columns.end(), [&](int column) {
                return column > 0 && !cells_.Text(column, first + 1).empty();
            });
        };
        // A name or unit in the row below the first entry means that row is already the next
        // entry.
        if (filledBelow({c.number, c.workType, c.unit})) return TEntryRows::Single;
        // Values (quantity or the first period's first two columns) filled in the lower row mean
        // the lower row holds the schedule.
        if (filledBelow({c.quantity, c.period, c.period > 0 ? c.period + 1 : 0}))
            return TEntryRows::PairValuesBelow;
        return TEntryRows::Pair;
    }

    void ReadTable() {
        const auto number = labels_.Find("№");
        // Without a "№" label no entries are read.
        if (!number) return;
        const Columns c{number->column,         Column("工種"),   Column("上段：種別\n下段：細別"),
                        Column("単位"),         Column("数量"),   Column("日当り作業量"),
                        Column("標準作業日数"), Column("雨休率"), Column("期間1")};
        const auto text = [this](int column, int row) {
            return column > 0 ? cells_.Text(column, row) : std::string();
        };
        std::optional<TEntryRows> rows;
        int empty = 0;
        // Entries start three rows below the "№" label.
        for (int row = number->row + 3; empty < kEmptyRowsEnd;) {
            const std::string workType = text(c.workType, row);
            const std::string kindName = text(c.kind, row);
            const std::string unit = text(c.unit, row);
            // An entry names itself in its upper row; a lower-row name alone is the next entry's
            // upper row seen from the empty row above it.
            if (workType.empty() && kindName.empty() && unit.empty()) {
                ++empty;
                ++row;
                continue;
            }
            empty = 0;
            // The layout is judged once, from the first entry, and used for every later entry.
            if (!rows) rows = EntryRowsOf(c, row);
            // In two-row layouts the 細別 is the 種別 column of the row below; a one-row table puts
            // the 細別 in the 種別 column and names no 種別.
            TEntryNames names{workType, kindName, text(c.kind, row + 1), true};
            if (*rows == TEntryRows::Single) names = {workType, "", kindName, false};
            // Missing names take the name above them: an entry naming only 工種 "土工" gets 種別 and 細別
            // "土工" too.
            if (names.kind.empty()) names.kind = names.workType;
            if (names.item.empty()) names.item = names.kind;
            ReadEntry(c, *rows == TEntryRows::PairValuesBelow ? row + 1 : row, names, unit);
            // The next entry starts one row down for one-row tables, two rows down otherwise.
            row += *rows == TEntryRows::Single ? 1 : 2;
        }
    }

    XmlNode AddLine(XmlNode parent, int level, std::string_view name, std::string_view unit,
                    std::string_view quantity) {
        // Number and grade are written empty; the quantity tag is written only when there is a
        // quantity.
        XmlNode line = doc_.AddTag(parent, tag::Line);
        doc_.WriteTextInt(line, level, tag::Level);
        doc_.WriteText(line, "", tag::Number);
        doc_.WriteText(line, name, tag::LineName);
        doc_.WriteText(line, "", tag::Grade);
        doc_.WriteText(line, unit, tag::Unit);
        if (!quantity.empty()) doc_.WriteText(line, quantity, tag::Quantity);
        return line;
    }

    // The level-4 line of a 準備工 or 後片付け工 chain, created with its three parents when missing.
    XmlNode Chain(std::string_view name) {
        // An existing chain is reused, so a chain named in the table and the one Finish asks for
        // are the same line.
        if (XmlNode found = FindLineByName(doc_, name, kChainLevels)) return found;
        XmlNode parent = block_;
        // Each of the four levels bears the chain's name with unit "式" and quantity "1".
        for (int level = 1; level <= kChainLevels; ++level)
            parent = AddLine(parent, level, name, "式", "1");
        return parent;
    }

    // An ordinary entry's level-4 line: under the contract's level-1 line, sharing the level-2 and
    // level-3 lines of the entry before while their names stay the same.
    XmlNode OrdinaryLine(const std::string& workType, const std::string& kindName, const std::string& item,
                         const std::string& unit, const std::string& quantity) {
        // A new 工種 starts a new level-2 line and forces a new level-3 line, even with the same 種別
        // name: entries (A,x), (A,x), (A,y), (B,x) give A with x holding two items and y, then B
        // with its own x.
        if (!last_[1]) last_[1] = AddLine(block_, 1, category_, "式", "1");
        if (!last_[2] || doc_.ReadText(last_[2], tag::LineName) != workType) {
            last_[2] = AddLine(last_[1], 2, workType, "式", "1");
            last_[3] = nullptr;
        }
        if (!last_[3] || doc_.ReadText(last_[3], tag::LineName) != kindName)
            last_[3] = AddLine(last_[2], 3, kindName, "式", "1");
        return AddLine(last_[3], 4, item, unit, quantity);
    }

    struct TEntryNames {
        std::string workType, kind, item;
        bool kindKnown; // false where the table names no 種別: the entry then matches by 工種 and 細別
    };

    void ReadEntry(const Columns& c, int row, const TEntryNames& names, const std::string& unit) {
        XmlNode line;
        TWorkbookEntry entry{names.workType, names.kindKnown ? names.kind : "", names.item};
        entry.quantity = Number(c.quantity, row);
        // A chain entry is matched by the chain's name as its 細別, and as its 種別 where the table
        // names one, which agrees with the chain's lines all bearing that name.
        if (names.workType == kPreparationLineName || names.workType == kClearingUpLineName) {
            line = Chain(names.workType);
            entry.item = names.workType;
            if (names.kindKnown) entry.kind = names.workType;
        } else {
            line = OrdinaryLine(names.workType, names.kind, names.item, unit, entry.quantity);
        }
        if (entries_) {
            entry.kindKnown = names.kindKnown;
            const auto key = std::tie(entry.workType, entry.kind, entry.item);
            // Occurrence counts earlier entries with the same names, so the third identical entry
            // gets 2.
            for (const TWorkbookEntry& e : *entries_)
                if (std::tie(e.workType, e.kind, e.item) == key) ++entry.occurrence;
            entry.line = line;
            entries_->push_back(entry);
        }
        ReadVariant(c, row, line);
    }

    // A value cell as a number text, empty when the cell is empty. In a schedule workbook a cell
    // that does not hold a number is refused with its sheet, address and text.
    std::string Number(int column, int row) const {
        if (column <= 0) return {};
        // The provisional workbook takes any cell through the lenient number text rule and never
        // refuses one.
        if (kind_ == TWorkbookKind::Provisional) return cells_.NumberText(column, row);
        const XlsValue value = cells_.Value(column, row);
        if (std::holds_alternative<std::monostate>(value)) return {};
        if (const double* number = std::get_if<double>(&value)) return WriteFloat(*number);
        const std::string shown = cells_.Text(column, row);
        if (shown.empty()) return {};
        // A text shown as "１，２００" is read as "1200"; it is taken only when the cell holds a text,
        // so any other value, such as a flag, is refused.
        std::string text = ToHalfWidth(shown, kAsciiWidth);
        std::erase(text, ',');
        double number = 0;
        if (std::holds_alternative<std::string>(value) && XlsReadsAsNumber(text, &number))
            return WriteFloat(number);
        throw EWorkbookImportError(fmt::format("シート「{}」のセル {} の「{}」は数値ではありません。",
                                               layout_.sheet, XlsCellText(column, row), shown));
    }

    XmlNode CurrentHistory(XmlNode line) {
        // The history numbered 0 is the line's current one; it is created when the line has none,
        // as with every new line.
        for (XmlNode h = doc_.FindTag(line, tag::VariantHistory); h; h = TXMLTag::NextSameTag(h))
            if (TXMLTag::ReadAttrInt(h, tag::AttrNumber, 0) == 0) return h;
        XmlNode h = doc_.AddTag(line, tag::VariantHistory);
        TXMLTag::WriteAttrInt(h, 0, tag::AttrNumber);
        return h;
    }

    void ReadVariant(const Columns& c, int row, XmlNode line) {
        XmlNode history = CurrentHistory(line);
        const auto number = [&](int column) {
            return column > 0 ? cells_.NumberText(column, row) : std::string();
        };
        const std::string dailyWork = number(c.dailyWork);
        // A daily work shown as "0" is not stored.
        if (!dailyWork.empty() && cells_.Text(c.dailyWork, row) != "0")
            doc_.WriteText(history, dailyWork, tag::DailyWork);
        if (const std::string days = number(c.standardDays); !days.empty())
            doc_.WriteText(history, days, tag::StandardDays);
        if (const std::string rate = number(c.rate); !rate.empty())
            doc_.WriteText(history, rate, tag::LineRate);
        // Without a 期間1 column no periods are read.
        if (c.period == 0) return;
        for (int k = 1; k <= layout_.periods; ++k)
            ReadPeriod(history, k, c.period + kPeriodStride * (k - 1), row);
    }

    void ReadPeriod(XmlNode history, int k, int column, int row) {
        // A period exists only where its first column shows text.
        if (cells_.Text(column, row).empty()) return;
        XmlNode period = doc_.AddTag(history, tag::Period);
        TXMLTag::WriteAttrInt(period, k, tag::AttrNumber);
        for (std::size_t f = 0; f < layout_.periodFields.size(); ++f) {
            const std::string_view name = layout_.periodFields[f];
            const int at = column + static_cast<int>(f);
            // A critical mark may be a sign ("*") rather than a number; it is kept as written.
            const bool numeric = name != tag::Critical || XlsReadsAsNumberText(cells_.Text(at, row));
            const std::string value = !numeric             ? cells_.Text(at, row)
                                      : name == tag::Start ? cells_.NumberText(at, row)
                                                           : Number(at, row);
            if (value.empty()) continue;
            XmlNode e = doc_.WriteText(period, value, name);
            if (name == tag::Start || name == tag::Crews) TXMLTag::WriteAttr(e, "1", tag::AttrStandard);
            // The days carry the line's standard days as their standard, removed when there are
            // none; ReadVariant writes those days before the periods for this reason.
            if (name == tag::Days)
                TXMLTag::WriteAttrOrRemove(e, doc_.ReadText(history, tag::StandardDays), tag::AttrStandard);
        }
        // The largest period number that showed a start gives the period count in Finish.
        largestPeriod_ = std::max(largestPeriod_, k);
    }

    static bool XlsReadsAsNumberText(const std::string& text) {
        return text.empty() || text.find_first_not_of("0123456789.+-,") == std::string::npos;
    }

    void Finish() {
        // Both chains are created even when the table named neither.
        XmlNode preparation = Chain(kPreparationLineName);
        XmlNode clearingUp = Chain(kClearingUpLineName);
        // The period count is at least 1, even when no period was read.
        doc_.WriteTextInt(history_, std::max(largestPeriod_, 1), tag::PeriodCount);
        doc_.WriteTextInt(preparation, preparationDays_, tag::WorkDays);
        doc_.WriteTextInt(clearingUp, clearingUpDays_, tag::WorkDays);
        doc_.WriteText(cover_, WriteFloat(rate_), tag::RainRate);
        ReadSuppressions();
        // Renumbering comes last, once every line exists.
        RenumberLines(doc_);
    }

    static bool IsTrue(const XlsValue& value) {
        if (const bool* b = std::get_if<bool>(&value)) return *b;
        if (const double* d = std::get_if<double>(&value)) return *d != 0;
        // Only the texts "TRUE", "True" and "1" count as checked.
        if (const std::string* s = std::get_if<std::string>(&value))
            return *s == "TRUE" || *s == "True" || *s == "1";
        return false;
    }

    // The sheet "管理者用": the rows checked below "工事抑制期間の種類" become suppression periods.
    void ReadSuppressions() {
        const XlsSheetData* sheet = book_.FindSheet(std::string(kAdminSheet));
        if (!sheet) return;
        const TSheetCells cells(book_, *sheet);
        // The label is searched in columns 1 to 4, rows 14 to 24.
        const auto at = TXlsCellList(cells, 1, 14, 4, 24).Find("工事抑制期間の種類");
        if (!at) return;
        XmlNode block = nullptr;
        for (int row = at->row + 1; row <= 24; ++row) {
            // The check sits left of the label column, the name under the label, the start and end
            // dates in the next two columns; a label in column 1 has no check column and gives
            // nothing.
            if (at->column < 2 || !IsTrue(cells.Value(at->column - 1, row))) continue;
            const auto from = cells.Date(at->column + 1, row);
            const auto to = cells.Date(at->column + 2, row);
            // A row is skipped unless both dates are readable.
            if (!from || !to) continue;
            TCSVList csv;
            csv.Add(cells.Text(at->column, row));
            // The fields follow the name in this order: start month, day, year, then end year,
            // month, day.
            for (const int n : {from->Month(), from->Day(), from->Year(), to->Year(), to->Month(), to->Day()})
                csv.Add(std::to_string(n));
            // The block is created only for the first suppression.
            if (!block) block = doc_.FindOrAddTag(doc_.RootTag(), tag::SuppressionBlock);
            doc_.AddText(block, csv.Text(), tag::Suppression);
        }
    }

    const XlsWorkbook& book_;
    TWorkbookKind kind_;
    const TWorkbookLayout& layout_;
    TSheetCells cells_;
    TXlsCellList labels_;
    TXMLTag& doc_;
    std::vector<TWorkbookEntry>* entries_;
    XmlNode cover_ = nullptr;
    XmlNode block_ = nullptr;
    XmlNode history_ = nullptr;
    std::array<XmlNode, 4> last_{}; // the last ordinary line of levels 1 to 3
    std::string category_;
    std::int64_t preparationDays_ = 0;
    std::int64_t clearingUpDays_ = 0;
    double rate_ = 0;
    int largestPeriod_ = 0;
};

// The names a line is matched by: its level-2 and level-3 ancestors' and its own; without the
// level-3 name where the workbook names no 種別.
std::tuple<std::string, std::string, std::string> LineKey(const TSlObj& line, bool withKind) {
    // Missing parents give empty names; with withKind false the middle name is empty, which
    // matches entries whose kind is empty.
    const TTrObj* node = line.node;
    const TTrObj* kind = node ? node->parent : nullptr;
    const TTrObj* workType = kind ? kind->parent : nullptr;
    return {workType ? workType->name : "", kind && withKind ? kind->name : "", node ? node->name : ""};
}

// A value read from the workbook into a stored one: an empty cell, or a number equal to the stored
// number, keeps the stored text as it stands. True when the value changed.
bool Take(std::string& stored, const std::string& read) {
    if (read.empty() || read == stored) return false;
    double number = 0;
    // Stored "1.0" and read "1" are equal numbers, so "1.0" stays and nothing changes.
    if (XlsReadsAsNumber(stored) && XlsReadsAsNumber(read, &number) && ReadNumber(stored) == number)
        return false;
    stored = read;
    return true;
}

// The values a period takes from the workbook.
struct TPeriodValues {
    std::string days, added, crews, critical;
};

// The entry's quantity and period values into the line's variant; true when anything changed.
bool TakeEntry(const TXMLTag& read, const TWorkbookEntry& entry, TSlObj& line, Slot slot, int periodCount) {
    TTlObj& variant = line.Variant(slot);
    bool changed = Take(variant.quantity, entry.quantity);
    XmlNode history = nullptr;
    // Only the read line's history numbered 0 supplies periods.
    for (XmlNode h = read.FindTag(entry.line, tag::VariantHistory); h && !history;
         h = TXMLTag::NextSameTag(h))
        if (TXMLTag::ReadAttrInt(h, tag::AttrNumber, 0) == 0) history = h;
    for (XmlNode p = read.FindTag(history, tag::Period); p; p = TXMLTag::NextSameTag(p)) {
        const auto number = static_cast<std::int32_t>(TXMLTag::ReadAttrInt(p, tag::AttrNumber, 0));
        // Periods outside 1 to the model's period count are ignored.
        if (number < 1 || number > periodCount) continue;
        const TDtObj* stored = variant.periods.FindPeriod(number, false);
        TPeriodValues v;
        // Starting from the stored values lets Take compare each field; a missing period starts
        // empty.
        if (stored) v = {stored->days, stored->added, stored->crews, stored->critical};
        const bool days = Take(v.days, read.ReadText(p, tag::Days));
        const bool added = Take(v.added, read.ReadText(p, tag::Added));
        const bool crews = Take(v.crews, read.ReadText(p, tag::Crews));
        const bool critical = Take(v.critical, read.ReadText(p, tag::Critical));
        // A period with no changed field is neither created nor touched.
        if (!days && !added && !crews && !critical) continue;
        // A missing period is created for the values it takes.
        TDtObj* period = variant.periods.FindPeriod(number, true);
        // Changed days also become the standard days; the other fields are written whether or not
        // they changed, holding either the stored or the read value.
        if (days) period->days = period->daysStandard = v.days;
        period->added = v.added;
        period->crews = v.crews;
        period->critical = v.critical;
        changed = true;
    }
    return changed;
}

} // namespace

void ReadScheduleWorkbook(const std::string& path, TWorkbookKind kind, TXMLTag& doc,
                          std::vector<TWorkbookEntry>* entries) {
    XlsxScope scope;
    // Only the layout's sheet and the admin sheet are read, without drawings; the empty suffix
    // ends a read failure's message without "。".
    scope.sheets = {std::string(LayoutOf(kind).sheet), std::string(kAdminSheet)};
    scope.drawings = false;
    const XlsWorkbook book = OpenWorkbookFile(path, "", scope);
    TWorkbookReader(book, kind, doc, entries).Read(path);
}

bool ImportProvisionalWorkbook(TCoEditWorkspace& ws, const std::string& path,
                               const TWorkbookContractConfirm& confirm) {
    TXMLTag built;
    ReadScheduleWorkbook(path, TWorkbookKind::Provisional, built);
    // When the caller declines, the workspace is left untouched.
    if (!confirm(built)) return false;
    ws.AdoptDocument(built);
    return true;
}

int ImportScheduleWorkbook(TCoEditWorkspace& ws, const std::string& path) {
    TXMLTag read;
    std::vector<TWorkbookEntry> entries;
    ReadScheduleWorkbook(path, TWorkbookKind::Schedule, read, &entries);
    // A table of one row per line names no 種別: its lines are matched by 工種 and 細別.
    const bool withKind =
        std::all_of(entries.begin(), entries.end(), [](const TWorkbookEntry& e) { return e.kindKnown; });
    std::map<std::tuple<std::string, std::string, std::string>, std::vector<const TWorkbookEntry*>> byKey;
    for (const TWorkbookEntry& e : entries)
        byKey[{e.workType, e.kind, e.item}].push_back(&e);

    TScheduleModel& model = ws.Model();
    const Slot slot = EditedSlot(model.View());
    std::map<std::tuple<std::string, std::string, std::string>, std::size_t> seen;
    int updated = 0;
    for (TSlObj* line : model.Rows()) {
        if (!line || !line->node) continue;
        const auto key = LineKey(*line, withKind);
        // The n-th model row with a key takes the n-th entry with that key; rows past the entries
        // reuse the last one, so with 3 rows and 2 entries the third row takes entry 1.
        const std::size_t occurrence = seen[key]++;
        const auto found = byKey.find(key);
        if (found == byKey.end()) continue;
        const auto& candidates = found->second;
        if (TakeEntry(read, *candidates[std::min(occurrence, candidates.size() - 1)], *line, slot,
                      model.PeriodCount()))
            ++updated;
    }
    // The workspace is recomputed and marked modified even when no line changed; the result counts
    // the lines that did.
    ws.Recompute();
    ws.SetModified(true);
    return updated;
}

} // namespace kivora

/*
 * Turns a Shift_JIS reference CSV into the schedule document, and merges such a read document into
 * the current one. ReadReferenceCsv bounds the file, refuses UTF-8 text and CR-only line ends,
 * converts to UTF-8 and splits records; BuildReferenceDocument then tries layout 1 and then layout
 * 2, each with a fresh DocumentBuilder that restarts the document and files rows by matching key
 * fields against TPCSVList tables. An accepted layout with a bad date clears the document and
 * throws; otherwise Finish closes it. MergeReferenceDocument pairs level 1–4 lines of both
 * documents level by level, copies values into pairs, inserts unpaired read lines beside their
 * neighbours' partners, and may delete unpaired current lines.
 */
#include "core/exchange/ReferenceCsv.h"

#include "core/calendar/DateReader.h"
#include "core/common/Cp932.h"
#include "core/common/LibCSV.h"
#include "core/common/NumberText.h"
#include "core/common/RegExp.h"
#include "core/common/Rounding.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/document/XmlSafeFile.h"
#include "core/exchange/LibMdlSimilarity.h"
#include "core/schedule/ScheduleModel.h"
#include "core/settings/IniFile.h"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <libxml/tree.h>
#include <memory>
#include <optional>
#include <unicode/ustring.h>

namespace kivora {
namespace fs = std::filesystem;

namespace {

// Names of the four-level chains put before and after the imported lines; EnsureLineHistories
// gives lines with these names a rate of "0" instead of the rain rate.
constexpr std::string_view kPreparation = "準備工";
constexpr std::string_view kClearingUp = "後片付け工";
// Three bytes long in UTF-8, which is why TrimNameSpaces removes three bytes per match.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// Leading and trailing half-width and full-width spaces removed.
std::string TrimNameSpaces(std::string_view text) {
    for (bool moved = true; moved;) {
        moved = false;
        if (text.starts_with(' ')) text.remove_prefix(1), moved = true;
        if (text.starts_with(kIdeographicSpace)) text.remove_prefix(3), moved = true;
        if (text.ends_with(' ')) text.remove_suffix(1), moved = true;
        if (text.ends_with(kIdeographicSpace)) text.remove_suffix(3), moved = true;
    }
    return std::string(text);
}

std::string Field(const TCSVList& row, int index) {
    return row.ReadText(index);
}

// A UTF-8 text that is not plain ASCII (which CP932 reads the same): it starts with the byte-order
// mark, or all its bytes form UTF-8 characters. Headings written in CP932 never do.
bool IsUtf8Text(std::string_view bytes) {
    // A byte-order mark decides alone, whatever follows.
    if (bytes.starts_with("\xEF\xBB\xBF")) return true;
    // Pure ASCII is refused as UTF-8 evidence because CP932 reads it unchanged; inputs too long
    // for ICU's int32 length are not tested.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    // Preflight with no buffer: valid UTF-8 of non-zero length reports U_BUFFER_OVERFLOW_ERROR
    // with the needed length, an invalid sequence reports a failure code, so overflow means every
    // byte formed a UTF-8 character.
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<std::int32_t>(bytes.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

// The fields at the given indexes, in that order, used as the key for a TPCSVList lookup.
std::vector<std::string> Pick(const TCSVList& row, std::initializer_list<int> indexes) {
    std::vector<std::string> out;
    for (int i : indexes)
        out.push_back(Field(row, i));
    return out;
}

// A field that reads as an integer: digits with an optional sign, nothing else.
std::optional<int> IntegerField(const std::string& text) {
    const std::string t = StripSpaces(text);
    // A blank field or one holding any other character, such as "4.0", is no level.
    if (t.empty() || t.find_first_not_of("+-0123456789") != std::string::npos) return std::nullopt;
    return static_cast<int>(ReadInteger(t));
}

// Built anew rather than replaced in place: GCC 12 warns falsely (-Wrestrict) on the inlined
// in-place form.
void Replace(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    // The search resumes after each match, so inserted text is never rescanned; e.g. "2024年4月"
    // with "年"→"/" gives "2024/4月".
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out.append(to);
    }
    out.append(text, at);
    text = std::move(out);
}

// The code field: コード = its first ten characters, 枝番 = the rest, each with "-" removed from both
// ends.
std::pair<std::string, std::string> SplitElementCode(const std::string& field) {
    std::size_t at = 0;
    // Counts ten characters by UTF-8 lead byte: under 0x80 one byte, under 0xE0 two, under 0xF0
    // three, else four; a field shorter than ten characters is all code and leaves an empty
    // branch.
    for (int n = 0; n < 10 && at < field.size(); ++n) {
        const auto lead = static_cast<unsigned char>(field[at]);
        at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    // A multi-byte sequence cut short at the end could step past the field; the split point is
    // held to its length.
    at = std::min(at, field.size());
    auto trim = [](std::string_view t) {
        while (t.starts_with('-'))
            t.remove_prefix(1);
        while (t.ends_with('-'))
            t.remove_suffix(1);
        return std::string(t);
    };
    // E.g. "ABCDEFGHIJ-01" gives code "ABCDEFGHIJ" and branch "01".
    return {trim(std::string_view(field).substr(0, at)), trim(std::string_view(field).substr(at))};
}

bool OnlyStars(std::string_view piece) {
    // An empty piece is not "only stars", so blank parts are not taken as a missing day.
    return !piece.empty() && piece.find_first_not_of('*') == std::string_view::npos;
}

// The parts of a date text split at "/": a single piece of eight or six digits is read as
// YYYYMMDD or YYYYMM. None when a part is not a number above zero, which the date reader would
// fill from today's date.
std::optional<std::vector<std::string>> DateParts(const std::vector<std::string>& pieces) {
    std::vector<std::string> parts = pieces;
    // E.g. "20240415" becomes {"2024","04","15"} and "202404" becomes {"2024","04"}; a lone piece
    // of any other length stays one part and is refused below.
    if (pieces.size() == 1 && (pieces[0].size() == 8 || pieces[0].size() == 6)) {
        parts = {pieces[0].substr(0, 4), pieces[0].substr(4, 2)};
        if (pieces[0].size() == 8) parts.push_back(pieces[0].substr(6));
    }
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    // Each part must be digits only and not all zeros, so "00" for a month is refused rather than
    // handed to the reader.
    for (const std::string& part : parts)
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
            part.find_first_not_of('0') == std::string::npos)
            return std::nullopt;
    return parts;
}

// A date of the file as "YYYYMMDD"; empty when the field gives no date (blank, or written only in
// "*"); none when it cannot be read. Full-width digits and signs count as their half-width forms;
// 年, 月, 日, "-" and "." separate the parts as "/" does; spaces and "*" inside a part pad it as
// zeros do. A year and a month alone, or with a day written only in "*", give the first of the
// month.
std::optional<std::string> CsvDate(const std::string& field) {
    std::string text = StripSpaces(ToHalfWidth(field, kAsciiWidth));
    for (std::string_view mark : {"年", "月", "日", "-", "."})
        Replace(text, mark, "/");
    // Trailing separators go, so "2024年4月" becomes "2024/4/" and then "2024/4".
    while (text.ends_with('/'))
        text.pop_back();
    std::vector<std::string> pieces;
    // Splits at every "/", keeping empty pieces between adjacent separators; "2024//5" yields an
    // empty middle piece that DateParts refuses.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('/', start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Blank text, or every piece written in "*", is the empty result meaning "no date", not an
    // error.
    if (text.empty() || std::all_of(pieces.begin(), pieces.end(), OnlyStars)) return std::string();
    // A day written only in "*" is dropped, leaving a year and month.
    if (pieces.size() == 3 && OnlyStars(pieces[2])) pieces.pop_back();
    for (std::string& piece : pieces) {
        // Padding turns " 5" or "*5" into "05".
        Replace(piece, " ", "0");
        Replace(piece, "*", "0");
    }
    const auto parts = DateParts(pieces);
    if (!parts) return std::nullopt;
    std::string joined;
    for (const std::string& part : *parts)
        joined += (joined.empty() ? "" : "/") + part;
    // Three parts are read with a day, two without.
    const auto date = TryParseDate(joined, parts->size() == 3 ? "YYYY/MM/DD" : "YYYY/MM");
    if (!date) return std::nullopt;
    const TYmd ymd = date->Ymd();
    // Zero-padded to eight characters, e.g. 2024-4-5 gives "20240405"; ReadContractDate takes the
    // year from the first four and DateError compares these texts.
    return fmt::format("{:04}{:02}{:02}", ymd.Year, ymd.Month, ymd.Day);
}

// The years of a contract's period: those for which the calendar computes every national holiday
// (the equinox days are known from 1900 to 2150).
constexpr int kFirstContractYear = 1900;
constexpr int kLastContractYear = 2150;

// A row of the file and the line it begins on.
struct TCsvRow {
    int line = 0;
    TCSVList fields;
};

// The rows that hold anything: a blank line, or a row of empty fields such as spreadsheet programs
// leave at the end (only commas), is no row.
std::vector<TCsvRow> ReadRows(const std::vector<std::string>& records) {
    std::vector<TCsvRow> rows;
    // Line numbers count every record, kept or not, plus the newlines inside a record, so a record
    // with a field spanning two lines moves the next row's number on by two.
    int line = 1;
    for (const std::string& text : records) {
        TCSVList fields(text);
        const auto& all = fields.Fields();
        // A row is kept if any field is non-blank after space stripping.
        if (std::any_of(all.begin(), all.end(), [](const std::string& f) { return !StripSpaces(f).empty(); }))
            rows.push_back({line, std::move(fields)});
        line += 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    return rows;
}

// Builds the document for one layout attempt; the constructor clears it, so a failed attempt
// leaves nothing behind for the next.
class DocumentBuilder {
public:
    DocumentBuilder(TXMLTag& doc, const std::string& csvFileName, const TCsvImportDefaults& defaults)
        : doc_(doc), defaults_(defaults) {
        // Discards whatever an earlier attempt wrote into the same document.
        doc_.NewDocument();
        cover_ = doc_.FindOrAddTag(doc_.RootTag(), tag::Cover);
        breakdown_ = doc_.FindOrAddTag(doc_.RootTag(), tag::Breakdown);
        // The CSV's file name with its extension replaced, e.g. "plan.csv" is recorded as
        // "plan.XML".
        doc_.WriteText(cover_, fs::path(csvFileName).replace_extension(".XML").filename().string(),
                       tag::FileName);
        cursor_[0] = breakdown_;
        // Added first, so the preparation chain leads the breakdown.
        AddChain(kPreparation, defaults.preparationDays);
    }

    // The row being read, for the messages.
    void AtLine(int line) { line_ = line; }

    // Dates pass through ReadContractDate: an unreadable one writes nothing and is recorded as the
    // error; an empty result removes the element.
    void Cover(std::string_view name, const std::string& value, bool date = false) {
        const std::optional<std::string> text =
            date ? ReadContractDate(name, value) : std::optional<std::string>(value);
        if (!text) return;
        if (text->empty())
            doc_.DeleteTag(cover_, name);
        else
            doc_.WriteText(cover_, *text, name);
    }

    XmlNode Line(int level) {
        XmlNode parent = nullptr;
        // The parent is the latest line of the nearest shallower level, down to the breakdown in
        // cursor_[0]; a level-6 line goes under the latest level-4 line, or a shallower one if
        // none yet.
        for (int k = std::min(level, 5) - 1; k >= 0 && !parent; --k)
            parent = cursor_[static_cast<std::size_t>(k)];
        XmlNode line = doc_.AddTag(parent, tag::Line);
        doc_.WriteText(line, std::to_string(level), tag::Level);
        // Left empty for RenumberLines to fill.
        doc_.WriteText(line, "", tag::Number);
        // Only levels up to 4 become parents of later lines; level-6 lines never do.
        if (level <= 4) cursor_[static_cast<std::size_t>(level)] = line;
        // Level-1 lines share a site group until a 工事原価 row; rows L1, L1, 工事原価, L1 give groups 1,
        // 1, 2.
        if (level == 1) {
            if (sitePending_) {
                ++site_;
                sitePending_ = false;
            }
            TXMLTag::WriteAttrInt(line, site_, tag::AttrSiteGroup);
        }
        return line;
    }

    void Text(XmlNode line, std::string_view name, const std::string& value) {
        // Only names are trimmed of half- and full-width spaces; an empty value removes the
        // element.
        const std::string text = name == tag::LineName ? TrimNameSpaces(value) : value;
        if (text.empty())
            doc_.DeleteTag(line, name);
        else
            doc_.WriteText(line, text, name);
    }

    void Date(XmlNode line, std::string_view name, const std::string& value) {
        const auto date = ReadDate(name, value);
        // Unreadable and blank dates both remove the element; ReadDate has already recorded the
        // first unreadable one.
        if (date && !date->empty())
            doc_.WriteText(line, *date, name);
        else
            doc_.DeleteTag(line, name);
    }

    // The first date that could not be read, with its line, field and text; else a 工期至 before
    // the 工期自.
    std::optional<std::string> DateError() const {
        // A recorded read error takes precedence over the order check.
        if (dateError_) return dateError_;
        const auto from = contractDates_.find(tag::PeriodFrom);
        const auto to = contractDates_.find(tag::PeriodTo);
        // Both dates must be present; equal dates pass, and the "YYYYMMDD" texts compare in date
        // order.
        if (from == contractDates_.end() || to == contractDates_.end() ||
            to->second.date >= from->second.date)
            return std::nullopt;
        return fmt::format("{}行目の{}「{}」は{}「{}」より前の日付です。", to->second.line, tag::PeriodTo,
                           to->second.text, tag::PeriodFrom, from->second.text);
    }

    void Answer(XmlNode line, const std::string& question, const std::string& answer) {
        const std::string q = StripSpaces(question);
        const std::string a = StripSpaces(answer);
        // A condition is kept only when both its question and answer are non-blank.
        if (q.empty() || a.empty()) return;
        XmlNode c = doc_.AddTag(line, tag::Condition);
        doc_.WriteText(c, q, tag::Question);
        doc_.WriteText(c, a, tag::Reply);
    }

    // The next level-1 line opens a new site group.
    void SiteEnd() { sitePending_ = true; }

    // Call once, after a layout is accepted: the clearing-up chain goes last, and renumbering
    // fills every empty Number.
    void Finish() {
        AddChain(kClearingUp, defaults_.clearingDays);
        doc_.WriteText(cover_, WriteFloat(defaults_.rainRate), tag::RainRate);
        RenumberLines(doc_);
    }

    TXMLTag& Doc() { return doc_; }

private:
    // A contract date as read, with its line and text.
    struct TContractDate {
        std::string date; // "YYYYMMDD"
        int line = 0;
        std::string text;
    };

    std::optional<std::string> ReadDate(std::string_view name, const std::string& value) {
        // None means unreadable, and the message is kept; an empty string means the field gave no
        // date.
        std::optional<std::string> date = CsvDate(value);
        if (!date) Refuse(fmt::format("{}行目の{}「{}」は日付として読めません。", line_, name, value));
        return date;
    }

    // 工期自 and 工期至 lie within the years whose holidays the calendar knows.
    std::optional<std::string> ReadContractDate(std::string_view name, const std::string& value) {
        std::optional<std::string> date = ReadDate(name, value);
        if (!date) return date;
        if (date->empty()) {
            // A later blank field clears an earlier reading of the same element, so DateError
            // never compares a date the file no longer holds.
            contractDates_.erase(std::string(name)); // the element is removed
            return date;
        }
        // The year is the first four characters of CsvDate's "YYYYMMDD".
        const int year = std::stoi(date->substr(0, 4));
        if (year < kFirstContractYear || year > kLastContractYear) {
            Refuse(fmt::format("{}行目の{}「{}」は工期として扱える{}年から{}年までの日付ではありません。",
                               line_, name, value, kFirstContractYear, kLastContractYear));
            return std::nullopt;
        }
        // The last reading of each element wins, kept with its line and raw text for the message.
        contractDates_[std::string(name)] = {*date, line_, value};
        return date;
    }

    void Refuse(std::string message) {
        // Only the first message is kept.
        if (!dateError_) dateError_ = std::move(message);
    }

    // Four lines nested one under the next at the end of the breakdown, each named the chain with
    // unit "式" and quantity 1; only the level-4 line carries the days, e.g. "0" with the default
    // setting.
    void AddChain(std::string_view name, std::int32_t days) {
        XmlNode parent = breakdown_;
        for (int level = 1; level <= 4; ++level) {
            XmlNode line = doc_.AddTag(parent, tag::Line);
            doc_.WriteText(line, std::to_string(level), tag::Level);
            doc_.WriteText(line, "", tag::Number);
            doc_.WriteText(line, name, tag::LineName);
            doc_.WriteText(line, "式", tag::Unit);
            doc_.WriteText(line, "1", tag::Quantity);
            if (level == 4) doc_.WriteText(line, std::to_string(days), tag::WorkDays);
            parent = line;
        }
    }

    TXMLTag& doc_;
    const TCsvImportDefaults& defaults_;
    XmlNode cover_ = nullptr;
    XmlNode breakdown_ = nullptr;
    // Index 0 is the breakdown, 1–4 the latest line of that level.
    std::array<XmlNode, 5> cursor_{};
    int site_ = 0;
    // True from the start so the first level-1 line takes site group 1.
    bool sitePending_ = true;
    int line_ = 0;
    std::optional<std::string> dateError_;
    // The transparent comparator lets DateError look elements up by string_view.
    std::map<std::string, TContractDate, std::less<>> contractDates_;
};

// --- layout 1 ---

const TPCSVList& Layout1Headers() {
    // Heading rows are told by fields 0, 3 and 7; kinds 10, 11 and 12 are the two cover rows and
    // the column row.
    static const TPCSVList list = [] {
        TPCSVList l;
        l.Add(10, {"工事名", "事業区分", "工期　自"});
        l.Add(11, {"工事地名", "工事区分", "工期　至"});
        l.Add(12, {"工事区分・工種・種別・細別・メモ等", "数量", "施工名称（レベル６）"});
        return l;
    }();
    return list;
}

const TPCSVList& Layout1Rows() {
    // Keyed by fields 0–6: cost-summary rows are skipped, 工事原価 closes a site, and a row whose
    // first seven fields are all empty is a level-6 row; names with a leading full-width space
    // must match exactly.
    static const TPCSVList list = [] {
        TPCSVList l;
        for (const char* name : {"直接工事費", "純工事費", "工事価格", "消費税相当額", "工事費計"})
            l.Add(kCsvCostSummary, {name, "", "式", "1", "1", "1", "1"});
        for (const char* name : {"　共通仮設費（率計上）", "　現場管理費", "　一般管理費等"})
            l.Add(kCsvCostSummary, {name, "", "式", "1", "1", "2", "1"});
        l.Add(kCsvSiteEnd, {"工事原価", "", "式", "1", "1", "1", "1"});
        l.Add(kCsvColumns, {"", "", "", "", "", "", ""});
        return l;
    }();
    return list;
}

// Accepted only if both cover rows and the column row occur somewhere; their order is not checked,
// and lines read before them still count.
bool ReadLayout1(const std::vector<TCsvRow>& rows, DocumentBuilder& b) {
    bool headerA = false, headerB = false, columns = false;
    for (const auto& [line, row] : rows) {
        b.AtLine(line);
        switch (Layout1Headers().Find(Pick(row, {0, 3, 7}))) {
        case 10:
            headerA = true;
            b.Cover(tag::ContractName, Field(row, 1));
            b.Cover(tag::BusinessCategory, Field(row, 5));
            b.Cover(tag::PeriodFrom, Field(row, 8), true);
            // The day count is stored as text, not read as a date.
            b.Cover(tag::PeriodDays, Field(row, 11));
            continue;
        case 11:
            headerB = true;
            b.Cover(tag::SiteLocation, Field(row, 1));
            b.Cover(tag::ConstructionCategory, Field(row, 5));
            b.Cover(tag::PeriodTo, Field(row, 8), true);
            continue;
        case 12:
            columns = true;
            continue;
        default:
            break;
        }
        // Find gives -1 when the row matches no table entry.
        const std::int32_t kind = Layout1Rows().Find(Pick(row, {0, 1, 2, 3, 4, 5, 6}));
        if (kind == kCsvCostSummary) continue;
        if (kind == kCsvSiteEnd) {
            b.SiteEnd();
            continue;
        }
        if (kind == kCsvColumns) {
            XmlNode line = b.Line(6);
            b.Text(line, tag::LineName, Field(row, 7));
            b.Text(line, tag::Unit, Field(row, 8));
            b.Text(line, tag::Quantity, Field(row, 9));
            b.Text(line, tag::WorkCondition, Field(row, 10));
            const auto [code, branch] = SplitElementCode(Field(row, 11));
            b.Text(line, tag::ElementCode, code);
            b.Text(line, tag::BranchNumber, branch);
            b.Date(line, tag::OutputSince, Field(row, 12));
            // Question/answer pairs run from field 13 in twos; an unpaired last field is ignored.
            for (int i = 13; i + 1 < static_cast<int>(row.Count()); i += 2)
                b.Answer(line, Field(row, i), Field(row, i + 1));
            continue;
        }
        // Rows with a level outside 1–4 in field 5, or none, are dropped.
        if (const auto level = IntegerField(Field(row, 5)); level && *level >= 1 && *level <= 4) {
            XmlNode line = b.Line(*level);
            b.Text(line, tag::LineName, Field(row, 0));
            b.Text(line, tag::Grade, Field(row, 1));
            b.Text(line, tag::Unit, Field(row, 2));
            b.Text(line, tag::Quantity, Field(row, 3));
            b.Text(line, tag::UnitQuantity, Field(row, 4));
            b.Text(line, tag::Category, Field(row, 6));
        }
    }
    return headerA && headerB && columns;
}

// --- layout 2 ---

constexpr std::array<std::string_view, 7> kLayout2Headers = {"工事名",   "事業区分", "工事地名", "工事区分",
                                                             "工期　自", "工期　至", "日数"};

// Heading i gets kind kCsvHeader + i; its key is fields 0, 2, 3, 4 and 6 with only field 0 filled,
// so those four others must be empty, and the value sits in field 1.
const TPCSVList& Layout2Rows() {
    static const TPCSVList list = [] {
        TPCSVList l;
        for (std::size_t i = 0; i < kLayout2Headers.size(); ++i)
            l.Add(kCsvHeader + static_cast<std::int32_t>(i),
                  {std::string(kLayout2Headers[i]), "", "", "", ""});
        l.Add(kCsvColumns, {"レベル", "規格(レベル５)", "単位", "数量", "施工名称(レベル６)"});
        return l;
    }();
    return list;
}

// The cost-summary rows of layout 2 are told by their first four fields (level, name, "式", "1").
const TPCSVList& Layout2CostRows() {
    // Keys are the level, name, "式" and "1", compared with the row's first four fields.
    static const TPCSVList list = [] {
        TPCSVList l;
        for (const char* name : {"直接工事費", "純工事費", "工事価格", "消費税相当額", "工事費計"})
            l.Add(kCsvCostSummary, {"1", name, "式", "1"});
        for (const char* name : {"共通仮設費（率計上）", "現場管理費", "一般管理費等"})
            l.Add(kCsvCostSummary, {"2", name, "式", "1"});
        l.Add(kCsvSiteEnd, {"1", "工事原価", "式", "1"});
        return l;
    }();
    return list;
}

// Accepted when the 工事名 and 事業区分 headings and the column row have been seen.
bool ReadLayout2(const std::vector<TCsvRow>& rows, DocumentBuilder& b) {
    bool name = false, business = false, columns = false;
    for (const auto& [line, row] : rows) {
        b.AtLine(line);
        const std::int32_t kind = Layout2Rows().Find(Pick(row, {0, 2, 3, 4, 6}));
        if (kind >= kCsvHeader && kind < kCsvHeader + static_cast<std::int32_t>(kLayout2Headers.size())) {
            const std::string_view element = kLayout2Headers[static_cast<std::size_t>(kind - kCsvHeader)];
            name = name || kind == kCsvHeader;
            business = business || kind == kCsvHeader + 1;
            const bool date = element == "工期　自" || element == "工期　至";
            // The period headings map to the contract date elements; every other heading is used
            // as its own cover element name.
            const std::string_view target = element == "工期　自"   ? tag::PeriodFrom
                                            : element == "工期　至" ? tag::PeriodTo
                                                                    : element;
            b.Cover(target, Field(row, 1), date);
            continue;
        }
        if (kind == kCsvColumns) {
            columns = true;
            continue;
        }
        const std::int32_t cost = Layout2CostRows().Find(Pick(row, {0, 1, 2, 3}));
        if (cost == kCsvCostSummary) continue;
        if (cost == kCsvSiteEnd) {
            b.SiteEnd();
            continue;
        }
        // Levels 1–4 read fields 1–5, level 6 reads fields 6–9; any other level is dropped.
        const auto level = IntegerField(Field(row, 0));
        if (level && *level >= 1 && *level <= 4) {
            XmlNode line = b.Line(*level);
            b.Text(line, tag::LineName, Field(row, 1));
            b.Text(line, tag::Grade, Field(row, 2));
            b.Text(line, tag::Unit, Field(row, 3));
            b.Text(line, tag::Quantity, Field(row, 4));
            b.Text(line, tag::UnitQuantity, Field(row, 5));
        } else if (level && *level == 6) {
            XmlNode line = b.Line(6);
            b.Text(line, tag::LineName, Field(row, 6));
            b.Text(line, tag::Unit, Field(row, 7));
            b.Text(line, tag::Quantity, Field(row, 8));
            // A blank daily output leaves no element; any other text is read as a number and
            // written back through WriteFloat.
            if (!StripSpaces(Field(row, 9)).empty())
                b.Text(line, tag::DailyOutput, WriteFloat(ReadNumber(Field(row, 9))));
        }
    }
    return name && business && columns;
}

// Files that cannot be a reference CSV whatever they hold: saved as UTF-8 (the files are
// Shift_JIS), or with line ends of CR alone, which leave one line. The reason, or none.
std::optional<std::string> UnreadableText(std::string_view bytes) {
    // CR with no LF at all leaves the whole file as one line, so it is refused before the other
    // checks.
    if (bytes.find('\r') != std::string_view::npos && bytes.find('\n') == std::string_view::npos)
        return "ファイルの改行がCRだけです。改行をCR+LFにして保存したファイルを指定してください。";
    if (IsUtf8Text(bytes))
        return "ファイルの文字コードがUTF-8です。Shift_JISで保存したファイルを指定してください。";
    return std::nullopt;
}

// A line longer than its bound, or more lines than their bound: the reason, or none. Lines are
// counted by their LF (a last line without one counts too); a CR before the LF is no part of the line.
std::optional<std::string> OversizeLines(std::string_view bytes) {
    // Stops at the first line over the bound, naming it by its 1-based number.
    std::size_t lines = 0;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t lf = bytes.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        // E.g. "ab\r\ncd" gives two lines of two bytes each; a final LF adds no empty line, since
        // the loop ends at the file's size.
        const std::size_t length = end - start - (end > start && bytes[end - 1] == '\r' ? 1 : 0);
        ++lines;
        if (length > kReferenceCsvMaxLineBytes)
            return fmt::format("{}行目が長すぎます（{} バイト。1行は {} バイトまでです）。", lines, length,
                               kReferenceCsvMaxLineBytes);
        start = end + 1;
    }
    if (lines > kReferenceCsvMaxLines)
        return fmt::format("行数が多すぎます（{} 行。読み込めるのは {} 行までです）。", lines,
                           kReferenceCsvMaxLines);
    return std::nullopt;
}

} // namespace

EReferenceCsvFormat::EReferenceCsvFormat()
    : std::runtime_error("読み込み可能なCSVデータではありません。\nデータ形式を確認して下さい。") {}

// The reason follows the general message on its own line.
EReferenceCsvFormat::EReferenceCsvFormat(std::string_view reason)
    : std::runtime_error(
          fmt::format("読み込み可能なCSVデータではありません。\nデータ形式を確認して下さい。\n{}", reason)) {}

TCsvImportDefaults TCsvImportDefaults::Read(const TIniFile& settings) {
    // Read from the 初期値 section, defaulting to 0 days each and a rain rate of 0.7.
    TCsvImportDefaults d;
    d.preparationDays = settings.ReadInteger("初期値", "準備工", 0);
    d.clearingDays = settings.ReadInteger("初期値", "後片付け工", 0);
    d.rainRate = settings.ReadFloat("初期値", "雨休率", 0.7);
    return d;
}

void TPCSVList::Add(std::int32_t kind, const std::vector<std::string>& fields) {
    // The key is the fields joined as CSV text, so a lookup must match the whole row, field count
    // included; adding the same key again overwrites its kind.
    TCSVList key;
    for (const auto& f : fields)
        key.Add(f);
    items_[key.Text()] = kind;
}

std::int32_t TPCSVList::Find(const std::vector<std::string>& fields) const {
    TCSVList key;
    for (const auto& f : fields)
        key.Add(f);
    const auto it = items_.find(key.Text());
    // -1 when the fields match no entry.
    return it == items_.end() ? -1 : it->second;
}

int BuildReferenceDocument(const std::vector<std::string>& records, const std::string& csvFileName,
                           const TCsvImportDefaults& defaults, TXMLTag& doc) {
    const std::vector<TCsvRow> rows = ReadRows(records);
    // Layout 1 is tried first; each attempt's builder restarts the document.
    for (int layout : {1, 2}) {
        DocumentBuilder b(doc, csvFileName, defaults);
        const bool accepted = layout == 1 ? ReadLayout1(rows, b) : ReadLayout2(rows, b);
        if (!accepted) continue;
        // An accepted layout with a date error ends the import, so layout 2 is not tried after it.
        if (b.DateError()) {
            doc.NewDocument();
            throw EReferenceCsvFormat(*b.DateError());
        }
        b.Finish();
        return layout;
    }
    // Neither layout accepted: an empty document and 0.
    doc.NewDocument();
    return 0;
}

int ReadReferenceCsv(const fs::path& file, const TCsvImportDefaults& defaults, TXMLTag& doc) {
    std::error_code ec;
    // A failed size query is ignored; the bounded read below still limits the data.
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec && size > kReferenceCsvMaxBytes)
        throw EReferenceCsvFormat(
            fmt::format("ファイルが大きすぎます（{} バイト。読み込めるのは {} バイトまでです）。", size,
                        kReferenceCsvMaxBytes));
    // The read itself stops at the bound too, should the file grow in the meantime.
    const std::string data = ReadWholeFile(file, kReferenceCsvMaxBytes);
    // Both checks run on the raw bytes, before conversion from CP932.
    if (const auto reason = UnreadableText(data)) throw EReferenceCsvFormat(*reason);
    if (const auto reason = OversizeLines(data)) throw EReferenceCsvFormat(*reason);
    std::vector<std::string> records;
    try {
        records = SplitCSVRecords(Cp932ToUtf8(data));
    } catch (const ECSVUnclosedQuote& e) {
        // An unclosed quote is reported as a format error carrying its own message.
        throw EReferenceCsvFormat(e.what());
    }
    const int layout = BuildReferenceDocument(records, file.filename().string(), defaults, doc);
    // 0 means neither layout matched.
    if (layout == 0) throw EReferenceCsvFormat();
    return layout;
}

// Each level-4 line gets a variant history numbered 0 with a line rate: "0" for the two chains,
// the cover's rain rate text otherwise; an existing line rate is left alone.
void EnsureLineHistories(TXMLTag& doc) {
    XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    const std::string rate = doc.ReadText(cover, tag::RainRate);
    for (XmlNode line : AllLineElements(doc)) {
        if (doc.ReadTextInt(line, tag::Level) != 4) continue;
        XmlNode history = nullptr;
        // The first history whose number attribute is 0; a missing attribute reads as -1 and never
        // matches.
        for (XmlNode e = doc.FindTag(line, tag::VariantHistory); e && !history; e = TXMLTag::NextSameTag(e))
            if (TXMLTag::ReadAttrInt(e, tag::AttrNumber, -1) == 0) history = e;
        if (!history) {
            history = doc.AddTag(line, tag::VariantHistory);
            TXMLTag::WriteAttrInt(history, 0, tag::AttrNumber);
        }
        if (doc.FindTag(history, tag::LineRate)) continue;
        const std::string name = doc.ReadText(line, tag::LineName);
        const bool chain = name == kPreparation || name == kClearingUp;
        doc.WriteText(history, chain ? "0" : rate, tag::LineRate);
    }
}

namespace {

// --- merge ---

// A line of levels 1 to 4 with its comparison texts (half-width lower case).
struct TTrXMLData {
    // Built for each document being merged; partner links a read line to its current counterpart
    // both ways.
    XmlNode element = nullptr;
    int level = 0;
    std::string name;
    std::string unit;
    std::string grade;
    int order = 0;      // order of appearance in the document
    // E.g. the third sibling with the same level, name, grade and unit has occurrence 2, so
    // repeated lines pair in turn.
    int occurrence = 0; // earlier siblings with the same level, name, grade and unit
    TTrXMLData* parent = nullptr;
    std::vector<TTrXMLData*> children;
    TTrXMLData* partner = nullptr;
};

// Collects the level 1–4 lines under the breakdown; `all` owns them in document order, parents
// before children.
class TTrXMLTree {
public:
    TTrXMLTree(const TXMLTag& doc) : doc_(doc) {
        Collect(doc.FindTag(doc.RootTag(), tag::Breakdown), nullptr);
    }
    std::vector<TTrXMLData*> top;
    std::vector<std::unique_ptr<TTrXMLData>> all;

private:
    void Collect(XmlNode parent, TTrXMLData* owner) {
        std::vector<TTrXMLData*>& list = owner ? owner->children : top;
        for (XmlNode e = TXMLTag::FirstChildTag(parent); e; e = TXMLTag::NextSiblingTag(e)) {
            if (TXMLTag::TagName(e) != tag::Line) continue;
            const int level = static_cast<int>(doc_.ReadTextInt(e, tag::Level));
            // A line of another level is skipped with everything beneath it, since Collect is not
            // called for it.
            if (level < 1 || level > 4) continue;
            auto d = std::make_unique<TTrXMLData>();
            d->element = e;
            d->level = level;
            d->name = ToHalfWidthLower(doc_.ReadText(e, tag::LineName));
            d->unit = ToHalfWidthLower(doc_.ReadText(e, tag::Unit));
            d->grade = ToHalfWidthLower(doc_.ReadText(e, tag::Grade));
            d->order = static_cast<int>(all.size());
            d->parent = owner;
            for (const TTrXMLData* s : list)
                if (s->level == d->level && s->name == d->name && s->grade == d->grade && s->unit == d->unit)
                    ++d->occurrence;
            list.push_back(d.get());
            all.push_back(std::move(d));
            // Children are collected right after their parent is stored, which keeps `all` in
            // parent-first order for the merge loop.
            Collect(e, list.back());
        }
    }
    const TXMLTag& doc_;
};

double Likeness(const TTrXMLData& a, const TTrXMLData& b) {
    TtList_Words wa, wb;
    Tokenize(fmt::format("{}/{}/{}", a.unit, a.name, a.grade), wa);
    Tokenize(fmt::format("{}/{}/{}", b.unit, b.name, b.grade), wb);
    // A similarity of "unit/name/grade" token lists, scaled by 100, which Match compares against
    // 70.
    return RoundDecimal(1, 3, Cosine(wa, wb) * 100);
}

void Pair(TTrXMLData* read, TTrXMLData* current) {
    read->partner = current;
    current->partner = read;
}

// Pass one pairs exact matches, occurrence included; pass two pairs each still unpaired read line
// with its most alike free current line; then children of each pair are matched, so lines only
// pair under paired parents.
void Match(const std::vector<TTrXMLData*>& readList, const std::vector<TTrXMLData*>& currentList) {
    std::vector<TTrXMLData*> order = readList;
    // Read lines are tried by level, then name, then document order, which decides who gets a
    // contested current line.
    std::stable_sort(order.begin(), order.end(), [](const TTrXMLData* a, const TTrXMLData* b) {
        return std::tie(a->level, a->name, a->order) < std::tie(b->level, b->name, b->order);
    });
    std::vector<std::pair<TTrXMLData*, TTrXMLData*>> made;
    for (TTrXMLData* r : order) {
        for (TTrXMLData* c : currentList) {
            // Checking r here as well stops the scan once r is paired.
            if (c->partner || r->partner) continue;
            if (c->level == r->level && c->name == r->name && c->grade == r->grade && c->unit == r->unit &&
                c->occurrence == r->occurrence) {
                Pair(r, c);
                made.emplace_back(r, c);
            }
        }
    }
    for (TTrXMLData* r : order) {
        if (r->partner) continue;
        TTrXMLData* best = nullptr;
        double bestScore = 0;
        int bestGap = 0;
        for (TTrXMLData* c : currentList) {
            if (c->partner) continue;
            const double score = Likeness(*r, *c);
            // Scores under 70 never pair.
            if (score < 70) continue;
            const int gap = std::abs(c->occurrence - r->occurrence);
            // The higher score wins; a tie goes to the smaller occurrence gap, e.g. two scores of
            // 85 with gaps 1 and 0 pick gap 0; a full tie keeps the first found.
            if (!best || score > bestScore || (score == bestScore && gap < bestGap)) {
                best = c;
                bestScore = score;
                bestGap = gap;
            }
        }
        if (best) {
            Pair(r, best);
            made.emplace_back(r, best);
        }
    }
    for (auto [r, c] : made)
        Match(r->children, c->children);
}

// Moves node to stand directly after `after`, or as the first line under `parent` (before its
// first sub-line, else at its end).
void PlaceAfter(XmlNode node, XmlNode after) {
    // xmlAddNextSibling unlinks the node from its current place first, so a line appended by
    // NewLine is moved, not copied.
    xmlAddNextSibling(after, node);
}

void PlaceFirstLine(XmlNode node, XmlNode parent) {
    // The first Line child marks where sub-lines begin, so the new line follows the parent's own
    // value elements.
    for (XmlNode e = TXMLTag::FirstChildTag(parent); e; e = TXMLTag::NextSiblingTag(e)) {
        if (TXMLTag::TagName(e) == tag::Line) {
            xmlAddPrevSibling(e, node);
            return;
        }
    }
    // xmlAddChild links without unlinking first.
    xmlUnlinkNode(node);
    xmlAddChild(parent, node);
}

// Frees the whole subtree; pointers to nodes inside it are left dangling, which is why the
// deletion pass skips lines under a removed parent.
void RemoveElement(XmlNode node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

// Writes into the current document from the read one.
class Merger {
public:
    Merger(TXMLTag& current, const TXMLTag& read) : cur_(current), read_(read) {}

    // Values of a paired or new line of levels 1 to 4.
    void CopyLineValues(XmlNode from, XmlNode to) {
        // These four are written even when empty; the optional ones below are removed when the
        // read line lacks them.
        for (std::string_view name : {tag::LineName, tag::Unit, tag::Quantity, tag::Level})
            cur_.WriteText(to, read_.ReadText(from, name), name);
        for (std::string_view name : {tag::Grade, tag::UnitQuantity, tag::Category})
            Optional(from, to, name);
    }

    // The detail of a level-4 line: sub-lines, then the history values under the value rule.
    void DetailCopy(XmlNode from, XmlNode to, bool isNew) {
        // Sub-lines are replaced first; a read line without history 0 leaves the current history
        // untouched.
        CopySubLines(from, to);
        XmlNode readHistory = ChildWithNumber(read_, from, tag::VariantHistory, 0);
        if (!readHistory) return;
        XmlNode history = ChildWithNumber(cur_, to, tag::VariantHistory, 0);
        if (!history) {
            history = cur_.AddTag(to, tag::VariantHistory);
            TXMLTag::WriteAttrInt(history, 0, tag::AttrNumber);
        }
        ValueRule(read_.FindTag(readHistory, tag::DailyWork), history, tag::DailyWork, isNew);
        if (XmlNode readPeriod = ChildWithNumber(read_, readHistory, tag::Period, 1)) {
            XmlNode period = ChildWithNumber(cur_, history, tag::Period, 1);
            if (!period) {
                period = cur_.AddTag(history, tag::Period);
                TXMLTag::WriteAttrInt(period, 1, tag::AttrNumber);
            }
            // Only new lines take the read start, so a paired line keeps its own placement.
            if (isNew) ValueRule(read_.FindTag(readPeriod, tag::Start), period, tag::Start, isNew);
            ValueRule(read_.FindTag(readPeriod, tag::Days), period, tag::Days, isNew);
            ValueRule(read_.FindTag(readPeriod, tag::Crews), period, tag::Crews, isNew);
        }
        // Copied as read, replacing the current rate.
        cur_.WriteText(history, read_.ReadText(readHistory, tag::LineRate), tag::LineRate);
    }

    XmlNode NewLine(XmlNode from) {
        // Appended at the end of the breakdown; the caller moves it into place.
        XmlNode line = cur_.AddTag(cur_.FindOrAddTag(cur_.RootTag(), tag::Breakdown), tag::Line);
        cur_.WriteText(line, read_.ReadText(from, tag::Level), tag::Level);
        cur_.WriteText(line, "", tag::Number);
        CopyLineValues(from, line);
        if (const std::string site = TXMLTag::ReadAttr(from, tag::AttrSiteGroup); !site.empty())
            TXMLTag::WriteAttr(line, site, tag::AttrSiteGroup);
        return line;
    }

private:
    // The first element of that name whose number attribute equals `number`; a missing attribute
    // reads -1 and so never matches 0 or 1.
    static XmlNode ChildWithNumber(const TXMLTag& doc, XmlNode parent, std::string_view name,
                                   std::int64_t number) {
        for (XmlNode e = doc.FindTag(parent, name); e; e = TXMLTag::NextSameTag(e))
            if (TXMLTag::ReadAttrInt(e, tag::AttrNumber, -1) == number) return e;
        return nullptr;
    }

    // Empty read text removes the element instead of writing it empty.
    void Optional(XmlNode from, XmlNode to, std::string_view name) {
        const std::string text = read_.ReadText(from, name);
        if (text.empty())
            cur_.DeleteTag(to, name);
        else
            cur_.WriteText(to, text, name);
    }

    // Direct children only.
    static std::vector<XmlNode> Children(XmlNode parent, std::string_view name) {
        std::vector<XmlNode> out;
        for (XmlNode e = TXMLTag::FirstChildTag(parent); e; e = TXMLTag::NextSiblingTag(e))
            if (TXMLTag::TagName(e) == name) out.push_back(e);
        return out;
    }

    // A new child element placed before `before` when there is one, else appended.
    XmlNode AddBefore(XmlNode parent, std::string_view name, XmlNode before) {
        XmlNode e = cur_.AddTag(parent, name);
        // xmlAddPrevSibling unlinks the appended element and relinks it before `before`.
        if (before) xmlAddPrevSibling(before, e);
        return e;
    }

    // Sub-lines pair by position, not content: with 3 read and 5 current, the first 3 are
    // overwritten and the last 2 removed; new ones go before history 0 so lines precede the
    // history.
    void CopySubLines(XmlNode from, XmlNode to) {
        const std::vector<XmlNode> readSubs = Children(from, tag::Line);
        std::vector<XmlNode> subs = Children(to, tag::Line);
        for (std::size_t i = 0; i < readSubs.size(); ++i) {
            XmlNode r = readSubs[i];
            const bool isNew = i >= subs.size();
            XmlNode c =
                isNew ? AddBefore(to, tag::Line, ChildWithNumber(cur_, to, tag::VariantHistory, 0)) : subs[i];
            // Left empty for RenumberLines.
            if (isNew) cur_.WriteText(c, "", tag::Number);
            for (std::string_view name : {tag::LineName, tag::Unit, tag::Quantity, tag::ElementCode,
                                          tag::BranchNumber, tag::Level, tag::OutputSince})
                cur_.WriteText(c, read_.ReadText(r, name), name);
            for (std::string_view name : {tag::Grade, tag::WorkCondition, tag::DailyOutput, tag::WorkDays})
                Optional(r, c, name);
            CopyConditions(r, c);
            // Deeper sub-lines are replaced the same way.
            CopySubLines(r, c);
        }
        for (std::size_t i = readSubs.size(); i < subs.size(); ++i)
            RemoveElement(subs[i]);
    }

    // Conditions pair by position; extras are removed, and new ones go before the daily output, or
    // at the end when there is none.
    void CopyConditions(XmlNode from, XmlNode to) {
        const std::vector<XmlNode> readConditions = Children(from, tag::Condition);
        const std::vector<XmlNode> conditions = Children(to, tag::Condition);
        for (std::size_t i = 0; i < readConditions.size(); ++i) {
            XmlNode c = i < conditions.size()
                            ? conditions[i]
                            : AddBefore(to, tag::Condition, cur_.FindTag(to, tag::DailyOutput));
            cur_.WriteText(c, read_.ReadText(readConditions[i], tag::Question), tag::Question);
            cur_.WriteText(c, read_.ReadText(readConditions[i], tag::Reply), tag::Reply);
        }
        for (std::size_t i = readConditions.size(); i < conditions.size(); ++i)
            RemoveElement(conditions[i]);
    }

    // The program's value ("V") travels; the user's text is replaced only while it still is the
    // program's value.
    void ValueRule(XmlNode from, XmlNode parent, std::string_view name, bool isNew) {
        const std::string value = from ? read_.ReadText(from) : std::string();
        // An empty read value leaves the current element as it is.
        if (value.empty()) return;
        XmlNode e = cur_.FindOrAddTag(parent, name);
        // E.g. current "5" with standard "5" and read "6" becomes "6"; current "7" with standard
        // "5" stays "7".
        if (cur_.ReadText(e) == TXMLTag::ReadAttr(e, tag::AttrStandard)) cur_.WriteText(e, value);
        // The unplaced mark travels only for new lines.
        if (isNew)
            TXMLTag::WriteAttrOrRemove(e, TXMLTag::ReadAttr(from, tag::AttrUnplaced), tag::AttrUnplaced);
        // The standard is always updated, so the next merge compares against the latest program
        // value.
        TXMLTag::WriteAttrOrRemove(e, TXMLTag::ReadAttr(from, tag::AttrStandard), tag::AttrStandard);
    }

    TXMLTag& cur_;
    const TXMLTag& read_;
};

// Names containing 共通 or 仮設; new top-level lines are not placed after such lines.
bool IsCommonTemporary(const std::string& name) {
    static const TRegExp pattern("共通|仮設", TRegExpOptions{.ignoreCase = true});
    return pattern.Test(name);
}

} // namespace

void MergeReferenceDocument(TXMLTag& current, const TXMLTag& read, bool deleteUnmatched,
                            const TMergeProgress& progress) {
    // Progress is reported only when a callback was given.
    auto report = [&](std::string_view phase, std::string_view line) {
        if (progress) progress(phase, line);
    };
    report("データを取得中...", "");
    TTrXMLTree readTree(read);
    TTrXMLTree currentTree(current);
    report("データを構成中...", "");
    // Pairing starts at the top level and descends through pairs.
    Match(readTree.top, currentTree.top);

    Merger merger(current, read);
    bool topStopped = false;
    // Parents come before their children in the order of collection (document order).
    for (const auto& owned : readTree.all) {
        TTrXMLData* r = owned.get();
        report("データを構成中...", read.ReadText(r->element, tag::LineName));
        // Paired level-1 lines keep their current values; levels 2–4 take the read values, level 4
        // also its details.
        if (r->partner) {
            if (r->level >= 2) {
                merger.CopyLineValues(r->element, r->partner->element);
                if (r->level == 4) merger.DetailCopy(r->element, r->partner->element, false);
            }
            continue;
        }
        // A new line goes after its previous sibling's partner; that sibling came earlier in
        // document order, so if it was new it already has one.
        const std::vector<TTrXMLData*>& siblings = r->parent ? r->parent->children : readTree.top;
        const auto at = std::find(siblings.begin(), siblings.end(), r);
        XmlNode after = nullptr;
        XmlNode under = nullptr;
        if (at != siblings.begin()) {
            TTrXMLData* previous = *(at - 1);
            // A skipped sibling makes every later sibling in the run skip too.
            if (!previous->partner) continue; // its place was not found; nor is this one's
            after = previous->partner->element;
        } else if (r->parent) {
            if (!r->parent->partner) continue;
            under = r->parent->partner->element;
        } else {
            // Only the first read top-level line reaches here; it goes after the last current top
            // line of its level not named common or temporary, and without one it is not added.
            if (topStopped) continue;
            for (TTrXMLData* c : currentTree.top)
                if (c->level == r->level && !IsCommonTemporary(current.ReadText(c->element, tag::LineName)))
                    after = c->element;
            if (!after) {
                topStopped = true;
                continue;
            }
        }
        XmlNode line = merger.NewLine(r->element);
        if (after)
            PlaceAfter(line, after);
        else
            PlaceFirstLine(line, under);
        // New level-4 lines take their details with the start and unplaced mark.
        if (r->level == 4) merger.DetailCopy(r->element, line, true);
        // A record for the new line joins the current tree, so later siblings and children find a
        // partner and the deletion pass counts it as paired.
        auto partner = std::make_unique<TTrXMLData>();
        partner->element = line;
        partner->level = r->level;
        partner->partner = r;
        r->partner = partner.get();
        currentTree.all.push_back(std::move(partner));
    }

    if (deleteUnmatched) {
        // Unpaired current lines go, except those under an unpaired ancestor, whose removal
        // already freed them; parents precede children in `all`.
        for (const auto& c : currentTree.all) {
            if (c->partner) continue;
            // A line under a removed parent went with it.
            bool parentRemoved = false;
            for (TTrXMLData* p = c->parent; p && !parentRemoved; p = p->parent)
                parentRemoved = !p->partner;
            if (!parentRemoved) RemoveElement(c->element);
        }
    }
    // Fills the Number of inserted lines and brings the rest into order.
    RenumberLines(current);
}

} // namespace kivora

/*
 * Exports the document's work breakdown (lines of levels 1 to 4) into a separate exchange XML, and
 * merges an actual-progress exchange file back into the document. On export, TBreakdownWriter
 * walks the breakdown tree recursively, writing each line's fields. It also gives every exchanged
 * line without a 工期設定番号 a new one in the document itself, so the document changes and should be
 * saved afterwards. On import, the file is checked first, then its lines are matched to document
 * lines by that number through two indexes. Its actual data replaces the document's, with day
 * numbers moved by the gap between the two histories' start dates.
 */
#include "core/exchange/BreakdownExchange.h"

#include "core/common/NumberText.h"
#include "core/document/FormatVersion.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/DayNumber.h"
#include "core/schedule/History.h"
#include "core/schedule/ScheduleModel.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

namespace kivora {
namespace {

// The oldest actual-progress format read: 2018.00.
constexpr std::uint32_t kOldestActualFormat = 0x201800;

int LevelOf(const TXMLTag& doc, XmlNode line) {
    return static_cast<int>(doc.ReadTextInt(line, tag::Level));
}

// Only direct children tagged as lines, in document order; other child elements are ignored.
std::vector<XmlNode> ChildLines(XmlNode parent) {
    std::vector<XmlNode> out;
    for (XmlNode c = TXMLTag::FirstChildTag(parent); c; c = TXMLTag::NextSiblingTag(c))
        if (TXMLTag::TagName(c) == tag::Line) out.push_back(c);
    return out;
}

// Lines outside 1 to 4 are neither written nor descended into, so their whole subtree is left out
// of the export.
bool IsExchangeLevel(int level) {
    return level >= 1 && level <= 4;
}

// The first variant 工程履歴 of a line whose 番号 is 0 or absent.
XmlNode CurrentHistory(const TXMLTag& doc, XmlNode line) {
    for (XmlNode h = doc.FindTag(line, tag::VariantHistory); h; h = TXMLTag::NextSameTag(h))
        if (TXMLTag::ReadAttrInt(h, tag::AttrNumber, 0) == 0) return h;
    return nullptr;
}

class TBreakdownWriter {
public:
    TBreakdownWriter(TXMLTag& doc, TXMLTag& out) : doc_(doc), out_(out) {}

    // next_ starts at the largest number already present on any exchanged line, so new numbers
    // continue after it: with 3, 12 and one unnumbered line, the unnumbered one gets 13. Returns
    // how many numbers were newly assigned.
    int Write(XmlNode documentBlock, XmlNode exportBlock) {
        std::int64_t largest = 0;
        for (XmlNode e : AllLineElements(doc_))
            if (IsExchangeLevel(LevelOf(doc_, e)))
                largest = std::max(largest, doc_.ReadTextInt(e, tag::ExchangeNumber));
        next_ = largest;
        WriteChildren(documentBlock, exportBlock, 1);
        return assigned_;
    }

private:
    // depth: the nesting depth of the children; lines below the fourth are never written.
    void WriteChildren(XmlNode from, XmlNode to, int depth) {
        if (depth > 4) return;
        int order = 0;
        for (XmlNode line : ChildLines(from)) {
            const int level = LevelOf(doc_, line);
            if (!IsExchangeLevel(level)) continue;
            // order counts only written siblings: children of levels 2, 5 and 3 get orders 1 and
            // 2, because the level-5 line is skipped.
            XmlNode written = WriteLine(line, to, ++order, level);
            // Children of a level-4 line are never visited, and the depth guard above stops any
            // deeper nesting as well.
            if (level < 4) WriteChildren(line, written, depth + 1);
        }
    }

    XmlNode WriteLine(XmlNode line, XmlNode to, int order, int level) {
        XmlNode e = out_.AddTag(to, tag::Line);
        for (std::string_view name : {tag::LineName, tag::Grade, tag::Unit, tag::Quantity, tag::Level})
            out_.AddText(e, doc_.ReadText(line, name), name);
        out_.AddText(e, WriteInteger(order), "順番");
        out_.AddText(e, doc_.ReadText(line, tag::Number), tag::Number);
        // Only an empty number text counts as missing; a line holding "0" keeps 0.
        if (doc_.ReadText(line, tag::ExchangeNumber).empty()) {
            doc_.WriteTextInt(line, ++next_, tag::ExchangeNumber);
            ++assigned_;
        }
        out_.AddText(e, WriteInteger(doc_.ReadTextInt(line, tag::ExchangeNumber)), tag::ExchangeNumber);
        out_.AddText(e, doc_.ReadText(line, tag::DailyReportNumber), tag::DailyReportNumber);
        // The suppression flag is written only for level-4 lines that have a current history
        // variant; other lines get no 抑制 element.
        if (level == 4)
            if (XmlNode history = CurrentHistory(doc_, line))
                out_.AddText(e, doc_.ReadText(history, tag::SuppressionOn), "抑制");
        return e;
    }

    TXMLTag& doc_;
    TXMLTag& out_;
    // The last number handed out; assigned_ counts how many were handed out in this Write.
    std::int64_t next_ = 0;
    int assigned_ = 0;
};

std::optional<TDate> HistoryStart(const TCoHisLst& list) {
    return list.Entry(0).present ? ReadDocumentDate(list.Entry(0).startDate) : std::nullopt;
}

// An empty day is left empty; otherwise "10" shifted by 3 days becomes "13".
void ShiftPeriodDay(TXMLTag& doc, XmlNode period, std::string_view name, int days) {
    const std::string text = doc.ReadText(period, name);
    if (!text.empty()) doc.WriteText(period, WriteInteger(ReadInteger(text) + days), name);
}

// The copied actual schedule: periods moved to the document's day numbers, and the rain days
// folded into the days.
void AdjustActualPeriods(TXMLTag& doc, XmlNode actual, int shift) {
    for (XmlNode p = doc.FindTag(actual, tag::Period); p; p = TXMLTag::NextSameTag(p)) {
        if (shift != 0) {
            ShiftPeriodDay(doc, p, tag::Start, shift);
            ShiftPeriodDay(doc, p, tag::End, shift);
        }
        // Rain days are folded into the days: Days "5" with RainDays "2" becomes Days "7" and
        // RainDays "". A sum of zero or less empties Days.
        const std::string rain = doc.ReadText(p, tag::RainDays);
        if (rain.empty()) continue;
        const double days = ReadNumber(doc.ReadText(p, tag::Days)) + ReadNumber(rain);
        doc.WriteText(p, days > 0 ? WriteFloat(days) : std::string(), tag::Days);
        doc.WriteText(p, "", tag::RainDays);
    }
}

// The document's element is removed even when the file has none, so no stale data survives the
// merge.
void ReplaceCopy(TXMLTag& doc, XmlNode line, const TXMLTag& file, XmlNode source, std::string_view name) {
    doc.DeleteTag(line, name);
    if (XmlNode from = file.FindTag(source, name)) doc.CopyTag(line, from);
}

// The copy is adjusted in the document after it is made, because the file is read-only here.
// FindOrAddTag creates a missing quantity element to carry the actual attribute.
void MergeLine(TXMLTag& doc, XmlNode line, const TXMLTag& file, XmlNode source, int shift) {
    doc.WriteText(line, file.ReadText(source, tag::DailyReportNumber), tag::DailyReportNumber);
    if (XmlNode quantity = file.FindTag(source, tag::Quantity))
        TXMLTag::WriteAttr(doc.FindOrAddTag(line, tag::Quantity),
                           TXMLTag::ReadAttr(quantity, tag::AttrActual), tag::AttrActual);
    ReplaceCopy(doc, line, file, source, tag::DailyReport);
    ReplaceCopy(doc, line, file, source, tag::VariantActual);
    if (XmlNode actual = doc.FindTag(line, tag::VariantActual)) AdjustActualPeriods(doc, actual, shift);
}

// The first element of each 工期設定番号 among the document's lines of the given levels.
std::map<std::int64_t, XmlNode> ByExchangeNumber(const TXMLTag& doc, const std::vector<XmlNode>& lines,
                                                 int minLevel, int maxLevel) {
    // Lines with an empty number text are skipped; emplace keeps the first line for a duplicated
    // number.
    std::map<std::int64_t, XmlNode> out;
    for (XmlNode e : lines) {
        const int level = LevelOf(doc, e);
        if (level < minLevel || level > maxLevel) continue;
        if (doc.ReadText(e, tag::ExchangeNumber).empty()) continue;
        out.emplace(doc.ReadTextInt(e, tag::ExchangeNumber), e);
    }
    return out;
}

} // namespace

std::string BreakdownExportFileName(const std::filesystem::path& documentPath) {
    // "工事A.xml" gives "工事A(工種体系・数量情報).XML"; the folder part of the path is dropped.
    return documentPath.stem().string() + "(工種体系・数量情報).XML";
}

int BuildBreakdownExport(TXMLTag& doc, TXMLTag& out, const std::string& filePath) {
    // NewDocument starts out afresh, so anything it held before is gone.
    out.NewDocument();
    XmlNode root = out.RootTag();
    XmlNode cover = out.AddTag(root, tag::Cover);
    XmlNode docCover = doc.FindTag(doc.RootTag(), tag::Cover);
    for (std::string_view name : {tag::ContractNumber, tag::ContractName, tag::SiteLocation})
        out.AddText(cover, doc.ReadText(docCover, name), name);
    XmlNode fileName = out.AddText(cover, filePath, tag::FileName);
    TXMLTag::WriteAttr(fileName, CurrentFormatVersion().name, tag::AttrFormat);
    TXMLTag::WriteAttr(fileName, kBreakdownExportKind, tag::AttrExchange);

    XmlNode block = out.AddTag(root, tag::Breakdown);
    const int assigned = TBreakdownWriter(doc, out).Write(doc.FindTag(doc.RootTag(), tag::Breakdown), block);

    XmlNode suppressions = out.AddTag(root, tag::ExchangeSuppressionBlock);
    // The exchange suppression block is always added, and it stays empty when the document has no
    // suppression block.
    if (XmlNode own = doc.FindTag(doc.RootTag(), tag::SuppressionBlock)) out.CopyChildren(suppressions, own);
    return assigned;
}

EExportOverDocument::EExportOverDocument()
    : std::runtime_error("開いている工程表のファイルには書き出せません。別の名前を指定してください。") {}

int WriteBreakdownExport(TXMLTag& doc, const std::filesystem::path& documentFile,
                         const std::filesystem::path& path) {
    std::error_code ec;
    // With an error code, equivalent reports false instead of throwing when the export file does
    // not exist yet, so a new file is written normally.
    if (!documentFile.empty() && std::filesystem::equivalent(documentFile, path, ec))
        throw EExportOverDocument();
    TXMLTag out;
    const int assigned = BuildBreakdownExport(doc, out, path.string());
    out.SetIndent(true);
    out.SaveToFile(path);
    return assigned;
}

void CheckActualFile(const TXMLTag& file) {
    XmlNode root = file.RootTag();
    XmlNode cover = file.FindTag(root, tag::Cover);
    XmlNode name = file.FindTag(cover, tag::FileName);
    if (!cover || !file.FindTag(root, tag::Breakdown) || !name ||
        TXMLTag::ReadAttr(name, tag::AttrExchange) != kActualDataKind)
        throw EActualImportError("実工程データファイルではありません。");
    const std::string format = TXMLTag::ReadAttr(name, tag::AttrFormat);
    const auto version = FindFormatVersion(format);
    // An unknown and empty format gets the message without a name; an unknown or pre-2018.00
    // format is named in the message.
    if (!version && format.empty())
        throw EActualImportError(
            "この実工程データには対応していません。\r\nプログラムのバージョンをご確認ください。");
    if (!version || version->number < kOldestActualFormat)
        throw EActualImportError("この実工程データ[" + format +
                                 "形式]には対応していません。\r\nプログラムのバージョンをご確認ください。");
}

TActualMergeResult MergeActualFile(TXMLTag& doc, const TXMLTag& file) {
    CheckActualFile(file);
    TActualMergeResult result;
    TCoHisLst docHistory, fileHistory;
    ReadHistoryList(doc, docHistory);
    ReadHistoryList(file, fileHistory);
    // When either history lacks entry 0, the result says nothing was merged and the document is
    // not touched, because this check comes before any deletion.
    if (!docHistory.Entry(0).present || !fileHistory.Entry(0).present) return result;
    result.merged = true;
    const auto docStart = HistoryStart(docHistory);
    const auto fileStart = HistoryStart(fileHistory);
    // Day numbers from the file are moved by fileStart minus docStart. When either date is
    // unreadable the shift is 0.
    const int shift = docStart && fileStart ? *fileStart - *docStart : 0;

    const std::vector<XmlNode> docLines = AllLineElements(doc);
    // Actual data is cleared from every level-4 line first, so lines the file does not mention end
    // up with none.
    for (XmlNode e : docLines) {
        if (LevelOf(doc, e) != 4) continue;
        doc.DeleteTag(e, tag::VariantActual);
        TXMLTag::RemoveAttr(doc.FindTag(e, tag::Quantity), tag::AttrActual);
    }
    const auto items = ByExchangeNumber(doc, docLines, 4, 4);
    // groups also holds level-4 lines. A file line of levels 1 to 3 whose number belongs to a
    // document item therefore updates only that item's daily report number.
    const auto groups = ByExchangeNumber(doc, docLines, 1, 4);

    for (XmlNode source : AllLineElements(file)) {
        if (file.ReadText(source, tag::ExchangeNumber).empty()) continue;
        const std::int64_t k = file.ReadTextInt(source, tag::ExchangeNumber);
        const int level = LevelOf(file, source);
        if (!IsExchangeLevel(level)) continue;
        const auto& index = level == 4 ? items : groups;
        const auto found = index.find(k);
        if (found == index.end()) {
            // An unmatched number is kept as its original text for the caller to report.
            result.unknownNumbers.push_back(file.ReadText(source, tag::ExchangeNumber));
            continue;
        }
        if (level == 4) {
            MergeLine(doc, found->second, file, source, shift);
            ++result.linesMatched;
        } else {
            doc.WriteText(found->second, file.ReadText(source, tag::DailyReportNumber),
                          tag::DailyReportNumber);
        }
    }

    // The period count only grows: it takes the file's count when that is larger. The count is
    // written into the cover's first history with number 0 or none.
    if (docHistory.Entry(0).periodCount < fileHistory.Entry(0).periodCount) {
        XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
        for (XmlNode h = doc.FindTag(cover, tag::History); h; h = TXMLTag::NextSameTag(h))
            if (TXMLTag::ReadAttrInt(h, tag::AttrNumber, 0) == 0) {
                doc.WriteTextInt(h, fileHistory.Entry(0).periodCount, tag::PeriodCount);
                break;
            }
    }
    for (std::string_view block :
         {tag::ExchangeSuppressionBlock, tag::ExchangeClosureBlock, tag::WeatherBlock}) {
        // These root blocks are replaced wholesale; a block absent from the file is removed from
        // the document.
        doc.DeleteTag(doc.RootTag(), block);
        if (XmlNode from = file.FindTag(file.RootTag(), block)) doc.CopyTag(doc.RootTag(), from);
    }
    return result;
}

TActualMergeResult ImportActualFile(TXMLTag& doc, const std::filesystem::path& path) {
    TXMLTag file;
    // Load failures propagate from LoadFromFile before the document is touched.
    file.LoadFromFile(path);
    return MergeActualFile(doc, file);
}

} // namespace kivora

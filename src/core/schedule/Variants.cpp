// The commands on schedule variants: change design, reference copy, history save and open.
#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/ScheduleModel.h"

#include <fmt/format.h>

namespace kivora {
namespace {

// AskSaveFirst asks this before a history entry is saved or opened, and only while the model is
// modified.
constexpr std::string_view kAskSave = "データは更新されています。保存しますか？";

// Looks up the cover element under the root and adds it when missing, so later reads and writes
// always have a parent.
XmlNode Cover(TXMLTag& doc) {
    return doc.FindOrAddTag(doc.RootTagCreate(), tag::Cover);
}

// Level 4 marks a detail line. Only detail lines get quantity attributes and variant snapshots in
// the commands below.
bool IsDetailLine(const TXMLTag& doc, XmlNode line) {
    return doc.ReadTextInt(line, tag::Level) == 4;
}

// The line's current order schedule: the first 工程履歴 whose 番号 is 0 or missing.
XmlNode CurrentVariant(const TXMLTag& doc, XmlNode line) {
    // A missing 番号 reads as 0. Any other number marks a stored history entry, which is skipped.
    for (XmlNode e = doc.FindTag(line, tag::VariantHistory); e; e = TXMLTag::NextSameTag(e))
        if (TXMLTag::ReadAttrInt(e, tag::AttrNumber, 0) == 0) return e;
    return nullptr;
}

// Replaces the line's element `name` with a copy of source (without its 番号).
XmlNode ReplaceWithCopy(TXMLTag& doc, XmlNode line, XmlNode source, std::string_view name) {
    // The old element is deleted even when source is null, so a line with no source ends up
    // without an element of that name.
    doc.DeleteTag(line, name);
    if (!source) return nullptr;
    XmlNode copy = doc.CopyTag(line, source, name);
    TXMLTag::RemoveAttr(copy, tag::AttrNumber);
    return copy;
}

} // namespace

// Returns true when the caller may go on: nothing is modified, the answer is No, or the answer is
// Yes and the file was written or no saveFile was given. Cancel returns false.
bool TScheduleModel::AskSaveFirst(IPrompt& prompt, const std::function<bool()>& saveFile) {
    if (!modified_) return true;
    switch (prompt.Ask(kAskSave, Answer::Cancel, true)) {
    case Answer::Cancel:
        return false;
    case Answer::Yes:
        // Only a written file clears the modified mark; a cancelled history window afterwards
        // must still leave the question at closing.
        WriteLines(0);
        // The lines are written back as entry 0 first, so the file stores the current edits.
        return !saveFile || saveFile();
    case Answer::No:
        return true;
    }
    return false;
}

bool TScheduleModel::CreateChangeDesign(IPrompt& prompt, const std::function<bool()>& contractDialog) {
    // A contract dialog that returns false stops the command before any question is asked.
    if (contractDialog && !contractDialog()) return false;
    XmlNode cover = Cover(doc_);
    const std::int32_t n = static_cast<std::int32_t>(doc_.ReadTextInt(cover, tag::ChangeCount));
    const std::string question =
        "変更設計書を作成しますか？\r\n\r\n" + ToFullWidth(fmt::format("変更 第{}回 → 第{}回", n, n + 1));
    if (prompt.Ask(question, Answer::Yes) != Answer::Yes) return false;

    // The lines are written back first so the snapshots below copy the latest edits.
    WriteLines(0);
    if (!doc_.FindTag(cover, tag::ChangeCount)) doc_.WriteTextInt(cover, 0, tag::ChangeCount);
    // The first change (count 0) fills the initial snapshot and attribute. Every later change
    // overwrites the previous ones, so the initial snapshot stays as it was at the first change.
    const bool first = n < 1;
    const std::string_view snapshot = first ? tag::VariantInitial : tag::VariantPrevious;
    const std::string_view attr = first ? tag::AttrInitial : tag::AttrPrevious;

    for (XmlNode line : AllLineElements(doc_)) {
        // Every line gets the change flag; only detail lines go on to snapshot their quantity and
        // schedule.
        TXMLTag::WriteAttrBool(line, true, tag::AttrChangeFlag);
        if (!IsDetailLine(doc_, line)) continue;
        const std::string quantity = doc_.ReadText(line, tag::Quantity);
        TXMLTag::WriteAttr(doc_.FindOrAddTag(line, tag::Quantity), quantity, attr);
        ReplaceWithCopy(doc_, line, CurrentVariant(doc_, line), snapshot);
    }
    // The cover's period and direct cost keep their present text under the same attribute.
    for (std::string_view name : {tag::PeriodFrom, tag::PeriodTo, tag::PeriodDays, tag::DirectCost}) {
        XmlNode e = doc_.FindOrAddTag(cover, name);
        TXMLTag::WriteAttr(e, doc_.ReadText(e), attr);
    }
    doc_.WriteTextInt(cover, n + 1, tag::ChangeCount);
    view_.changeCount = n + 1;
    // The first change switches mode 0 to 2, current against initial. From the second change on,
    // mode 1 is selected, current against previous; for example count 1 becomes 2 and selects mode
    // 1.
    if (n + 1 == 1 && view_.mode == 0) SelectMode(2);
    if (n + 1 > 1) SelectMode(1);
    Rebuild(0);
    modified_ = true;
    return true;
}

bool TScheduleModel::ReferenceCopy(IPrompt& prompt, Slot target) {
    const bool actual = target == Slot::Actual;
    const std::int32_t n = static_cast<std::int32_t>(doc_.ReadTextInt(Cover(doc_), tag::ChangeCount));
    bool fromInitial = false;
    // Without any change there is only one source, so a yes/no confirmation is enough. Otherwise
    // the user picks current or initial, and a negative choice cancels.
    if (n < 1) {
        const std::string_view question =
            actual ? "発注工程から実績工程へ参考複製します。\r\n\r\nよろしいですか？"
                   : "発注工程から実施工程へ参考複製します。\r\n\r\nよろしいですか？";
        if (prompt.Ask(question, Answer::Yes) != Answer::Yes) return false;
    } else {
        const std::string_view question =
            actual ? "実績工程の参考複製元を選択してください。" : "実施工程の参考複製元を選択してください。";
        const int choice = prompt.Choose(question, {"発注工程(今回)", "発注工程(当初)"}, 0);
        if (choice < 0) return false;
        fromInitial = choice == 1;
    }

    // Edits still in the lines must survive the rebuild below.
    WriteLines(entry_);
    const std::string_view targetName = VariantElementName(target);
    const std::string_view targetAttr = QuantityAttrName(target);
    for (XmlNode line : AllLineElements(doc_)) {
        if (!IsDetailLine(doc_, line)) continue;
        XmlNode quantity = doc_.FindOrAddTag(line, tag::Quantity);
        const std::string source =
            fromInitial ? TXMLTag::ReadAttr(quantity, tag::AttrInitial) : doc_.ReadText(quantity);
        TXMLTag::WriteAttrOrRemove(quantity, source, targetAttr);
        XmlNode from = fromInitial ? doc_.FindTag(line, tag::VariantInitial) : CurrentVariant(doc_, line);
        // A line with no source keeps its old target element, though its quantity attribute has
        // already been written.
        if (!from) continue;
        XmlNode copy = ReplaceWithCopy(doc_, line, from, targetName);
        // The copy's standard days and line rate are emptied, and the days of each of its periods
        // are computed again.
        doc_.WriteText(copy, "", tag::StandardDays);
        doc_.WriteText(copy, "", tag::LineRate);
        for (XmlNode p = doc_.FindTag(copy, tag::Period); p; p = TXMLTag::NextSameTag(p))
            RecomputeActualPeriodDays(doc_, p);
    }
    Rebuild(0);
    modified_ = true;
    return true;
}

bool TScheduleModel::SaveHistory(IPrompt& prompt, IHistoryDialog& dialog,
                                 const std::function<bool()>& saveFile) {
    if (!AskSaveFirst(prompt, saveFile)) return false;
    TCoHisFld& current = history_.Entry(0);
    current.startDate = CoverDate(doc_, tag::PeriodFrom);
    current.endDate = CoverDate(doc_, tag::PeriodTo);
    // Entry 0 holds the current schedule, so only 1 to kEntries-1 can be chosen; anything else
    // cancels.
    const int k = dialog.ChooseEntry(history_, true);
    if (k < 1 || k >= TCoHisLst::kEntries) return false;
    TCoHisFld& entry = history_.Entry(k);
    // An occupied entry is replaced only after an explicit Yes, with No preselected.
    if (entry.present && prompt.Ask(fmt::format("既存の「{}」を置き換えますか？", HistoryPeriodText(entry)),
                                    Answer::No) != Answer::Yes)
        return false;
    const auto remark = dialog.EditRemark(entry.remark);
    if (!remark) return false;
    entry.present = true;
    entry.startDate = current.startDate;
    entry.endDate = current.endDate;
    entry.periodCount = periodCount_;
    entry.remark = *remark;
    // The current order schedule goes into the snapshot whatever mode is shown.
    const std::uint8_t loaded = loaded_;
    loaded_ |= kLoadedCurrent;
    WriteLines(k);
    loaded_ = loaded;
    modified_ = true;
    return true;
}

bool TScheduleModel::OpenHistory(IPrompt& prompt, IHistoryDialog& dialog,
                                 const std::function<bool()>& saveFile) {
    if (!AskSaveFirst(prompt, saveFile)) return false;
    const int k = dialog.ChooseEntry(history_, false);
    // Unlike SaveHistory, entry 0 can be opened here.
    if (k < 0 || k >= TCoHisLst::kEntries) return false;
    BuildTree();
    BuildLines(k);
    // From here on the snapshot is the current schedule; it is written back as entry 0.
    entry_ = 0;
    if (onRebuilt) onRebuilt();
    modified_ = true;
    return true;
}

} // namespace kivora

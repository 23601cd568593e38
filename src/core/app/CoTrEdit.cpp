/*
 * Implements the 工種体系 dialog's form model and the add, edit, move, copy and delete commands on the
 * schedule model. TCoTrEditForm fills its fields and offered placements from the target line and
 * remembers what it showed in each number field. Its Ok validates those fields and hands its
 * TBreakdownEdit to Run. Run and TBreakdownDelete share one order: write the sheet back with
 * WriteLines, change the XML document, then rebuild the model from it. Anything looked up after
 * the rebuild is found again by its element.
 */
#include "core/app/CoTrEdit.h"

#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/LineCalc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace kivora {
namespace {

constexpr std::string_view kAskDays = "期間１の日数も変更しますか？";
constexpr std::string_view kDaysByHand = "期間が複数あるため、期間欄の日数は手動で更新する必要があります。";
// Placeholder texts of a new line's element until the fields are written.
constexpr std::string_view kPlaceholder = "*";

// An empty tag path, built once and passed to DeleteTag and ClearTag to address the given element
// itself.
const TagPath& Self() {
    static const TagPath self{std::span<const std::string_view>{}};
    return self;
}

// Edit falls through to the final return, which also covers any value outside the enum.
std::string_view Verb(TrEditMode mode) {
    switch (mode) {
    case TrEditMode::Add:
        return "追加";
    case TrEditMode::Move:
        return "移動";
    case TrEditMode::Copy:
        return "複写";
    case TrEditMode::Edit:
        break;
    }
    return "編集";
}

// Searches the parent's children, or the tree's top nodes for a node without a parent; starting at
// index 1 makes a first node, or one not in the list, give nullptr.
TTrObj* PreviousSibling(const TTrTree& tree, const TTrObj* node) {
    const std::vector<TTrObj*>& siblings = node->parent ? node->parent->children : tree.TopNodes();
    for (std::size_t i = 1; i < siblings.size(); ++i)
        if (siblings[i] == node) return siblings[i - 1];
    return nullptr;
}

// Stops one short of the end, so the last node, or one not in the list, gives nullptr.
TTrObj* NextSibling(const TTrTree& tree, const TTrObj* node) {
    const std::vector<TTrObj*>& siblings = node->parent ? node->parent->children : tree.TopNodes();
    for (std::size_t i = 0; i + 1 < siblings.size(); ++i)
        if (siblings[i] == node) return siblings[i + 1];
    return nullptr;
}

// The target's element and those of its ancestors with a breakdown record, by level.
using TAncestorTable = std::array<XmlNode, 5>;

// Walks up while each node has an element and files the element under its level. Levels outside
// 0..4 are skipped, and the walk stops at the first node without a record. For a 細別 under a 種別 and
// 工種, slots 2, 3 and 4 are filled.
TAncestorTable AncestorTable(const TTrObj* node) {
    TAncestorTable table{};
    for (; node && node->element; node = node->parent)
        if (node->level >= 0 && node->level < static_cast<int>(table.size()))
            table[static_cast<std::size_t>(node->level)] = node->element;
    return table;
}

// Nearest node, the start included, with the given level and an element; the form uses it to test
// whether the target has a 工種 or 種別 to place before.
const TTrObj* Ancestor(const TTrObj* node, int level) {
    for (; node; node = node->parent)
        if (node->level == level && node->element) return node;
    return nullptr;
}

// A new 工種 or 種別 item: 名称 empty, 単位 "式", 数量 1.
void FillItem(TXMLTag& doc, XmlNode e, int level) {
    doc.WriteTextInt(e, level, tag::Level);
    // 番号 stays empty here; Run renumbers all lines after any insert.
    doc.AddTag(e, tag::Number);
    doc.AddTag(e, tag::LineName);
    doc.WriteText(e, "式", tag::Unit);
    doc.WriteText(e, "1", tag::Quantity);
}

// A new 細別 at level 4 whose 名称, 規格, 単位 and 数量 hold the placeholder until Run writes the fields, or
// clears it to copy a source's children.
void FillDetail(TXMLTag& doc, XmlNode e) {
    doc.WriteTextInt(e, 4, tag::Level);
    doc.AddTag(e, tag::Number);
    for (std::string_view name : {tag::LineName, tag::Grade, tag::Unit, tag::Quantity})
        doc.WriteText(e, kPlaceholder, name);
}

// 番号, 工期設定番号 and 日報管理番号 emptied where they exist, in the element and below it.
void ClearNumbers(TXMLTag& doc, XmlNode e) {
    // A name missing below e is skipped.
    for (std::string_view name : {tag::Number, tag::ExchangeNumber, tag::DailyReportNumber})
        if (XmlNode n = doc.FindTag(e, name)) doc.WriteText(n, "");
    // Recurses only into child Line elements, so every line nested in a copy also loses its
    // numbers.
    for (XmlNode c = TXMLTag::FirstChildTag(e); c; c = TXMLTag::NextSiblingTag(c))
        if (TXMLTag::TagName(c) == tag::Line) ClearNumbers(doc, c);
}

// Linear search of the rebuilt tree; nullptr when no node has the element.
TTrObj* NodeOf(const TScheduleModel& model, XmlNode element) {
    for (TTrObj* node : model.Tree().InOrder())
        if (node->element == element) return node;
    return nullptr;
}

// Run looks the edited line up this way after Rebuild rather than keeping a pointer from before
// it.
TSlObj* LineOf(TScheduleModel& model, XmlNode element) {
    for (TSlObj* line : model.Rows())
        if (line->Element() == element) return line;
    return nullptr;
}

// Removes the line's node and every ancestor that it leaves empty, up to level 1, from the
// document; the caller builds the tree again.
void RemoveClimbing(TXMLTag& doc, const TTrObj* node) {
    // Climbs while the node is at level 2 or deeper and is its parent's only child. The sole 細別 of
    // the sole 種別 of a 工種 with siblings climbs to that 種別, and the 種別 is deleted with everything
    // under it.
    while (node->level >= 2 && node->parent && node->parent->element && node->parent->children.size() == 1)
        node = node->parent;
    doc.DeleteTag(node->element, Self());
}

double DocumentRate(const TXMLTag& doc) {
    return doc.ReadTextFloat(doc.FindTag(doc.RootTag(), tag::Cover), tag::RainRate);
}

// With more than one period, the user is told to set the days by hand and no question is asked;
// otherwise the question defaults to Yes.
bool AskPeriodDays(const TScheduleModel& model, IPrompt& prompt) {
    if (model.PeriodCount() > 1) {
        prompt.Inform(kDaysByHand);
        return false;
    }
    return prompt.Ask(kAskDays, Answer::Yes) == Answer::Yes;
}

// Period 1 of the edited variant takes the line's standard days (empty when 0).
TDtObj& SetFirstPeriodDays(TScheduleModel& model, TSlObj& line) {
    // Recalculates the line with the current view, period count and document rate before its
    // standard days are read.
    RecalcLine(line, model.View(), model.PeriodCount(), DocumentRate(model.Document()));
    TTlObj& v = line.Variant(EditedSlot(model.View()));
    TDtObj& first = *v.periods.FindPeriod(1, true);
    const double days = ReadNumber(v.standardDays);
    // Zero days give an empty cell; other values are normalised by the Days column rule.
    first.days = days == 0 ? std::string{} : NormalizeCellText(WriteFloat(days), RuleOf(PeriodColumn::Days));
    return first;
}

// Normalises a field text by reading it as a number and writing it back with WriteFloat.
std::string NumberFieldValue(const std::string& text) {
    return WriteFloat(ReadNumber(text));
}

// Takes the sign off, formats with three decimals and inserts commas every three digits leftward
// from the point. -1234567.5 gives "1234567.500", then "1234,567.500", then "1,234,567.500" and
// finally "-1,234,567.500".
std::string Grouped3(double value) {
    std::string digits = fmt::format("{:.3f}", std::abs(value));
    for (std::size_t i = digits.find('.'); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return (value < 0 ? "-" : "") + digits;
}

} // namespace

// Empty text stays empty rather than showing 0.000; "12.3456" is rounded down to 12.345 and shown
// as "12.345".
std::string LeaveNumberField(std::string_view text) {
    if (text.empty()) return {};
    return Grouped3(RoundDecimal(kRoundDown, 3, ReadNumber(text)));
}

// Only a line whose node carries changeFlag is refused; a line without a node may move.
std::string MoveRefusal(const TSlObj& source) {
    if (!source.node || !source.node->changeFlag) return {};
    return fmt::format("\"{}\"は更新済みのため移動することは出来ません。", source.node->name);
}

std::string TBreakdownEdit::Caption() const {
    return fmt::format("工種体系の{}", Verb(mode));
}

// Every refusal returns false before the document is touched. The target, and for a move or copy
// the source, must be schedule lines; a flagged source blocks a move; any mode but Edit needs a
// placement.
bool TBreakdownEdit::Run(TScheduleModel& model, IPrompt& prompt) const {
    TSlObj* targetLine = model.FindLine(target);
    TSlObj* sourceLine =
        mode == TrEditMode::Move || mode == TrEditMode::Copy ? model.FindLine(source) : nullptr;
    if (!IsScheduleLine(targetLine)) return false;
    if (mode == TrEditMode::Move || mode == TrEditMode::Copy) {
        if (!IsScheduleLine(sourceLine)) return false;
        if (mode == TrEditMode::Move && !MoveRefusal(*sourceLine).empty()) {
            prompt.Warn(MoveRefusal(*sourceLine));
            return false;
        }
    }
    if (mode != TrEditMode::Edit && !place) {
        prompt.Warn(kChoosePlacement);
        return false;
    }
    TXMLTag& doc = model.Document();
    // The sheet values are written back first, because the rebuild below reads everything from the
    // document.
    model.WriteLines(0);
    const TTrObj* targetNode = targetLine->node;
    // When a new 工種 or 種別 is inserted it replaces its slot here, so the later steps and the name
    // fields act on the new element.
    TAncestorTable table = AncestorTable(targetNode);
    XmlNode edited = targetLine->Element();
    const Slot slot = EditedSlot(model.View());
    // Kept to decide later whether an Edit changed 数量 or 日当り作業量.
    const std::string quantityBefore = targetLine->Variant(slot).quantity;
    const std::string dailyWorkBefore = targetLine->Variant(slot).dailyWork;

    if (mode != TrEditMode::Edit) {
        XmlNode newWorkType = nullptr;
        XmlNode newKind = nullptr;
        // A new 工種 is placed only when the target has one to insert before.
        if (*place == TrPlace::WorkType && table[2]) {
            newWorkType = doc.InsertTag(table[2], tag::Line);
            FillItem(doc, newWorkType, 2);
            table[2] = newWorkType;
        }
        // By the enum order, both WorkType and Kind need a new 種別: under the new 工種 when there is
        // one, else before the target's 種別.
        if (*place <= TrPlace::Kind && (newWorkType || table[3])) {
            newKind = newWorkType ? doc.AddTag(newWorkType, tag::Line) : doc.InsertTag(table[3], tag::Line);
            FillItem(doc, newKind, 3);
            table[3] = newKind;
        }
        XmlNode line = nullptr;
        // The line becomes the first child of the new 種別.
        if (newKind) {
            line = doc.AddTag(newKind, tag::Line);
        } else if (*place == TrPlace::DetailBelow) {
            // With a next sibling in the tree, the line goes before the element after the target.
            // Otherwise it is appended to the target's 種別, or to the target's parent element when
            // there is no 種別.
            XmlNode next = TXMLTag::NextSameTag(table[4]);
            if (NextSibling(model.Tree(), targetNode) && next)
                line = doc.InsertTag(next, tag::Line);
            else
                line = doc.AddTag(table[3] ? table[3] : TXMLTag::ParentTag(table[4]), tag::Line);
        } else {
            // Detail puts the line before the target's element.
            line = doc.InsertTag(table[4], tag::Line);
        }
        FillDetail(doc, line);
        // For a move or copy, the placeholder contents give way to the source's children.
        if (sourceLine) {
            XmlNode from = sourceLine->Element();
            doc.ClearTag(line, Self());
            doc.CopyChildren(line, from);
            if (mode == TrEditMode::Copy) {
                // The copy must not carry the source's 番号, 工期設定番号 or 日報管理番号.
                ClearNumbers(doc, line);
            } else {
                // The source is looked up in the tree as it stands with the new line in it.
                model.BuildTree();
                // Removes the source's element, together with any ancestors it would leave empty.
                RemoveClimbing(doc, NodeOf(model, from));
            }
        }
        // From here on the field texts go to the new line, not the target.
        edited = line;
    }

    // The fields: the names of the 工種 and 種別 in the table, then the line's own values.
    if (table[2]) {
        // Writes the field's name into the table's 工種 element, which may be the one just inserted.
        doc.WriteText(table[2], fields.workType, tag::LineName);
    }
    if (table[3]) {
        doc.WriteText(table[3], fields.kind, tag::LineName);
    }
    doc.WriteTextOrDelete(edited, fields.detail, tag::LineName);
    doc.WriteTextOrDelete(edited, fields.grade, tag::Grade);
    doc.WriteTextOrDelete(edited, fields.unit, tag::Unit);
    // While the field is untouched, the kept stored value is written, so a value shown rounded is
    // not rounded in the document.
    const std::string quantity = keptQuantity ? *keptQuantity : NumberFieldValue(fields.quantity);
    // The document's 数量 is written only for the current slot; the variant below takes it in every
    // slot.
    if (slot == Slot::Current) doc.WriteTextOrDelete(edited, quantity, tag::Quantity);
    // Any insert renumbers the lines; Edit keeps the existing numbers.
    if (mode != TrEditMode::Edit) RenumberLines(doc);

    model.Rebuild(0);
    TSlObj* line = LineOf(model, edited);
    if (!line) return false;
    TTlObj& v = line->Variant(slot);
    v.quantity = quantity;
    // The kept value wins; otherwise empty stays empty and other text is normalised.
    if (keptDailyWork)
        v.dailyWork = *keptDailyWork;
    else
        v.dailyWork = fields.dailyWork.empty() ? std::string{} : NumberFieldValue(fields.dailyWork);
    // A new line takes the document's rain rate as text. If period 1's days are set, its start,
    // placedStart and unplaced become 1.
    if (mode == TrEditMode::Add) {
        v.rate = doc.ReadText(doc.FindTag(doc.RootTag(), tag::Cover), tag::RainRate);
        if (AskPeriodDays(model, prompt)) {
            TDtObj& first = SetFirstPeriodDays(model, *line);
            first.start = "1";
            first.placedStart = "1";
            first.unplaced = 1;
        }
    } else if (mode == TrEditMode::Edit) {
        // Edit asks about the period days only when 数量 or 日当り作業量 differs from before.
        if ((v.quantity != quantityBefore || v.dailyWork != dailyWorkBefore) && AskPeriodDays(model, prompt))
            SetFirstPeriodDays(model, *line);
    }
    // A mutable member, so EditedLine can report the rebuilt line's 番号 after a const Run.
    edited_ = line->number;
    model.SetModified(true);
    return true;
}

// Refuses a line whose node carries changeFlag, then asks with No as the default.
bool TBreakdownDelete::Run(TScheduleModel& model, IPrompt& prompt) const {
    TSlObj* target = model.FindLine(line);
    if (!IsScheduleLine(target)) return false;
    const std::string& name = target->node->name;
    if (target->node->changeFlag) {
        prompt.Warn(fmt::format("\"{}\"は更新済みのため削除することは出来ません。", name));
        return false;
    }
    bool linked = false;
    // A period numbered above PeriodCount is ignored; any counted period with successors makes the
    // question a warning about lost process data.
    for (const auto& period : target->Variant(EditedSlot(model.View())).periods)
        if (period->number <= model.PeriodCount() && period->successors.Count() > 0) linked = true;
    const std::string question =
        linked
            ? fmt::format("[{}]を削除します、よろしいですか？\r\n設定されている工程の情報を失います。", name)
            : fmt::format("[{}]を削除します、よろしいですか？", name);
    if (prompt.Ask(question, Answer::No, false, linked ? MessageKind::Warning : MessageKind::Confirm) !=
        Answer::Yes)
        return false;
    // Same order as the edit: write the sheet back, remove from the document, rebuild.
    model.WriteLines(0);
    RemoveClimbing(model.Document(), target->node);
    model.Rebuild(0);
    model.SetModified(true);
    return true;
}

// Detail, grade, unit and numbers come from the source for a move or copy, else from the target.
// 工種 and 種別 always come from the target's parent and grandparent.
TCoTrEditForm::TCoTrEditForm(TScheduleModel& model, TrEditMode mode, const TSlObj& target,
                             const TSlObj* source) {
    edit_.mode = mode;
    edit_.target = target.number;
    edit_.source = source ? source->number : 0;
    const TTrObj* node = target.node;
    changeFlag_ = node && node->changeFlag;
    if (node && node->parent) {
        targetKind_ = node->parent->name;
        if (node->parent->parent) targetWorkType_ = node->parent->parent->name;
    }
    const TSlObj& shown = source ? *source : target;
    const TTlObj& v = shown.Variant(EditedSlot(model.View()));
    TTrEditFields& f = edit_.fields;
    f.workType = targetWorkType_;
    f.kind = targetKind_;
    if (shown.node) {
        f.detail = shown.node->name;
        f.grade = shown.node->grade;
        f.unit = shown.node->unit;
    }
    // The shown texts are remembered so that Leave and Ok can tell whether the user changed a
    // field.
    f.quantity = QuantityDisplayText(shown, v.quantity);
    f.dailyWork = LeaveNumberField(v.dailyWork);
    shownQuantity_ = f.quantity;
    shownDailyWork_ = f.dailyWork;
    // Stored values kept behind the fields, so an untouched field writes them unchanged.
    edit_.keptQuantity = v.quantity;
    edit_.keptDailyWork = v.dailyWork;
    // Edit, or a target without a node, offers no placement and leaves none chosen.
    if (mode == TrEditMode::Edit || !node) return;

    // Walk back to the first node without a record, counting the 種別 and 細別 met.
    int kinds = 0;
    int details = 0;
    // Walks back through previous siblings and up through parents until a node has no element,
    // counting 種別 and 細別. The first 細別 of the first 種別 of its 工種 meets one of each; a second 細別
    // makes details 2.
    for (const TTrObj* n = node; n && n->element;) {
        if (n->level == 3) ++kinds;
        if (n->level == 4) ++details;
        const TTrObj* previous = PreviousSibling(model.Tree(), n);
        n = previous ? previous : n->parent;
    }
    // WorkType is offered only for Add, when the target leads its 種別, that 種別 leads its 工種, and a
    // 工種 ancestor exists.
    if (mode == TrEditMode::Add && kinds <= 1 && details <= 1 && Ancestor(node, 2))
        offered_.push_back(TrPlace::WorkType);
    // Kind needs the target to lead its 種別 and a 種別 ancestor. Detail and DetailBelow are always
    // offered, and Detail starts chosen.
    if (mode == TrEditMode::Add && details <= 1 && Ancestor(node, 3)) offered_.push_back(TrPlace::Kind);
    offered_.push_back(TrPlace::Detail);
    offered_.push_back(TrPlace::DetailBelow);
    Choose(TrPlace::Detail);
}

std::string TCoTrEditForm::Caption() const {
    return fmt::format("工種体系の{}", Verb(edit_.mode));
}

// Edit has its own caption; the other modes space out their two-ideograph verb.
std::string TCoTrEditForm::OkCaption() const {
    if (edit_.mode == TrEditMode::Edit) return "変　更";
    const std::string_view verb = Verb(edit_.mode); // two ideographs of three bytes each
    return fmt::format("{}　{}", verb.substr(0, 3), verb.substr(3));
}

std::string TCoTrEditForm::PlaceCaption(TrPlace place) const {
    constexpr std::array<std::string_view, 4> patterns = {
        "工種以下を指定して{}する", "種別以下を指定して{}する", "細別を{}する", "細別を直下に{}する"};
    // The patterns are indexed by the enum value, so their order must follow TrPlace.
    return fmt::format(fmt::runtime(patterns[static_cast<std::size_t>(place)]), Verb(edit_.mode));
}

// 工種 returns to the target's unless WorkType is chosen, and 種別 unless WorkType or Kind is, so text
// typed there for another option is lost.
void TCoTrEditForm::Choose(TrPlace place) {
    edit_.place = place;
    if (place != TrPlace::WorkType) edit_.fields.workType = targetWorkType_;
    if (place >= TrPlace::Detail) edit_.fields.kind = targetKind_;
}

// In add, move or copy, 工種 is editable only with WorkType, and 種別 only with WorkType or Kind. In
// Edit, a node carrying changeFlag locks every name field. 数量 and 日当り作業量 are never locked.
bool TCoTrEditForm::ReadOnly(TrField field) const {
    switch (field) {
    case TrField::Quantity:
    case TrField::DailyWork:
        return false;
    case TrField::WorkType:
        if (edit_.mode != TrEditMode::Edit) return edit_.place != TrPlace::WorkType;
        return changeFlag_;
    case TrField::Kind:
        if (edit_.mode != TrEditMode::Edit) return !edit_.place || *edit_.place >= TrPlace::Detail;
        return changeFlag_;
    case TrField::Detail:
    case TrField::Grade:
    case TrField::Unit:
        return edit_.mode == TrEditMode::Edit && changeFlag_;
    }
    return false;
}

// Returns references into the form's members, so changes through the result change the form.
TCoTrEditForm::TNumberField TCoTrEditForm::NumberField(TrField field) {
    if (field == TrField::Quantity)
        return {edit_.fields.quantity, edit_.keptQuantity, shownQuantity_, "数量", LineColumn::Quantity};
    return {edit_.fields.dailyWork, edit_.keptDailyWork, shownDailyWork_, "日当り作業量", LineColumn::DailyWork};
}

// Checks the text against its column's cell rule and prefixes the caption and the text.
std::optional<std::string> TCoTrEditForm::TNumberField::Error() const {
    const auto error = CellEntryError(text, RuleOf(column));
    if (!error) return std::nullopt;
    return fmt::format("{}「{}」: {}", caption, text, *error);
}

// Only number fields are formatted, and only when their text differs from the shown text; the kept
// value is dropped so the typed value is written.
void TCoTrEditForm::Leave(TrField field) {
    if (field != TrField::Quantity && field != TrField::DailyWork) return;
    const TNumberField f = NumberField(field);
    if (f.Untouched()) return;
    f.kept.reset();
    // A text that is no number stays as typed, so that OK can name it.
    if (!f.Error()) f.text = LeaveNumberField(f.text);
    // The formatted text becomes the shown text, so leaving again without typing changes nothing.
    f.shown = f.text;
}

bool TCoTrEditForm::Ok(TScheduleModel& model, IPrompt& prompt) {
    if (edit_.mode != TrEditMode::Edit && !edit_.place) {
        prompt.Warn(kChoosePlacement);
        return false;
    }
    // Only a field without a kept value is validated, so an untouched field backed by a stored
    // value is never rejected.
    for (TrField field : {TrField::Quantity, TrField::DailyWork}) {
        const TNumberField f = NumberField(field);
        // Also done here so that a change Leave did not see still drops the kept value.
        if (!f.Untouched()) f.kept.reset();
        if (f.kept) continue;
        if (const auto error = f.Error()) {
            prompt.Warn(*error);
            return false;
        }
    }
    return edit_.Run(model, prompt);
}

} // namespace kivora

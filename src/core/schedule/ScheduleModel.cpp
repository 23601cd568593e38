/*
 * Reads the document's breakdown lines into the display tree and the schedule line list, and
 * writes the edited variants back. BuildTree walks every line element depth first and hangs each
 * level-1 to level-4 element under the last node one level up. BuildLines then makes a line for
 * each enabled level-4 node, reading its five variants through ReadLine, ReadSlot and ReadPeriod,
 * or reusing a line kept by RebuildKeeping. Lines point into the tree, so the tree must be built
 * first. WriteLines writes the loaded slots back and leaves period elements untouched when they
 * already match, so a save without edits keeps the XML as it was.
 */
#include "core/schedule/ScheduleModel.h"

#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/PeriodCalc.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <libxml/tree.h>
#include <optional>
#include <set>

namespace kivora {
namespace {

// Writes a value; an empty value leaves an existing element without text as it is, so that a
// write-back does not turn <x/> into <x></x>.
XmlNode WriteValue(TXMLTag& doc, XmlNode parent, const std::string& value, std::string_view name) {
    // Only an empty value takes this path. An element already without text is kept, and a missing
    // one is added empty. An element that still has text falls through and gets the empty value
    // through WriteText.
    if (value.empty()) {
        XmlNode e = doc.FindTag(parent, name);
        if (e && !TXMLTag::TagValue(e)) return e;
        if (!e) return doc.AddTag(parent, name);
    }
    return doc.WriteText(parent, value, name);
}

bool IsLine(XmlNode e) {
    return e && TXMLTag::TagName(e) == tag::Line;
}

// Only the direct line children of parent are returned, in document order; other child elements
// are skipped.
std::vector<XmlNode> ChildLines(XmlNode parent) {
    std::vector<XmlNode> out;
    for (XmlNode c = TXMLTag::FirstChildTag(parent); c; c = TXMLTag::NextSiblingTag(c))
        if (IsLine(c)) out.push_back(c);
    return out;
}

int LevelOf(const TXMLTag& doc, XmlNode line) {
    return static_cast<int>(doc.ReadTextInt(line, tag::Level));
}

// A real written in the real-number form; an empty text stays empty.
std::string RealText(const std::string& text) {
    // Reading and writing back normalises the number, so equal values are always written the same
    // way.
    return text.empty() ? text : WriteFloat(ReadNumber(text));
}

std::string LfToCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // A lone "\n" gets a "\r" in front and an existing "\r\n" is left alone: "a\nb\r\nc" becomes
    // "a\r\nb\r\nc".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string CrLfToLf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// A link row "line,period". Link rows hold two plain integers, so they are split here without
// the general CSV codec.
void ReadLinkRows(const TXMLTag& doc, XmlNode period, std::string_view name, TPaList& list) {
    for (XmlNode e = doc.FindTag(period, name); e; e = TXMLTag::NextSameTag(e)) {
        const std::string row = doc.ReadText(e);
        const auto comma = row.find(',');
        // A row with no comma is read as a line with period 0: "7" gives (7,0) and "7,3" gives
        // (7,3). AddEnd puts each end in (line, period) order whatever the stored order.
        const auto line = ReadInteger(std::string_view(row).substr(0, comma));
        const auto number =
            comma == std::string::npos ? 0 : ReadInteger(std::string_view(row).substr(comma + 1));
        list.AddEnd(static_cast<std::int32_t>(line), static_cast<std::int32_t>(number), 1);
    }
}

std::vector<std::string> ReadRows(const TXMLTag& doc, XmlNode parent, std::string_view name) {
    std::vector<std::string> rows;
    for (XmlNode e = doc.FindTag(parent, name); e; e = TXMLTag::NextSameTag(e))
        rows.push_back(doc.ReadText(e));
    return rows;
}

bool IsActualSlot(Slot slot) {
    return slot == Slot::Implementation || slot == Slot::Actual;
}

// The line's variant element for a slot; for the current slot the 工程履歴 numbered k (a missing
// 番号 counts as 0).
XmlNode FindVariant(const TXMLTag& doc, XmlNode line, Slot slot, int k) {
    // Every slot other than the current one has a single element named for it. The current slot
    // picks, among its history elements, the one whose 番号 is k.
    if (slot != Slot::Current) return doc.FindTag(line, VariantElementName(slot));
    for (XmlNode e = doc.FindTag(line, tag::VariantHistory); e; e = TXMLTag::NextSameTag(e))
        if (TXMLTag::ReadAttrInt(e, tag::AttrNumber, 0) == k) return e;
    return nullptr;
}

void ReadPeriod(const TXMLTag& doc, XmlNode p, Slot slot, bool preparationLine, TDtObj& period) {
    period.priority = TXMLTag::ReadAttrBool(p, tag::AttrPriority) ? 1 : 0;
    XmlNode start = doc.FindTag(p, tag::Start);
    period.start = doc.ReadText(p, tag::Start);
    // The placed start begins as the stored start.
    period.placedStart = period.start;
    period.startStandard = TXMLTag::ReadAttr(start, tag::AttrStandard);
    // Periods of a preparation line are never read as unplaced. An unplaced period's stored
    // standard start is replaced by "*".
    period.unplaced = !preparationLine && TXMLTag::ReadAttrBool(start, tag::AttrUnplaced) ? 1 : 0;
    if (period.unplaced) period.startStandard.assign(1, '*'); // the standard start of an unplaced period
    period.days = doc.ReadText(p, tag::Days);
    period.daysStandard = TXMLTag::ReadAttr(doc.FindTag(p, tag::Days), tag::AttrStandard);
    period.added = doc.ReadText(p, tag::Added);
    period.crews = doc.ReadText(p, tag::Crews);
    period.crewsStandard = TXMLTag::ReadAttr(doc.FindTag(p, tag::Crews), tag::AttrStandard);
    period.critical = doc.ReadText(p, tag::Critical);
    period.correction = doc.ReadText(p, tag::Correction);
    XmlNode rain = doc.FindTag(p, tag::RainDays);
    period.rainDays = doc.ReadText(p, tag::RainDays);
    // In the 実施 and 実績 slots the rain mark is the rain-days text itself, and closure, weather and
    // quantity are read as well. Other slots take the mark from an attribute.
    if (IsActualSlot(slot)) {
        period.rainMark = period.rainDays;
        period.closure = TXMLTag::ReadAttr(rain, tag::AttrClosure);
        period.weather = TXMLTag::ReadAttr(rain, tag::AttrWeather);
        period.quantity = doc.ReadText(p, tag::PeriodQuantity);
    } else {
        period.rainMark = TXMLTag::ReadAttr(rain, tag::AttrRainMark);
    }
    period.otherDays = doc.ReadText(p, tag::Other);
    period.end = doc.ReadText(p, tag::End);
    // Any non-zero link point reads as 1, and a missing one also reads as 1. Link days default to
    // 1 and are bounded to the day range.
    period.linkPoint = doc.ReadTextInt(p, tag::LinkPoint, 1) == 0 ? 0 : 1;
    period.linkDays = BoundedDays(doc.ReadTextInt(p, tag::LinkDays, 1));
    ReadLinkRows(doc, p, tag::Predecessor, period.predecessors);
    ReadLinkRows(doc, p, tag::Successor, period.successors);
    // 全設定 defaults to on, and the own rows are read only when it is off. PeriodContent writes them
    // under the same condition.
    period.allSettings = doc.ReadTextBool(p, tag::AllSettings, true) ? 1 : 0;
    if (!period.allSettings) {
        period.restrictions = ReadRows(doc, p, tag::Restriction);
        period.suppressions = ReadRows(doc, p, tag::Suppression);
    }
}

// What a period element holds when written: its attributes and its child elements in order, each
// child with its text (none when empty) and attributes. Built once, it is either written into a
// new element or compared with the stored one.
struct TElementText {
    std::string_view name;
    std::string value;
    std::vector<std::pair<std::string_view, std::string>> attrs;
};
struct TPeriodContent {
    std::vector<std::pair<std::string_view, std::string>> attrs;
    std::vector<TElementText> children;

    // The returned reference is valid only until the next Add, because emplace_back can
    // reallocate. Callers set a child's attributes before adding the next child.
    TElementText& Add(std::string_view name, std::string value) {
        return children.emplace_back(TElementText{name, std::move(value), {}});
    }
};

// Blank as WriteAttrOrRemove and indentation see it: nothing above the space character.
bool IsBlank(std::string_view text) {
    // An empty text counts as blank.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Attributes whose value is blank are left out, as WriteAttrOrRemove leaves them out.
void AddAttr(TElementText& e, std::string_view name, const std::string& value) {
    if (!IsBlank(value)) e.attrs.emplace_back(name, value);
}

// The children are always added in this order. Holds compares in the same order, so writing and
// comparing must both go through this function.
TPeriodContent PeriodContent(Slot slot, const TDtObj& period) {
    TPeriodContent c;
    // The number attribute is always written; priority and unplaced only when set. This matches
    // ReadPeriod, which reads a missing flag as off.
    c.attrs.emplace_back(tag::AttrNumber, WriteInteger(period.number));
    if (period.priority) c.attrs.emplace_back(tag::AttrPriority, WriteBoolean(true));
    TElementText& start = c.Add(tag::Start, period.start);
    AddAttr(start, tag::AttrStandard, period.startStandard);
    if (period.unplaced) start.attrs.emplace_back(tag::AttrUnplaced, WriteBoolean(true));
    AddAttr(c.Add(tag::Days, period.days), tag::AttrStandard, period.daysStandard);
    c.Add(tag::Added, period.added);
    AddAttr(c.Add(tag::Crews, period.crews), tag::AttrStandard, period.crewsStandard);
    c.Add(tag::Critical, period.critical);
    c.Add(tag::Correction, period.correction);
    TElementText& rain = c.Add(tag::RainDays, period.rainDays);
    if (IsActualSlot(slot)) {
        AddAttr(rain, tag::AttrClosure, period.closure);
        AddAttr(rain, tag::AttrWeather, period.weather);
    } else {
        AddAttr(rain, tag::AttrRainMark, period.rainMark);
    }
    c.Add(tag::Other, period.otherDays);
    c.Add(tag::End, period.end);
    // Quantity is written only for the 実施 and 実績 slots, the slots ReadPeriod reads it for.
    if (IsActualSlot(slot)) c.Add(tag::PeriodQuantity, period.quantity);
    c.Add(tag::LinkPoint, WriteInteger(period.linkPoint));
    c.Add(tag::LinkDays, WriteInteger(period.linkDays));
    // Links are written as "line,period", the form ReadLinkRows splits.
    for (const auto& end : period.predecessors)
        c.Add(tag::Predecessor, fmt::format("{},{}", end->line, end->period));
    for (const auto& end : period.successors)
        c.Add(tag::Successor, fmt::format("{},{}", end->line, end->period));
    // Own settings are written only when 全設定 is off: an explicit false followed by the own rows.
    if (!period.allSettings) {
        c.Add(tag::AllSettings, WriteBoolean(false));
        for (const auto& row : period.restrictions)
            c.Add(tag::Restriction, row);
        for (const auto& row : period.suppressions)
            c.Add(tag::Suppression, row);
    }
    return c;
}

void WritePeriod(TXMLTag& doc, XmlNode p, const TPeriodContent& content) {
    for (const auto& [name, value] : content.attrs)
        TXMLTag::WriteAttr(p, value, name);
    for (const TElementText& child : content.children) {
        XmlNode e = doc.AddTag(p, child.name);
        // An empty value leaves the new element with no text node at all, which is what Holds
        // expects of an empty value.
        if (!child.value.empty()) doc.WriteText(e, child.value);
        for (const auto& [name, value] : child.attrs)
            TXMLTag::WriteAttr(e, value, name);
    }
}

// The comparison reads the stored tree directly: it runs over every period of every line on each
// write-back, where going through the element-path helpers would cost more than the write.
std::string_view Content(const xmlNode* n) {
    return n->content ? std::string_view(reinterpret_cast<const char*>(n->content)) : std::string_view{};
}

// The single text child's content, or none when the node has other children than one text.
std::optional<std::string_view> OnlyText(const xmlNode* first) {
    // Gives none for no children, for more than one child, or for a first child that is not text.
    if (!first || first->next || first->type != XML_TEXT_NODE) return std::nullopt;
    return Content(first);
}

bool HoldsAttrs(XmlNode e, const std::vector<std::pair<std::string_view, std::string>>& attrs) {
    std::size_t i = 0;
    // The stored attributes must appear in the same order and with the same names as the wanted
    // ones, and none may have a namespace.
    for (XmlAttr a = e->properties; a; a = a->next, ++i) {
        if (i == attrs.size() || a->ns ||
            std::string_view(reinterpret_cast<const char*>(a->name)) != attrs[i].first)
            return false;
        // A stored value is one text node; xmlSetProp stores an empty value as no node at all.
        const auto text = OnlyText(a->children);
        // An empty wanted value needs an attribute with no children. Any other value needs exactly
        // one text child equal to it.
        if (attrs[i].second.empty() ? a->children != nullptr : text != std::string_view(attrs[i].second))
            return false;
    }
    // A stored element with fewer attributes than wanted fails here.
    return i == attrs.size();
}

// True when the stored element is exactly what writing the content into a new element gives
// (the whitespace between its children aside), so a write-back can leave it as it is.
bool Holds(XmlNode p, const TPeriodContent& content) {
    if (!HoldsAttrs(p, content.attrs)) return false;
    std::size_t i = 0;
    for (XmlNode c = p->children; c; c = c->next) {
        // Blank text between children is indentation and is skipped; other text, comments or extra
        // elements fail.
        if (c->type == XML_TEXT_NODE && IsBlank(Content(c))) continue;
        if (c->type != XML_ELEMENT_NODE || i == content.children.size()) return false;
        const TElementText& want = content.children[i++];
        if (std::string_view(reinterpret_cast<const char*>(c->name)) != want.name || c->ns || c->nsDef ||
            !HoldsAttrs(c, want.attrs))
            return false;
        // An empty wanted value needs no children at all. Any other value needs exactly one text
        // child equal to it.
        if (want.value.empty() ? c->children != nullptr
                               : OnlyText(c->children) != std::string_view(want.value))
            return false;
    }
    // A stored element with fewer children than wanted fails.
    return i == content.children.size();
}

// True when the variant element's 期間 children come after all its other child elements and each
// holds exactly its content.
bool PeriodsHold(XmlNode variant, const std::vector<TPeriodContent>& contents) {
    std::size_t i = 0;
    bool inPeriods = false;
    for (XmlNode c = variant->children; c; c = c->next) {
        // Text and other non-element nodes are skipped.
        if (c->type != XML_ELEMENT_NODE) continue;
        const bool period = std::string_view(reinterpret_cast<const char*>(c->name)) == tag::Period;
        // A rewrite appends the periods after all other children. A non-period element after the
        // first period therefore means the stored order differs, and the periods must be
        // rewritten.
        if (!period && inPeriods) return false;
        if (!period) continue;
        inPeriods = true;
        if (i == contents.size() || !Holds(c, contents[i++])) return false;
    }
    // The stored period count must equal the wanted count. For a count of 3, two stored periods
    // give 2 ≠ 3 and so false.
    return i == contents.size();
}

// Whether a variant read from no element is still as it was read: nothing typed, nothing derived.
bool HoldsNothing(const TTlObj& v) {
    // Quantity is not checked here; WriteSlot writes it before this test. Rate is not checked
    // either.
    const std::string* texts[] = {&v.amount,      &v.dailyWork,   &v.dailyWorkStandard, &v.standardDays,
                                  &v.rainDays,    &v.rainRate,    &v.rainClosure,       &v.rainWeather,
                                  &v.remainingDays, &v.usage[0],  &v.usage[1],          &v.usage[2],
                                  &v.remarks};
    // suppressionOn must still be its default "1".
    return v.periods.Count() == 0 && v.suppressionOn == "1" &&
           std::all_of(std::begin(texts), std::end(texts), [](const std::string* t) { return t->empty(); });
}

void ReadSubItems(const TXMLTag& doc, XmlNode lineElement, const std::string& unit, bool chainLine,
                  TTlObj& v) {
    const auto children = ChildLines(lineElement);
    // A line with no sub-items has no usable derived daily output.
    bool unusable = children.empty();
    const std::string lineUnit = children.empty() ? std::string{} : ToHalfWidthLower(unit);
    std::int64_t hundredths = 0; // whole hundredths: the sum of rounded days stays exact
    for (XmlNode child : children) {
        // Each sub-item's days are rounded half up to two decimals and summed as whole hundredths.
        // For example, 1.234 and 0.456 give 123 + 46 = 169, stored as 1.69.
        hundredths +=
            std::llround(RoundDecimal(kRoundHalfUp, 2, doc.ReadTextFloat(child, tag::WorkDays)) * 100);
        // An empty 日当り施工量 element is no daily output.
        if (ToHalfWidthLower(doc.ReadText(child, tag::Unit)) != lineUnit ||
            IsBlank(doc.ReadText(child, tag::DailyOutput)))
            unusable = true;
    }
    v.subItemDays = static_cast<double>(hundredths) / 100;
    // Chain lines are never marked unusable.
    v.derivedDailyWorkUnusable = (unusable && !chainLine) ? 1 : 0;
}

void SetRounding(const TXMLTag& doc, XmlNode lineElement, TSlObj& line) {
    const std::string unit = doc.ReadText(lineElement, tag::Unit);
    const std::string_view lumpUnits = "式回日";
    XmlNode quantity = doc.FindTag(lineElement, tag::Quantity);
    // Any unit text that occurs within lumpUnits gets rounding kind 2 with 0 digits.
    if (!unit.empty() && lumpUnits.find(unit) != std::string_view::npos) {
        line.roundKind = 2;
        line.roundDigits = 0;
    } else if (TXMLTag::FindAttr(quantity, tag::AttrRoundKind) &&
               TXMLTag::FindAttr(quantity, tag::AttrRoundDigits)) {
        // Both attributes must be present. The stored kind is one below the kind held, so a stored
        // 0 becomes 1. Otherwise the default is kind 1 with 3 digits.
        line.roundKind = static_cast<std::int32_t>(TXMLTag::ReadAttrInt(quantity, tag::AttrRoundKind) + 1);
        line.roundDigits = static_cast<std::int32_t>(TXMLTag::ReadAttrInt(quantity, tag::AttrRoundDigits));
    } else {
        line.roundKind = 1;
        line.roundDigits = 3;
    }
}

} // namespace

std::string ReadShownValue(const TXMLTag& doc, XmlNode element, TViewMode view) {
    // Modes 1 and 6 read an attribute and mode 4 reads the element text. Every other mode reads
    // the text while changeCount is 0 and the initial attribute after that.
    switch (view.mode) {
    case 1:
        return TXMLTag::ReadAttr(element, tag::AttrPrevious);
    case 6:
        return TXMLTag::ReadAttr(element, tag::AttrImplementation);
    case 4:
        return doc.ReadText(element);
    default:
        return view.changeCount == 0 ? doc.ReadText(element) : TXMLTag::ReadAttr(element, tag::AttrInitial);
    }
}

std::vector<XmlNode> AllLineElements(const TXMLTag& doc) {
    std::vector<XmlNode> out;
    XmlNode block = doc.FindTag(doc.RootTag(), tag::Breakdown);
    std::vector<XmlNode> stack;
    // Children are pushed in reverse so they pop in document order, giving a preorder walk of
    // nested lines under the breakdown block.
    auto pushChildren = [&stack](XmlNode parent) {
        const auto lines = ChildLines(parent);
        stack.insert(stack.end(), lines.rbegin(), lines.rend());
    };
    pushChildren(block);
    while (!stack.empty()) {
        XmlNode e = stack.back();
        stack.pop_back();
        out.push_back(e);
        pushChildren(e);
    }
    return out;
}

// Returns the first line matching both name and level. Without all, the walk stops at that first
// match; with all, every match is collected.
XmlNode FindLineByName(const TXMLTag& doc, std::string_view name, int level, std::vector<XmlNode>* all) {
    XmlNode first = nullptr;
    for (XmlNode e : AllLineElements(doc)) {
        if (doc.ReadText(e, tag::LineName) != name || LevelOf(doc, e) != level) continue;
        if (!first) first = e;
        if (!all) break;
        all->push_back(e);
    }
    return first;
}

void RenumberLines(TXMLTag& doc) {
    const auto lines = AllLineElements(doc);
    std::set<std::int64_t> seen;
    for (XmlNode e : lines) {
        const std::int64_t number = doc.ReadTextInt(e, tag::Number);
        // A number of 0 or less, or one already seen, is cleared; the first line in tree order
        // keeps a repeated number.
        if (number <= 0 || !seen.insert(number).second) doc.WriteText(e, "", tag::Number);
    }
    // Cleared lines are numbered after the highest kept number: with {3, 7} kept, the blanks get 8
    // and 9 in tree order.
    std::int64_t counter = seen.empty() ? 0 : *seen.rbegin();
    for (XmlNode e : lines)
        if (doc.ReadText(e, tag::Number).empty()) doc.WriteTextInt(e, ++counter, tag::Number);
}

void RecomputeActualPeriodDays(TXMLTag& doc, XmlNode p) {
    const double rain = static_cast<double>(doc.ReadTextInt(p, tag::RainDays, 0));
    const double days = doc.ReadTextFloat(p, tag::Days, 0);
    const std::int64_t crewsRead = doc.ReadTextInt(p, tag::Crews, 1);
    // A crew count of 0 or less is treated as 1.
    const double crews = static_cast<double>(crewsRead <= 0 ? 1 : crewsRead);
    const std::int64_t start = doc.ReadTextInt(p, tag::Start, 0);
    const std::int64_t end = doc.ReadTextInt(p, tag::End, 0);
    double result;
    // Without both a start and an end, days are (rain + days) / crews rounded up: rain 2, days 5,
    // crews 2 give 3.5 and so 4. With both, days are end − start − added − other + 1: 20 − 10 − 2
    // − 1 + 1 = 8.
    if (start <= 0 || end <= 0) {
        result = RoundDecimal(kRoundUp, 0, (rain + days) / crews);
    } else {
        result = static_cast<double>(end - start - doc.ReadTextInt(p, tag::Added, 0) -
                                     doc.ReadTextInt(p, tag::Other, 0) + 1);
    }
    // A result that is not positive empties 日数. Rain days are always emptied after that.
    WriteValue(doc, p, result > 0 ? WriteFloat(result) : std::string{}, tag::Days);
    WriteValue(doc, p, std::string{}, tag::RainDays);
}

// --- tree and lines ---

void TScheduleModel::BuildTree() {
    tree_.Clear();
    // The root is the first top node and is named after the contract name on the cover.
    TTrObj& root = tree_.Add(nullptr);
    root.enabled = 1;
    root.name = doc_.ReadText(doc_.FindTag(doc_.RootTag(), tag::Cover), tag::ContractName);
    // Slot level − 1 holds the parent for the next node. A node stays there as the parent until
    // another node of its level replaces it.
    std::array<TTrObj*, 5> lastAtLevel{&root, nullptr, nullptr, nullptr, nullptr};
    for (XmlNode e : AllLineElements(doc_)) {
        const int level = LevelOf(doc_, e);
        // Elements outside levels 1 to 4 get no node, though AllLineElements still visits their
        // children. A level with no earlier node at the level above becomes a top node.
        if (level < 1 || level > 4) continue;
        TTrObj& node = tree_.Add(lastAtLevel[static_cast<std::size_t>(level - 1)]);
        node.number = static_cast<std::int32_t>(doc_.ReadTextInt(e, tag::Number));
        node.level = static_cast<std::int16_t>(level);
        node.enabled = 1;
        node.changeFlag = TXMLTag::ReadAttrBool(e, tag::AttrChangeFlag) ? 1 : 0;
        node.kind = level == 3 ? TTrObj::kLevel3Kind : 0;
        node.code = doc_.ReadText(e, tag::BreakdownCode);
        node.name = doc_.ReadText(e, tag::LineName);
        node.grade = doc_.ReadText(e, tag::Grade);
        node.unit = doc_.ReadText(e, tag::Unit);
        node.element = e;
        lastAtLevel[static_cast<std::size_t>(level)] = &node;
    }
}

// This needs FindChainLines to have filled both vectors for the current document.
bool TScheduleModel::IsChainLine(XmlNode element) const {
    return std::find(preparation_.begin(), preparation_.end(), element) != preparation_.end() ||
           std::find(clearingUp_.begin(), clearingUp_.end(), element) != clearingUp_.end();
}

// The 準備工 and 後片付け工 lines at level 4, found in one walk of the breakdown: a recalculation
// runs this for every edit, and on large documents each walk costs milliseconds.
void TScheduleModel::FindChainLines() {
    preparation_.clear();
    clearingUp_.clear();
    for (XmlNode e : AllLineElements(doc_)) {
        const std::string name = doc_.ReadText(e, tag::LineName);
        const bool preparation = name == kPreparationLineName;
        // A chain line must match its name exactly and be at level 4.
        if (!preparation && name != kClearingUpLineName) continue;
        if (LevelOf(doc_, e) != 4) continue;
        (preparation ? preparation_ : clearingUp_).push_back(e);
    }
}

void TScheduleModel::BuildLines(int k) {
    BuildLines(k, nullptr);
}

void TScheduleModel::BuildLines(int k, TKeptLines* kept) {
    entry_ = k;
    // The history is read again and the period count comes from entry k. Chain lines must be found
    // before IsChainLine is used below.
    ReadHistoryList(doc_, history_);
    periodCount_ = history_.PeriodCount(k);
    FindChainLines();
    rows_.clear();
    lines_.Clear();
    // Lines follow tree order and cover only enabled level-4 nodes; order and sheetRow are both
    // the row index.
    for (TTrObj* node : tree_.InOrder()) {
        if (!node->enabled || node->level != 4) continue;
        std::unique_ptr<TSlObj> line;
        // Kept lines are matched by element and removed from the map, so one element gives at most
        // one line. Lines left in the map are destroyed with it.
        const auto found = kept ? kept->find(node->element) : TKeptLines::iterator{};
        const bool keep = kept && found != kept->end();
        if (keep) {
            line = std::move(found->second);
            kept->erase(found);
        } else {
            line = std::make_unique<TSlObj>();
        }
        // These fields are set again on kept lines too, since their node pointers must refer to
        // the new tree.
        line->active = 1;
        line->number = node->number;
        line->order = static_cast<std::int32_t>(rows_.size());
        line->node = node;
        line->sheetRow = static_cast<std::int32_t>(rows_.size());
        const bool chain = IsChainLine(node->element);
        line->countsInSummary = chain ? 0 : 1;
        line->preparation =
            std::find(preparation_.begin(), preparation_.end(), node->element) != preparation_.end() ? 1 : 0;
        // A kept line keeps its variants as they were and is not read again.
        if (!keep) ReadLine(*line);
        rows_.push_back(&lines_.Add(std::move(line)));
    }
}

void TScheduleModel::ReadLine(TSlObj& line) {
    XmlNode element = line.Element();
    const bool chain = IsChainLine(element);
    SetRounding(doc_, element, line);
    // The current slot is read first, because the other slots copy its sub-item days and unusable
    // flag.
    for (Slot slot : {Slot::Current, Slot::Initial, Slot::Previous, Slot::Actual, Slot::Implementation}) {
        TTlObj& v = line.Variant(slot);
        ReadSlot(element, slot, line, chain);
        if (slot == Slot::Current) continue;
        v.subItemDays = line.Variant(Slot::Current).subItemDays;
        v.derivedDailyWorkUnusable = line.Variant(Slot::Current).derivedDailyWorkUnusable;
    }
}

bool TScheduleModel::ReloadLine(TSlObj& line) {
    if (!line.node) return false;
    TTrObj& node = *line.node;
    XmlNode e = node.element;
    // The reload is refused when the element is gone or its level, number or name no longer match
    // the node. Only then are the other node fields and the variants read again.
    if (!e || LevelOf(doc_, e) != node.level || doc_.ReadTextInt(e, tag::Number) != node.number ||
        doc_.ReadText(e, tag::LineName) != node.name)
        return false;
    node.changeFlag = TXMLTag::ReadAttrBool(e, tag::AttrChangeFlag) ? 1 : 0;
    node.code = doc_.ReadText(e, tag::BreakdownCode);
    node.grade = doc_.ReadText(e, tag::Grade);
    node.unit = doc_.ReadText(e, tag::Unit);
    line.ClearVariants();
    ReadLine(line);
    return true;
}

void TScheduleModel::ReadSlot(XmlNode lineElement, Slot slot, TSlObj& line, bool chainLine) {
    TTlObj& v = line.Variant(slot);
    const std::string unit = doc_.ReadText(lineElement, tag::Unit);
    XmlNode quantity = doc_.FindTag(lineElement, tag::Quantity);
    // The current slot's quantity is the element text; other slots read an attribute named for the
    // slot.
    v.quantity =
        slot == Slot::Current ? doc_.ReadText(quantity) : TXMLTag::ReadAttr(quantity, QuantityAttrName(slot));
    if (!v.quantity.empty()) {
        const double q = ReadNumber(v.quantity);
        // A 式 line with a non-zero quantity always reads as "1". Other quantities are normalised
        // through the real form.
        v.quantity = (unit == "式" && q != 0) ? "1" : WriteFloat(q);
    }
    // Sub-items are read only for the current slot; ReadLine copies their results to the others.
    if (slot == Slot::Current) ReadSubItems(doc_, lineElement, unit, chainLine, v);

    XmlNode e = FindVariant(doc_, lineElement, slot, entry_);
    // Without a variant element the variant stays as cleared, apart from the quantity set above.
    if (!e) return;
    v.amount = doc_.ReadText(e, tag::Amount);
    v.dailyWork = doc_.ReadText(e, tag::DailyWork);
    v.dailyWorkStandard = TXMLTag::ReadAttr(doc_.FindTag(e, tag::DailyWork), tag::AttrStandard);
    v.standardDays = doc_.ReadText(e, tag::StandardDays);
    XmlNode rain = doc_.FindTag(e, tag::RainDays);
    v.rainDays = doc_.ReadText(e, tag::RainDays);
    v.rainRate = TXMLTag::ReadAttr(rain, tag::AttrRainRate);
    v.rainClosure = TXMLTag::ReadAttr(rain, tag::AttrClosure);
    v.rainWeather = TXMLTag::ReadAttr(rain, tag::AttrWeather);
    v.remainingDays = doc_.ReadText(e, tag::RemainingDays);
    // 実施 and 実績 hold no line rate. Other slots default to "0".
    v.rate = IsActualSlot(slot) ? std::string{} : doc_.ReadText(e, tag::LineRate, "0");
    v.suppressionOn = doc_.ReadText(e, tag::SuppressionOn, "1");
    v.usage = {doc_.ReadText(e, tag::Usage1), doc_.ReadText(e, tag::Usage2), doc_.ReadText(e, tag::Usage3)};
    // Remarks are stored with LF and held with CR LF; WriteSlot converts back.
    v.remarks = LfToCrLf(doc_.ReadText(e, tag::Remarks));
    for (XmlNode p = doc_.FindTag(e, tag::Period); p; p = TXMLTag::NextSameTag(p)) {
        const auto n = TXMLTag::ReadAttrInt(p, tag::AttrNumber, 0);
        // Periods numbered outside 1 to 期間数 are skipped. FindPeriod creates missing periods, so a
        // repeated number reads into the same period.
        if (n < 1 || n > periodCount_) continue;
        ReadPeriod(doc_, p, slot, line.preparation != 0,
                   *v.periods.FindPeriod(static_cast<std::int32_t>(n), true));
    }
}

void TScheduleModel::WriteLines(int k) {
    for (const TSlObj* line : rows_) {
        if (!IsScheduleLine(line)) continue;
        // Only the current, 実施 and 実績 slots are written, and each only once its mode has loaded
        // it. The history list follows the lines.
        for (Slot slot : {Slot::Current, Slot::Actual, Slot::Implementation})
            if (loaded_ & LoadedFlagOf(slot)) WriteSlot(line->Element(), slot, *line, k);
    }
    WriteHistoryList(doc_, history_, k, periodCount_);
}

void TScheduleModel::WriteSlot(XmlNode lineElement, Slot slot, const TSlObj& line, int k) {
    const TTlObj& v = line.Variant(slot);
    // The current quantity is the element text. Other slots use an attribute that is removed when
    // empty.
    if (slot == Slot::Current)
        WriteValue(doc_, lineElement, v.quantity, tag::Quantity);
    else
        TXMLTag::WriteAttrOrRemove(doc_.FindOrAddTag(lineElement, tag::Quantity), v.quantity,
                                   QuantityAttrName(slot));

    XmlNode e = FindVariant(doc_, lineElement, slot, k);
    // A line without 実施 or 実績 data gets no empty element for it: a save without an edit keeps
    // the document as it was.
    if (!e && slot != Slot::Current && HoldsNothing(v)) return;
    if (!e) {
        e = doc_.AddTag(lineElement, VariantElementName(slot));
        // A new current element is numbered k so that FindVariant finds it again.
        if (slot == Slot::Current) TXMLTag::WriteAttrInt(e, k, tag::AttrNumber);
    }
    // Amount, remaining days and rate are normalised as reals only in the current slot; standard
    // days always are.
    const bool order = slot == Slot::Current;
    WriteValue(doc_, e, order ? RealText(v.amount) : v.amount, tag::Amount);
    TXMLTag::WriteAttrOrRemove(WriteValue(doc_, e, v.dailyWork, tag::DailyWork), v.dailyWorkStandard,
                               tag::AttrStandard);
    WriteValue(doc_, e, RealText(v.standardDays), tag::StandardDays);
    XmlNode rain = WriteValue(doc_, e, v.rainDays, tag::RainDays);
    TXMLTag::WriteAttrOrRemove(rain, v.rainRate, tag::AttrRainRate);
    TXMLTag::WriteAttrOrRemove(rain, v.rainClosure, tag::AttrClosure);
    TXMLTag::WriteAttrOrRemove(rain, v.rainWeather, tag::AttrWeather);
    WriteValue(doc_, e, order ? RealText(v.remainingDays) : v.remainingDays, tag::RemainingDays);
    // The 実施 and 実績 schedules do not use the line rate; their element is left as stored.
    if (order) WriteValue(doc_, e, RealText(v.rate), tag::LineRate);
    WriteValue(doc_, e, v.suppressionOn, tag::SuppressionOn);
    WriteValue(doc_, e, v.usage[0], tag::Usage1);
    WriteValue(doc_, e, v.usage[1], tag::Usage2);
    WriteValue(doc_, e, v.usage[2], tag::Usage3);
    WriteValue(doc_, e, CrLfToLf(v.remarks), tag::Remarks);

    // The 期間 elements are written anew, 1..期間数, after the other children; when the stored ones
    // are exactly that already (the usual case of a save), they are left as they are.
    std::vector<TPeriodContent> contents;
    // Content is built for numbers 1 to 期間数 only. A number with no period gets an empty content,
    // which is written as a bare element.
    for (std::int32_t n = 1; n <= periodCount_; ++n) {
        const int index =
            v.periods.Search([n](const TDtObj& d) { return d.number < n ? -1 : (d.number > n ? 1 : 0); });
        contents.push_back(index >= 0 ? PeriodContent(slot, *v.periods.Item(index)) : TPeriodContent{});
    }
    if (PeriodsHold(e, contents)) return;
    // Otherwise every stored period is deleted and the new ones are appended at the end, the
    // layout PeriodsHold checks on the next save.
    while (doc_.FindTag(e, tag::Period))
        doc_.DeleteTag(e, tag::Period);
    for (const TPeriodContent& content : contents)
        WritePeriod(doc_, doc_.AddTag(e, tag::Period), content);
}

void TScheduleModel::Rebuild(int k) {
    // The tree must come first, since BuildLines reads its nodes.
    BuildTree();
    BuildLines(k);
    if (onRebuilt) onRebuilt();
}

void TScheduleModel::RebuildKeeping(int k, const std::function<bool(XmlNode)>& reread) {
    TKeptLines kept;
    // Lines with no element, and lines whose element reread accepts, are dropped. The rest keep
    // their variants, keyed by element so they survive the tree being rebuilt.
    for (std::unique_ptr<TSlObj>& line : lines_.Release())
        if (XmlNode element = line->Element(); element && !reread(element))
            kept.emplace(element, std::move(line));
    // rows_ points into lines that were just released, so it is emptied before the rebuild.
    rows_.clear();
    BuildTree();
    BuildLines(k, &kept);
    if (onRebuilt) onRebuilt();
}

void TScheduleModel::Reset() {
    rows_.clear();
    lines_.Clear();
    tree_.Clear();
    preparation_.clear();
    clearingUp_.clear();
    history_.Clear();
    // The view and the loaded flags are left as they are.
    periodCount_ = 1;
}

void TScheduleModel::SelectMode(std::uint8_t mode) {
    view_.mode = mode;
    // Loaded flags accumulate, so a slot once loaded is written by WriteLines until ResetView
    // replaces the flags.
    loaded_ |= ModeLoadedFlags(mode);
}

bool TScheduleModel::HasVariantData(Slot slot) const {
    // Any level-4 line with a quantity attribute or a variant element for the slot counts as data.
    for (XmlNode line : AllLineElements(doc_)) {
        if (LevelOf(doc_, line) != 4) continue;
        if (TXMLTag::FindAttr(doc_.FindTag(line, tag::Quantity), QuantityAttrName(slot)) ||
            doc_.FindTag(line, VariantElementName(slot)))
            return true;
    }
    return false;
}

void TScheduleModel::EnterMode(IPrompt& prompt, std::uint8_t mode) {
    SelectMode(mode);
    const bool implementation = mode == 3;
    bool& armed = implementation ? offerImplementation_ : offerActual_;
    // The copy is offered once per target. The flag is cleared on the first entry, and
    // ReferenceCopy runs only when the document has no data for that slot.
    if (!(implementation || IsActualMode(view_)) || !armed) return;
    armed = false;
    const Slot target = implementation ? Slot::Implementation : Slot::Actual;
    if (!HasVariantData(target)) ReferenceCopy(prompt, target);
}

void TScheduleModel::ResetView(TViewMode view) {
    view_ = view;
    // Unlike SelectMode, this replaces the loaded flags rather than adding to them.
    loaded_ = ModeLoadedFlags(view.mode);
}

bool TScheduleModel::FindLinePeriod(TViewMode view, std::int32_t line, std::int32_t period,
                                    TSlObj*& foundLine, TDtObj*& foundPeriod) {
    foundLine = FindLine(line);
    // The search covers the view's edited slot and never creates a period.
    foundPeriod =
        foundLine ? foundLine->Variant(EditedSlot(view)).periods.FindPeriod(period, false) : nullptr;
    return foundLine && foundPeriod;
}

TDateExtent TScheduleModel::PeriodExtent(TViewMode view, int which, TDate base) const {
    // Periods past 期間数 or without both start and end are skipped. The extent holds the earliest
    // start date and the latest end date, and stays empty when no period qualifies.
    const Slot slot = which == 1 ? ShownSlot(view) : EditedSlot(view);
    TDateExtent extent;
    for (const TSlObj* line : rows_) {
        if (!IsScheduleLine(line)) continue;
        for (const auto& period : line->Variant(slot).periods) {
            if (period->number > periodCount_ || !period->HasStartAndEnd()) continue;
            const TDate start = DateOfDay(base, {static_cast<std::int32_t>(ReadInteger(period->start))});
            const TDate end = DateOfDay(base, {static_cast<std::int32_t>(ReadInteger(period->end))});
            if (!extent.start || start < *extent.start) extent.start = start;
            if (!extent.end || end > *extent.end) extent.end = end;
        }
    }
    return extent;
}

} // namespace kivora

/*
 * Turns the registration window's fields and the open schedule into a stored plan. The form reads
 * its texts from the document's cover, keeps start, end and days consistent as fields are typed
 * and left, and checks them in order. Register normalises both dates and runs the checks. It then
 * passes the form's header and the rows collected from the schedule model to RegisterPlan, which
 * asks before overwriting a plan with the same header values and writes header and rows in one
 * transaction.
 */
#include "core/plandb/PlanRegistration.h"

#include "core/calendar/DateReader.h"
#include "core/common/Cp932.h"
#include "core/common/NumberText.h"
#include "core/document/ScheduleSchema.h"
#include "core/plandb/AssistLines.h"
#include "core/plandb/RegisterDates.h"
#include "core/schedule/Links.h"

#include <fmt/format.h>
#include <unordered_map>

namespace kivora {
namespace {

constexpr std::string_view kStoredDate = "YYYYMMDD";

// Describes a detail line as a predecessor sees it: its name path and occurrence number, found by
// line number; when two lines share a number, the first one's entry is kept.
struct TRowLine {
    TNamePath path;
    std::int32_t occurrence = 0;
};

} // namespace

std::vector<TtPDItem> CollectPlanRows(TScheduleModel& model) {
    const std::vector<TSlObj*> lines = DetailLines(model);
    const std::vector<std::int32_t> occurrences = OccurrenceNumbers(lines);
    std::unordered_map<std::int32_t, TRowLine> byNumber;
    for (std::size_t i = 0; i < lines.size(); ++i)
        byNumber.emplace(lines[i]->number, TRowLine{LineNamePath(*lines[i]), occurrences[i]});

    std::vector<TtPDItem> rows;
    for (TSlObj* line : lines) {
        const TRowLine& own = byNumber.at(line->number);
        for (const TDtObj* p : LinePeriods(model, *line)) {
            if (!p->HasStartAndEnd()) continue;
            TtPDItem row;
            row.myName = own.path;
            row.dMySeq = own.occurrence;
            // A period with no predecessors gives one row, with the link fields left at zero and
            // dPDay read as an integer from its start text.
            if (p->predecessors.Empty()) {
                row.dPDay = ReadInteger(p->start);
                rows.push_back(row);
                continue;
            }
            // One copy of this row is added for each predecessor that passes the check below, so a
            // period whose predecessors all fail gives no row at all.
            row.dMyDtNo = p->number;
            row.dPTop = p->priority;
            row.dPKbm = p->linkPoint;
            row.dPDay = p->linkDays;
            for (const auto& end : p->predecessors) {
                const auto other = byNumber.find(end->line);
                if (other == byNumber.end() || !FindLinkedPeriod(model, end->line, end->period)) continue;
                TtPDItem linked = row;
                linked.lnkName = other->second.path;
                linked.dLnkSeq = other->second.occurrence;
                linked.dLnkDtNo = end->period;
                rows.push_back(std::move(linked));
            }
        }
    }
    return rows;
}

std::string OverwriteQuestion(std::string_view name) {
    return fmt::format(
        "同じ工事情報の工程表データが既に登録されています、上書きしてよろしいですか？\r\n\"{}\"", name);
}

std::optional<std::int64_t> RegisterPlan(const TAssistDbPlace& place, const TtPLItem& header,
                                         const std::vector<TtPDItem>& rows, IPrompt& prompt, TDate today) {
    const std::string day = FormatDate(today, kStoredDate);
    auto db = place.Open(TAssistDb::PlanAssist, false);
    // This first lookup only decides whether to ask; any answer but Yes, including the default No,
    // returns before anything is written.
    if (const auto found = FindPlan(*db, header))
        if (prompt.Ask(OverwriteQuestion(found->cName), Answer::No, false, MessageKind::Warning) !=
            Answer::Yes)
            return std::nullopt;

    // The free number is taken first: that holds off other registrations until the commit, so the
    // plan is looked up again with none coming in meanwhile.
    TDbTransaction transaction(*db);
    const std::int64_t free = TDbMDB::NewSequenceNumber(*db, "tPlanList", "dNo");
    TtPLItem plan = header;
    plan.cUYMD = day;
    const auto found = FindPlan(*db, header);
    // When the second lookup finds the plan, its number and first date are kept and the header is
    // updated; otherwise the free number and today are used and the header is inserted.
    plan.dNo = found ? found->dNo : free;
    plan.cNYMD = found ? found->cNYMD : day;
    WritePlanHeader(*db, plan, found.has_value());
    ReplacePlanRows(*db, plan.dNo, rows, day);
    transaction.Commit();
    return plan.dNo;
}

TPlanRegisterForm::TPlanRegisterForm(const TXMLTag& doc, const TTAbList& types, TDate today) : today_(today) {
    for (int i = 0; i < types.Count(); ++i)
        typeItems_.push_back(types[i]->name);
    // The name is cut to its screen length and the dates are put in screen form; the days are
    // taken as written, without the days rule.
    XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    Field(PlanField::Name) = LeftChars(doc.ReadText(cover, tag::ContractName),
                                       static_cast<std::size_t>(MaxLength(PlanField::Name)));
    Field(PlanField::Business) = doc.ReadText(cover, tag::BusinessCategory);
    Field(PlanField::Category) = doc.ReadText(cover, tag::ConstructionCategory);
    Field(PlanField::Start) = ScreenDateText(doc.ReadText(cover, tag::PeriodFrom), today_);
    Field(PlanField::End) = ScreenDateText(doc.ReadText(cover, tag::PeriodTo), today_);
    Field(PlanField::Days) = doc.ReadText(cover, tag::PeriodDays);
    const std::string typeName = doc.ReadText(doc.FindTag(cover, tag::TargetType), tag::ItemName);
    // The first type whose name equals the document's target type is selected; with no match,
    // type_ stays -1 and Check asks for one.
    for (int i = 0; i < types.Count() && type_ < 0; ++i)
        if (types[i]->name == typeName) type_ = i;
}

bool TPlanRegisterForm::Editable(PlanField field) {
    return field != PlanField::Business && field != PlanField::Category && field != PlanField::Type;
}

int TPlanRegisterForm::MaxLength(PlanField field) {
    switch (field) {
    case PlanField::Name:
        return 120;
    case PlanField::Start:
    case PlanField::End:
        return 10;
    default:
        return 0;
    }
}

bool TPlanRegisterForm::SetText(PlanField field, std::string_view text) {
    if (!Editable(field)) return false;
    const int limit = MaxLength(field);
    // A limit of 0 means no cut, so the days text reaches the days rule whole; that rule may also
    // rewrite End.
    std::string cut = limit > 0 ? LeftChars(text, static_cast<std::size_t>(limit)) : std::string(text);
    if (field == PlanField::Days)
        TypeRegisterDays(cut, Text(PlanField::Start), Field(PlanField::End), Field(PlanField::Days), today_);
    else
        Field(field) = std::move(cut);
    return true;
}

void TPlanRegisterForm::Leave(PlanField field) {
    if (field != PlanField::Start && field != PlanField::End) return;
    // Example: an end nine days after the start gives 10 days; an end before the start clears the
    // days.
    Field(field) = ScreenDateText(Text(field), today_);
    RegisterDaysFromDates(Text(PlanField::Start), Field(PlanField::End), Field(PlanField::Days), today_);
}

bool TPlanRegisterForm::SelectType(int index) {
    // -1 is accepted and clears the selection; any other index out of range changes nothing.
    if (index < -1 || index >= static_cast<int>(typeItems_.size())) return false;
    type_ = index;
    return true;
}

bool TPlanRegisterForm::Check(IPrompt& prompt) {
    const auto fail = [&](PlanField field, std::string_view message) {
        focus_ = field;
        prompt.Warn(message);
        return false;
    };
    if (Text(PlanField::Start).empty()) return fail(PlanField::Start, kNoStart);
    if (Text(PlanField::End).empty()) return fail(PlanField::End, kNoEnd);
    if (type_ < 0) return fail(PlanField::Type, kNoType);
    return true;
}

TtPLItem TPlanRegisterForm::Header() const {
    TtPLItem h;
    h.cSYMD = StoredDateText(Text(PlanField::Start), today_);
    h.cEYMD = StoredDateText(Text(PlanField::End), today_);
    h.cJigoKubn = TrimmedText(Text(PlanField::Business));
    h.cKojiKubn = TrimmedText(Text(PlanField::Category));
    h.cName = TrimmedText(Text(PlanField::Name));
    if (type_ >= 0) h.cTAbKubn = TrimmedText(typeItems_[static_cast<std::size_t>(type_)]);
    return h;
}

bool TPlanRegisterForm::Register(IPrompt& prompt, TScheduleModel& model, const TAssistDbPlace& place) {
    // Normalising both dates first means text typed without leaving its field is checked and
    // stored like a field that was left.
    Leave(PlanField::Start);
    Leave(PlanField::End);
    if (!Check(prompt)) return false;
    const auto number = RegisterPlan(place, Header(), CollectPlanRows(model), prompt, today_);
    if (!number) return false;
    // planNumber_ changes only on a successful write, so after a refusal it still holds the
    // previous number, or 0.
    planNumber_ = *number;
    return true;
}

} // namespace kivora

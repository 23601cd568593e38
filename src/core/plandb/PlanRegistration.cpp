#include "core/plandb/PlanRegistration.h"

#include "core/calendar/DateReader.h"
#include "core/common/Cp932.h"
#include "core/common/NumberText.h"
#include "core/document/ScheduleSchema.h"
#include "core/plandb/AssistLines.h"
#include "core/schedule/Links.h"

#include <fmt/format.h>
#include <unordered_map>

namespace kivora {
namespace {

constexpr std::string_view kScreenDate = "YYYY/MM/DD";
constexpr std::string_view kStoredDate = "YYYYMMDD";
// A day count that would carry the end past the calendar's range gives no end date.
constexpr std::int64_t kMaxDays = 3'000'000;

std::optional<TDate> ScreenDate(std::string_view text, TDate today) {
    if (text.empty()) return std::nullopt;
    return TryParseDate(text, kScreenDate, today);
}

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
            if (p->predecessors.Empty()) {
                row.dPDay = ReadInteger(p->start);
                rows.push_back(row);
                continue;
            }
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
    XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    Field(PlanField::Name) = LeftChars(doc.ReadText(cover, tag::ContractName),
                                       static_cast<std::size_t>(MaxLength(PlanField::Name)));
    Field(PlanField::Business) = doc.ReadText(cover, tag::BusinessCategory);
    Field(PlanField::Category) = doc.ReadText(cover, tag::ConstructionCategory);
    Field(PlanField::Start) =
        NormalizeDateText(doc.ReadText(cover, tag::PeriodFrom), "", kScreenDate, today_);
    Field(PlanField::End) = NormalizeDateText(doc.ReadText(cover, tag::PeriodTo), "", kScreenDate, today_);
    Field(PlanField::Days) = doc.ReadText(cover, tag::PeriodDays);
    const std::string typeName = doc.ReadText(doc.FindTag(cover, tag::TargetType), tag::ItemName);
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
    std::string cut = limit > 0 ? LeftChars(text, static_cast<std::size_t>(limit)) : std::string(text);
    if (field == PlanField::Days)
        ChangeDays(cut);
    else
        Field(field) = std::move(cut);
    return true;
}

void TPlanRegisterForm::Leave(PlanField field) {
    if (field != PlanField::Start && field != PlanField::End) return;
    Field(field) = NormalizeDateText(Text(field), "", kScreenDate, today_);
    RecomputeDays();
}

// A positive count is reformatted and sets the end; anything else empties the field.
void TPlanRegisterForm::ChangeDays(std::string_view text) {
    const std::int64_t days = ReadInteger(text);
    if (days <= 0) {
        Field(PlanField::Days).clear();
        return;
    }
    Field(PlanField::Days) = WriteInteger(days);
    const auto start = ScreenDate(Text(PlanField::Start), today_);
    if (!start || days > kMaxDays) return;
    const TDate end = *start + static_cast<int>(days - 1);
    if (end.Year() >= 1 && end.Year() <= 9999) Field(PlanField::End) = FormatDate(end, kScreenDate);
}

// end - start + 1, or end - start - 1 when the start is later (which the days rule then empties).
void TPlanRegisterForm::RecomputeDays() {
    const auto start = ScreenDate(Text(PlanField::Start), today_);
    const auto end = ScreenDate(Text(PlanField::End), today_);
    if (!start || !end) return;
    const int diff = *end - *start;
    ChangeDays(WriteInteger(*start > *end ? diff - 1 : diff + 1));
}

bool TPlanRegisterForm::SelectType(int index) {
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
    const auto stored = [this](PlanField field) {
        const auto date = ScreenDate(Text(field), today_);
        return date ? FormatDate(*date, kStoredDate) : std::string{};
    };
    h.cSYMD = stored(PlanField::Start);
    h.cEYMD = stored(PlanField::End);
    h.cJigoKubn = PlanText(Text(PlanField::Business));
    h.cKojiKubn = PlanText(Text(PlanField::Category));
    h.cName = PlanText(Text(PlanField::Name));
    if (type_ >= 0) h.cTAbKubn = PlanText(typeItems_[static_cast<std::size_t>(type_)]);
    return h;
}

bool TPlanRegisterForm::Register(IPrompt& prompt, TScheduleModel& model, const TAssistDbPlace& place) {
    Leave(PlanField::Start);
    Leave(PlanField::End);
    if (!Check(prompt)) return false;
    const auto number = RegisterPlan(place, Header(), CollectPlanRows(model), prompt, today_);
    if (!number) return false;
    planNumber_ = *number;
    return true;
}

} // namespace kivora

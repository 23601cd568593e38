/*
 * Holds the ten cover fields as texts, plus the bureau and type selections as list indexes, with
 * -1 meaning none. Fill loads all of them from the document cover. SetText and Leave apply the
 * typing and leave rules, and Check tests the fields in kChecks order. Register runs the date
 * leave rules, then Check, then RegisterCase with the Header built from the fields. The texts_,
 * bureau_, type_, focus_ and today_ members are shared by every step.
 */
#include "core/plandb/CaseRegisterForm.h"

#include "core/calendar/DateReader.h"
#include "core/common/Cp932.h"
#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/plandb/PlanTables.h"
#include "core/plandb/RegisterDates.h"
#include "core/schedule/ContractForm.h"

#include <algorithm>

namespace kivora {
namespace {

struct CheckRow {
    CaseField field;
    std::string_view message;
};
// The order of these rows is the order of the checks, so a missing start date is warned about
// before any other gap.
constexpr std::array<CheckRow, 4> kChecks{{
    {CaseField::Start, "工期(自)を入力してください。"},
    {CaseField::End, "工期(至)を入力してください。"},
    {CaseField::Bureau, "整備局を選択してください。"},
    {CaseField::Type, "対象工事区分を選択してください。"},
}};

bool IsDateField(CaseField field) {
    return field == CaseField::Start || field == CaseField::End;
}

} // namespace

// bureaus_ and types_ are references, so both lists must outlive the form. The item lists are
// built once here and share their indexes with bureau_ and type_.
TCaseRegisterForm::TCaseRegisterForm(const TSbkList& bureaus, const TTAbList& types, TDate today)
    : bureaus_(bureaus), types_(types), today_(today) {
    for (int i = 0; i < bureaus_.Count(); ++i)
        bureauItems_.push_back(ToFullWidth(bureaus_[i]->code + ":" + bureaus_[i]->name));
    for (int i = 0; i < types_.Count(); ++i)
        typeItems_.push_back(types_[i]->name);
}

void TCaseRegisterForm::Fill(const TXMLTag& doc) {
    XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    // Name and site are cut to 120 characters, the same limit MaxLength gives for typing.
    Field(CaseField::Name) = LeftChars(doc.ReadText(cover, tag::ContractName), 120);
    Field(CaseField::Site) = LeftChars(doc.ReadText(cover, tag::SiteLocation), 120);
    Field(CaseField::Business) = doc.ReadText(cover, tag::BusinessCategory);
    Field(CaseField::Category) = doc.ReadText(cover, tag::ConstructionCategory);
    // Dates pass through ScreenDateText with today_, the same rewrite Leave uses.
    Field(CaseField::Start) = ScreenDateText(doc.ReadText(cover, tag::PeriodFrom), today_);
    Field(CaseField::End) = ScreenDateText(doc.ReadText(cover, tag::PeriodTo), today_);
    Field(CaseField::Days) = doc.ReadText(cover, tag::PeriodDays);
    Field(CaseField::Cost) = ContractWholeText(ReadNumber(doc.ReadText(cover, tag::DirectCost)));

    const std::string code = doc.ReadText(doc.FindTag(cover, tag::Bureau), tag::Code);
    // The selection is reset first so that an unknown code leaves none. The loop stops at the
    // first match, so a repeated code selects its lowest index.
    bureau_ = -1;
    for (int i = 0; i < bureaus_.Count() && bureau_ < 0; ++i)
        if (bureaus_[i]->code == code) bureau_ = i;
    const std::string typeName = doc.ReadText(doc.FindTag(cover, tag::TargetType), tag::ItemName);
    type_ = -1;
    for (int i = 0; i < types_.Count() && type_ < 0; ++i)
        if (types_[i]->name == typeName) type_ = i;
    focus_ = CaseField::Name;
}

// Business and Category are only shown; Bureau and Type change only through the Select methods.
bool TCaseRegisterForm::Editable(CaseField field) {
    return field != CaseField::Business && field != CaseField::Category && field != CaseField::Bureau &&
           field != CaseField::Type;
}

int TCaseRegisterForm::MaxLength(CaseField field) {
    switch (field) {
    case CaseField::Name:
    case CaseField::Site:
        return 120;
    case CaseField::Start:
    case CaseField::End:
        return 10;
    default:
        return 0;
    }
}

bool TCaseRegisterForm::SetText(CaseField field, std::string_view text) {
    if (!Editable(field)) return false;
    const int limit = MaxLength(field);
    // A limit of 0 means the text is kept whole.
    std::string cut = limit > 0 ? LeftChars(text, static_cast<std::size_t>(limit)) : std::string(text);
    // Typed days are not stored as typed; TypeRegisterDays reads the start date and writes both
    // the end date and the days.
    if (field == CaseField::Days)
        TypeRegisterDays(cut, Text(CaseField::Start), Field(CaseField::End), Field(CaseField::Days), today_);
    else
        Field(field) = std::move(cut);
    return true;
}

void TCaseRegisterForm::Leave(CaseField field) {
    if (IsDateField(field)) {
        // The date is rewritten before the days are worked out, so the days always come from both
        // dates in screen form.
        Field(field) = ScreenDateText(Text(field), today_);
        RegisterDaysFromDates(Text(CaseField::Start), Field(CaseField::End), Field(CaseField::Days), today_);
    } else if (field == CaseField::Cost) {
        Field(field) = ContractWholeText(ReadNumber(Text(field)));
    }
}

bool TCaseRegisterForm::SelectBureau(int index) {
    // Valid indexes run from -1 to Count-1; anything else leaves the selection unchanged.
    if (index < -1 || index >= bureaus_.Count()) return false;
    bureau_ = index;
    return true;
}

bool TCaseRegisterForm::SelectType(int index) {
    if (index < -1 || index >= types_.Count()) return false;
    type_ = index;
    return true;
}

bool TCaseRegisterForm::SelectBureauFromPath(const std::filesystem::path& path) {
    const std::string text = path.string();
    std::size_t begin = 0;
    // The loop runs to i == size so the part after the last separator is also tried;
    // "data/ab/x.xml" yields "data", "ab" and "x.xml".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && std::string_view("/\\ []").find(text[i]) == std::string_view::npos) continue;
        const std::string part = text.substr(begin, i - begin);
        begin = i + 1;
        const std::size_t chars = CharCount(part);
        // Empty parts between two separators count 0 and are skipped, as are parts of three or
        // more characters.
        if (chars < 1 || chars > 2) continue;
        for (int b = 0; b < bureaus_.Count(); ++b)
            if (bureaus_[b]->code == part) return SelectBureau(b);
    }
    return false;
}

bool TCaseRegisterForm::Check(IPrompt& prompt) {
    for (const CheckRow& check : kChecks) {
        // Bureau and Type count as missing by their index, and the dates count as missing by empty
        // text.
        const bool missing = check.field == CaseField::Bureau ? bureau_ < 0
                             : check.field == CaseField::Type ? type_ < 0
                                                              : Text(check.field).empty();
        if (!missing) continue;
        prompt.Warn(check.message);
        // The focus moves to the failing field so the screen can put the cursor there.
        focus_ = check.field;
        return false;
    }
    return true;
}

TCaseWriteResult TCaseRegisterForm::Register(IPrompt& prompt, TScheduleModel& model, const TAssistDbPlace& place,
                                             TtTaikeiList& standard) {
    // The leave rules run first so that Check and Header see the dates in screen form and the days
    // updated.
    Leave(CaseField::Start);
    Leave(CaseField::End);
    if (!Check(prompt)) return {};
    // quiet is false here, so an existing case brings up the overwrite question.
    return RegisterCase(place, Header(), model, standard, prompt, false, today_);
}

TtCLItem TCaseRegisterForm::Header() const {
    TtCLItem h;
    h.cSYMD = StoredDateText(Text(CaseField::Start), today_);
    h.cEYMD = StoredDateText(Text(CaseField::End), today_);
    h.cJigoKubn = TrimmedText(Text(CaseField::Business));
    h.cKojiKubn = TrimmedText(Text(CaseField::Category));
    h.cName = TrimmedText(Text(CaseField::Name));
    h.cTisaki = TrimmedText(Text(CaseField::Site));
    h.dKojiKingaku = ReadNumber(Text(CaseField::Cost));
    // Without a selection the bureau code and type stay at the header's defaults.
    if (bureau_ >= 0) h.cSbkCd = TrimmedText(bureaus_[bureau_]->code);
    if (type_ >= 0) h.cTAbKubn = TrimmedText(types_[type_]->name);
    return h;
}

} // namespace kivora

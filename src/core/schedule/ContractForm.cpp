/*
 * Fills the contract cover form from the XML document: the cover element, the bureau and type
 * lists, and the 施工日数 of the preparation and clearing-up lines. Fields are kept as screen texts.
 * Leave normalises a field and keeps 工期 自, 至 and 日数 consistent with each other. Confirm checks the
 * required fields, asks how a changed rain rate reaches the lines, writes the cover and both chain
 * lines back, and then updates the rate of the lines in memory. A change design (changeCount > 0)
 * shows the previous end and locks a bureau or type that is already set.
 */
#include "core/schedule/ContractForm.h"

#include "core/calendar/DateReader.h"
#include "core/common/Cp932.h"
#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/ScheduleSummary.h"

#include <algorithm>
#include <fmt/format.h>

namespace kivora {
namespace {

// Dates are shown and typed as YYYY/MM/DD and stored in the cover as YYYYMMDD.
constexpr std::string_view kScreenDate = "YYYY/MM/DD";
constexpr std::string_view kStoredDate = "YYYYMMDD";
// Whole numbers beyond this are shown clamped; no cost or day count comes near it.
constexpr double kWholeLimit = 1e15;
// A 日数 that would carry 工期至 past the calendar's range gives no end date.
constexpr std::int64_t kMaxDays = 3'000'000;

struct CheckRow {
    ContractField field;
    std::string_view message;
};

bool IsDateField(ContractField field) {
    return field == ContractField::Start || field == ContractField::End ||
           field == ContractField::PreviousEnd || field == ContractField::ChartStart;
}

bool IsWholeField(ContractField field) {
    return field == ContractField::Cost || field == ContractField::Preparation ||
           field == ContractField::ClearingUp;
}

// An empty field counts as no date without calling the parser.
std::optional<TDate> ScreenDate(std::string_view text, TDate today) {
    if (text.empty()) return std::nullopt;
    return TryParseDate(text, kScreenDate, today);
}

// An empty field or one that does not parse is stored as an empty text.
std::string StoredDate(std::string_view screenText, TDate today) {
    const auto date = ScreenDate(screenText, today);
    return date ? FormatDate(*date, kStoredDate) : std::string{};
}

// Only the level-4 lines with the preparation or clearing-up name count. CarryRate leaves them
// out.
bool IsChainName(const TSlObj& line) {
    return line.node && line.node->level == 4 &&
           (line.node->name == kPreparationLineName || line.node->name == kClearingUpLineName);
}

// The variant element of a line for the slot (the current one is 工程履歴 番号 0), created when missing.
XmlNode VariantElementCreate(TXMLTag& doc, XmlNode line, Slot slot) {
    // The other slots each have one element under their own name. The current slot shares the 工程履歴
    // name with other numbered entries, so it is looked up by number.
    if (slot != Slot::Current) return doc.FindOrAddTag(line, VariantElementName(slot));
    // ReadAttrInt falls back to 0 here, so an entry without a number attribute is also taken as
    // the current one.
    for (XmlNode e = doc.FindTag(line, tag::VariantHistory); e; e = TXMLTag::NextSameTag(e))
        if (TXMLTag::ReadAttrInt(e, tag::AttrNumber, 0) == 0) return e;
    // When no such entry exists, a new one is appended and given number 0 explicitly, so later
    // lookups find it.
    XmlNode e = doc.AddTag(line, tag::VariantHistory);
    TXMLTag::WriteAttrInt(e, 0, tag::AttrNumber);
    return e;
}

} // namespace

std::string ContractWholeText(double value) {
    // Rounds half up to a whole number. The clamp to ±1e15 keeps the int64 cast in range.
    const double rounded = std::clamp(RoundDecimal(kRoundHalfUp, 0, value), -kWholeLimit, kWholeLimit);
    return GroupedNumber(static_cast<std::int64_t>(rounded));
}

std::string ContractRateText(double value) {
    const double rounded = RoundDecimal(kRoundHalfUp, 2, value);
    // Rounding a small negative such as -0.001 gives -0.0, which compares equal to 0 and is
    // replaced by +0.0.
    return fmt::format("{:.2f}", rounded == 0 ? 0.0 : rounded); // no "-0.00"
}

TContractForm::TContractForm(TXMLTag& doc, TViewMode view, const TSbkList& bureaus, const TTAbList& types,
                             TSlList* lines, std::optional<std::string> presetRate, TDate today)
    : doc_(doc), view_(view), bureaus_(bureaus), types_(types), lines_(lines), today_(today) {
    Fill(std::move(presetRate));
}

// Must run once, from the constructor. It seeds the bureau and type indices, rememberedType_ and
// oldRate_, which later calls compare against.
void TContractForm::Fill(std::optional<std::string> presetRate) {
    // Each bureau appears in the list as its code and name joined by a colon, converted to full
    // width.
    for (int i = 0; i < bureaus_.Count(); ++i)
        bureauItems_.push_back(ToFullWidth(bureaus_[i]->code + ":" + bureaus_[i]->name));
    for (int i = 0; i < types_.Count(); ++i)
        typeItems_.push_back(types_[i]->name);

    XmlNode cover = doc_.FindTag(doc_.RootTag(), tag::Cover);
    Field(ContractField::Name) = doc_.ReadText(cover, tag::ContractName);
    Field(ContractField::Site) = doc_.ReadText(cover, tag::SiteLocation);
    Field(ContractField::Business) = doc_.ReadText(cover, tag::BusinessCategory);
    Field(ContractField::Category) = doc_.ReadText(cover, tag::ConstructionCategory);
    auto normalized = [this](std::string_view text) {
        return NormalizeDateText(text, "", kScreenDate, today_);
    };
    Field(ContractField::Start) = normalized(doc_.ReadText(cover, tag::PeriodFrom));
    Field(ContractField::End) = normalized(doc_.ReadText(cover, tag::PeriodTo));
    // The previous end is read through ReadShownValue for the current view. It is display only:
    // not editable, and visible only in a change design.
    Field(ContractField::PreviousEnd) =
        normalized(ReadShownValue(doc_, doc_.FindTag(cover, tag::PeriodTo), view_));
    Field(ContractField::Days) = doc_.ReadText(cover, tag::PeriodDays);
    Field(ContractField::Cost) = ContractWholeText(doc_.ReadTextFloat(cover, tag::DirectCost));

    const std::string code = doc_.ReadText(doc_.FindTag(cover, tag::Bureau), tag::Code);
    // The loop stops at the first bureau whose code matches. If none matches, bureau_ is left
    // unchanged.
    for (int i = 0; i < bureaus_.Count() && bureau_ < 0; ++i)
        if (bureaus_[i]->code == code) bureau_ = i;

    Field(ContractField::ChartStart) = normalized(doc_.ReadText(cover, tag::StartDate));
    // A cover without a chart start date starts the chart on 工期(自).
    if (Text(ContractField::ChartStart).empty())
        Field(ContractField::ChartStart) = Text(ContractField::Start);

    Field(ContractField::Preparation) =
        doc_.ReadText(FindLineByName(doc_, kPreparationLineName, 4), tag::WorkDays);
    Field(ContractField::ClearingUp) =
        doc_.ReadText(FindLineByName(doc_, kClearingUpLineName, 4), tag::WorkDays);
    Field(ContractField::Rate) = ContractRateText(doc_.ReadTextFloat(cover, tag::RainRate));

    const std::string typeName = doc_.ReadText(doc_.FindTag(cover, tag::TargetType), tag::ItemName);
    for (int i = 0; i < types_.Count() && type_ < 0; ++i)
        if (types_[i]->name == typeName) type_ = i;
    // Remembering the loaded type keeps the days just read from the lines until another type is
    // chosen.
    rememberedType_ = type_;
    // The old rate is taken before the preset is applied, so a preset that differs makes Confirm
    // ask the rate question.
    oldRate_ = Text(ContractField::Rate);
    if (presetRate) Field(ContractField::Rate) = ContractRateText(ReadNumber(*presetRate));

    // A change design keeps the bureau and the construction type (with its days and rate) once set.
    const bool changeDesign = view_.changeCount > 0;
    bureauLocked_ = changeDesign && bureau_ >= 0;
    typeLocked_ = changeDesign && type_ >= 0;

    // When the period is already known, typing starts at the cost.
    const bool periodKnown = !Text(ContractField::Start).empty() && !Text(ContractField::Days).empty();
    focus_ = periodKnown ? ContractField::Cost : ContractField::Start;
}

bool TContractForm::Editable(ContractField field) const {
    switch (field) {
    case ContractField::Business:
    case ContractField::Category:
    case ContractField::PreviousEnd:
        return false;
    case ContractField::Bureau:
        // The type, both chain-day fields and the rate lock together.
        return !bureauLocked_;
    case ContractField::Type:
    case ContractField::Preparation:
    case ContractField::ClearingUp:
    case ContractField::Rate:
        return !typeLocked_;
    default:
        return true;
    }
}

bool TContractForm::Visible(ContractField field) const {
    return field != ContractField::PreviousEnd || view_.changeCount > 0;
}

// Limits are in characters; 0 means the text is not cut.
int TContractForm::MaxLength(ContractField field) {
    switch (field) {
    case ContractField::Name:
    case ContractField::Site:
        return 120;
    case ContractField::Start:
    case ContractField::End:
        return 10;
    case ContractField::Preparation:
    case ContractField::ClearingUp:
        return 4;
    case ContractField::Rate:
        return 6;
    default:
        return 0;
    }
}

std::string TContractForm::ChangeCountLabel() const {
    if (view_.changeCount <= 0) return {};
    return ToFullWidth(fmt::format("(変更 第{}回)", view_.changeCount));
}

std::string TContractForm::CostComparisonLabel() const {
    if (view_.changeCount <= 0) return {};
    XmlNode cost = doc_.FindTag(doc_.FindTag(doc_.RootTag(), tag::Cover), tag::DirectCost);
    // Shows the direct cost of the compared variant, as read through ReadShownValue, in the same
    // whole-number format as the cost field.
    const std::string value = ContractWholeText(ReadNumber(ReadShownValue(doc_, cost, view_)));
    return fmt::format("({}：{} 円)", ShownVariantName(view_), value);
}

bool TContractForm::SetText(ContractField field, std::string_view text) {
    // Bureau and type are lists and change only through SelectBureau and SelectType.
    if (!Editable(field) || field == ContractField::Bureau || field == ContractField::Type) return false;
    const int limit = MaxLength(field);
    std::string cut = limit > 0 ? LeftChars(text, static_cast<std::size_t>(limit)) : std::string(text);
    // 日数 is not stored as typed: ChangeDays normalises it and moves 工期(至) along with it.
    if (field == ContractField::Days) {
        ChangeDays(cut);
        return true;
    }
    Field(field) = std::move(cut);
    return true;
}

void TContractForm::ChangeDays(std::string_view text) {
    const std::int64_t days = ReadInteger(text);
    // Zero, a negative value or text that cannot be read clears 日数 and leaves 工期(至) as it was.
    if (days <= 0) {
        Field(ContractField::Days).clear();
        return;
    }
    Field(ContractField::Days) = WriteInteger(days);
    const auto start = ScreenDate(Text(ContractField::Start), today_);
    std::optional<TDate> end;
    // The end counts the start as day 1, so 30 days end 29 days after the start. kMaxDays keeps
    // the int cast and the date addition in range.
    if (start && days <= kMaxDays) end = *start + static_cast<int>(days - 1);
    // Without a readable start, or with an end outside years 1 to 9999, 工期(至) is cleared.
    const bool inRange = end && end->Year() >= 1 && end->Year() <= 9999;
    Field(ContractField::End) = inRange ? FormatDate(*end, kScreenDate) : std::string{};
}

void TContractForm::RecomputeDays() {
    const auto start = ScreenDate(Text(ContractField::Start), today_);
    const auto end = ScreenDate(Text(ContractField::End), today_);
    // Days are counted inclusively, so the same start and end give 1. A missing date or an end
    // before the start yields empty text, which clears 日数. Passing the count through ChangeDays
    // also rewrites 工期(至) in normalised form.
    ChangeDays(start && end && *start <= *end ? WriteInteger(InclusiveDays(*start, *end)) : std::string{});
}

void TContractForm::Leave(ContractField field) {
    if (IsDateField(field)) {
        // Leaving any date field, including the chart start, recomputes 日数 from 工期(自) and 工期(至).
        Field(field) = NormalizeDateText(Text(field), "", kScreenDate, today_);
        RecomputeDays();
        if (field == ContractField::Start && Text(ContractField::ChartStart).empty())
            Field(ContractField::ChartStart) = Text(ContractField::Start);
    } else if (IsWholeField(field)) {
        Field(field) = ContractWholeText(ReadNumber(Text(field)));
    } else if (field == ContractField::Rate) {
        // A negative rate becomes 0.00.
        Field(field) = ContractRateText(std::max(ReadNumber(Text(field)), 0.0));
    } else if (field == ContractField::Bureau || field == ContractField::Type) {
        // Leaving the bureau list also runs TypeLeft; with the type unchanged, nothing is
        // replaced.
        TypeLeft();
    }
}

// Choosing another construction type takes its preparation and clearing-up days; leaving a list
// with the type unchanged keeps days typed by hand.
void TContractForm::TypeLeft() {
    // No selection (-1) replaces nothing, but it is still remembered, so choosing the old type
    // again later reloads its days.
    if (type_ >= 0 && type_ != rememberedType_) {
        Field(ContractField::Preparation) = WriteInteger(types_[type_]->preparationDays);
        Field(ContractField::ClearingUp) = WriteInteger(types_[type_]->clearingUpDays);
    }
    rememberedType_ = type_;
}

bool TContractForm::SelectBureau(int index) {
    // -1 clears the selection; other out-of-range indices are refused.
    if (!Editable(ContractField::Bureau) || index < -1 || index >= bureaus_.Count()) return false;
    bureau_ = index;
    return true;
}

bool TContractForm::SelectType(int index) {
    if (!Editable(ContractField::Type) || index < -1 || index >= types_.Count()) return false;
    type_ = index;
    return true;
}

std::optional<ContractField> TContractForm::FailedCheck(IPrompt& prompt) const {
    static constexpr CheckRow kTextChecks[] = {
        {ContractField::ChartStart, "工程表開始日を入力してください。"},
        {ContractField::Start, "工期(自)を入力してください。"},
        {ContractField::End, "工期(至)を入力してください。"},
    };
    // Only emptiness is checked, in the order chart start, 工期(自), 工期(至), then bureau and type. The
    // first failure is warned about and returned.
    for (const CheckRow& row : kTextChecks) {
        if (!Text(row.field).empty()) continue;
        prompt.Warn(row.message);
        return row.field;
    }
    if (bureau_ < 0) {
        prompt.Warn("整備局を選択してください。");
        return ContractField::Bureau;
    }
    if (type_ < 0) {
        prompt.Warn("対象工事区分を選択してください。");
        return ContractField::Type;
    }
    return std::nullopt;
}

RateChange TContractForm::AskRateChange(IPrompt& prompt) const {
    // Rates are compared as numbers, so "1.5" against "1.50" asks nothing. Without a line list
    // there is nothing to carry the rate to.
    if (!lines_ || ReadNumber(Text(ContractField::Rate)) == ReadNumber(oldRate_)) return RateChange::None;
    const std::vector<std::string> choices{std::string(kRateAll), std::string(kRatePartial)};
    // Choice 0 is every line and choice 1 is only lines still at the old rate. Any other answer
    // carries nothing, but the cover is still written.
    switch (prompt.Choose(kRateQuestion, choices, 0)) {
    case 0:
        return RateChange::All;
    case 1:
        return RateChange::Partial;
    default:
        return RateChange::None;
    }
}

bool TContractForm::Confirm(IPrompt& prompt) {
    // On a failed check, focus moves to the first empty field and nothing is written.
    if (const auto failed = FailedCheck(prompt)) {
        focus_ = *failed;
        return false;
    }
    rateChange_ = AskRateChange(prompt);
    WriteCover();
    // Runs after WriteCover but still compares with oldRate_, the rate loaded by Fill.
    CarryRate(rateChange_);
    return true;
}

void TContractForm::WriteCover() {
    XmlNode cover = doc_.FindOrAddTag(doc_.RootTagCreate(), tag::Cover);
    doc_.WriteText(cover, Text(ContractField::Name), tag::ContractName);
    doc_.WriteText(cover, Text(ContractField::Site), tag::SiteLocation);
    doc_.WriteText(cover, Text(ContractField::Business), tag::BusinessCategory);
    doc_.WriteText(cover, Text(ContractField::Category), tag::ConstructionCategory);
    doc_.WriteText(cover, StoredDate(Text(ContractField::Start), today_), tag::PeriodFrom);
    doc_.WriteText(cover, StoredDate(Text(ContractField::End), today_), tag::PeriodTo);
    doc_.WriteTextInt(cover, ReadInteger(Text(ContractField::Days)), tag::PeriodDays);
    doc_.WriteTextFloat(cover, ReadNumber(Text(ContractField::Cost)), tag::DirectCost);

    // With no bureau selected, the bureau element is removed rather than left holding an old code.
    if (bureau_ >= 0) {
        XmlNode bureau = doc_.FindOrAddTag(cover, tag::Bureau);
        doc_.WriteText(bureau, bureaus_[bureau_]->code, tag::Code);
        doc_.WriteText(bureau, bureaus_[bureau_]->name, tag::ItemName);
    } else {
        doc_.DeleteTag(cover, tag::Bureau);
    }
    doc_.WriteText(cover, StoredDate(Text(ContractField::ChartStart), today_), tag::StartDate);
    WriteChainLine(kPreparationLineName, ContractField::Preparation);
    WriteChainLine(kClearingUpLineName, ContractField::ClearingUp);
    doc_.WriteTextFloat(cover, ReadNumber(Text(ContractField::Rate)), tag::RainRate);

    // The chosen type's row is copied in full (name, a, b and both day counts); with no type
    // selected, the element is removed.
    if (type_ >= 0) {
        const TTAbItem& row = *types_[type_];
        XmlNode type = doc_.FindOrAddTag(cover, tag::TargetType);
        doc_.WriteText(type, row.name, tag::ItemName);
        doc_.WriteTextFloat(type, row.a, tag::TypeA);
        doc_.WriteTextFloat(type, row.b, tag::TypeB);
        doc_.WriteTextInt(type, row.preparationDays, tag::Preparation);
        doc_.WriteTextInt(type, row.clearingUpDays, tag::ClearingUp);
    } else {
        doc_.DeleteTag(cover, tag::TargetType);
    }
}

// 施工日数 of the first level-4 line of that name, and its 標準作業日数 in the edited slot. The
// lines in memory take the new days afterwards through the caller (with the period-1 question).
void TContractForm::WriteChainLine(std::string_view name, ContractField field) {
    // Only the first level-4 line with the name is written. A document without it writes nothing.
    XmlNode line = FindLineByName(doc_, name, 4);
    if (!line) return;
    const std::int64_t days = ReadInteger(Text(field));
    doc_.WriteTextInt(line, days, tag::WorkDays);
    // The same days also go to 標準作業日数 in the edited slot's variant element, which is created when
    // missing.
    doc_.WriteTextInt(VariantElementCreate(doc_, line, EditedSlot(view_)), days, tag::StandardDays);
}

void TContractForm::CarryRate(RateChange method) {
    if (method == RateChange::None || !lines_) return;
    const Slot slot = EditedSlot(view_);
    const double oldRate = ReadNumber(oldRate_);
    for (int i = 0; i < lines_->Count(); ++i) {
        TSlObj& line = *lines_->Item(i);
        // Lines that are not schedule lines and the two chain lines keep their rate.
        if (!IsScheduleLine(&line) || IsChainName(line)) continue;
        TTlObj& v = line.Variant(slot);
        // Partial leaves any line whose rate differs numerically from the old one, so rates set
        // per line survive.
        if (method == RateChange::Partial && ReadNumber(v.rate) != oldRate) continue;
        v.rate = Text(ContractField::Rate);
    }
}

} // namespace kivora

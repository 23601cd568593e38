#pragma once
// Registering the open schedule as a plan ("工程表登録"): the form model of the window with its
// fields from 鏡ブロック, the date and days rules and the checks; the collection of the plan's link
// rows from the schedule; and the writing of header and rows as one transaction.
#include "core/calendar/Date.h"
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"
#include "core/plandb/PlanTables.h"
#include "core/schedule/Lookups.h"
#include "core/schedule/ScheduleModel.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// The fields in screen order.
enum class PlanField : int {
    Name,     // "工事名称"
    Business, // "事業区分" (shown only)
    Category, // "工事区分" (shown only)
    Start,    // 工期 start, "YYYY/MM/DD"
    End,      // 工期 end
    Days,     // "日"
    Type,     // "対象工事区分" drop-down (no text of its own)
};
inline constexpr int kPlanFieldCount = 7;

// The link rows of the schedule as a plan stores them, in collection order (dNo and dSeq unset):
// for every placed period of every detail line, one row per predecessor that exists, or one row
// without predecessor.
std::vector<TtPDItem> CollectPlanRows(TScheduleModel& model);

// "同じ工事情報の工程表データが既に登録されています、上書きしてよろしいですか？" with the plan's name.
std::string OverwriteQuestion(std::string_view name);

// Writes the plan: when a plan with the header's six values exists, the question is asked and No
// writes nothing (none is returned); Yes keeps its number and first-registration date. Header and
// rows are written in one transaction. Returns the plan number.
std::optional<std::int64_t> RegisterPlan(const TAssistDbPlace& place, const TtPLItem& header,
                                         const std::vector<TtPDItem>& rows, IPrompt& prompt,
                                         TDate today = TDate::Today());

class TPlanRegisterForm {
public:
    static constexpr std::string_view kNoStart = "工期(自)を入力してください。";
    static constexpr std::string_view kNoEnd = "工期(至)を入力してください。";
    static constexpr std::string_view kNoType = "対象工事区分を選択してください。";

    TPlanRegisterForm(const TXMLTag& doc, const TTAbList& types, TDate today = TDate::Today());

    const std::string& Text(PlanField field) const { return texts_[Index(field)]; }
    // Typing into a field: cut to the field's length; a field shown only keeps its text (false).
    // The days rule runs on every change of "日".
    bool SetText(PlanField field, std::string_view text);
    // Leaving a date field normalises it and sets the days.
    void Leave(PlanField field);
    static bool Editable(PlanField field);
    // Characters a field takes; 0 for no limit.
    static int MaxLength(PlanField field);

    const std::vector<std::string>& TypeItems() const { return typeItems_; }
    int TypeIndex() const { return type_; }
    bool SelectType(int index);

    // The field the last failed check moved the focus to.
    PlanField Focus() const { return focus_; }
    // The checks in order, each warning and moving the focus; false at the first that fails.
    bool Check(IPrompt& prompt);
    // The plan header the fields give (dNo and dates unset).
    TtPLItem Header() const;

    // "登　録": the checks, then the rows of the schedule are written with the header. False when a
    // check failed or the overwrite question was answered No; the window then stays open.
    bool Register(IPrompt& prompt, TScheduleModel& model, const TAssistDbPlace& place);
    // The number of the plan the last successful Register wrote.
    std::int64_t PlanNumber() const { return planNumber_; }

private:
    static std::size_t Index(PlanField field) { return static_cast<std::size_t>(field); }
    std::string& Field(PlanField field) { return texts_[Index(field)]; }

    TDate today_;
    std::array<std::string, kPlanFieldCount> texts_;
    std::vector<std::string> typeItems_;
    int type_ = -1;
    PlanField focus_ = PlanField::Name;
    std::int64_t planNumber_ = 0;
};

} // namespace kivora

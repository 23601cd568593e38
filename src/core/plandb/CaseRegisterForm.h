#pragma once
// The form model of the case registration window "工程事例登録(AI)": the cover fields of the
// schedule as texts, the rules run when a field is left, the bureau and construction-type lists,
// the checks of "登　録" and the case header the fields give.
#include "core/calendar/Date.h"
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"
#include "core/plandb/CaseRegistration.h"
#include "core/plandb/CaseTables.h"
#include "core/schedule/Lookups.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// The fields in screen order.
enum class CaseField : int {
    Name,     // "工事名称" <- 工事名
    Site,     // "地 先 名" <- 工事地名
    Business, // "事業区分" (shown only)
    Category, // "工事区分" (shown only)
    Start,    // 工期(自) <- 工期自, "YYYY/MM/DD"
    End,      // 工期(至) <- 工期至
    Days,     // "日" <- 日数
    Cost,     // "直接工事費(円)" <- 直接工事費, "#,##0"
    Bureau,   // "整備局" drop-down
    Type,     // "対象工事区分" drop-down
};
inline constexpr int kCaseFieldCount = 10;

class TCaseRegisterForm {
public:
    TCaseRegisterForm(const TSbkList& bureaus, const TTAbList& types, TDate today = TDate::Today());

    // Fills every field and both selections from the document's 鏡ブロック.
    void Fill(const TXMLTag& doc);

    const std::string& Text(CaseField field) const { return texts_[Index(field)]; }
    // Typing into a field: cut to the field's length; false for a field that cannot be typed in.
    // A change of 日数 sets 工期(至) (a number of 0 or less, or none, empties 日数).
    bool SetText(CaseField field, std::string_view text);
    // The rules run when the focus leaves a field: a date is rewritten "YYYY/MM/DD" and the days
    // follow from the dates; the cost is shown "#,##0".
    void Leave(CaseField field);
    static bool Editable(CaseField field);
    // Characters a field takes; 0 for no limit.
    static int MaxLength(CaseField field);

    // "%s:%s" (code, name) of every bureau in full-width characters, and the type names.
    const std::vector<std::string>& BureauItems() const { return bureauItems_; }
    const std::vector<std::string>& TypeItems() const { return typeItems_; }
    int BureauIndex() const { return bureau_; }
    int TypeIndex() const { return type_; }
    // -1 clears the selection; false when out of range.
    bool SelectBureau(int index);
    bool SelectType(int index);
    // Selects the bureau whose code is the first part of the path (split at "/", "\", spaces,
    // "[" and "]") that has one or two characters and is a code; false when none is.
    bool SelectBureauFromPath(const std::filesystem::path& path);

    // The checks of "登　録" in order (工期(自), 工期(至), 整備局, 対象工事区分): the first failing one
    // is warned about, takes the focus, and false is returned.
    bool Check(IPrompt& prompt);
    CaseField Focus() const { return focus_; }

    // "登　録": the dates rewritten, the checks, then the case written with the overwrite question.
    // Nothing written (written false) when a check failed or overwriting was declined.
    TCaseWriteResult Register(IPrompt& prompt, TScheduleModel& model, const TAssistDbPlace& place,
                              TtTaikeiList& standard);

    // The case header of the fields: dates "YYYYMMDD", texts trimmed, the cost read leniently.
    TtCLItem Header() const;

private:
    static std::size_t Index(CaseField field) { return static_cast<std::size_t>(field); }
    std::string& Field(CaseField field) { return texts_[Index(field)]; }

    const TSbkList& bureaus_;
    const TTAbList& types_;
    TDate today_;
    std::array<std::string, kCaseFieldCount> texts_;
    std::vector<std::string> bureauItems_;
    std::vector<std::string> typeItems_;
    int bureau_ = -1;
    int type_ = -1;
    CaseField focus_ = CaseField::Name;
};

} // namespace kivora

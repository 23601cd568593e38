#pragma once
// Breakdown editing: the form model of the dialog "工種体系" (edit, add, move and copy of a line with
// its placement options) and the edits themselves as command objects on the schedule model. An edit
// works on the document: the sheet values are written back first, the 体系 elements are inserted,
// copied or removed, and the tree and the lines are built again from the document.
#include "core/common/Prompt.h"
#include "core/schedule/LineCalc.h"
#include "core/schedule/ScheduleModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivora {

enum class TrEditMode : std::uint8_t { Edit = 0, Add = 1, Move = 2, Copy = 3 };

// Where a new line goes relative to the target line.
enum class TrPlace : std::uint8_t {
    WorkType = 0,    // a new 工種 with a new 種別 and the line, above the target's 工種
    Kind = 1,        // a new 種別 with the line, above the target's 種別
    Detail = 2,      // the line above the target, in its 種別
    DetailBelow = 3, // the line directly below the target
};

inline constexpr std::string_view kChoosePlacement = "追加方法を選択してください。";

// The texts of the dialog's fields.
struct TTrEditFields {
    std::string workType;  // 工種
    std::string kind;      // 種別
    std::string detail;    // 細別
    std::string grade;     // 規格
    std::string unit;      // 単位
    std::string quantity;  // 数量
    std::string dailyWork; // 日当り作業量
};

enum class TrField { WorkType, Kind, Detail, Grade, Unit, Quantity, DailyWork };

// A number field left by the user: a non-empty text read by the number rule, truncated to three
// decimals and shown as "#,##0.000".
std::string LeaveNumberField(std::string_view text);

// One breakdown edit (add, edit, move or copy) with the dialog's fields; run on OK.
class TBreakdownEdit {
public:
    TrEditMode mode = TrEditMode::Edit;
    std::optional<TrPlace> place;
    std::int32_t target = 0; // 番号 of the target line
    std::int32_t source = 0; // 番号 of the line moved or copied
    TTrEditFields fields;
    // The stored values behind number fields the user left as shown: the field shows them rounded,
    // so they are written as stored, not read back from the text. Empty once the field is changed.
    std::optional<std::string> keptQuantity;
    std::optional<std::string> keptDailyWork;

    // Applies the edit with its follow-up (the period question, the numbering) and marks the
    // document modified; false when refused (the message has been shown) or nothing could be done.
    bool Run(TScheduleModel& model, IPrompt& prompt) const;
    // "工種体系の追加" ...: what the edit does, for the undo caption.
    std::string Caption() const;
    // The 番号 of the line the last run added or edited; 0 before a run.
    std::int32_t EditedLine() const { return edited_; }

private:
    mutable std::int32_t edited_ = 0;
};

// Deletes a line, its emptied 種別, 工種 and level-1 item with it, after the question.
class TBreakdownDelete {
public:
    std::int32_t line = 0;
    bool Run(TScheduleModel& model, IPrompt& prompt) const;
    static std::string Caption() { return "工種体系の削除"; }
};

// The form model of the dialog "工種体系".
class TCoTrEditForm {
public:
    // target: the line of the first selected row; source: the line marked for a move or copy.
    TCoTrEditForm(TScheduleModel& model, TrEditMode mode, const TSlObj& target,
                  const TSlObj* source = nullptr);

    TrEditMode Mode() const { return edit_.mode; }
    std::string Caption() const;
    std::string OkCaption() const;
    // The placement options offered, in order; none in edit mode.
    const std::vector<TrPlace>& Offered() const { return offered_; }
    std::string PlaceCaption(TrPlace place) const;
    std::optional<TrPlace> Placement() const { return edit_.place; }
    // Choosing an option resets and locks 工種 and 種別 as the option needs.
    void Choose(TrPlace place);
    bool ReadOnly(TrField field) const;

    TTrEditFields& Fields() { return edit_.fields; }
    // The text of a field after the user leaves it (the number fields are formatted).
    void Leave(TrField field);

    // OK: without a placement, or with a number field that is no number or negative, the warning
    // and false (the dialog stays); otherwise the edit runs.
    bool Ok(TScheduleModel& model, IPrompt& prompt);
    const TBreakdownEdit& Edit() const { return edit_; }

private:
    // A number field (数量 or 日当り作業量): its text, the stored value kept behind it while the
    // text is the one the form showed, that shown text, and its caption and cell rule.
    struct TNumberField {
        std::string& text;
        std::optional<std::string>& kept;
        std::string& shown;
        std::string_view caption;
        LineColumn column;

        bool Untouched() const { return text == shown; }
        // "数量「abc」: 数値を入力してください。" for a text that cannot go into the field.
        std::optional<std::string> Error() const;
    };
    TNumberField NumberField(TrField field);

    std::string targetWorkType_;
    std::string targetKind_;
    std::string shownQuantity_;
    std::string shownDailyWork_;
    bool changeFlag_ = false;
    std::vector<TrPlace> offered_;
    TBreakdownEdit edit_;
};

// The warning of a move of a line that a change design has marked; empty when it may move.
std::string MoveRefusal(const TSlObj& source);

} // namespace kivora

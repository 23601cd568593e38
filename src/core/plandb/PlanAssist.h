#pragma once
// The plan assist ("工程表アシスト"): the list of the plans registered for the document's
// classification with their deletion, and the rebuilding of the schedule's process links from a
// plan, lines matched by their name paths.
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"
#include "core/plandb/PlanTables.h"
#include "core/schedule/ScheduleModel.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// The main window's question before the assist window opens.
inline constexpr std::string_view kPlanAssistQuestion =
    "工程表アシストを行いますか？\r\n(既存の工程設定は削除されます。)";

// "工程表アシストデータベース(工程表アシスト.db)ファイルが見つかりません。" when the plan file is
// missing, or why it is no plan database, with its folder and the way out (AssistDbProblem); none
// when it serves (a server has it always).
std::optional<std::string> MissingPlanDatabase(const TAssistDbPlace& place);

// Rebuilds the links of the edited variant from a plan's rows: every link is removed, each line's
// started periods are chained, and the first started period of each line takes as predecessors
// the periods of the lines the plan names, matched by site number and name path, or by levels 2
// to 4 alone. Cycles are then cut and successors re-synchronised; the caller recomputes. step is
// told 1, 2 and 3 as the work advances.
void ApplyPlan(TScheduleModel& model, const std::vector<TtPDItem>& rows,
               const std::function<void(int)>& step = {});

// The assist window's list.
class TPlanAssistForm {
public:
    static constexpr std::string_view kDeleteQuestion = "選択された工程表アシストデータを削除しますか？";
    static constexpr std::array<std::string_view, 4> kColumns{"No.", "工期(自)", "工期(至)", "工事名称"};

    // Reads the plans of the document's 事業区分, 工事区分 and 対象工事区分/名称, the latest start
    // first. deleteShown: the "工程表登録機能" setting, which offers "削除".
    TPlanAssistForm(const TXMLTag& doc, TAssistDbPlace place, bool deleteShown);

    int Count() const { return static_cast<int>(plans_.size()); }
    const std::vector<TtPLItem>& Plans() const { return plans_; }
    // The texts of row index: No. (1-based position), start, end ("YYYY/MM/DD"), name.
    std::array<std::string, 4> Row(int index) const;

    int Selected() const { return selected_; }
    bool Select(int index);
    bool CanStart() const { return selected_ >= 0; }
    bool DeleteShown() const { return deleteShown_; }
    bool CanDelete() const { return deleteShown_ && selected_ >= 0; }

    // "削除": the question, then the selected plan's rows and header are deleted and the list read
    // again. False when nothing was deleted.
    bool DeleteSelected(IPrompt& prompt);
    // "開　始": the selected plan's rows applied to the schedule. False when no plan is selected.
    bool Start(TScheduleModel& model, const std::function<void(int)>& step = {});

private:
    void Reload();

    TAssistDbPlace place_;
    std::string jigo_, koji_, tab_;
    bool deleteShown_;
    std::vector<TtPLItem> plans_;
    int selected_ = -1;
};

} // namespace kivora

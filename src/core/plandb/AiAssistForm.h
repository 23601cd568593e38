#pragma once
// The form of "工程表アシスト(AI)" (TFrmCoPlnAstAITypB): the question and the check before it opens,
// the job it runs off the window's thread, the counts it shows and what "開　始" does.
#include "core/common/Prompt.h"
#include "core/plandb/AiAssist.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

inline constexpr std::string_view kAiAssistCaption = "工程表アシスト(AI)";
inline constexpr std::string_view kAiAssistTab = "工程事例一覧";
inline constexpr std::string_view kAiAssistNote = "※一覧に表示された事例データを基に工程表を解析します";
inline constexpr std::string_view kAiAssistTotal = "工程事例合計";
inline constexpr std::string_view kAiAssistByBureau = "地整別";
inline constexpr std::string_view kAiAssistByCost = "工事金額別";
inline constexpr std::string_view kAiAssistStart = "開　始";
inline constexpr std::string_view kAiAssistCancel = "キャンセル";
inline constexpr std::string_view kAiAssistBusy = "処理中";
inline constexpr std::string_view kAiAssistExtracting = "工程事例データを抽出しています。";
inline constexpr std::string_view kAiAssistLinking = "工程接続情報を構成しています。";
inline constexpr std::string_view kAiAssistQuestion = "工程表アシスト(AI)を行いますか？\r\n(既存の工程設定は削除されます。)";

// Before the window: the missing-file error (MissingCaseDatabase), then the question (No preselected). True to go on.
bool ConfirmAiAssist(const TAssistDbPlace& place, IPrompt& prompt);

// A count with "#,##0" (zero shows "0") or "#,###" (zero shows nothing).
std::string CountText(std::int64_t count, bool zeroShown);

struct TAiCountLine {
    std::string caption;
    std::string count; // "#,###"
};

class TAiAssistForm {
public:
    // Copies what the job needs from the open schedule; bureaus is the workspace's bureau table,
    // whose codes the counts by bureau go by.
    TAiAssistForm(const TXMLTag& doc, TScheduleModel& model, TAssistDbPlace place, bool sameBureauOnly,
                  const TSbkList& bureaus);

    // The extraction to run (on any thread): it owns copies of its inputs.
    const TAiAssistJob& Job() const { return job_; }
    // Takes the job's result; the counts follow it.
    void SetResult(TAiAssistResult result);
    bool HasResult() const { return result_.has_value(); }

    std::string TotalText() const; // "工程事例合計", "#,##0"
    std::vector<TAiCountLine> BureauLines() const;
    std::vector<TAiCountLine> CostLines() const;
    bool StartEnabled() const;

    // "開　始": the links built from the shown cases; the caller recomputes. False without a case.
    bool Start(TScheduleModel& model, const TAiProgress& progress = {});

private:
    std::vector<const TAiCase*> Shown() const;
    TAiAssistJob job_;
    std::vector<TAiCountRow> bureauRows_;
    std::optional<TAiAssistResult> result_;
};

} // namespace kivora

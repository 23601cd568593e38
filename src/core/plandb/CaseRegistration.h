#pragma once
// Registering the open schedule as a case of the case database: for every placed period of every
// detail line, the periods it follows (its own predecessors, or else the periods that end the day
// before it starts) with the names of both lines and their standard names, under a header of
// dates, classification, bureau, place and cost.
#include "core/calendar/Date.h"
#include "core/common/Prompt.h"
#include "core/plandb/AssistDatabases.h"
#include "core/plandb/CaseTables.h"
#include "core/plandb/Taikei.h"
#include "core/schedule/ScheduleModel.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// The question before an existing case is overwritten, with its 工事名称.
std::string CaseOverwriteQuestion(std::string_view name);

// A period of a line: (line number, period number).
struct TPeriodRef {
    std::int32_t line = 0;
    std::int32_t period = 0;
    auto operator<=>(const TPeriodRef&) const = default;
};

// The day index: for a day number, the periods whose 終了 is the day before.
class TtTSList {
public:
    void Add(std::int32_t day, TPeriodRef ref) { days_[day].push_back(ref); }
    // The periods entered under day; empty when none.
    const std::vector<TPeriodRef>& Find(std::int32_t day) const;

private:
    std::map<std::int32_t, std::vector<TPeriodRef>> days_;
};

// The day index of the detail lines' placed periods (both 開始 and 終了), each under 終了 + 1.
TtTSList PeriodEndIndex(const TScheduleModel& model);

// Per level, the standard name when the line has one, else its own name.
TNamePath NormalisedPath(const TNamePath& own, const std::optional<TNamePath>& standard);
// Per level, the standard name when the line has one and it differs from the own name; else "".
TNamePath OrgNames(const TNamePath& own, const std::optional<TNamePath>& standard);

// What registration knows of one detail line.
struct TCaseLine {
    TSlObj* line = nullptr;
    TNamePath names;
    std::optional<TNamePath> standard;
    std::int32_t occurrence = 0; // among lines with the same normalised path, in sheet order
};

// The detail lines of the edited variant in sheet order with their standard names and
// occurrence numbers.
std::vector<TCaseLine> CaseLines(const TScheduleModel& model, TtTaikeiList& standard);

// The rows of the case (dNo, dSeq and the dates left 0 and empty), in registration order.
std::vector<TtCDItem> CaseRows(TScheduleModel& model, TtTaikeiList& standard);

struct TCaseWriteResult {
    bool written = false;  // false: the user declined to overwrite, nothing written
    bool replaced = false; // an existing case with the same header values was overwritten
    std::int64_t dNo = 0;
};

// Writes header and rows as one transaction: an existing case with the same seven header values
// (dates, bureau, classification, type, name) is overwritten, keeping its dNo and cNYMD, after
// the question (prompt) or without it (quiet); else a new case takes the next free dNo. The rows
// get the case number, dSeq 1, 2, … and today's date. Raises EDbError; nothing stays half written.
TCaseWriteResult WriteCase(TDbDatabase& db, TtCLItem header, std::vector<TtCDItem> rows, IPrompt& prompt,
                           bool quiet, TDate today = TDate::Today());

// Registers the open schedule as a case in the case database of place: its rows (CaseRows) under
// header, written by WriteCase.
TCaseWriteResult RegisterCase(const TAssistDbPlace& place, const TtCLItem& header, TScheduleModel& model,
                              TtTaikeiList& standard, IPrompt& prompt, bool quiet,
                              TDate today = TDate::Today());

// "工程表アシスト(AI)データベース(工程事例データ.db)ファイルが見つかりません。" when the case database
// of place is missing, or why it is no case database, with its folder and the way out
// (AssistDbProblem); none when it serves.
std::optional<std::string> MissingCaseDatabase(const TAssistDbPlace& place);

// Reads the standard breakdown of the case database of place (read-only).
TtTaikeiList ReadStandardBreakdown(const TAssistDbPlace& place);

// The registered case with the same seven header values (dates, bureau, 事業区分, 工事区分, type,
// name), an empty value matching a stored Null; only dNo, cName and cNYMD are read.
std::optional<TtCLItem> FindCase(TDbDatabase& db, const TtCLItem& header);

} // namespace kivora

#pragma once
// The Excel input sheet: a workbook listing every breakdown line on two protected sheets, one
// taking periods as dates and one as coloured days, for a person with only Excel to enter the
// implementation or actual schedule; and the reading back of a filled-in sheet, matching its lines
// to the document's by line id and by the similarity of their names.
#include "core/app/CoEditWorkspace.h"
#include "core/exchange/books/SheetCells.h"
#include "core/settings/IniFile.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

inline constexpr std::string_view kPeriodSheetName = "工程表データ入力シート(期間)";
inline constexpr std::string_view kBarSheetName = "工程表データ入力シート(バーチャート)";
inline constexpr std::string_view kInputSheetFilter = "工程表データ入力シート (*.xlsx)|*.xlsx";
// The most period column pairs the periods sheet shows.
inline constexpr int kInputSheetPeriods = 10;

// The sheets' protection password: the settings file's "入力シート"/"保護パスワード".
std::string InputSheetPassword(const TIniFile& settings);

// The proposed file name: the contract name with "\/:.;*?"<>|" made full-width, + "_入力シート".
std::string InputSheetFileName(std::string_view contractName);

// Called after each line with the lines done and the total; returning false stops the work.
using TInputSheetProgress = std::function<bool(int done, int total)>;

// Writes the input sheet of the open document. Raises EWorkbookImportError
// "Excelのファイルを作成出来ませんでした。" when the file cannot be written. False when stopped.
bool ExportInputSheet(TCoEditWorkspace& ws, const std::string& path, const std::string& password,
                      const TInputSheetProgress& progress = {});

// Which schedule an import fills: the actual one from the lower rows in an actual mode, else the
// implementation one from the upper rows.
enum class TInputSheetTarget { Implementation, Actual };
TInputSheetTarget InputSheetTargetOf(TViewMode view);
std::string_view InputSheetTargetText(TInputSheetTarget target);

// The sheets of the workbook whose cover names this document. Raises EWorkbookImportError
// "[%s] 読み込めません。" for a file that cannot be read, and the "見つかりません" message when no
// sheet matches.
std::vector<std::string> InputSheetCandidates(TCoEditWorkspace& ws, const std::string& path);

struct TInputSheetResult {
    int itemsRead = 0;
    int linesMatched = 0;
    int linesChanged = 0;
};

// Reads the chosen sheet and stores the periods of every matched line in the target schedule;
// the document is rebuilt and recomputed when a line changed.
TInputSheetResult ImportInputSheet(TCoEditWorkspace& ws, const std::string& path, const std::string& sheet,
                                   TInputSheetTarget target, const TInputSheetProgress& progress = {});

// The form of the sheet dialog: a candidate and the schedule kind chosen, and the checks on OK.
class TCoESheetDlgForm {
public:
    static constexpr std::string_view kPrompt = "処理対象のシートを指定してください。";
    TCoESheetDlgForm(std::vector<std::string> sheets, TInputSheetTarget target)
        : sheets_(std::move(sheets)), target_(target) {}
    const std::vector<std::string>& Sheets() const { return sheets_; }
    // "No." column: "%.2d".
    static std::string NumberText(int index);
    std::string_view ChoiceText() const { return InputSheetTargetText(target_); }
    void SelectSheet(int index) { selected_ = index; }
    void SetChoiceChecked(bool on) { choice_ = on; }
    int Selected() const { return selected_; }
    // Empty when OK may close the dialog, else the warning shown (title "確認").
    std::string CheckOk() const;

private:
    std::vector<std::string> sheets_;
    TInputSheetTarget target_;
    int selected_ = -1;
    bool choice_ = false;
};

} // namespace kivora

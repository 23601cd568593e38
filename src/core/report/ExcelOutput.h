#pragma once
// The commands "Excel出力" and "Excel出力(簡易版)": the schedule selection dialog, the setting
// dialog of "対象シート設定", the save dialog with its proposed name, and the run that writes the
// workbook with progress and opens it with the desktop's program.
#include "core/report/ScheduleWorkbook.h"
#include "core/settings/IniFile.h"
#include "core/workbook/QKXlsCtrl.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kivora {

class TCoEditWorkspace;

inline constexpr std::string_view kExcelCaption = "Excel出力";
inline constexpr std::string_view kExcelSimpleCaption = "Excel出力(簡易版)";
inline constexpr std::string_view kNoSheetMessage =
    "出力するシートが選択されていません。「対象シート設定」で1つ以上のシートを選んでください。";
inline constexpr std::string_view kNewBookFailed = "Excelのファイルを作成出来ませんでした。";

// The setting dialog "対象シート設定": one check box per sheet, read from and written to section
// "設定" of the settings file.
class TTargetSheetsForm {
public:
    static constexpr std::string_view kCaption = "対象シート設定";
    explicit TTargetSheetsForm(TTargetSheets sheets = {}) : sheets_(sheets) {}
    static TTargetSheetsForm Read(const TIniFile& file);
    const TTargetSheets& Sheets() const { return sheets_; }
    void Set(TReportSheet sheet, bool on) { sheets_.on[static_cast<std::size_t>(sheet)] = on; }
    // The message shown on OK when no sheet is chosen; empty when the form may close.
    std::string Check() const { return sheets_.Count() == 0 ? std::string(kNoSheetMessage) : std::string{}; }
    // Writes the setting; false when the settings file could not take it.
    bool Write(TIniFile& file) const;

private:
    TTargetSheets sheets_;
};

// The schedule selection dialog: the schedules (view modes) the document offers, the current one
// chosen; the sheets to write come from the setting.
class TExcelSelectForm {
public:
    TExcelSelectForm(bool simple, std::int32_t changeCount, std::uint8_t currentMode, TTargetSheets sheets);
    const std::string& Caption() const { return caption_; }
    const std::vector<std::uint8_t>& Modes() const { return modes_; }
    std::vector<std::string> ModeCaptions() const;
    int Selected() const { return selected_; }
    void Select(int index);
    std::uint8_t Mode() const { return modes_.at(static_cast<std::size_t>(selected_)); }
    TTargetSheets& Sheets() { return sheets_; }
    const TTargetSheets& Sheets() const { return sheets_; }
    bool Simple() const { return simple_; }
    // The message shown on OK; empty when the output may start.
    std::string Check() const { return sheets_.Count() == 0 ? std::string(kNoSheetMessage) : std::string{}; }

private:
    bool simple_;
    std::string caption_;
    std::vector<std::uint8_t> modes_;
    int selected_ = 0;
    TTargetSheets sheets_;
};

// The 工事名 as a file name: each of \ / : . ; * ? " < > | by its full-width form (\ by "￥").
std::string ProposedExcelName(std::string_view contractName);
// The save dialog of the command.
TXlsFileDialog ExcelSaveDialog(bool simple, const std::filesystem::path& folder,
                               std::string_view contractName);

struct TExcelOutputResult {
    bool written = false;   // the file is on disk (complete, or as far as written when aborted)
    bool cancelled = false; // the user aborted in the progress window
    std::string message;    // an error to show in a box titled "エラー"
};

// Writes the workbook to path through the controller's file book: nothing when no sheet is
// selected (Excel refuses a book without sheets), else every selected sheet.
TExcelOutputResult WriteExcelWorkbook(TQKXlsCtrl& ctrl, const TRptInput& input, const TReportOptions& options,
                                      const std::filesystem::path& path);

// What the command needs from the window; tests script it.
class IExcelOutputUi {
public:
    virtual ~IExcelOutputUi() = default;
    // Shows the selection dialog; false when cancelled. The form keeps the choice.
    virtual bool SelectSchedule(TExcelSelectForm& form) = 0;
    // The chosen path, none when cancelled.
    virtual std::optional<std::filesystem::path> ChooseFile(const TXlsFileDialog& dialog) = 0;
    // Work starts and ends: hourglass, main window disabled, progress window "処理中" shown/closed.
    virtual void BeginWork(TXlsProgress& progress) = 0;
    virtual void EndWork() = 0;
    virtual void ShowError(const std::string& title, const std::string& message) = 0;
};

// Opens a written file with the desktop's program for it; false when it could not.
using TFileOpener = std::function<bool(const std::filesystem::path&)>;

// The whole command on the open document. Returns the result; a second call while one runs is
// ignored (returns an empty result).
TExcelOutputResult RunExcelOutput(TCoEditWorkspace& ws, bool simple, IExcelOutputUi& ui,
                                  const TFileOpener& open);

} // namespace kivora

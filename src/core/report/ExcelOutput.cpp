/*
 * Implements the Excel output command: the target sheet setting kept in the settings file, the
 * schedule selection form, the proposed file name and save dialog, and the run that writes the
 * workbook. RunExcelOutput goes through these in order. It takes a process-wide busy flag, then
 * lets the user pick a schedule and a file, and stores the chosen folder in the options. It then
 * collects the input in the chosen mode and hands it to WriteExcelWorkbook, which creates, fills
 * and closes the book. An error from any step comes back as the result's message and is shown once
 * at the end.
 */
#include "core/report/ExcelOutput.h"

#include "core/app/CoEditWorkspace.h"
#include "core/app/ViewModeTexts.h"
#include "core/settings/Options.h"

#include <algorithm>
#include <atomic>
#include <map>

namespace kivora {

TTargetSheetsForm TTargetSheetsForm::Read(const TIniFile& file) {
    return TTargetSheetsForm(
        TTargetSheets::Parse(file.ReadString(TTargetSheets::kSection, TTargetSheets::kKey)));
}

// Success when the file was updated, or when no settings file exists on disk; any exception gives
// false.
bool TTargetSheetsForm::Write(TIniFile& file) const {
    try {
        file.WriteString(TTargetSheets::kSection, TTargetSheets::kKey, sheets_.Text());
        return file.UpdateFile() || !file.Exists();
    } catch (const std::exception&) {
        return false;
    }
}

TExcelSelectForm::TExcelSelectForm(bool simple, std::int32_t changeCount, std::uint8_t currentMode,
                                   TTargetSheets sheets)
    : simple_(simple), caption_(simple ? kExcelSimpleCaption : kExcelCaption),
      modes_(OfferedModes(changeCount)), sheets_(sheets) {
    // With no offered mode the current one is the only choice; otherwise the current mode is
    // preselected, or the first one when it is not offered.
    if (modes_.empty()) modes_.push_back(currentMode);
    const auto it = std::find(modes_.begin(), modes_.end(), currentMode);
    selected_ = it == modes_.end() ? 0 : static_cast<int>(it - modes_.begin());
}

std::vector<std::string> TExcelSelectForm::ModeCaptions() const {
    std::vector<std::string> out;
    for (std::uint8_t mode : modes_)
        out.emplace_back(ViewModeMenuCaption(mode));
    return out;
}

void TExcelSelectForm::Select(int index) {
    if (index >= 0 && index < static_cast<int>(modes_.size())) selected_ = index;
}

std::string ProposedExcelName(std::string_view contractName) {
    static const std::map<char, std::string_view> kFullWidth{
        {'\\', "￥"}, {'/', "／"}, {':', "："}, {'.', "．"}, {';', "；"}, {'*', "＊"},
        {'?', "？"},  {'"', "＂"}, {'<', "＜"}, {'>', "＞"}, {'|', "｜"}};
    std::string out;
    // Only the ASCII characters in the table are replaced, one by one; every other byte,
    // multi-byte text included, is copied as it is.
    for (char c : contractName) {
        auto it = kFullWidth.find(c);
        if (it != kFullWidth.end())
            out += it->second;
        else
            out += c;
    }
    return out;
}

TXlsFileDialog ExcelSaveDialog(bool simple, const std::filesystem::path& folder,
                               std::string_view contractName) {
    TXlsFileDialog d;
    d.save = true;
    d.title = simple ? "工程表(Excel出力) - (簡易版)" : "工程表(Excel出力)";
    d.filter = "工程表 (*.xlsx)|*.xlsx";
    d.defaultExt = "xlsx";
    d.initialFolder = folder.string();
    d.proposedName = ProposedExcelName(contractName);
    return d;
}

TExcelOutputResult WriteExcelWorkbook(TQKXlsCtrl& ctrl, const TRptInput& input, const TReportOptions& options,
                                      const std::filesystem::path& path) {
    TExcelOutputResult result;
    // Nothing is created when no sheet is selected.
    if (options.sheets.Count() == 0) {
        result.message = kNoSheetMessage;
        return result;
    }
    TXlsBook& book = ctrl.ExcelBook();
    const std::string name = path.string();
    if (book.NewBook(name, 2007) < 0) {
        result.message = kNewBookFailed;
        return result;
    }
    book.SelectBook(name);
    // The previous silent setting, put back after closing.
    const bool silent = book.SetSilent(false);
    bool complete = false;
    try {
        complete = WriteScheduleSheets(book, input, options, ctrl.Progress());
    } catch (const std::exception& error) {
        result.message = error.what();
    }
    // The book is saved as far as it was written, also after a failure.
    if (book.CloseBook(name, true) < 0) {
        result.message = book.LastError().empty() ? std::string(kNewBookFailed) : book.LastError();
    } else {
        result.written = true;
    }
    book.SetSilent(silent);
    // A run that ended without completing and without any error counts as cancelled; a failed
    // close sets a message and so is never taken as a cancel.
    result.cancelled = !complete && result.message.empty();
    return result;
}

namespace {

// Set while one command runs; a second run finds it set and returns at once.
std::atomic<bool> g_excelBusy{false};

class TBusyFlag {
public:
    // exchange returns the previous value, so only the instance that turned the flag on holds it,
    // and only that one clears it.
    TBusyFlag() : held_(!g_excelBusy.exchange(true)) {}
    ~TBusyFlag() {
        if (held_) g_excelBusy = false;
    }
    TBusyFlag(const TBusyFlag&) = delete;
    TBusyFlag& operator=(const TBusyFlag&) = delete;
    bool Held() const { return held_; }

private:
    bool held_;
};

// Collects the input in the chosen mode, then puts the workspace's own mode back.
TRptInput InputInMode(TCoEditWorkspace& ws, std::uint8_t mode) {
    const std::uint8_t current = ws.Model().View().mode;
    if (mode == current) return CollectReportInput(ws);
    // Switching modes needs a recompute before collecting, and another after switching back, so
    // the workspace shows its own mode again.
    ws.Model().SelectMode(mode);
    ws.Recompute();
    TRptInput input = CollectReportInput(ws);
    ws.Model().SelectMode(current);
    ws.Recompute();
    return input;
}

} // namespace

TExcelOutputResult RunExcelOutput(TCoEditWorkspace& ws, bool simple, IExcelOutputUi& ui,
                                  const TFileOpener& open) {
    TBusyFlag busy;
    // A run while another holds the flag, with no document, or cancelled by the user returns an
    // empty result.
    if (!busy.Held() || !ws.HasDocument()) return {};
    TExcelSelectForm form(simple, ws.ChangeCount(), ws.Model().View().mode,
                          TTargetSheetsForm::Read(ws.SettingsFile()).Sheets());
    if (!ui.SelectSchedule(form)) return {};
    if (const std::string message = form.Check(); !message.empty()) {
        ui.ShowError("エラー", message);
        return {false, false, message};
    }
    TQKXlsCtrl ctrl;
    TOptions options = ws.ReloadOptions();
    // The name for the proposal is read in the current mode, before the chosen mode is applied.
    const std::string contractName = CollectReportInput(ws).contractName;
    ctrl.SaveDialog() = ExcelSaveDialog(simple, options.defXlsExpFolder, contractName);
    const auto chosen = ui.ChooseFile(ctrl.SaveDialog());
    if (!chosen) return {};
    const std::filesystem::path path = ctrl.SaveDialog().WithDefaultExt(chosen->string());
    options.defXlsExpFolder = path.parent_path();
    // The chosen folder is stored before writing, so it is kept also when writing fails.
    WriteOptions(ws.Store(), ws.Parameters().SettingsRootKey(), options);

    ui.BeginWork(ctrl.Progress());
    TExcelOutputResult result;
    try {
        const TRptInput input = InputInMode(ws, form.Mode());
        result = WriteExcelWorkbook(ctrl, input, {simple, form.Sheets()}, path);
    } catch (const std::exception& error) {
        result.message = error.what();
    }
    ui.EndWork();
    if (!result.message.empty()) {
        ui.ShowError("エラー", result.message);
    } else if (result.written && !result.cancelled && open) {
        open(path);
    }
    return result;
}

} // namespace kivora

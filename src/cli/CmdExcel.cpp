// kivora-cli excel: the schedule workbook (工程表, 工程表データ, 工程計画情報参考資料,
// 供用日数算出シート) of a schedule document, as "Excel出力" writes it.
#include "cli/CliWorkspace.h"
#include "core/report/ExcelOutput.h"

#include <filesystem>
#include <system_error>

namespace kivora::cli {
namespace {

// An empty `mode` leaves the choice to OpenRecomputed, and an empty `sheets` means the setting is
// used.
struct TExcelArgs {
    std::string file;
    std::string out;
    bool simple = false;
    std::optional<int> mode;
    std::string sheets;
};

void Run(const TExcelArgs& args) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, args.file, args.mode);
    // Without --sheets, the choice comes from 対象シート設定 in the workspace's settings file.
    const TTargetSheets sheets = args.sheets.empty() ? TTargetSheetsForm::Read(ws.SettingsFile()).Sheets()
                                                     : TTargetSheets::Parse(args.sheets);
    // A choice that selects no sheet stops the command before any workbook is written.
    if (sheets.Count() == 0) throw CommandError(std::string(kNoSheetMessage));
    std::error_code ec;
    // The workbook must not overwrite the file the workspace holds locked. When `out` does not
    // exist yet, equivalent() sets ec and returns false, so writing goes ahead.
    if (ws.Lock().Held() && std::filesystem::equivalent(ws.Lock().Path(), args.out, ec))
        throw CommandError("開いている工程表のファイルには書き出せません。別の名前を指定してください。");
    TQKXlsCtrl ctrl;
    const TExcelOutputResult result =
        WriteExcelWorkbook(ctrl, CollectReportInput(ws), {args.simple, sheets}, args.out);
    // A non-empty message from WriteExcelWorkbook is reported as the command's failure.
    if (!result.message.empty()) throw CommandError(result.message);
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd = app.add_subcommand("excel", "Write the schedule workbook (.xlsx) of a schedule document");
    auto args = std::make_shared<TExcelArgs>();
    cmd->add_option("FILE", args->file, "Schedule document (*.xml)")->required();
    cmd->add_option("-o,--output", args->out, "Workbook to write (*.xlsx)")->required();
    cmd->add_flag("--simple", args->simple,
                  "The simple version: lines merged by work type (Excel出力(簡易版))");
    cmd->add_option("--mode", args->mode, "View mode 0-6 (0-2 order, 3 implementation, 4-6 actual)")
        ->check(CLI::Range(0, 6));
    cmd->add_option(
           "--sheets", args->sheets,
           "Sheets to write, 4 on/off values: 工程表,工程表データ,工程計画情報参考資料,供用日数算出シート "
           "(default: the setting 対象シート設定, else all)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // Accepts exactly seven characters, "d,d,d,d" with each d being 0 or 1. For
                // example, "1,1,0,1" passes, while "1,1,0" and "1, 1,0,1" fail the length check.
                const bool ok = text.size() == 7 && text[1] == ',' && text[3] == ',' && text[5] == ',' &&
                                std::string("01").find(text[0]) != std::string::npos &&
                                std::string("01").find(text[2]) != std::string::npos &&
                                std::string("01").find(text[4]) != std::string::npos &&
                                std::string("01").find(text[6]) != std::string::npos;
                return ok ? std::string{} : std::string("expected four 0/1 values such as 1,1,0,1");
            },
            "0/1,0/1,0/1,0/1"));
    cmd->callback([args] { Run(*args); });
});

} // namespace
} // namespace kivora::cli

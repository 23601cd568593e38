#pragma once
// The schedule workbook: the bar-chart sheet 工程表 drawn with shapes over a date grid, the line
// data 工程表データ, the reference listing 工程計画情報参考資料 and the usage-days sheet
// 供用日数算出シート, as many of them as the setting "対象シート設定" selects.
#include "core/report/ReportInput.h"
#include "core/workbook/QKXlsCtrl.h"

#include <array>
#include <string>
#include <string_view>

namespace kivora {

enum class TReportSheet : int { Chart = 0, Data = 1, Reference = 2, Usage = 3 };
inline constexpr std::array<std::string_view, 4> kReportSheetNames{
    "工程表", "工程表データ", "工程計画情報参考資料", "供用日数算出シート"};

// "対象シート設定": four on/off values in the order of kReportSheetNames.
struct TTargetSheets {
    static constexpr std::string_view kSection = "設定";
    static constexpr std::string_view kKey = "対象シート設定";
    std::array<bool, 4> on{true, true, true, true};

    // "1,1,0,1"; a missing or unreadable value is on, so that an empty setting writes every sheet.
    static TTargetSheets Parse(std::string_view text);
    std::string Text() const;
    int Count() const;
    bool Has(TReportSheet sheet) const { return on[static_cast<std::size_t>(sheet)]; }
};

struct TReportOptions {
    bool simple = false;
    TTargetSheets sheets;
};

// Shape names on the 工程表 sheet; prefix "M" for the upper row, "D" for the lower row.
std::string BarShapeName(int row, std::int32_t line, std::int32_t period);
inline constexpr std::string_view kCurveGroupName = "bananaLine";
inline constexpr std::string_view kSuppressionShapeName = "hukadou1";

// Writes the selected sheets into the selected book (added, defaults applied, Excel's default
// sheets removed). The progress runs from 0 to 100; false when the user cancelled, with the sheets
// written so far left in the book.
bool WriteScheduleSheets(TXlsBook& book, const TRptInput& input, const TReportOptions& options,
                         TXlsProgress& progress);

} // namespace kivora

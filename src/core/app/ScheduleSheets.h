#pragma once
// The two sheets of the main window, filled from the schedule model: the breakdown sheet "細別毎"
// (number, work type and kind, name and grade of every detail line) and the data sheet "データ" (the line
// values and the period columns). Every breakdown line takes two rows: the upper row shows the variant
// compared, the lower row the edited one. Entries on the data sheet go through the cell-input
// rules of the work-day computation.
#include "core/schedule/LineCalc.h"
#include "core/settings/CoDisplaySettings.h"
#include "core/sheet/Sheet.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kivora {

class TCoEditWorkspace;
class TScheduleModel;

inline constexpr std::string_view kTreeSheetName = "細別毎";
inline constexpr std::string_view kDataSheetName = "データ";
// Header rows of both sheets: group captions, then column captions.
inline constexpr int kSheetHeaderRows = 2;

// Data sheet columns, numbered as the sheet numbers them. Column 0 names the row's variant.
enum DataSheetColumn : int {
    kColRowLabel = 0,
    kColUnit = 1,
    kColAmount = 2,
    kColQuantity = 3,
    kColDailyWork = 4,
    kColStandardDays = 5,
    kColRainTotal = 6,
    kColRateDays = 7,
    kColClosure = 8,
    kColWeather = 9,
    kColRemaining = 10,
    kColRate = 11,
    kColSuppression = 12,
    kColUsage1 = 13,
    kColUsage3 = 15,
    kColFirstPeriod = 16,
};
inline constexpr int kPeriodColumnWidth = 9; // 開始 日数 加算 班数 クリ 日補 雨休 他 終了

// Where a data-sheet column lies: a line value, a period value, or neither (label, unit, derived).
struct TDataColumnRef {
    std::optional<LineColumn> line;
    std::int32_t period = 0;                  // 1-based when a period column
    int offset = -1;                          // 0..8 inside the period
    std::optional<PeriodColumn> periodColumn; // the enterable period values
};
TDataColumnRef DataColumnRef(int column, std::int32_t periodCount);
// The remarks column: 16 + 9n.
inline int RemarksColumn(std::int32_t periodCount) {
    return kColFirstPeriod + kPeriodColumnWidth * periodCount;
}

// Colours of cells as 0xRRGGBB.
std::uint32_t Rgb(TRGBColour colour);

// One detail line of the sheets (two sheet rows).
struct TSheetLine {
    const TTrObj* node = nullptr;
    TSlObj* line = nullptr;
};

class TScheduleSheets {
public:
    TScheduleSheets();

    TBook& Book() { return book_; }
    TSheet& TreeSheet() { return *tree_; }
    TSheet& DataSheet() { return *data_; }

    // Lays out both sheets for the model's lines and period columns and fills them.
    void Build(TScheduleModel& model, const TCoDisplaySettings& display);
    // Fills the cells again after a recomputation (same lines, same columns).
    void Refresh(TScheduleModel& model, const TCoDisplaySettings& display);
    // Empties both sheets (no document).
    void Clear();

    int LineCount() const { return static_cast<int>(lines_.size()); }
    // The detail line of a sheet row, or nullptr for a header row or beyond the lines.
    const TSheetLine* LineAt(int row) const;
    static bool IsUpperRow(int row) { return row >= kSheetHeaderRows && (row - kSheetHeaderRows) % 2 == 0; }
    // The lower (edited) row of the line with that breakdown number, or -1.
    int RowOfLine(std::int32_t number) const;

    // Whether the cell of the data sheet accepts input.
    bool IsEditable(TScheduleModel& model, int column, int row) const;
    // The period whose column the cell lies in, when that period exists in the edited variant.
    std::optional<std::int32_t> PeriodAt(TScheduleModel& model, int column, int row) const;
    // The existing periods whose columns the cells (column, row) lie in, each once, in sheet order
    // (the selection that "補正日数の設定" takes).
    std::vector<TDtObj*> PeriodsAt(TScheduleModel& model, std::span<const std::pair<int, int>> cells) const;

    // Enters text into one column of the given data-sheet rows (one edit: questions once). Rows
    // that are not the lower row of a detail line are left alone. On a stored value the schedule
    // is recomputed and the sheets refilled; returns whether a value was stored.
    bool Enter(TCoEditWorkspace& ws, IPrompt& prompt, std::span<const int> rows, int column,
               std::string_view text);

private:
    // One cell as a line's rows show it.
    struct TCellImage {
        bool tree = false; // on the breakdown sheet, else on the data sheet
        int column = 0;
        int row = 0;
        std::string text;
        bool attributes = false; // the fill and text colours are set (the alignment always)
        std::uint32_t color = 0;
        std::uint32_t fontColor = 0;
        int align = 0;
    };
    // The cells of one line's two rows on both sheets, before they are written.
    struct TLineImage {
        std::vector<TCellImage> cells; // the first `used` are the line's; kept for reuse
        std::size_t used = 0;
        std::vector<std::size_t> lowerOfColumn; // the lower row's cell of each data column
        void Clear() { used = 0; }
        TCellImage& Tree(int column, int row, std::string text);
        void Data(int column, int row, std::string text, std::uint32_t color, std::uint32_t fontColor,
                  int align);
        // A digest of the cells, to tell whether the line shows differently.
        std::uint64_t Key() const;
        void WriteTo(TSheet& tree, TSheet& data);

    private:
        TCellImage& Add(bool tree, int column, int row, std::string text);
    };

    void FreshSheets();
    // Keeps the rows of the lines that stay at both ends (by number) and lays the rows between
    // anew, so that a line added or removed moves the rows below it instead of writing them again.
    // False, with nothing done, when most lines differ.
    bool KeepRows(const std::vector<std::int32_t>& numbers);
    void LayoutTree();
    void LayoutData(std::int32_t periodCount);
    void FillLine(TScheduleModel& model, const TSheetLine& entry, int row, const TCoDisplaySettings& display,
                  TLineImage& image) const;

    TBook book_;
    TSheet* tree_;
    TSheet* data_;
    std::vector<TSheetLine> lines_;
    std::vector<std::int32_t> numbers_; // the lines' numbers when the rows were laid out
    // The digest of what each line's rows show, 0 for rows not yet written.
    std::vector<std::uint64_t> shown_;
    std::int32_t periodCount_ = 1;
};

} // namespace kivora

#pragma once
// The usage-days sheet "供用日数算出シート": one row per usage item with its span, days, months and
// working days, two header rows over twelve columns; 項目, 規格, 賃料 and 備考 are typed on the sheet
// and written back to the document's 供用ブロック.
#include "core/document/UnitXMLTag.h"
#include "core/schedule/UsageDays.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

class TScheduleModel;

inline constexpr std::string_view kUsageDaysTitle = "供用日数算出シート";
inline constexpr std::string_view kUsageDaysSheetName = "供用日数";
inline constexpr std::string_view kNoUsageItems = "供用①～③を設定してください。";

// A block of header cells shown as one.
struct TUsageHeaderSpan {
    int row = 0;
    int column = 0;
    int rows = 1;
    int columns = 1;
};

class TUsageDaysForm {
public:
    static constexpr int kColumns = 12;
    static constexpr int kHeaderRows = 2;

    // The items of the model's edited variant with their texts from the document; none when no line
    // names a usage item on a period with an end (the caller shows kNoUsageItems). rate: 雨休率.
    static std::optional<TUsageDaysForm> Open(const TScheduleModel& model, const TXMLTag& doc, double rate);

    int RowCount() const { return static_cast<int>(items_.Items().size()); }
    // The header texts (row 0 or 1) and the blocks they span; line breaks are CR LF.
    static std::string_view Header(int row, int column);
    static const std::vector<TUsageHeaderSpan>& HeaderSpans();
    // Column widths in characters.
    static double ColumnWidth(int column);
    static bool Editable(int column);

    // The shown text of an item's cell (row 0-based, below the header).
    std::string Cell(int row, int column) const;
    // Typing into an editable cell stores the text; false for other cells and when nothing changed.
    bool Enter(int row, int column, std::string text);
    bool Changed() const { return changed_; }

    const TUDnList& Items() const { return items_; }
    // Replaces the document's 供用ブロック with the items; elements of items no line uses go.
    void WriteBack(TXMLTag& doc) const;

private:
    explicit TUsageDaysForm(TUDnList items) : items_(std::move(items)) {}
    std::string* EditableText(int row, int column);

    TUDnList items_;
    bool changed_ = false;
};

} // namespace kivora

#include "core/report/ScheduleWorkbook.h"

#include "core/common/NumberText.h"
#include "core/report/SheetCells.h"

#include <algorithm>
#include <cmath>

namespace kivora {

TTargetSheets TTargetSheets::Parse(std::string_view text) {
    TTargetSheets out;
    std::size_t i = 0;
    for (std::size_t start = 0; i < out.on.size() && start <= text.size(); ++i) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view field = text.substr(start, comma - start);
        if (!field.empty()) out.on[i] = ReadInteger(field) != 0;
        start = comma + 1;
    }
    return out;
}

std::string TTargetSheets::Text() const {
    std::string out;
    for (bool b : on)
        out += std::string(out.empty() ? "" : ",") + (b ? "1" : "0");
    return out;
}

int TTargetSheets::Count() const {
    return static_cast<int>(std::count(on.begin(), on.end(), true));
}

namespace {

struct TSheetLook {
    double fontSize;
    int zoom;
};
constexpr std::array<TSheetLook, 4> kLooks{{{8, 100}, {8, 100}, {11, 100}, {11, 72}}};
constexpr const char* kSheetFont = "HGPｺﾞｼｯｸM";

void ApplyDefaults(TXlsSheetMethod& sheet, TXlsBook& book, const std::string& name, TSheetLook look,
                   const std::string& footer) {
    const double margins[6] = {18, 18, 19, 19, 8, 8};
    sheet.SetMargins(margins, 5);
    sheet.SetPageSetup(book.Constant(XlsGroup::Paper, kPaperA4), look.zoom, 0 /* landscape */, 8, 8);
    sheet.SetSheetName(name);
    sheet.SetGridlines(false);
    sheet.SetPrecisionAsDisplayed(true);
    sheet.SetSheetFontSize(look.fontSize);
    sheet.SetSheetFontName(kSheetFont);
    sheet.SetHeaders("");
    sheet.SetFooterLeft("");
    sheet.SetFooterCenter("- &P -");
    sheet.SetFooterRight(footer);
}

// Counts the lines of one sheet into the progress: each sheet has an equal share of 0..100.
class TProgressShare {
public:
    TProgressShare(TXlsProgress& progress, int sheets) : progress_(progress), sheets_(std::max(sheets, 1)) {}
    void StartSheet(std::string_view name, std::size_t lines) {
        name_ = name;
        lines_ = std::max<std::size_t>(lines, 1);
        done_ = 0;
        Report();
    }
    bool Line() {
        ++done_;
        return Report();
    }
    void EndSheet() { ++sheet_; }

private:
    bool Report() {
        const double share = 100.0 / sheets_;
        const int at = static_cast<int>(
            std::floor(share * sheet_ +
                       share * static_cast<double>(std::min(done_, lines_)) / static_cast<double>(lines_)));
        // Only a change of the percentage redraws the window.
        if (at == last_ && done_ != 0) return !progress_.Cancelled();
        last_ = at;
        return progress_.Step(name_, at, 100);
    }
    TXlsProgress& progress_;
    int sheets_;
    int sheet_ = 0;
    std::string name_;
    std::size_t lines_ = 1, done_ = 0;
    int last_ = -1;
};

} // namespace

bool WriteScheduleSheets(TXlsBook& book, const TRptInput& input, const TReportOptions& options,
                         TXlsProgress& progress) {
    TXlsSheet& sheets = book.SheetList();
    TProgressShare share(progress, options.sheets.Count());
    const std::vector<TRptLine> merged =
        options.simple ? MergeByWorkType(input.lines) : std::vector<TRptLine>{};
    const std::vector<TRptLine>& chartLines = options.simple ? merged : input.lines;
    bool cancelled = false;
    for (std::size_t i = 0; i < kReportSheetNames.size() && !cancelled; ++i) {
        const auto which = static_cast<TReportSheet>(i);
        if (!options.sheets.Has(which)) continue;
        const std::string name(kReportSheetNames[i]);
        sheets.AddSheet(name);
        TXlsSheetMethod& sheet = sheets.SelectSheet(name);
        ApplyDefaults(sheet, book, name, kLooks[i], input.footer);
        const std::size_t lines = which == TReportSheet::Usage   ? input.usage.size()
                                  : which == TReportSheet::Chart ? chartLines.size()
                                                                 : input.lines.size();
        share.StartSheet(name, lines);
        const report::TLineStep step = [&] {
            if (!share.Line()) cancelled = true;
            return !cancelled;
        };
        switch (which) {
        case TReportSheet::Chart:
            report::WriteChartSheet(sheets, input, chartLines, options.simple, step);
            break;
        case TReportSheet::Data:
            report::WriteDataSheet(sheets, input, step);
            break;
        case TReportSheet::Reference:
            report::WriteReferenceSheet(sheets, input, step);
            break;
        case TReportSheet::Usage:
            report::WriteUsageSheet(sheets, input, step);
            break;
        }
        share.EndSheet();
    }
    // Excel's default sheets go, from the last to the first.
    for (int i = sheets.SheetCount() - 1; i >= 0; --i) {
        const std::string name = sheets.SheetName(i);
        if (name.find("Sheet") != std::string::npos) sheets.DeleteSheet(name);
    }
    for (int i = sheets.SheetCount() - 1; i >= 0; --i) {
        TXlsSheetMethod& sheet = sheets.SelectSheet(sheets.SheetName(i));
        sheet.SetTransitionEval();
        sheets.CellObject().RangeText("A1").Select();
    }
    return !cancelled;
}

} // namespace kivora

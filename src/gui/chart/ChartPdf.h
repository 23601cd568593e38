#pragma once
// The bar chart on paper: landscape A3 or A4 pages, each with the contract name, the breakdown beside
// the bars, the date header and the page number "n / m"; a chart too large for one page is tiled
// across pages (columns) and down pages (lines). Drawn by the screen chart's painter.
#include "core/app/CoEditWorkspace.h"
#include "core/schedule/ChartPages.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace kivora {

enum class TChartPaperSize { A3, A4 };

struct TChartPdfOptions {
    TChartPaperSize paper = TChartPaperSize::A3;
    // The work-type groups of the roll-up instead of the lines.
    bool rollup = false;
};

// Called before each page is drawn (1-based) with the page count; false stops the writing.
using TChartPdfProgress = std::function<bool(int page, int pages)>;

// The pages the chart of the workspace's schedule takes on that paper.
std::vector<TChartPage> ChartPdfPages(TCoEditWorkspace& ws, const TChartPdfOptions& options);

// Writes the chart of the workspace's schedule as a PDF file through a new file renamed over the
// old one. Throws std::runtime_error with the message for the user when there is no chart to draw
// or the file cannot be written; nothing is written then, nor when progress stops it (returns false).
bool WriteChartPdf(TCoEditWorkspace& ws, const std::filesystem::path& out, const TChartPdfOptions& options,
                   const TChartPdfProgress& progress = {});

} // namespace kivora

// kivora-cli pdf: prints a schedule document's bar chart with its breakdown into a PDF file of
// landscape A3 or A4 pages, with the editor's painter and without a display.
#include "cli/CliQt.h"
#include "cli/CliWorkspace.h"
#include "gui/chart/ChartPdf.h"

#include <map>
#include <optional>

namespace kivora::cli {
namespace {

struct PdfOptions {
    std::string file;
    std::string out;
    // The mode is empty when --mode is not given, and is then passed on empty to OpenRecomputed.
    std::optional<int> mode;
    TChartPaperSize paper = TChartPaperSize::A3;
    bool simple = false;
};

void Run(const PdfOptions& options) {
    // The output path is checked against the input before the GUI starts or the document opens, so
    // writing the PDF over the schedule is refused before anything happens.
    RefuseInputAsOutput(options.file, options.out);
    // The returned object is held until Run ends, keeping what StartGui started alive while
    // WriteChartPdf paints.
    const auto app = StartGui();
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, options.file, options.mode);
    try {
        WriteChartPdf(ws, options.out, {options.paper, options.simple});
    } catch (const std::runtime_error& error) {
        // Only std::runtime_error is turned into a CommandError here; other exceptions pass
        // through unchanged.
        throw CommandError(error.what());
    }
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd =
        app.add_subcommand("pdf", "Print a schedule document's bar chart with its breakdown as PDF pages");
    auto options = std::make_shared<PdfOptions>();
    cmd->add_option("FILE", options->file, "Schedule document (*.xml)")->required();
    cmd->add_option("-o,--output", options->out, "PDF file to write")->required();
    cmd->add_option("--mode", options->mode, "View mode 0-6 (upper and lower rows)")->check(CLI::Range(0, 6));
    const std::map<std::string, TChartPaperSize> papers{{"A3", TChartPaperSize::A3},
                                                        {"A4", TChartPaperSize::A4}};
    cmd->add_option("--paper", options->paper, "Paper size, landscape: A3 (default) or A4")
        ->transform(CLI::CheckedTransformer(papers, CLI::ignore_case));
    cmd->add_flag("--simple", options->simple, "One row per work type (工種) instead of one per line");
    cmd->callback([options] { Run(*options); });
});

} // namespace
} // namespace kivora::cli

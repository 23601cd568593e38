// kivora-cli chart: renders a schedule document's bar chart into a PNG image with the editor's
// painter, without a display.
#include "cli/CliQt.h"
#include "cli/CliWorkspace.h"
#include "core/document/XmlSafeFile.h"
#include "gui/chart/ChartPainter.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace kivora::cli {
namespace {

namespace fs = std::filesystem;

// Row heights at which the labels of the upper and lower rows do not run into each other.
constexpr int kRowHeightBoth = 68;
constexpr int kRowHeightSingle = 40;
constexpr int kColumnWidth = 40;
constexpr int kMinColumnWidth = 4;
constexpr int kMargin = 20;
constexpr int kMaxImageSide = 32000; // QImage refuses larger images

struct ChartOptions {
    std::string file;
    std::string out;
    std::optional<int> mode;
    std::optional<int> width;
};

// The image goes through the writer of the documents (a new file renamed over the old one); the
// name is used as the bytes given, whatever their encoding.
void WriteImage(const QImage& image, const std::string& out) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw CommandError("cannot encode the chart as PNG");
    const TReplaceResult result = WriteReplacing(
        fs::path(out), std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    if (!result.written) throw CommandError(result.error);
}

void Run(const ChartOptions& options) {
    RefuseInputAsOutput(options.file, options.out);
    const auto app = StartGui();
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, options.file, options.mode);

    const TScheduleSummary& summary = ws.Summary();
    const int columns = summary.range.chartColumns.value_or(0);
    int columnWidth = kColumnWidth;
    if (options.width && columns > 0)
        columnWidth =
            std::max(kMinColumnWidth, (*options.width - TChartGeometry::kOriginX - kMargin) / columns);
    const int width = options.width.value_or(TChartGeometry::kOriginX + columns * columnWidth + kMargin * 3);
    const bool bothRows = ws.Model().View().mode != 0;
    const int rowHeight = bothRows ? kRowHeightBoth : kRowHeightSingle;
    const auto lines = static_cast<long long>(ws.Model().Rows().size());
    const long long height = TChartGeometry::kOriginY + lines * rowHeight + kMargin;
    if (height > kMaxImageSide || width > kMaxImageSide)
        throw CommandError("the chart of " + std::to_string(lines) + " lines is too large for one image");

    QImage image(width, static_cast<int>(height), QImage::Format_RGB32);
    TChartGeometry g = ChartGeometryFor(summary, columnWidth, rowHeight, image.width(), image.height());
    g.bothRows = bothRows;
    g.labelHeight = ChartTextHeight(ChartLabelFont(), &image);
    const TChartScene scene = BuildChart(ChartSourceOf(ws), g, ChartTextWidth(ChartLabelFont(), &image));
    {
        QPainter painter(&image);
        PaintChart(painter, scene, image.rect());
    }
    WriteImage(image, options.out);
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd = app.add_subcommand("chart", "Render a schedule document's bar chart as a PNG image");
    auto options = std::make_shared<ChartOptions>();
    cmd->add_option("FILE", options->file, "Schedule document (*.xml)")->required();
    cmd->add_option("-o,--output", options->out, "PNG file to write")->required();
    cmd->add_option("--mode", options->mode, "View mode 0-6 (upper and lower rows)")->check(CLI::Range(0, 6));
    cmd->add_option("--width", options->width, "Image width in pixels; the columns are fitted to it")
        ->check(CLI::Range(200, kMaxImageSide));
    cmd->callback([options] { Run(*options); });
});

} // namespace
} // namespace kivora::cli

// kivora-manual --cli KIVORA_CLI --out FOLDER PAGE.md...
// Writes FOLDER/KivoraManual.pdf from the Markdown pages, in the order given, with bookmarks for the
// chapters and sections, and FOLDER/PDFMANUAL.IDX: each help topic marked in the pages with the
// page its heading lands on.
#include "ManualPdf.h"
#include "ManualSource.h"
#include "PdfUpdate.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <cstdio>
#include <exception>

namespace kivora::manual {
namespace {

const QString kPdfName = QStringLiteral("KivoraManual.pdf");
const QString kIndexName = QStringLiteral("PDFMANUAL.IDX");

// QSaveFile replaces the file only on commit, so a failed run leaves any earlier index in place.
// heading indices were checked by CheckTopics before this runs.
void WriteIndex(const QString& path, const QList<TTopicMark>& topics, const QList<THeading>& headings) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("pdfmanual"));
    for (const TTopicMark& topic : topics) {
        xml.writeStartElement(QStringLiteral("pdf"));
        xml.writeAttribute(QStringLiteral("id"), topic.id);
        xml.writeTextElement(QStringLiteral("filename"), kPdfName);
        xml.writeTextElement(QStringLiteral("pageno"), QString::number(headings.at(topic.heading).page));
        xml.writeTextElement(QStringLiteral("description"), topic.description);
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    if (!file.commit()) throw std::runtime_error("cannot write " + path.toStdString());
}

// Chapters and their sections become the PDF's bookmarks.
QList<TOutlineItem> Outline(const QList<THeading>& headings) {
    QList<TOutlineItem> items;
    for (const THeading& h : headings)
        if (h.level <= 2) items.append({h.level, h.text, h.page});
    return items;
}

// Throws on a repeated id, or on a heading index the laid-out document lacks. The index counts
// headings found in the Markdown, which may differ from QTextDocument's count.
void CheckTopics(const QList<TTopicMark>& topics, qsizetype headingCount) {
    QStringList seen;
    for (const TTopicMark& topic : topics) {
        if (seen.contains(topic.id)) throw std::runtime_error("topic marked twice: " + topic.id.toStdString());
        if (topic.heading >= headingCount)
            throw std::runtime_error("topic under no heading of the laid-out text: " + topic.id.toStdString());
        seen << topic.id;
    }
}

// Order matters: the PDF is written and its painter ended before FinishPdf rewrites it. Topics are
// checked before the index reads headings by their index.
int Run(const QStringList& args) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("cli"), QStringLiteral("kivora-cli, whose --help texts fill the reference"),
                      QStringLiteral("program")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("the folder of the PDF and its index"),
                      QStringLiteral("folder")});
    parser.addPositionalArgument(QStringLiteral("pages"), QStringLiteral("the Markdown pages, in order"));
    parser.process(args);
    const QStringList pages = parser.positionalArguments();
    // showHelp exits the process with code 2.
    if (pages.isEmpty() || !parser.isSet(QStringLiteral("out"))) parser.showHelp(2);
    // Only a warning: the run goes on with an empty family.
    if (JapaneseFontFamily().isEmpty())
        std::fprintf(stderr, "kivora-manual: no Japanese font (fonts-noto-cjk) is installed; the PDF lacks its text\n");

    const QString cli = parser.value(QStringLiteral("cli"));
    // Without --cli the placeholder is replaced by an empty string.
    const TManualSource source = ReadManual(pages, cli.isEmpty() ? QString() : CliReference(cli));
    const QDir out(parser.value(QStringLiteral("out")));
    if (!out.mkpath(QStringLiteral("."))) throw std::runtime_error("cannot make " + out.path().toStdString());
    const QString pdf = out.filePath(kPdfName);
    // The trailing slash makes relative picture paths resolve inside the first page's folder, not
    // beside it.
    const QUrl images = QUrl::fromLocalFile(QFileInfo(pages.first()).absolutePath() + QLatin1Char('/'));
    const QList<THeading> headings = WriteManualPdf(source.markdown, images, pdf);
    CheckTopics(source.topics, headings.size());
    // The text map lookup is built from the whole Markdown, CLI reference included.
    FinishPdf(pdf, Outline(headings), TextCharOf(source.markdown));
    WriteIndex(out.filePath(kIndexName), source.topics, headings);
    return 0;
}

} // namespace
} // namespace kivora::manual

int main(int argc, char* argv[]) {
    // A QGuiApplication is needed before fonts and QPdfWriter painting can be used. Any
    // std::exception thrown by Run ends the program with code 1.
    QGuiApplication app(argc, argv);
    try {
        return kivora::manual::Run(QGuiApplication::arguments());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivora-manual: %s\n", e.what());
        return 1;
    }
}

/*
 * Builds the manual's text from page files: line endings are made uniform, the CLI placeholder is
 * replaced and topic comment lines are removed. Each topic keeps the index of the heading above
 * it. One heading counter runs across all pages, so indices count over the whole manual.
 * CliReference runs the program with --help, then recursively for each listed subcommand, nesting
 * the heading level one step per depth.
 */
#include "ManualSource.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

namespace kivora::manual {
namespace {

// Group 1 is the topic id, group 2 the rest of the line, trimmed.
const QRegularExpression kTopicLine(QStringLiteral(R"(^<!--\s*topic:\s*(\S+)\s*(.*?)\s*-->\s*$)"));
// Only ATX headings, '#' to '######' and a space, are counted; main compares this count with the
// laid-out headings.
const QRegularExpression kHeadingLine(QStringLiteral(R"(^#{1,6}\s)"));
const QString kCliPlaceholder = QStringLiteral("<!-- cli-reference -->");

QString ReadPage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

bool IsFence(const QString& line) {
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(QStringLiteral("```")) || trimmed.startsWith(QStringLiteral("~~~"));
}

// Takes the topic lines out of the text and counts the headings, skipping fenced code.
void CollectTopics(const QString& text, TManualSource& out, int& headings) {
    bool inFence = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // A fence line flips the state; topic and heading lines inside code are kept as text and
        // not counted.
        if (IsFence(line)) inFence = !inFence;
        const QRegularExpressionMatch topic = inFence ? QRegularExpressionMatch() : kTopicLine.match(line);
        if (topic.hasMatch()) {
            if (headings == 0) throw std::runtime_error("topic without a heading: " + line.toStdString());
            // headings - 1 is the index of the latest heading; the topic line itself is dropped
            // from the text.
            out.topics.append({headings - 1, topic.captured(1), topic.captured(2)});
            continue;
        }
        if (!inFence && kHeadingLine.match(line).hasMatch()) ++headings;
        out.markdown += line + QLatin1Char('\n');
    }
}

QString RunHelp(const QString& program, QStringList args) {
    args << QStringLiteral("--help");
    QProcess process;
    process.start(program, args);
    // A run longer than 30 s, or a nonzero exit code, throws.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        throw std::runtime_error("kivora-cli " + args.join(QLatin1Char(' ')).toStdString() + " failed");
    // The usage line names the program by the path it was started with.
    return QString::fromUtf8(process.readAllStandardOutput()).replace(program, QStringLiteral("kivora-cli"));
}

// The names listed under "Subcommands:" of a --help text.
QStringList Subcommands(const QString& help) {
    QStringList names;
    bool inList = false;
    // A subcommand entry is two spaces, a name and whitespace; the first line not of that form
    // ends the list.
    static const QRegularExpression entry(QStringLiteral(R"(^  (\S+)\s)"));
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("Subcommands:"))) {
            inList = true;
        } else if (inList) {
            const QRegularExpressionMatch m = entry.match(line);
            if (!m.hasMatch()) break;
            names << m.captured(1);
        }
    }
    return names;
}

void AppendCommand(QString& out, const QString& program, const QStringList& command, int level) {
    const QString help = RunHelp(program, command);
    out += QStringLiteral("%1 kivora-cli %2\n\n```\n%3```\n\n")
               .arg(QString(level, QLatin1Char('#')), command.join(QLatin1Char(' ')), help);
    // Each subcommand's help is read in turn and added one heading level deeper; top-level
    // commands start at level 3.
    for (const QString& sub : Subcommands(help)) AppendCommand(out, program, command + QStringList{sub}, level + 1);
}

} // namespace

TManualSource ReadManual(const QStringList& pages, const QString& cliReference) {
    TManualSource out;
    int headings = 0;
    for (const QString& page : pages) {
        QString text = ReadPage(page);
        // CRLF becomes LF before any matching, so '$' in the topic pattern is not held off by a
        // '\r'.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // The reference is inserted before the headings are counted, so its headings count too.
        text.replace(kCliPlaceholder, cliReference);
        CollectTopics(text, out, headings);
        // A blank line between pages keeps the last block of one page from running into the first
        // of the next.
        out.markdown += QLatin1Char('\n');
    }
    return out;
}

QString CliReference(const QString& cliProgram) {
    const QString overview = RunHelp(cliProgram, {});
    QString out = QStringLiteral("```\n%1```\n\n").arg(overview);
    for (const QString& command : Subcommands(overview)) AppendCommand(out, cliProgram, {command}, 3);
    return out;
}

} // namespace kivora::manual

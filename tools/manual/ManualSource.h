#pragma once
// The manual's text: the Markdown pages joined in order, with the help topics marked in them.
#include <QList>
#include <QString>
#include <QStringList>

namespace kivora::manual {

// A help topic: the heading it opens at, counted from 0 over all headings of the manual.
struct TTopicMark {
    int heading = 0;
    QString id;
    QString description;
};

struct TManualSource {
    QString markdown;
    QList<TTopicMark> topics;
};

// Joins the pages. A topic is marked by a line "<!-- topic: ID description -->" under its heading;
// the line "<!-- cli-reference -->" is replaced with cliReference. Raises std::runtime_error on a
// page that cannot be read or a topic without a heading above it.
TManualSource ReadManual(const QStringList& pages, const QString& cliReference);

// The command-line reference in Markdown: the --help text of kivora-cli and of each of its commands.
QString CliReference(const QString& cliProgram);

} // namespace kivora::manual

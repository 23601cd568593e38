#pragma once
// Lays the manual's Markdown out on A4 pages and writes them as a PDF: a contents page, then the
// chapters, each starting on a new page, with page numbers at the foot.
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace kivora::manual {

struct THeading {
    int level = 1;
    QString text;
    int page = 1; // 1 is the first page of the PDF
};

// Writes the PDF and returns the manual's headings, in order, with the pages they are on.
// images: the folder the pages' picture paths are relative to.
QList<THeading> WriteManualPdf(const QString& markdown, const QUrl& images, const QString& pdfPath);

// The character a glyph of the pages stands for: of the characters that share a glyph in the
// manual's fonts, the one the text uses (else the ordinary form of a radical or compatibility
// kanji), so that the PDF's text reads as written.
std::function<char32_t(char32_t)> TextCharOf(const QString& text);

// The family the pages are set in; empty when no Japanese font is installed.
QString JapaneseFontFamily();

} // namespace kivora::manual

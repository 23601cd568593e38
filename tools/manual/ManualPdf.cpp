/*
 * Lays the manual's Markdown out on text-area-sized pages and draws them into a PDF, a contents
 * document first and the body after it, each page with a centred number in a footer strip. The
 * body is loaded, then has wide pictures scaled down, code lines made to wrap and chapters broken
 * onto new pages. Heading page numbers are measured from that layout, so these changes must come
 * before they are read. Both documents use the writer as their paint device and the same page
 * size, so measured positions match what is drawn. TextCharOf builds, from the text and the two
 * page fonts, a lookup that FinishPdf applies to the PDF's text maps.
 */
#include "ManualPdf.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>

#include <cmath>

namespace kivora::manual {
namespace {

// Layout units are pixels at 96 dpi: pictures keep their size up to the text width.
constexpr int kResolution = 96;
// Footer strip in layout pixels, taken off the bottom of the paint area so the page number never
// overlaps text.
constexpr qreal kFooterHeight = 36;
constexpr qreal kBodyPointSize = 10;
constexpr qreal kCodePointSize = 8.5;
// Contents lists headings down to this level.
constexpr int kContentsDepth = 2;

// Size of the text area in layout pixels; the height is also the step used to cut a document into
// pages.
struct TPageGeometry {
    qreal width = 0;
    qreal height = 0; // of the text, without the footer
};

QFont BodyFont() {
    QFont font(JapaneseFontFamily());
    font.setPointSizeF(kBodyPointSize);
    return font;
}

// Both documents get this setup: the writer's metrics, zero margin and a page size of exactly the
// text area, so a page index times page.height is a document y coordinate.
void SetUpDocument(QTextDocument& doc, QPdfWriter& writer, const TPageGeometry& page) {
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setDefaultFont(BodyFont());
    doc.setDocumentMargin(0);
    doc.setPageSize(QSizeF(page.width, page.height));
}

// Pictures wider than the text are scaled down to its width.
void FitImages(QTextDocument& doc, qreal width) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            if (!format.isValid()) continue;
            // The picture is looked up by its name against the document's base URL; a picture that
            // fails to load is left alone. Example: a 1200×800 picture with a 642 px text width
            // gets height 800×642/1200 = 428.
            const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
            if (image.isNull() || image.width() <= width) continue;
            format.setWidth(width);
            format.setHeight(image.height() * width / image.width());
            // The selection spans exactly this fragment, so only this picture's format is
            // replaced.
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

// Code blocks (the command reference) wrap their long lines at the page's edge, in a smaller type.
void WrapCode(QTextDocument& doc) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Only blocks whose lines are set not to wrap are changed; other blocks keep their format
        // and size.
        if (!format.nonBreakableLines()) continue;
        format.setNonBreakableLines(false);
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
        // mergeCharFormat changes only the point size, so the block's fixed-width family is kept.
        cursor.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat small;
        small.setFontPointSize(kCodePointSize);
        cursor.mergeCharFormat(small);
    }
}

// Every chapter (a level-1 heading) but the first starts on a new page.
void BreakChapters(QTextDocument& doc) {
    // The first level-1 heading is skipped; every later one gets a break before it.
    bool first = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1) continue;
        if (first) {
            first = false;
            continue;
        }
        QTextBlockFormat format = block.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).setBlockFormat(format);
    }
}

// Page index from 0, taken where the block's first line sits rather than the block's top. Example:
// page height 980, block top 1950, first line at 15 gives floor(1965/980) = 2, the third page.
int PageOfBlock(const QTextDocument& doc, const QTextBlock& block) {
    const qreal top = doc.documentLayout()->blockBoundingRect(block).top();
    const qreal line = block.layout()->lineCount() > 0 ? block.layout()->lineAt(0).y() : 0;
    return static_cast<int>(std::floor((top + line) / doc.pageSize().height()));
}

// firstPage is the PDF page number of the document's first page. Every heading of any level is
// listed, in document order.
QList<THeading> Headings(const QTextDocument& doc, int firstPage) {
    QList<THeading> headings;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level > 0) headings.append({level, block.text().trimmed(), firstPage + PageOfBlock(doc, block)});
    }
    return headings;
}

// Only levels up to kContentsDepth appear: level 1 in bold, level 2 indented. The headings passed
// in already carry their final page numbers, so callers pass 0 as the offset.
QString ContentsHtml(const QList<THeading>& headings, int pageOffset) {
    QString html = QStringLiteral("<h1>目次</h1><table width=\"100%\" cellpadding=\"2\">");
    for (const THeading& h : headings) {
        if (h.level > kContentsDepth) continue;
        const QString text = h.level == 1 ? QStringLiteral("<b>%1</b>").arg(h.text.toHtmlEscaped())
                                          : QStringLiteral("&#12288;%1").arg(h.text.toHtmlEscaped());
        html += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>").arg(text).arg(h.page + pageOffset);
    }
    return html + QStringLiteral("</table>");
}

// The painter is moved up by index page heights so that page lands at the top, and the clip
// rectangle, in document coordinates, keeps the next page out. restore comes first so the footer
// is drawn in page coordinates below the text area.
void DrawPage(QPainter& painter, QTextDocument& doc, int index, const TPageGeometry& page, int number) {
    painter.save();
    painter.translate(0, -index * page.height);
    doc.drawContents(&painter, QRectF(0, index * page.height, page.width, page.height));
    painter.restore();
    painter.setFont(BodyFont());
    painter.drawText(QRectF(0, page.height, page.width, kFooterHeight), Qt::AlignCenter,
                     QStringLiteral("— %1 —").arg(number));
}

// The fonts whose glyphs the pages can use: the body font and the system's fixed-width font.
QList<QRawFont> PageFonts() {
    return {QRawFont::fromFont(BodyFont()), QRawFont::fromFont(QFontDatabase::systemFont(QFontDatabase::FixedFont))};
}

// 0 when the character gives no glyph or more than one; TextCharOf treats 0 as no glyph.
quint32 GlyphOf(const QRawFont& font, char32_t c) {
    const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&c, 1));
    return glyphs.size() == 1 ? glyphs.first() : 0;
}

// Only CJK radicals and CJK compatibility ideographs are mapped, through NFKC; a result longer
// than one code point leaves the character as it is.
char32_t OrdinaryForm(char32_t c) {
    const bool radical = c >= 0x2E80 && c <= 0x2FDF;
    const bool compatibility = c >= 0xF900 && c <= 0xFAFF;
    if (!radical && !compatibility) return c;
    const QList<uint> points = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC).toUcs4();
    return points.size() == 1 ? points.first() : c;
}

} // namespace

// For each font, each glyph is mapped back to a character of the text that yields it; when two
// text characters share a glyph, the later one wins. The lambda holds copies of the tables, so it
// outlives this call.
std::function<char32_t(char32_t)> TextCharOf(const QString& text) {
    const QList<QRawFont> fonts = PageFonts();
    // Per font, the glyphs of the characters the text uses.
    QList<QHash<quint32, char32_t>> used(fonts.size());
    QSet<char32_t> usedChars;
    // Code points, so a character outside the BMP is one entry, not two.
    for (const uint c : text.toUcs4()) {
        usedChars.insert(c);
        for (qsizetype f = 0; f < fonts.size(); ++f)
            if (const quint32 glyph = GlyphOf(fonts[f], c)) used[f].insert(glyph, c);
    }
    return [fonts, used, usedChars](char32_t c) -> char32_t {
        // A character the text uses is already right and is never swapped for another one sharing
        // its glyph.
        if (usedChars.contains(c)) return c;
        for (qsizetype f = 0; f < fonts.size(); ++f)
            if (const quint32 glyph = GlyphOf(fonts[f], c); glyph != 0 && used[f].contains(glyph))
                return used[f].value(glyph);
        return OrdinaryForm(c);
    };
}

// The first installed family in the list wins; with none, BodyFont gets an empty family.
QString JapaneseFontFamily() {
    for (const QString& family : {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAexGothic"),
                                  QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans JP")})
        if (QFontDatabase::hasFamily(family)) return family;
    return {};
}

QList<THeading> WriteManualPdf(const QString& markdown, const QUrl& images, const QString& pdfPath) {
    QPdfWriter writer(pdfPath);
    // 96 dpi makes one layout pixel one device pixel, so pictures and geometry need no scaling.
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 16, 20, 12), QPageLayout::Millimeter));
    writer.setTitle(QStringLiteral("Kivora 利用者マニュアル"));
    writer.setCreator(QStringLiteral("Kivora"));
    // The paint rectangle is the page minus its margins: about 642 px wide for A4 with 20 mm
    // sides. Its height, less the footer, is the text height.
    const QRect paint = writer.pageLayout().paintRectPixels(kResolution);
    const TPageGeometry page{static_cast<qreal>(paint.width()), paint.height() - kFooterHeight};

    QTextDocument body;
    // Picture paths in the Markdown resolve against this folder.
    body.setBaseUrl(images);
    SetUpDocument(body, writer, page);
    body.setMarkdown(markdown);
    // These steps change the layout and must come before Headings reads page positions.
    FitImages(body, page.width);
    WrapCode(body);
    BreakChapters(body);

    // The contents take as many pages with the final page numbers as with the first guess.
    QTextDocument contents;
    SetUpDocument(contents, writer, page);
    // First pass: body numbered from page 1 to learn how many pages the contents take.
    contents.setHtml(ContentsHtml(Headings(body, 1), 0));
    const int contentsPages = contents.pageCount();
    // Final numbers: the body starts after the contents pages, and the contents are rebuilt with
    // them.
    const QList<THeading> headings = Headings(body, 1 + contentsPages);
    contents.setHtml(ContentsHtml(headings, 0));

    QPainter painter(&writer);
    int number = 0;
    // Contents first, then body; the number keeps counting across both documents.
    for (QTextDocument* doc : {&contents, &body}) {
        for (int i = 0; i < doc->pageCount(); ++i) {
            // The writer starts with one page open, so only later pages need newPage.
            if (number > 0) writer.newPage();
            DrawPage(painter, *doc, i, page, ++number);
        }
    }
    // Ending the painter finishes the file, which FinishPdf then reads back.
    painter.end();
    return headings;
}

} // namespace kivora::manual

#pragma once
// Finishes a PDF written by QPdfWriter with an incremental update (the original bytes stay, new
// versions of objects are appended): bookmarks, which QPdfWriter does not write, and text that reads
// back as it was written.
#include <QList>
#include <QString>

#include <functional>

namespace kivora::manual {

struct TOutlineItem {
    int level = 1; // 1 or 2: a level-2 item belongs to the level-1 item before it
    QString title;
    int page = 1; // 1 is the first page
};

// The character a glyph's text should read as, given the character QPdfWriter mapped it to.
using TTextChar = std::function<char32_t(char32_t)>;

// Adds the items as the PDF's outline, and passes every character of the fonts' text maps
// (ToUnicode) through textChar: QPdfWriter maps a glyph that a font shares between characters
// (工 and its radical form ⼯, ・ and ‧) to the lowest of them, so copying and searching would not
// find the text as written.
// Raises std::runtime_error when the file cannot be read or is not laid out as QPdfWriter writes.
void FinishPdf(const QString& pdfPath, const QList<TOutlineItem>& items, const TTextChar& textChar);

} // namespace kivora::manual

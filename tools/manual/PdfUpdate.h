#pragma once
// Finishes a PDF written by QPdfWriter with an incremental update (the original bytes stay, new
// versions of objects are appended): bookmarks, which QPdfWriter does not write, and text that reads
// back as it was written.
#include <QList>
#include <QString>

namespace kivora::manual {

struct TOutlineItem {
    int level = 1; // 1 or 2: a level-2 item belongs to the level-1 item before it
    QString title;
    int page = 1; // 1 is the first page
};

// Adds the items as the PDF's outline. The fonts' text maps (ToUnicode) are mended: a glyph that a
// Japanese font shares between a kanji and its radical form (工 and ⼯) is mapped to the kanji, so
// that copying and searching the text find the ordinary characters.
// Raises std::runtime_error when the file cannot be read or is not laid out as QPdfWriter writes.
void FinishPdf(const QString& pdfPath, const QList<TOutlineItem>& items);

} // namespace kivora::manual

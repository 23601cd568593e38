/*
 * Appends an incremental update to a PDF written by QPdfWriter, adding an outline and editing text
 * maps. The file is read as Latin-1, so string indices equal byte offsets. The latest trailer
 * gives /Size, /Root, /Info and the old xref offset. The catalogue's /Pages object gives the page
 * object numbers the bookmarks point at. Outline nodes get new numbers from /Size on; the
 * catalogue and any rewritten text map keep theirs. All of them go into one map keyed by object
 * number and are written, in ascending order, with an xref and a trailer whose /Prev points to the
 * previous xref.
 */
#include "PdfUpdate.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace kivora::manual {
namespace {

[[noreturn]] void Fail(const QString& what) {
    throw std::runtime_error("PDF outline: " + what.toStdString());
}

// Group 1 of the first match; no match throws.
int CaptureInt(const QString& text, const QString& pattern, const QString& what) {
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    if (!m.hasMatch()) Fail(what);
    return m.captured(1).toInt();
}

// The text of object `number` (between "obj" and "endobj"), the last one when it was updated.
QString ObjectText(const QString& pdf, int number) {
    // The object header must begin a line. The last match is taken, so a later updated copy of the
    // object wins over the first.
    const QRegularExpression start(QStringLiteral(R"((?:^|\n)%1 0 obj\b)").arg(number));
    qsizetype from = -1;
    for (auto it = start.globalMatch(pdf); it.hasNext();) from = it.next().capturedEnd();
    if (from < 0) Fail(QStringLiteral("object %1 missing").arg(number));
    const qsizetype end = pdf.indexOf(QStringLiteral("endobj"), from);
    return pdf.mid(from, end - from).trimmed();
}

QList<int> PageObjects(const QString& pdf, int pagesObject) {
    const QString pages = ObjectText(pdf, pagesObject);
    // Only the direct /Kids of that object are read, in the order listed.
    const qsizetype open = pages.indexOf(QLatin1Char('['), pages.indexOf(QStringLiteral("/Kids")));
    const qsizetype close = pages.indexOf(QLatin1Char(']'), open);
    if (open < 0 || close < 0) Fail(QStringLiteral("no page list"));
    QList<int> kids;
    static const QRegularExpression ref(QStringLiteral(R"((\d+) 0 R)"));
    for (auto it = ref.globalMatch(pages.mid(open, close - open)); it.hasNext();) kids << it.next().captured(1).toInt();
    return kids;
}

// A PDF text string: UTF-16BE with its byte-order mark, in hex.
QString TextString(const QString& text) {
    // Each UTF-16 code unit becomes four upper-case hex digits, e.g. "A" gives <FEFF0041>.
    QString hex = QStringLiteral("<FEFF");
    for (const QChar c : text) hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return hex + QLatin1Char('>');
}

struct TNode {
    int item = -1; // into the items; -1 for the outline root
    int parent = -1; // node index
    QList<int> children;
};

QList<TNode> Tree(const QList<TOutlineItem>& items) {
    // Node 0 is the outline root. An item placed at the root becomes the parent of the level-2
    // items after it; a level-2 item with no such item before it goes to the root. Example: levels
    // 1,2,2,1 give nodes 2 and 3 under node 1 and node 4 under the root.
    QList<TNode> nodes{TNode{}};
    int chapter = 0;
    for (int i = 0; i < items.size(); ++i) {
        const int parent = items[i].level > 1 && chapter > 0 ? chapter : 0;
        nodes.append(TNode{i, parent, {}});
        nodes[parent].children << static_cast<int>(nodes.size() - 1);
        if (parent == 0) chapter = static_cast<int>(nodes.size() - 1);
    }
    return nodes;
}

QString NodeDict(const QList<TNode>& nodes, int n, int firstObject, const QList<TOutlineItem>& items,
                 const QList<int>& pages) {
    // Node n's object number is firstObject + n, matching the numbers FinishPdf gives the nodes.
    const auto ref = [firstObject](int node) { return QStringLiteral("%1 0 R").arg(firstObject + node); };
    const TNode& node = nodes[n];
    QString dict;
    if (node.item < 0) {
        dict += QStringLiteral("/Type /Outlines\n");
    } else {
        const TOutlineItem& item = items[node.item];
        // Pages outside 1..pages.size() are pulled to the first or last page, and the 1-based page
        // becomes an index.
        const int page = std::clamp(item.page, 1, static_cast<int>(pages.size())) - 1;
        // A /XYZ destination with null left, top and zoom keeps the viewer's current values.
        dict += QStringLiteral("/Title %1\n/Parent %2\n/Dest [%3 0 R /XYZ null null null]\n")
                    .arg(TextString(item.title), ref(node.parent))
                    .arg(pages[page]);
        const QList<int>& siblings = nodes[node.parent].children;
        const qsizetype at = siblings.indexOf(n);
        if (at > 0) dict += QStringLiteral("/Prev %1\n").arg(ref(siblings[at - 1]));
        if (at + 1 < siblings.size()) dict += QStringLiteral("/Next %1\n").arg(ref(siblings[at + 1]));
    }
    if (!node.children.isEmpty())
        dict += QStringLiteral("/First %1\n/Last %2\n/Count %3\n")
                    .arg(ref(node.children.first()), ref(node.children.last()))
                    .arg(node.item < 0 ? nodes.size() - 1 : node.children.size());
    return QStringLiteral("<<\n%1>>").arg(dict);
}

// The text maps whose targets changed: object number to its new text.
void MendTextMaps(const QString& pdf, const TTextChar& textChar, std::map<int, QByteArray>& objects) {
    static const QRegularExpression mapRef(QStringLiteral(R"(/ToUnicode (\d+) 0 R)"));
    static const QRegularExpression target(QStringLiteral(R"(<([0-9A-Fa-f]{4})>)"));
    for (auto it = mapRef.globalMatch(pdf); it.hasNext();) {
        const int number = it.next().captured(1).toInt();
        const QString object = ObjectText(pdf, number);
        const qsizetype begin = object.indexOf(QStringLiteral("stream")) + 6;
        const qsizetype end = object.lastIndexOf(QStringLiteral("endstream"));
        // Compressed maps, and objects without a stream, are left unchanged.
        if (begin < 6 || end < begin || object.contains(QStringLiteral("/Filter"))) continue;
        QString cmap = object.mid(begin, end - begin).trimmed();
        bool changed = false;
        // Only the targets listed in arrays: the source codes are glyph numbers, not characters.
        for (qsizetype open = cmap.indexOf(QLatin1Char('[')); open >= 0; open = cmap.indexOf(QLatin1Char('['), open + 1)) {
            const qsizetype close = cmap.indexOf(QLatin1Char(']'), open);
            // Matches run on a slice of the map, so their positions are shifted by open before
            // editing cmap.
            for (auto m = target.globalMatch(cmap.mid(open, close - open)); m.hasNext();) {
                const QRegularExpressionMatch hex = m.next();
                const char32_t c = hex.captured(1).toUInt(nullptr, 16);
                const char32_t ordinary = textChar(c);
                if (ordinary == c) continue;
                cmap.replace(open + hex.capturedStart(1), 4, QStringLiteral("%1").arg(ordinary, 4, 16, QLatin1Char('0')).toUpper());
                changed = true;
            }
        }
        if (!changed) continue;
        const QByteArray data = cmap.toLatin1() + "\n";
        // The map is written uncompressed, with /Length counting the trailing newline.
        objects[number] = "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "endstream";
    }
}

} // namespace

void FinishPdf(const QString& pdfPath, const QList<TOutlineItem>& items, const TTextChar& textChar) {
    QFile file(pdfPath);
    if (!file.open(QIODevice::ReadWrite)) Fail(QStringLiteral("cannot open ") + pdfPath);
    // Latin-1 keeps each byte as one character, so offsets computed on this text are file offsets.
    const QString pdf = QString::fromLatin1(file.readAll());
    // The last trailer is read, so a file already updated is read at its latest state.
    const QString trailer = pdf.mid(pdf.lastIndexOf(QStringLiteral("trailer")));
    const int size = CaptureInt(trailer, QStringLiteral(R"(/Size (\d+))"), QStringLiteral("no /Size"));
    const int root = CaptureInt(trailer, QStringLiteral(R"(/Root (\d+) 0 R)"), QStringLiteral("no /Root"));
    const int startXref = CaptureInt(trailer, QStringLiteral(R"(startxref\s+(\d+))"), QStringLiteral("no startxref"));
    const QRegularExpressionMatch info = QRegularExpression(QStringLiteral(R"(/Info (\d+) 0 R)")).match(trailer);
    QString catalog = ObjectText(pdf, root);
    const QList<int> pages = PageObjects(
        pdf, CaptureInt(catalog, QStringLiteral(R"(/Pages (\d+) 0 R)"), QStringLiteral("no /Pages")));
    if (pages.isEmpty()) Fail(QStringLiteral("no pages"));

    // New objects: the outline's nodes from `size` on, then the catalogue again under its number.
    const QList<TNode> nodes = Tree(items);
    std::map<int, QByteArray> objects;
    for (int n = 0; n < nodes.size(); ++n)
        objects[size + n] = NodeDict(nodes, n, size, items, pages).toLatin1();
    // The entries go in before the catalogue's closing '>>'; /UseOutlines opens the bookmarks
    // panel.
    catalog.insert(catalog.lastIndexOf(QStringLiteral(">>")),
                   QStringLiteral("/Outlines %1 0 R\n/PageMode /UseOutlines\n").arg(size));
    objects[root] = catalog.toLatin1();
    // Run after the outline so the map holds every object of the update.
    MendTextMaps(pdf, textChar, objects);

    // Each object's xref offset is the old file length plus the bytes of the update before it. The
    // leading newline puts the first object on a fresh line.
    qint64 offset = file.size();
    QByteArray update = "\n";
    // Each object gets its own one-entry subsection, with 10+5 digit offsets making 20-byte
    // entries as PDF xref needs.
    QByteArray xref = "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [number, body] : objects) {
        xref += QByteArray::number(number) + " 1\n" +
                QByteArray::number(offset + update.size()).rightJustified(10, '0') + " 00000 n \n";
        update += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qint64 xrefAt = offset + update.size();
    // /Size grows by the new outline objects; rewritten objects keep their numbers, so they need
    // no room.
    update += xref + "trailer\n<<\n/Size " + QByteArray::number(size + nodes.size()) + "\n/Root " +
              QByteArray::number(root) + " 0 R\n" +
              (info.hasMatch() ? "/Info " + info.captured(1).toLatin1() + " 0 R\n" : QByteArray()) +
              "/Prev " + QByteArray::number(startXref) + "\n>>\nstartxref\n" + QByteArray::number(xrefAt) +
              "\n%%EOF\n";
    // readAll left the file position at the end, so the update is appended after the original
    // bytes.
    if (file.write(update) != update.size()) Fail(QStringLiteral("cannot write ") + pdfPath);
}

} // namespace kivora::manual

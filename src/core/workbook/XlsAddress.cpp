/*
 * Converts between column and row numbers and A1 text, parses typed addresses leniently, and
 * shapes worksheet names to the 31-character limit. The text builders are layered on
 * XlsColumnText. Parsing first makes the text half-width and upper case, then reads letters as the
 * column and digits as the row.
 */
#include "core/workbook/XlsAddress.h"

#include "core/common/TextUtil.h"

#include <cmath>
#include <vector>

namespace kivora {

std::string XlsColumnText(int column) {
    std::string letters;
    // Bijective base 26, where a remainder of 0 stands for Z. For 28, the remainder 2 gives B and
    // n becomes 1, then 1 gives A, so the result is "AB"; zero or a negative column gives "".
    for (int n = column; n > 0;) {
        int rest = n % 26;
        if (rest == 0) rest = 26;
        letters.insert(letters.begin(), static_cast<char>('A' + rest - 1));
        n = (n - rest) / 26;
    }
    return letters;
}

std::string XlsCellText(int column, int row, bool absolute) {
    std::string text;
    if (column > 0) text += (absolute ? "$" : "") + XlsColumnText(column);
    if (row > 0) text += (absolute ? "$" : "") + std::to_string(row);
    return text;
}

std::string XlsRangeText(int col1, int row1, int col2, int row2, bool absolute) {
    std::string text = XlsCellText(col1, row1, absolute);
    // The second corner is added when either of its parts is present, so (2, 3, 4, -1) gives
    // "B3:D".
    if (col2 > 0 || row2 > 0) text += ":" + XlsCellText(col2, row2, absolute);
    return text;
}

std::string XlsRowSpanText(int firstRow, int lastRow) {
    return "$" + std::to_string(firstRow) + ":$" + std::to_string(lastRow);
}

namespace {

XlsCellRef ParseCell(std::string_view half) {
    long long col = 0, row = 0;
    // Letters and digits are collected wherever they occur, and every other character such as '$'
    // is skipped, so "$B$3" and "B3" parse alike.
    for (char c : half) {
        if (c >= 'A' && c <= 'Z') {
            col = col * 26 + (c - 'A' + 1);
            // The caps keep long inputs from overflowing; a capped value lies past the sheet's
            // last column or row but still fits in an int.
            if (col > 1 << 20) col = 1 << 20;
        } else if (c >= '0' && c <= '9') {
            row = row * 10 + (c - '0');
            if (row > 1 << 24) row = 1 << 24;
        }
    }
    // A zero means there were no letters or no digits (or only zeros), and it is reported as -1:
    // "5" gives column -1 and row 5.
    return {col == 0 ? -1 : static_cast<int>(col), row == 0 ? -1 : static_cast<int>(row)};
}

} // namespace

XlsRangeRef XlsParseRange(std::string_view text) {
    const std::string half = ToHalfWidthUpper(text);
    const auto colon = half.find(':');
    XlsRangeRef ref;
    ref.first = ParseCell(std::string_view(half).substr(0, colon));
    // The text after the first colon is the last corner; without a colon the last corner is a copy
    // of the first.
    ref.last = colon == std::string::npos ? ref.first : ParseCell(std::string_view(half).substr(colon + 1));
    return ref;
}

namespace {

// Splits UTF-8 text into its characters.
std::vector<std::string> Characters(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte. An invalid lead byte counts as a one-byte
        // character, and a sequence cut off at the end is shortened to the bytes that remain.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        len = std::min(len, text.size() - i);
        out.emplace_back(text.substr(i, len));
        i += len;
    }
    return out;
}

bool IsForbiddenInSheetName(const std::string& ch) {
    // Full-width and half-width forms of the same characters, split once on first use.
    static const std::vector<std::string> forbidden = Characters("￥／？＊［］：\\/?*[]:");
    for (const auto& f : forbidden)
        if (f == ch) return true;
    return false;
}

bool IsBlank(const std::string& ch) {
    // A half-width space or the ideographic space U+3000.
    return ch == " " || ch == "\u3000";
}

} // namespace

std::string XlsCleanSheetName(std::string_view name, std::string_view suffix) {
    auto chars = Characters(name);
    // Replacement comes before trimming, so a forbidden character at either end disappears
    // entirely.
    for (auto& ch : chars)
        if (IsForbiddenInSheetName(ch)) ch = " ";
    std::size_t begin = 0, end = chars.size();
    while (begin < end && IsBlank(chars[begin]))
        ++begin;
    while (end > begin && IsBlank(chars[end - 1]))
        --end;
    // This is checked after trimming and only when there is no suffix; ToHalfWidth lets a
    // full-width apostrophe count as well.
    const bool apostrophe = suffix.empty() && end > begin && ToHalfWidth(chars[end - 1]) == "'";
    const std::size_t suffixLength = Characters(suffix).size();
    // The characters left for the name itself: a 3-character suffix such as "(2)" leaves 28. A
    // suffix of 31 characters or more leaves 0, so the result is the suffix alone.
    const std::size_t room = 31 - std::min<std::size_t>(31, (apostrophe ? 1 : 0) + suffixLength);
    std::string out;
    for (std::size_t i = begin; i < end && i - begin < room; ++i)
        out += chars[i];
    // The blank keeps the result from ending in an apostrophe; room has already reserved its
    // character.
    if (apostrophe) out += ' ';
    out += suffix;
    return out;
}

double XlsMmToPoints(double mm) {
    // 72 points per inch and 25.4 mm per inch, so 10 mm gives 28.346.
    return std::round(mm * 72.0 / 25.4 * 1000.0) / 1000.0;
}

} // namespace kivora

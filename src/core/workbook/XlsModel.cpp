/*
 * Backs the workbook model: palette lookups take the book's changed entries before the default
 * table, sheets are found by exact name, and styles are interned so equal styles share one index
 * through a map kept in step with the styles vector. Passwords are hashed over UTF-8 code points,
 * not raw bytes.
 */
#include "core/workbook/XlsModel.h"

#include <array>
#include <fmt/format.h>

namespace kivora {

namespace {
constexpr std::array<std::uint32_t, 64> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x000000, 0xFFFFFF,
    0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000,
    0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080,
    0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC,
    0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966, 0x003300, 0x333300,
    0x993300, 0x993366, 0x333399, 0x333333,
};

// Code points of a UTF-8 text; a broken sequence counts byte by byte.
std::vector<char32_t> CodePoints(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte sets the length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4,
        // anything else one byte.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text falls back to a single byte.
        if (i + len > text.size()) len = 1;
        // 0x7F >> len keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}
} // namespace

std::uint32_t DefaultPaletteRgb(int index) {
    return index >= 0 && index < 64 ? kDefaultPalette[index] : 0;
}

std::uint32_t XlsWorkbook::PaletteRgb(int index) const {
    auto it = palette.find(index);
    return it != palette.end() ? it->second : DefaultPaletteRgb(index);
}

XlsSheetData* XlsWorkbook::FindSheet(const std::string& name) {
    for (auto& s : sheets)
        if (s.name == name) return &s;
    return nullptr;
}

const XlsSheetData* XlsWorkbook::FindSheet(const std::string& name) const {
    return const_cast<XlsWorkbook*>(this)->FindSheet(name);
}

int XlsWorkbook::InternStyle(const XlsStyle& style) {
    // A size mismatch means styles was changed without this method, so the map is rebuilt;
    // duplicate styles keep their first index.
    if (styleIndex_.size() != styles.size()) {
        styleIndex_.clear();
        for (std::size_t i = 0; i < styles.size(); ++i)
            styleIndex_.emplace(styles[i], static_cast<int>(i));
    }
    // The would-be index goes in only when no equal style exists; otherwise the existing index
    // comes back.
    auto [it, added] = styleIndex_.emplace(style, static_cast<int>(styles.size()));
    if (added) styles.push_back(style);
    return it->second;
}

std::string ExcelPasswordHash(const std::string& password) {
    const auto chars = CodePoints(password);
    std::uint32_t hash = 0;
    std::uint32_t position = 1;
    // Each character, rotated left within 15 bits by its position, is folded into the hash.
    for (char32_t ch : chars) {
        std::uint32_t value = static_cast<std::uint32_t>(ch) & 0x7FFF;
        for (std::uint32_t k = 0; k < position; ++k)
            value = ((value << 1) & 0x7FFF) | (value >> 14);
        hash ^= value;
        ++position;
    }
    // With the length and the constant folded in, the password "a" ends at 0xCE88, formatted as
    // CE88.
    hash ^= static_cast<std::uint32_t>(chars.size());
    hash ^= 0xCE4B;
    return fmt::format("{:04X}", hash & 0xFFFF);
}

} // namespace kivora

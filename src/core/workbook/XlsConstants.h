#pragma once
// The named constants that a book answers, so that callers never hard-code engine values, and the
// table of abstract colour indices.
#include <cstdint>

namespace kivora {

// Backend kinds a book answers.
enum XlsBackendKind : int { kXlsExcel = 2, kXlsPrint = 3, kXlsAbstract = 4 };

enum class XlsGroup : int {
    Version,     // slots 0..6: 95, 97, 2000, 2002, 2003, 2007, 2010
    Automatic,   // slot 0
    Palette,     // slots 0..28
    FontStyle,   // slots 0..4
    Underline,   // none, single, double
    BorderKind,  // slots 0..12: kinds 1..13
    Calculation, // manual, 1, 2
    LineKind,    // slots 0..17: kinds 1..18
    HorzAlign,   // slots of XlsHorz
    VertAlign,   // slots of XlsVert
    Paper,       // A3, A4, A5, B4, B5
    Orientation, // landscape, portrait
};

enum XlsHorz : int {
    kHorzGeneral,
    kHorzLeft,
    kHorzCenter,
    kHorzRight,
    kHorzLeft2,
    kHorzCenter2,
    kHorzRight2,
    kHorzFill,
    kHorzJustify,
    kHorzCenterAcross,
    kHorzDistributed
};
enum XlsVert : int { kVertTop, kVertCenter, kVertBottom, kVertJustify, kVertDistributed };
enum XlsPaperSlot : int { kPaperA3, kPaperA4, kPaperA5, kPaperB4, kPaperB5 };
enum XlsOrientationSlot : int { kOrientLandscape, kOrientPortrait };

// Excel's values used by the operations.
constexpr int kXlAutomatic = -4105;
constexpr int kXlVerticalText = -4166; // SetVertAlign: vertical text instead of an alignment
constexpr int kXlPageBreakNone = -4142;
constexpr int kXlPageBreakManual = -4135;

// The value of a named constant in the Excel backend; 0 for a slot outside its group.
int XlsExcelConstant(XlsGroup group, int slot);
// The same in the print backend, which answers its own codes for the alignments and orientation.
int XlsPrintConstant(XlsGroup group, int slot);

// Abstract colour index 0..55 → Excel colour index 1..56; negative → automatic (−4105).
int XlsExcelColorIndex(int abstractIndex);
// Excel colour index 1..56 → the SpreadsheetML palette index (8..63).
inline int XlsPaletteIndex(int excelColorIndex) {
    return excelColorIndex + 7;
}
// A Windows colour value (0x00BBGGRR) as 0xRRGGBB.
inline std::uint32_t XlsColorRefToRgb(std::uint32_t colorRef) {
    return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

} // namespace kivora

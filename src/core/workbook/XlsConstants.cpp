/*
 * Answers the engine value of a named constant by looking up a group's slot in a fixed table, so
 * that callers ask by group and slot instead of hard-coding values. The print backend answers its
 * own tables for horizontal alignment, vertical alignment and orientation, and passes every other
 * group to the Excel tables. Abstract colour indices map to Excel's colour indices through a
 * separate table plus an arithmetic tail.
 */
#include "core/workbook/XlsConstants.h"

#include <array>
#include <span>

namespace kivora {

namespace {

constexpr std::array kVersions = {95, 97, 2000, 2002, 2003, 2007, 2010};
constexpr std::array kPalette = {39, 16, 27, 13, 26, 24, 28, 23, 34, 35, 36, 37, 31, 40, 41,
                                 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55};
constexpr std::array kFontStyles = {1, 2, 4, 8, 16};
constexpr std::array kUnderlines = {0, 1, 2};
constexpr std::array kCalculation = {-4135, 1, 2};
constexpr std::array kHorz = {1, -4131, -4108, -4152, -4131, -4108, -4152, 5, -4130, 7, -4117};
constexpr std::array kVert = {-4160, -4108, -4107, -4130, -4117};
constexpr std::array kPaper = {8, 9, 11, 12, 13};
constexpr std::array kOrientation = {0, 2};
constexpr std::array kPrintHorz = {20, 21, 22, 23, 24, 25, 26, 27, 521, 522, 523};
constexpr std::array kPrintVert = {0, 1, 2, 3, 4};
constexpr std::array kPrintOrientation = {2, 1};

constexpr std::array kColorTable = {1,  53, 52, 51, 49, 11, 55, 56, 9,  46, 12, 10, 14, 5,
                                    47, 16, 3,  45, 43, 50, 42, 41, 13, 48, 7,  44, 6,  4,
                                    8,  33, 54, 15, 38, 40, 36, 35, 34, 37, 39, 2};

// Any slot outside the table, negative ones included, answers 0, the value the header gives for a
// slot outside its group.
template <std::size_t N> int At(const std::array<int, N>& values, int slot) {
    return slot >= 0 && slot < static_cast<int>(N) ? values[slot] : 0;
}

} // namespace

int XlsExcelConstant(XlsGroup group, int slot) {
    switch (group) {
    case XlsGroup::Version:
        return At(kVersions, slot);
    case XlsGroup::Automatic:
        return slot == 0 ? kXlAutomatic : 0;
    case XlsGroup::Palette:
        return At(kPalette, slot);
    case XlsGroup::FontStyle:
        return At(kFontStyles, slot);
    case XlsGroup::Underline:
        return At(kUnderlines, slot);
    case XlsGroup::BorderKind:
        // Border and line kinds are computed rather than tabled: slot s answers (s + 1) · 2^24, so
        // slot 0 gives 16777216 and slot 12 gives 13 · 2^24, the constant form of kinds 1..13.
        return slot >= 0 && slot < 13 ? (slot + 1) << 24 : 0;
    case XlsGroup::Calculation:
        return At(kCalculation, slot);
    case XlsGroup::LineKind:
        return slot >= 0 && slot < 18 ? (slot + 1) << 24 : 0;
    case XlsGroup::HorzAlign:
        return At(kHorz, slot);
    case XlsGroup::VertAlign:
        return At(kVert, slot);
    case XlsGroup::Paper:
        return At(kPaper, slot);
    case XlsGroup::Orientation:
        return At(kOrientation, slot);
    }
    return 0;
}

int XlsPrintConstant(XlsGroup group, int slot) {
    switch (group) {
    case XlsGroup::HorzAlign:
        return At(kPrintHorz, slot);
    case XlsGroup::VertAlign:
        return At(kPrintVert, slot);
    case XlsGroup::Orientation:
        return At(kPrintOrientation, slot);
    default:
        return XlsExcelConstant(group, slot);
    }
}

int XlsExcelColorIndex(int abstractIndex) {
    if (abstractIndex < 0) return kXlAutomatic;
    // The table covers abstract indices 0..39; indices 40..55 follow in order from Excel index 17,
    // so 40 gives 17 and 55 gives 32, and anything above 55 is automatic.
    if (abstractIndex < static_cast<int>(kColorTable.size())) return kColorTable[abstractIndex];
    if (abstractIndex <= 55) return abstractIndex - 40 + 17;
    return kXlAutomatic;
}

} // namespace kivora

#pragma once
// The view mode: which schedule variant of every line is edited (lower row) and which is shown
// above it for comparison (upper row).
#include <cstdint>
#include <string_view>

namespace kivora {

// Variant slots of a line, in the order the line keeps them.
enum class Slot : int { Current = 0, Initial = 1, Previous = 2, Implementation = 3, Actual = 4 };
inline constexpr int kSlotCount = 5;

// Loaded-variant flags: which slots are loaded and written back.
enum LoadedFlag : std::uint8_t {
    kLoadedCurrent = 1,
    kLoadedInitial = 2,
    kLoadedPrevious = 4,
    kLoadedImplementation = 8,
    kLoadedActual = 16,
};
std::uint8_t LoadedFlagOf(Slot slot);

struct TViewMode {
    std::int32_t changeCount = 0;
    std::uint8_t mode = 0; // 0..2 order, 3 implementation, 4..6 actual
};

Slot EditedSlot(TViewMode view);
Slot ShownSlot(TViewMode view);
// "前回", "実施", "当初" or empty.
std::string_view ShownVariantName(TViewMode view);
// The loaded-variant flags selecting the mode adds.
std::uint8_t ModeLoadedFlags(std::uint8_t mode);
inline bool IsOrderMode(TViewMode view) {
    return view.mode <= 2;
}
inline bool IsImplementationMode(TViewMode view) {
    return view.mode == 3;
}
inline bool IsActualMode(TViewMode view) {
    return view.mode >= 4 && view.mode <= 6;
}

// The mode a document opens in, from the open mode (0, 3 or 4) and its change count.
std::uint8_t OpeningMode(std::uint8_t openMode, std::int32_t changeCount);

// Variant element and quantity attribute of a slot ("工程当初" / "当初" ...); the current slot has
// no attribute (its quantity is the text of 数量).
std::string_view VariantElementName(Slot slot);
std::string_view QuantityAttrName(Slot slot);

} // namespace kivora

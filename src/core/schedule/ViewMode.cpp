/*
 * Maps a view mode (0..6) and the document's change count to the slot each line edits in its lower
 * row and the slot it shows above it, to the name of the shown variant and to the loaded-variant
 * flags the mode needs, and maps each slot to its variant element and quantity attribute. The
 * functions keep no state, so they can be called in any order.
 */
#include "core/schedule/ViewMode.h"

#include "core/document/ScheduleSchema.h"

namespace kivora {

// The flag bits follow the slot numbers: 1 今回, 2 当初, 4 前回, 8 実施, 16 実績.
std::uint8_t LoadedFlagOf(Slot slot) {
    // The shift puts each slot on its own bit: Slot::Actual (4) gives 1 << 4 = 16, which is
    // kLoadedActual.
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(slot));
}

Slot EditedSlot(TViewMode view) {
    // Mode 3 edits the implementation slot, modes 4..6 edit the actual slot, and every other mode
    // edits the current order schedule.
    if (view.mode == 3) return Slot::Implementation;
    if (IsActualMode(view)) return Slot::Actual;
    return Slot::Current;
}

Slot ShownSlot(TViewMode view) {
    switch (view.mode) {
    case 1:
        return Slot::Previous;
    case 4:
        return Slot::Current;
    case 6:
        return Slot::Implementation;
    default:
        // This covers modes 0, 2, 3 and 5 and any value outside the cases. Once the document has
        // been changed they show the initial snapshot; before that they show the current slot,
        // because no earlier snapshot exists yet.
        return view.changeCount > 0 ? Slot::Initial : Slot::Current;
    }
}

std::string_view ShownVariantName(TViewMode view) {
    switch (view.mode) {
    case 1:
        return tag::AttrPrevious;
    case 4:
        // Mode 4 compares against the current order schedule, and the current slot has no quantity
        // attribute, so the name is empty.
        return {};
    case 6:
        return tag::AttrImplementation;
    default:
        return view.changeCount > 0 ? tag::AttrInitial : std::string_view{};
    }
}

std::uint8_t ModeLoadedFlags(std::uint8_t mode) {
    switch (mode) {
    case 0:
        return kLoadedCurrent;
    case 1:
        return kLoadedCurrent | kLoadedPrevious;
    case 2:
        return kLoadedCurrent | kLoadedInitial;
    case 3:
        return kLoadedInitial | kLoadedImplementation;
    case 4:
        return kLoadedCurrent | kLoadedActual;
    case 5:
        return kLoadedInitial | kLoadedActual;
    case 6:
        return kLoadedImplementation | kLoadedActual;
    default:
        // Mode numbers outside 0..6 load nothing.
        return 0;
    }
}

std::uint8_t OpeningMode(std::uint8_t openMode, std::int32_t changeCount) {
    // Worked cases: open mode 4 with change count 0 gives 5, and with change count 3 gives 4. Any
    // other open mode gives 1 for count 2 or more, 2 for count 1 and 0 otherwise.
    if (openMode == 3) return 3;
    if (openMode == 4) return changeCount == 0 ? 5 : 4;
    if (changeCount >= 2) return 1;
    return changeCount == 1 ? 2 : 0;
}

std::string_view VariantElementName(Slot slot) {
    switch (slot) {
    case Slot::Current:
        return tag::VariantHistory;
    case Slot::Initial:
        return tag::VariantInitial;
    case Slot::Previous:
        return tag::VariantPrevious;
    case Slot::Implementation:
        return tag::VariantImplementation;
    case Slot::Actual:
        return tag::VariantActual;
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::string_view QuantityAttrName(Slot slot) {
    switch (slot) {
    case Slot::Initial:
        return tag::AttrInitial;
    case Slot::Previous:
        return tag::AttrPrevious;
    case Slot::Implementation:
        return tag::AttrImplementation;
    case Slot::Actual:
        return tag::AttrActual;
    default:
        return {};
    }
}

} // namespace kivora

/*
 * Converts UTF-8 text between half-width and full-width forms with ICU transliterators. Each
 * function builds its own transliterator once per thread, on first use, and keeps it for later
 * calls. FoldUnit additionally lowers the case, so unit texts compare alike.
 */
#include "core/schedule/UnitFold.h"

#include <memory>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace kivora {

namespace {

// One transliterator per thread and direction: creating it is far dearer than using it.
std::unique_ptr<icu::Transliterator> MakeTransliterator(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
    // A failed creation gives nullptr, and the callers then return the text without conversion.
    return U_SUCCESS(status) ? std::move(t) : nullptr;
}

icu::UnicodeString FromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string ToUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string FoldUnit(std::string_view unit) {
    // A thread-local pointer is created once per thread, so a nullptr result from a failed
    // creation is kept and never retried.
    thread_local const auto toHalf = MakeTransliterator("Fullwidth-Halfwidth");
    icu::UnicodeString text = FromUtf8(unit);
    if (toHalf) toHalf->transliterate(text);
    // Case is lowered after width folding, so full-width letters are lowered too.
    text.toLower();
    return ToUtf8(text);
}

std::string ToFullWidth(std::string_view text) {
    thread_local const auto toFull = MakeTransliterator("Halfwidth-Fullwidth");
    icu::UnicodeString value = FromUtf8(text);
    if (toFull) toFull->transliterate(value);
    return ToUtf8(value);
}

} // namespace kivora

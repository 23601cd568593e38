/*
 * Converts between UTF-8 and CP932 through ICU's windows-31j converter, and measures UTF-8 text in
 * CP932 bytes. Each conversion takes its own clone of one lazily opened converter. Encoding first
 * turns UTF-8 into UTF-16, swapping JIS-style code points for their CP932 look-alikes and three
 * control codes into ICU's arrangement. Decoding undoes the control swap and turns bad bytes into
 * U+FFFD through a callback. The length and position helpers decode with NextCodePoint and count
 * each code point by Cp932Width, without calling ICU.
 */
#include "core/common/Cp932.h"

#include <memory>
#include <mutex>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <vector>

namespace kivora {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's "windows-31j" is CP932 with the NEC and IBM extensions; a converter is not thread-safe,
// so each call opens a clone of one shared, lazily opened converter.
ConverterPtr OpenConverter() {
    // The converter is opened once per process under call_once. If the open fails, shared stays
    // null, and this call and every later one throw, because the once flag is already set.
    static std::once_flag once;
    static UConverter* shared = nullptr;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        shared = ucnv_open("windows-31j", &status);
        if (U_FAILURE(status)) shared = nullptr;
    });
    if (!shared) throw ETextEncodingError("ICU has no windows-31j converter");
    UErrorCode status = U_ZERO_ERROR;
    // A clone has its own conversion state and callbacks, so Encode and Cp932ToUtf8 can install
    // callbacks on it without touching the shared converter or other threads.
    UConverter* clone = ucnv_clone(shared, &status);
    if (U_FAILURE(status)) throw ETextEncodingError("cannot clone the windows-31j converter");
    return ConverterPtr(clone);
}

// JIS X 0208 code points as Unicode maps them, replaced by the ones CP932 uses for the same glyph.
char32_t ToCp932LookAlike(char32_t ch) {
    switch (ch) {
    case 0x301C: return 0xFF5E; // WAVE DASH -> FULLWIDTH TILDE
    case 0x2014: return 0x2015; // EM DASH -> HORIZONTAL BAR
    case 0x2212: return 0xFF0D; // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS
    case 0x2016: return 0x2225; // DOUBLE VERTICAL LINE -> PARALLEL TO
    case 0x00A2: return 0xFFE0;
    case 0x00A3: return 0xFFE1;
    case 0x00AC: return 0xFFE2;
    default: return ch;
    }
}

// ICU's windows-31j table follows the IBM PC convention for three control codes (byte 0x1A is U+001C,
// 0x1C is U+007F, 0x7F is U+001A); Windows maps them to themselves. These two functions turn ICU's
// side into the Windows one.
char32_t FromIcuControl(char32_t ch) {
    // Worked example: byte 0x1A decodes in ICU to U+001C, and this maps it back to U+001A.
    // ToIcuControl is its exact inverse, so passing a code point through both leaves it unchanged.
    switch (ch) {
    case 0x1C:
        return 0x1A;
    case 0x7F:
        return 0x1C;
    case 0x1A:
        return 0x7F;
    default:
        return ch;
    }
}

char32_t ToIcuControl(char32_t ch) {
    switch (ch) {
    case 0x1A:
        return 0x1C;
    case 0x1C:
        return 0x7F;
    case 0x7F:
        return 0x1A;
    default:
        return ch;
    }
}

std::u16string ToUtf16ForCp932(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The look-alike swap runs before the control swap on each decoded code point. For
        // example, U+001A becomes U+001C, which ICU's table then writes as byte 0x1A.
        char32_t ch = ToIcuControl(ToCp932LookAlike(NextCodePoint(text, pos)));
        // A code point above the BMP is split into a surrogate pair. U+1F600 minus 0x10000 is
        // 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (ch >= 0x10000) {
            ch -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(ch));
        }
    }
    return out;
}

// Decoding callback: every byte sequence that is no CP932 character becomes U+FFFD. ICU's default
// substitute gives U+001A for most of them, a control character that would end a CSV field and that
// XML cannot hold.
void ToReplacementChar(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return; // reset, close and clone need nothing
    static const UChar replacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    // The error is cleared just before this write, so ICU carries on with the following bytes
    // instead of stopping. One U+FFFD is written for each bad sequence ICU reports.
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

// Strict mode installs ICU's stop callback, so the first unmappable character makes
// ucnv_fromUChars fail and this returns nothing. Otherwise unmappable characters are written as
// the one-byte substitute "?".
std::optional<std::string> Encode(std::string_view text, bool strict) {
    auto conv = OpenConverter();
    UErrorCode status = U_ZERO_ERROR;
    if (strict) {
        ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    } else {
        ucnv_setSubstChars(conv.get(), "?", 1, &status);
    }
    const std::u16string utf16 = ToUtf16ForCp932(text);
    // The buffer leaves room for two CP932 bytes per UTF-16 unit plus a margin, and is cut to the
    // length ICU reports.
    std::string out(utf16.size() * 2 + 2, '\0');
    status = U_ZERO_ERROR;
    const int32_t len = ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                                        reinterpret_cast<const UChar*>(utf16.data()),
                                        static_cast<int32_t>(utf16.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(len));
    return out;
}

} // namespace

// Requires pos < s.size(). Example: C3 A9 gives extra 1 and ch 0x03, then (0x03 << 6) | 0x29 =
// U+00E9, and pos advances by 2. Every malformed case (bad lead byte, cut-off tail,
// non-continuation byte, overlong form, surrogate, value past U+10FFFF) moves pos by a single
// byte, so decoding resumes at the next byte.
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    int extra = 0;
    char32_t ch = 0;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2) {
        extra = 1;
        ch = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        ch = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0 && b0 <= 0xF4) {
        extra = 3;
        ch = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + static_cast<std::size_t>(extra) >= s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        ch = (ch << 6) | (byte(pos + i) & 0x3F);
    }
    const bool overlong = (extra == 2 && ch < 0x800) || (extra == 3 && ch < 0x10000);
    if (overlong || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return ch;
}

void AppendUtf8(std::string& out, char32_t ch) {
    // The form is chosen by range: below 0x80 one byte, below 0x800 two, below 0x10000 three,
    // otherwise four.
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

// Empty input returns before any converter is opened. Otherwise the bytes are decoded to UTF-16
// with the replacement callback, and the loop undoes the control swap and joins surrogate pairs
// while writing UTF-8.
std::string Cp932ToUtf8(std::string_view bytes) {
    if (bytes.empty()) return {};
    auto conv = OpenConverter();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), ToReplacementChar, nullptr, nullptr, nullptr, &status);
    std::vector<UChar> utf16(bytes.size() + 1);
    const int32_t n16 = ucnv_toUChars(conv.get(), utf16.data(), static_cast<int32_t>(utf16.size()),
                                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        throw ETextEncodingError("CP932 decoding failed");
    std::string out;
    out.reserve(static_cast<std::size_t>(n16) * 3);
    for (int32_t i = 0; i < n16; ++i) {
        char32_t ch = FromIcuControl(utf16[i]);
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < n16) {
            ch = 0x10000 + ((ch - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, ch);
    }
    return out;
}

std::string Utf8ToCp932(std::string_view text, Unmappable mode) {
    if (text.empty()) return {};
    auto result = Encode(text, mode == Unmappable::Strict);
    // This throws whenever Encode returns nothing, which in strict mode includes every unmappable
    // character.
    if (!result) throw ETextEncodingError("the text holds a character that Shift_JIS cannot hold");
    return *result;
}

std::optional<std::string> TryUtf8ToCp932(std::string_view text) {
    // Empty text gives an empty string, not nothing, so std::nullopt comes only from Encode.
    if (text.empty()) return std::string();
    return Encode(text, true);
}

int Cp932Width(char32_t ch) {
    // The width is decided from the code point alone, without asking ICU.
    if (ch < 0x80) return 1;
    if (ch >= 0xFF61 && ch <= 0xFF9F) return 1; // half-width katakana and signs
    return 2;
}

std::size_t Cp932Length(std::string_view text) {
    std::size_t n = 0, pos = 0;
    while (pos < text.size()) n += static_cast<std::size_t>(Cp932Width(NextCodePoint(text, pos)));
    return n;
}

std::size_t CharCount(std::string_view text) {
    std::size_t n = 0, pos = 0;
    // n rises once per NextCodePoint call, so each malformed byte counts as one character, the
    // same way the other helpers step.
    for (; pos < text.size(); ++n)
        NextCodePoint(text, pos);
    return n;
}

std::string LeftChars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count && pos < text.size(); ++i)
        NextCodePoint(text, pos);
    return std::string(text.substr(0, pos));
}

std::size_t Cp932OffsetOfChar(std::string_view text, std::size_t charIndex) {
    std::size_t offset = 0, pos = 0;
    for (std::size_t i = 0; i < charIndex && pos < text.size(); ++i)
        offset += static_cast<std::size_t>(Cp932Width(NextCodePoint(text, pos)));
    return offset;
}

// Example: for "aあb" (widths 1, 2, 1), offset 0 gives 0, offsets 1 and 2 give 1, offset 3 gives 2,
// and offset 4 or more gives the count 3.
std::size_t CharIndexOfCp932Offset(std::string_view text, std::size_t offset) {
    std::size_t index = 0, start = 0, pos = 0;
    while (pos < text.size()) {
        const std::size_t end = start + static_cast<std::size_t>(Cp932Width(NextCodePoint(text, pos)));
        if (offset < end) return index;
        start = end;
        ++index;
    }
    return index;
}

std::string LeftCp932Bytes(std::string_view text, std::size_t maxBytes) {
    std::size_t bytes = 0, pos = 0;
    while (pos < text.size()) {
        // The next character is decoded into a copy of pos, so pos stays at the end of the last
        // character that fits. Example: "aあ" with maxBytes 2 reaches 3 bytes at あ and returns "a".
        std::size_t next = pos;
        bytes += static_cast<std::size_t>(Cp932Width(NextCodePoint(text, next)));
        if (bytes > maxBytes) break;
        pos = next;
    }
    return std::string(text.substr(0, pos));
}

} // namespace kivora

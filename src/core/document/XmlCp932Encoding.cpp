#include "core/document/XmlCp932Encoding.h"

#include <array>
#include <cstdint>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unicode/ucnv.h>
#include <vector>

namespace kivora {

namespace {

// libxml2 calls an encoding handler once per buffer chunk through a plain function without any
// state of its own, so a chunk may end inside a double-byte character and an unmappable character
// must be reported at its exact input position. Both are simple with two lookup tables, built once
// from ICU's windows-31j converter (so the mapping stays ICU's); an ICU converter per chunk would
// need its state carried between calls, which the handler interface cannot do.
struct Cp932Tables {
    // Single bytes: the code point, or kLead for a lead byte, or kInvalid.
    std::array<char32_t, 256> single{};
    // Double bytes indexed by (lead << 8 | trail): the code point, 0 when unassigned.
    std::vector<char16_t> dbcs = std::vector<char16_t>(0x10000, 0);
    // BMP code point to CP932: one byte (< 0x100), two bytes (lead << 8 | trail), 0 when unmappable.
    std::vector<std::uint16_t> encode = std::vector<std::uint16_t>(0x10000, 0);
};

constexpr char32_t kLead = 0x110000;
constexpr char32_t kInvalid = 0x110001;

bool IsLeadByte(unsigned b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

std::unique_ptr<UConverter, ConverterCloser> OpenStrictConverter() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open("windows-31j", &status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU has no windows-31j converter");
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return conv;
}

// One CP932 character (1 or 2 bytes) to its code point, or 0 when ICU has no mapping for it.
char32_t DecodeOne(UConverter* conv, const char* bytes, int length) {
    UChar out[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(conv);
    const int32_t n = ucnv_toUChars(conv, out, 4, bytes, length, &status);
    return (U_SUCCESS(status) && n == 1) ? out[0] : 0;
}

std::uint16_t EncodeOne(UConverter* conv, char16_t ch) {
    char out[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(conv);
    const UChar in[1] = {ch};
    const int32_t n = ucnv_fromUChars(conv, out, 4, in, 1, &status);
    if (U_FAILURE(status) || n < 1 || n > 2) return 0;
    const auto b0 = static_cast<unsigned char>(out[0]);
    return n == 1 ? b0 : static_cast<std::uint16_t>(b0 << 8 | static_cast<unsigned char>(out[1]));
}

void FillDecodeTables(UConverter* conv, Cp932Tables& t) {
    for (unsigned b = 0; b < 256; ++b) {
        if (IsLeadByte(b)) {
            t.single[b] = kLead;
            continue;
        }
        const char byte = static_cast<char>(b);
        const char32_t ch = b == 0 ? 0 : DecodeOne(conv, &byte, 1);
        t.single[b] = (b == 0 || ch != 0) ? ch : kInvalid;
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLeadByte(lead)) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            t.dbcs[lead << 8 | trail] = static_cast<char16_t>(DecodeOne(conv, pair, 2));
        }
    }
}

void FillEncodeTable(UConverter* conv, Cp932Tables& t) {
    for (char32_t ch = 1; ch < 0x10000; ++ch) {
        if (ch >= 0xD800 && ch <= 0xDFFF) continue;
        t.encode[ch] = EncodeOne(conv, static_cast<char16_t>(ch));
    }
    // Code points that JIS-minded input methods produce for glyphs CP932 holds under another code
    // point; written as their CP932 look-alikes, like the rest of Kivora does.
    const std::pair<char32_t, char32_t> lookAlikes[] = {
        {0x301C, 0xFF5E}, {0x2014, 0x2015}, {0x2212, 0xFF0D}, {0x2016, 0x2225},
        {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2},
    };
    for (const auto& [from, to] : lookAlikes)
        if (t.encode[from] == 0) t.encode[from] = t.encode[to];
}

const Cp932Tables* g_tables = nullptr;
thread_local std::size_t t_unwritable = 0;

// CP932 bytes to UTF-8. Stops before a character that is cut at the chunk end or that does not fit
// the output; -2 reports a byte sequence that is no CP932 character.
int Cp932ToUtf8Chunk(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
    if (in == nullptr || *inlen <= 0) {
        *outlen = 0;
        if (inlen) *inlen = 0;
        return 0;
    }
    const Cp932Tables& t = *g_tables;
    const unsigned char* ip = in;
    const unsigned char* const iend = in + *inlen;
    unsigned char* op = out;
    unsigned char* const oend = out + *outlen;
    int result = 0;
    while (ip < iend) {
        const unsigned b = *ip;
        if (b < 0x80) {
            if (op >= oend) break;
            *op++ = static_cast<unsigned char>(b);
            ++ip;
            continue;
        }
        char32_t ch = t.single[b];
        int width = 1;
        if (ch == kLead) {
            if (ip + 1 >= iend) break;
            ch = t.dbcs[b << 8 | ip[1]];
            width = 2;
            if (ch == 0) ch = kInvalid;
        }
        if (ch == kInvalid) {
            result = -2;
            break;
        }
        const int need = ch < 0x800 ? 2 : 3;
        if (oend - op < need) break;
        if (need == 2) {
            *op++ = static_cast<unsigned char>(0xC0 | ch >> 6);
        } else {
            *op++ = static_cast<unsigned char>(0xE0 | ch >> 12);
            *op++ = static_cast<unsigned char>(0x80 | (ch >> 6 & 0x3F));
        }
        *op++ = static_cast<unsigned char>(0x80 | (ch & 0x3F));
        ip += width;
    }
    *outlen = static_cast<int>(op - out);
    *inlen = static_cast<int>(ip - in);
    return result == 0 ? *outlen : result;
}

// Decodes the UTF-8 character at ip (n bytes); 0 for a malformed or cut sequence (n = 0 when cut).
char32_t DecodeUtf8(const unsigned char* ip, const unsigned char* iend, int& n) {
    const unsigned b = *ip;
    n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (n == 1) return 0; // a stray continuation byte
    if (iend - ip < n) {
        n = 0;
        return 0;
    }
    char32_t ch = b & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        if ((ip[i] & 0xC0) != 0x80) return 0;
        ch = ch << 6 | (ip[i] & 0x3F);
    }
    return ch;
}

// UTF-8 to CP932. -2 reports a character CP932 cannot hold; *inlen then stands on it, and libxml2
// writes it as a character reference and goes on.
int Utf8ToCp932Chunk(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
    if (in == nullptr || *inlen <= 0) {
        *outlen = 0;
        if (inlen) *inlen = 0;
        return 0;
    }
    const Cp932Tables& t = *g_tables;
    const unsigned char* ip = in;
    const unsigned char* const iend = in + *inlen;
    unsigned char* op = out;
    unsigned char* const oend = out + *outlen;
    int result = 0;
    while (ip < iend) {
        if (*ip < 0x80) {
            if (op >= oend) break;
            *op++ = *ip++;
            continue;
        }
        int n = 0;
        const char32_t ch = DecodeUtf8(ip, iend, n);
        if (n == 0) break; // cut at the chunk end
        const std::uint16_t code = ch < 0x10000 ? t.encode[ch] : 0;
        if (code == 0) {
            ++t_unwritable;
            result = -2;
            break;
        }
        const int need = code < 0x100 ? 1 : 2;
        if (oend - op < need) break;
        if (need == 2) *op++ = static_cast<unsigned char>(code >> 8);
        *op++ = static_cast<unsigned char>(code & 0xFF);
        ip += n;
    }
    *outlen = static_cast<int>(op - out);
    *inlen = static_cast<int>(ip - in);
    return result == 0 ? *outlen : result;
}

// libxml2 looks registered handlers up by the upper-cased name before it tries iconv, so
// "Shift_JIS", "shift_jis" and "SHIFT_JIS" all find this one.
constexpr const char* kHandlerName = "SHIFT_JIS";
constexpr std::array<const char*, 8> kAliases = {"SHIFT-JIS", "WINDOWS-31J", "CP932",     "MS932",
                                                 "SJIS",      "X-SJIS",      "MS_KANJI", "CSSHIFTJIS"};

void RegisterHandler() {
    auto conv = OpenStrictConverter();
    static Cp932Tables tables;
    FillDecodeTables(conv.get(), tables);
    FillEncodeTable(conv.get(), tables);
    g_tables = &tables;

    xmlInitParser();
    static char name[] = "SHIFT_JIS";
    if (xmlNewCharEncodingHandler(name, Cp932ToUtf8Chunk, Utf8ToCp932Chunk) == nullptr)
        throw std::runtime_error("cannot register the Shift_JIS encoding handler");
    for (const char* alias : kAliases)
        xmlAddEncodingAlias(name, alias);
}

} // namespace

bool IsCp932EncodingName(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == kHandlerName) return true;
    for (const char* alias : kAliases)
        if (upper == alias) return true;
    return false;
}

std::size_t Cp932UnwritableCount() {
    return t_unwritable;
}

namespace {

// The replacement of an ASCII byte under the escaping, or an empty view when it stays as it is.
std::string_view EscapeOf(unsigned char b, XmlEscape escape) {
    if (escape == XmlEscape::None || b > '>') return {};
    switch (b) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '\r': return "&#13;";
    case '"': return escape == XmlEscape::Attribute ? "&quot;" : "";
    case '\n': return escape == XmlEscape::Attribute ? "&#10;" : "";
    case '\t': return escape == XmlEscape::Attribute ? "&#9;" : "";
    default: return {};
    }
}

} // namespace

bool AppendCp932(std::string& out, std::string_view utf8, XmlEscape escape, bool refs) {
    EnsureXmlLibraryReady();
    const auto* ip = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const iend = ip + utf8.size();
    while (ip < iend) {
        // Runs of plain ASCII are copied in one go.
        const auto* run = ip;
        while (ip < iend && *ip < 0x80 && EscapeOf(*ip, escape).empty())
            ++ip;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(ip - run));
        if (ip == iend) break;
        if (*ip < 0x80) {
            out += EscapeOf(*ip++, escape);
            continue;
        }
        int n = 0;
        const char32_t ch = DecodeUtf8(ip, iend, n);
        const std::uint16_t code = (n > 0 && ch < 0x10000) ? g_tables->encode[ch] : 0;
        if (code == 0) {
            if (!refs) return false;
            ++t_unwritable;
            out += "&#" + std::to_string(static_cast<std::uint32_t>(ch)) + ";";
        } else {
            if (code >= 0x100) out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        }
        ip += n > 0 ? n : 1;
    }
    return true;
}

bool Cp932CanWrite(std::string_view utf8) {
    EnsureXmlLibraryReady();
    const auto* ip = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const iend = ip + utf8.size();
    while (ip < iend) {
        if (*ip < 0x80) {
            ++ip;
            continue;
        }
        int n = 0;
        const char32_t ch = DecodeUtf8(ip, iend, n);
        if (n == 0 || ch >= 0x10000 || g_tables->encode[ch] == 0) return false;
        ip += n;
    }
    return true;
}

void EnsureXmlLibraryReady() {
    static std::once_flag once;
    std::call_once(once, RegisterHandler);
}

} // namespace kivora

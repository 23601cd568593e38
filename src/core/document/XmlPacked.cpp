/*
 * Reads and writes the packed container and the Base64 text. UnpackPacked checks the stated length
 * against a ceiling, then inflates into a string that grows in steps until it reaches that length.
 * PackData writes the same header, followed by the output of a single zlib compress call.
 * DecodeBase64 and EncodeBase64 share one alphabet; the decode table is built from it at compile
 * time.
 */
#include "core/document/XmlPacked.h"

#include <algorithm>
#include <array>
#include <zlib.h>

namespace kivora {

bool HasPackedMagic(std::string_view data, std::string_view magic) {
    return data.size() >= magic.size() && data.substr(0, magic.size()) == magic;
}

namespace {

// Reads bytes 8 to 15 with byte 15 most significant, and relies on the caller having checked for
// 16 bytes. For example, 0x10, 0x27 and then six zeros give 0x2710, which is 10000.
std::uint64_t StatedLength(std::string_view data) {
    std::uint64_t n = 0;
    for (int i = 7; i >= 0; --i)
        n = n << 8 | static_cast<unsigned char>(data[8 + static_cast<std::size_t>(i)]);
    return n;
}

// inflateEnd runs only after a successful inflateInit, and copying is barred so the same stream
// state is never ended twice.
struct Inflater {
    z_stream zs{};
    bool ready = false;
    Inflater() { ready = inflateInit(&zs) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&zs);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

} // namespace

std::optional<std::string> UnpackPacked(std::string_view data, std::uint64_t ceiling) {
    if (data.size() < kPackedHeaderSize) return std::nullopt;
    const std::uint64_t stated = StatedLength(data);
    if (stated > ceiling) return std::nullopt;
    Inflater inf;
    if (!inf.ready) return std::nullopt;
    std::string_view stream = data.substr(kPackedHeaderSize);
    inf.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    inf.zs.avail_in = static_cast<uInt>(stream.size()); // the ceiling keeps inputs far below 4 GiB

    // The output grows (doubling) only as the stream yields bytes, so a false length costs nothing.
    std::string out;
    const std::size_t target = static_cast<std::size_t>(stated);
    // A stated length of zero skips the loop and yields an empty string; a stream longer than
    // target simply stops being read at target.
    while (out.size() < target) {
        const std::size_t step =
            std::min<std::size_t>(target - out.size(), std::max<std::size_t>(out.size(), 1u << 16));
        const std::size_t before = out.size();
        out.resize(before + step);
        inf.zs.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        inf.zs.avail_out = static_cast<uInt>(step);
        const int rc = inflate(&inf.zs, Z_NO_FLUSH);
        // Trims the string back to what inflate actually wrote, so unused step space never reaches
        // the result.
        out.resize(before + step - inf.zs.avail_out);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) return std::nullopt; // damaged data, or cut short (Z_BUF_ERROR)
    }
    // The stated length is what the file promises; only that many bytes are taken.
    if (out.size() != target) return std::nullopt;
    return out;
}

std::string PackData(std::string_view magic, std::string_view bytes) {
    // A magic longer than four bytes is cut, and a shorter one is padded with zeros by the resize;
    // bytes 4 to 7 always stay zero.
    std::string out(magic.substr(0, 4));
    out.resize(kPackedHeaderSize, '\0');
    std::uint64_t n = bytes.size();
    for (std::size_t i = 0; i < 8; ++i, n >>= 8)
        out[8 + i] = static_cast<char>(n & 0xFF);
    // compressBound sizes the buffer for the worst case; compress reports the real size through
    // packedSize, which then trims the buffer.
    uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
    packed.resize(packedSize);
    return out + packed;
}

namespace {

// Base64 is small enough to write here; none of the libraries Kivora already links (libxml2, ICU,
// zlib) offers a decoder.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> MakeDecodeTable() {
    std::array<signed char, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return t;
}
constexpr auto kDecode = MakeDecodeTable();

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int count = 0;
    bool padded = false;
    for (const char c : text) {
        if (IsBlank(c)) continue;
        // Padding is noted but not counted, so missing or extra '=' is accepted, while any
        // alphabet character after one fails.
        if (c == '=') {
            padded = true;
            continue;
        }
        const int v = kDecode[static_cast<unsigned char>(c)];
        if (v < 0 || padded) return std::nullopt; // data after the padding is no Base64 either
        group = group << 6 | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<char>(group >> 16));
            out.push_back(static_cast<char>(group >> 8 & 0xFF));
            out.push_back(static_cast<char>(group & 0xFF));
            group = 0;
            count = 0;
        }
    }
    // The leftover characters carry 6, 12 or 18 bits: one cannot make a byte, two make one byte
    // and three make two. For "TWE" the group is 79236, giving 77 and 97, which is "Ma".
    if (count == 1) return std::nullopt;
    if (count == 2) out.push_back(static_cast<char>(group >> 4));
    if (count == 3) {
        out.push_back(static_cast<char>(group >> 10));
        out.push_back(static_cast<char>(group >> 2 & 0xFF));
    }
    return out;
}

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t g = static_cast<unsigned char>(bytes[i]) << 16 |
                                static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out.push_back(kAlphabet[g >> s & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    // One or two leftover bytes are zero-filled into a group. One byte gives two characters and
    // "=", two bytes give three characters and "=", so "Ma" becomes "TWE=".
    if (rest > 0) {
        std::uint32_t g = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) g |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[g >> 18 & 0x3F]);
        out.push_back(kAlphabet[g >> 12 & 0x3F]);
        out.push_back(rest == 2 ? kAlphabet[g >> 6 & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

} // namespace kivora

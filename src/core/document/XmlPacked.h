#pragma once
// Packed data of XML files: a 16-byte header ("PXML" or "PBIN", unpacked length little-endian at
// offset 8) followed by a zlib stream, and the Base64 text that carries binary data in elements.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivora {

// The most any packed file or packed binary value may unpack to.
inline constexpr std::uint64_t kPackedCeiling = 256ull << 20;

inline constexpr std::size_t kPackedHeaderSize = 16;

// True when data begins with the four bytes of magic ("PXML" or "PBIN").
bool HasPackedMagic(std::string_view data, std::string_view magic);

// Unpacks data that begins with a packed header. The stated length is not trusted: the stream is
// inflated in steps and fails when it ends short of that length or the length exceeds the ceiling.
// Nothing when the header is cut or the stream is damaged.
std::optional<std::string> UnpackPacked(std::string_view data, std::uint64_t ceiling = kPackedCeiling);

// Builds packed data (header with magic and length, then the zlib stream).
std::string PackData(std::string_view magic, std::string_view bytes);

// Base64 (RFC 4648 alphabet) to bytes; blanks and line breaks are skipped. Nothing for a character
// outside the alphabet or a dangling single character.
std::optional<std::string> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);

} // namespace kivora

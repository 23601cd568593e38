#pragma once
// Whole-file reads with a size ceiling, and writes that replace a file atomically.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kivora {

// The file's bytes; EXMLFileError naming the file when it cannot be opened or read, is no regular
// file, or is larger than the ceiling.
std::string ReadWholeFile(const std::filesystem::path& path, std::uint64_t ceiling);

// Writes a new file beside the target, flushes it to disk and renames it over the target (keeping
// the target's permissions). On failure the target is left as it was, the new file is removed, and
// EXMLFileError names the target.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace kivora

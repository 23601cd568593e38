// Access import: any bytes as an .mdb file either import or give an error; neither way leaves a
// ".part" or ".ldb" file beside the output, and a failed import leaves no output at all.
#include "core/plandb/MdbImport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("kivora-fuzz-mdb-" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

void Write(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kivora;
    const fs::path mdb = Folder() / "in.mdb";
    const fs::path out = Folder() / "out.db";
    std::error_code ec;
    fs::remove(out, ec);
    Write(mdb, data, size);
    bool imported = true;
    try {
        ImportMdbFile(mdb, out);
    } catch (const EDbError&) {
        imported = false;
    }
    if (Exists(Folder() / "out.db.part") || Exists(Folder() / "out.db.ldb") || Exists(Folder() / "out.ldb") ||
        Exists(Folder() / "in.ldb") || Exists(out) != imported)
        std::abort();
    fs::remove(out, ec);
    return 0;
}

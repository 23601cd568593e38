// A file through TXMLTag::LoadPackedFile, packed ("PXML" header and zlib stream) or plain.
#include "core/document/UnitXMLTag.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kivora;
    static const std::string path = "/tmp/kivora-fuzz-packed-" + std::to_string(::getpid()) + ".dat";
    std::remove(path.c_str()); // a fresh file each time: rewriting a truncated one makes ext4 flush it
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    TXMLTag xml;
    try {
        xml.LoadPackedFile(path);
        (void)xml.SaveToBytes();
    } catch (const EXMLEncryptionFormatError&) {
    } catch (const EXMLParseError&) {
    }
    std::remove(path.c_str());
    return 0;
}

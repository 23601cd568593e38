/*
 * Writes the open schedule as Microsoft Project XML to another file.
 */
#include "core/app/MspdiExport.h"

#include "core/document/XmlSafeFile.h"
#include "core/exchange/Mspdi.h"

#include <stdexcept>

namespace kivora {

void ExportMspdi(TCoEditWorkspace& ws, const std::filesystem::path& path) {
    std::error_code ec;
    // Comparing by file identity also catches other spellings of the open file's path; a path that
    // does not exist yet compares as not equivalent.
    if (ws.Lock().Held() && std::filesystem::equivalent(ws.Lock().Path(), path, ec))
        throw std::runtime_error(
            "開いている工程表のファイルには書き出せません。別の名前を指定してください。");
    const std::string title = CoverTexts(ws.Model(), ws.Summary()).contractName;
    WriteFileAtomically(path, MspdiBytes({ws.Model(), ws.Summary(), ws.Suppressions(), title}));
}

} // namespace kivora

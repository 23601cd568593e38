#pragma once
// "Microsoft Project XML出力": the open schedule written as Microsoft Project XML.
#include "core/app/CoEditWorkspace.h"

#include <filesystem>

namespace kivora {

// Writes the workspace's recomputed schedule to path, atomically. Raises with the reason when the
// file cannot be written, and refuses the open document's own file, which it would destroy.
void ExportMspdi(TCoEditWorkspace& ws, const std::filesystem::path& path);

} // namespace kivora

#pragma once
// Opening a schedule document for a kivora-cli command and saving it back: the document opened as
// the editor opens it, in the chosen view mode and recomputed in full.
#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "core/app/CoEditWorkspace.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace kivora::cli {

// Opens file, selects the view mode when one is given and recomputes; a refusal becomes the
// command's error.
inline void OpenRecomputed(TCoEditWorkspace& ws, const CliPrompt& prompt, const std::filesystem::path& file,
                           std::optional<int> mode = std::nullopt) {
    if (!ws.OpenDocument(file)) throw prompt.Refusal(file.string() + " を開けません。");
    if (mode) ws.Model().SelectMode(static_cast<std::uint8_t>(*mode));
    ws.Recompute();
}

// Writes the lines back and saves the document to out: through the held lock when out is the
// opened file, else as a new file that records its own name.
inline void SaveTo(TCoEditWorkspace& ws, const CliPrompt& prompt, const std::filesystem::path& out) {
    std::error_code ec;
    const bool same = ws.Lock().Held() && std::filesystem::equivalent(ws.Lock().Path(), out, ec);
    if (same && ws.ReadOnly()) throw CommandError(out.string() + " is read-only or open elsewhere");
    if (!ws.WriteDocument(out, false)) throw prompt.Refusal(out.string() + " に保存できません。");
}

} // namespace kivora::cli

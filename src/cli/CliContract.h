#pragma once
// The workspace of a command that builds a new document, started with the files beside the
// program, and the contract form such a document is confirmed with, as read from its source.
#include "cli/CliPrompt.h"
#include "core/app/CoEditWorkspace.h"
#include "core/schedule/ContractForm.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kivora::cli {

// The workspace started as the editor starts, with the files of dataDir (when given) standing
// beside the program.
inline void StartWorkspace(TCoEditWorkspace& ws, const CliPrompt& prompt, const std::string& dataDir) {
    namespace fs = std::filesystem;
    const fs::path program = dataDir.empty() ? ProgramPath() : fs::path(dataDir) / ProgramPath().filename();
    if (!ws.Initialise(program)) throw prompt.Refusal("the files beside the program are incomplete");
}

// Selects the list item that is the name, or holds it; false when none does.
inline bool SelectByName(const std::vector<std::string>& items, const std::string& name,
                         const std::function<bool(int)>& select) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == name) return select(static_cast<int>(i));
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].find(name) != std::string::npos) return select(static_cast<int>(i));
    return false;
}

// The contract form as read, with the two choices a source file cannot give (empty: as preset).
inline bool ConfirmContractAsRead(TContractForm& form, const std::string& bureau, const std::string& type,
                                  CliPrompt& prompt) {
    if (!bureau.empty() &&
        !SelectByName(form.BureauItems(), bureau, [&](int i) { return form.SelectBureau(i); }))
        throw CommandError("整備局 " + bureau + " is not in the list");
    if (!type.empty() && !SelectByName(form.TypeItems(), type, [&](int i) { return form.SelectType(i); }))
        throw CommandError("対象工事区分 " + type + " is not in the list");
    return form.Confirm(prompt);
}

} // namespace kivora::cli

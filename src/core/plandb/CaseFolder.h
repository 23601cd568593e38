#pragma once
// Registering every schedule file of a folder tree as a case: the files are opened one after the
// other in the chosen schedule, the registration form filled from each, and each registered
// without the overwrite question; a file that fails is skipped.
#include "core/common/Prompt.h"
#include "core/plandb/AssistDatabases.h"
#include "core/plandb/CaseRegisterForm.h"
#include "core/plandb/CaseRegistration.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivora {

inline constexpr std::string_view kCaseFolderModifiedQuestion =
    "データは更新されています。保存せずに終了してよろしいですか？";
inline constexpr std::string_view kCaseFolderModeQuestion = "登録対象とする工程を選択してください。";
inline constexpr std::string_view kCaseFolderDone = "事例データの一括登録は終了しました。";

// The schedules offered for a bulk registration and the open modes they select: 発注工程 0,
// 実施工程 3, 実績工程 4.
const std::vector<std::string>& CaseFolderModeNames();
std::uint8_t CaseFolderOpenMode(int choice);

// The questions before a bulk registration: a modified document may be dropped (Yes), then the
// schedule to register. None when the user stops.
std::optional<std::uint8_t> AskCaseFolderMode(IPrompt& prompt, bool documentModified);

// The "*.xml" files of the folder (by name; the extension in any case), then those of each
// subfolder (by name) in the same way, recursively. Symbolic links inside the tree are not
// followed, so each file is listed once and nothing outside the tree is read.
std::vector<std::filesystem::path> CaseFolderFiles(const std::filesystem::path& folder);

// What the bulk registration needs from around it: the opening of a document into the workspace
// whose model it then reads, and the showing of the form and of progress.
class ICaseFolderHost {
public:
    virtual ~ICaseFolderHost() = default;
    // Opens the file with the open mode; false when refused (the reason has been shown).
    virtual bool Open(const std::filesystem::path& file, std::uint8_t openMode) = 0;
    // Why the last Open refused, when the host's own prompt showed it; empty when not known.
    virtual std::string Refusal() const { return {}; }
    virtual TScheduleModel& Model() = 0;
    // Before each file.
    virtual void Progress(const std::filesystem::path&, int /*index*/, int /*count*/) {}
    // The form has been filled from the opened document.
    virtual void Show(const TCaseRegisterForm&) {}
};

// The reason of a file that could not be opened and gave none.
inline constexpr std::string_view kCaseFolderNotOpened = "工程表ファイルとして開けません。";

struct TCaseFolderEntry {
    std::filesystem::path file;
    std::int64_t dNo = 0;
    bool replaced = false; // a case with the same header values was overwritten
};

struct TCaseFolderReport {
    std::vector<TCaseFolderEntry> registered;
    std::vector<std::pair<std::filesystem::path, std::string>> skipped; // file, reason
};

// Registers the files in order (quiet); the bureau comes from the path when the document names
// none. Ends with the information "事例データの一括登録は終了しました。".
TCaseFolderReport RegisterCaseFiles(const std::vector<std::filesystem::path>& files, std::uint8_t openMode,
                                    TCaseRegisterForm& form, TtTaikeiList& standard,
                                    const TAssistDbPlace& place, IPrompt& prompt, ICaseFolderHost& host);

} // namespace kivora

#pragma once
// TCoEditWorkspace: the one schedule document the editor works on, with its file lock, its model
// (tree, lines, history, view mode), the document's restriction and suppression lists, the
// settings and lookup tables read at start-up, and the open, adopt, save and close operations.
#include "core/app/AssistServerForm.h"
#include "core/app/FileLock.h"
#include "core/app/WorkFolder.h"
#include "core/calendar/CalendarData.h"
#include "core/calendar/CoHolidayList.h"
#include "core/calendar/CoRestdayList.h"
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"
#include "core/plandb/UnitDbMDB.h"
#include "core/schedule/Lookups.h"
#include "core/schedule/PeriodCalc.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/ScheduleSummary.h"
#include "core/settings/CoDisplaySettings.h"
#include "core/settings/IniFile.h"
#include "core/settings/Options.h"
#include "core/settings/QKResource.h"
#include "core/settings/RegistryStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kivora {

// The flags of the settings file's section "設定" and the texts of its section "メール".
struct TWorkspaceSettings {
    bool detailPanel = true;        // "工事詳細情報"
    bool overwriteConfirm = true;   // "上書き確認"
    bool showFileName = true;       // "ファイル名表示"
    bool planRegistration = false;  // "工程表登録機能"
    bool caseRegistration = false;  // "工程事例登録機能"
    bool sameBureauOnly = false;    // "整備局判定"
    bool provisionalImport = false; // "暫定版読込"
    bool workbookImport = false;    // "工程表読込"
    bool actualImport = false;      // "実工程データ・日報情報読込"
    bool breakdownExport = false;   // "工種体系・数量情報出力"
    bool weatherImport = false;     // "気象データ取込"
    bool mailSubmission = false;    // "メール提出機能"
    std::string mailTo;             // "宛先"
    std::string mailCc;             // "CC"
    std::string mailBcc;            // "BCC"
    std::string mailBodyFile;       // "本文": path of the body template
    TAssistServer assistServer;     // section "工程表アシスト": the server of the plan and case databases

    // The defaults, then the values the file gives (a file that does not exist gives none).
    static TWorkspaceSettings Read(const TIniFile& file);
    bool operator==(const TWorkspaceSettings&) const = default;
};

// The database files beside the program: SQLite files with the base names of the original
// Access databases.
struct TDatabasePaths {
    std::filesystem::path standardPlans; // "工程表標準工事.db"
    std::filesystem::path planAssist;    // "工程表アシスト.db"
    std::filesystem::path cases;         // "工程事例データ.db"
    std::filesystem::path dailyOutputs;  // "SekouNichi.db"
};

// What the workspace needs from the windows around it.
class IWorkspaceUi {
public:
    virtual ~IWorkspaceUi() = default;
    // The save-file dialog "工程計画情報を保存" preset with the name; none when cancelled.
    virtual std::optional<std::filesystem::path> ChooseSavePath(const std::string& presetName) = 0;
    // The file manager showing the file (nothing where there is none).
    virtual void RevealFile(const std::filesystem::path&) {}
    // The desktop's mail program composing the "mailto:" address; false when none could be started.
    virtual bool OpenMailTo(const std::string&) { return false; }
};

class TCoEditWorkspace {
public:
    static constexpr std::string_view kDailyOutputDatabase = "SekouNichi.db";
    static constexpr std::string_view kStandardPlanDatabase = "工程表標準工事.db";
    static constexpr std::string_view kPlanAssistDatabase = "工程表アシスト.db";
    static constexpr std::string_view kCaseDatabase = "工程事例データ.db";

    // configHome: the per-user configuration folder of the settings store (UserConfigHome() for
    // the program; a folder of its own for each test).
    TCoEditWorkspace(IPrompt& prompt, std::filesystem::path configHome, IWorkspaceUi* ui = nullptr);
    TCoEditWorkspace(const TCoEditWorkspace&) = delete;
    TCoEditWorkspace& operator=(const TCoEditWorkspace&) = delete;

    // Starts the work folder, loads the parameter file with its calendar tables, the options, the
    // settings file, the default lists and the lookup tables, and checks the files beside the
    // program; false when the program cannot run (the message has been shown). program: the
    // program's file, whose folder and name locate the files beside it.
    bool Initialise(const std::filesystem::path& program = ProgramPath());

    // Opens a schedule file (open mode 0, 3 or 4); false when refused, the previous document kept.
    bool OpenDocument(const std::filesystem::path& path, std::uint8_t openMode = 0);
    // Takes a document that an import built (change count 0, no lock, modified).
    void AdoptDocument(const TXMLTag& built);
    // Saves to the file held, else through the save dialog. confirmOverwrite: ask "上書き確認"'s
    // question first (not when the user has just answered Yes to saving the changes).
    void SaveDocument(bool confirmOverwrite = true);
    void SaveDocumentAs();
    // False when the write failed (the message has been shown and the document stays modified).
    bool WriteDocument(const std::filesystem::path& path, bool asCopy);
    void SetModified(bool on) { model_.SetModified(on); }
    bool Modified() const { return model_.Modified(); }
    // Counts the changes that may leave the model and the document apart (a recomputation, values
    // written into the document); whoever keeps a copy of the document compares it to know whether
    // the copy may still match.
    std::uint64_t Revision() const { return revision_; }
    void Touch() { ++revision_; }
    // True when the document may be dropped (the window closed, another document opened): asks
    // whether to save a modified one; Yes saves, and a save that did not happen keeps it.
    bool QueryClose();

    void UpdateStatusText();
    const std::string& StatusText() const { return statusText_; }

    TXMLTag& Document() { return doc_; }
    TScheduleModel& Model() { return model_; }
    bool ReadOnly() const { return lock_.Held() && lock_.ReadOnly(); }
    bool HasDocument() const { return hasDocument_; }
    std::int32_t ChangeCount() const { return model_.View().changeCount; }
    const TFileLock& Lock() const { return lock_; }
    TWorkspaceSettings& Settings() { return settings_; }
    const TQKResource& Parameters() const { return resource_; }
    const TCalendarTables& CalendarTables() const { return calendar_; }
    const TOptions& Options() const { return options_; }
    // The per-user store of options and window placements.
    const TRegistryStore& Store() const { return store_; }
    // Reads the options again from the store (before each file dialog: another window or run may
    // have changed them; a folder that has gone reads as the documents folder) and returns them.
    const TOptions& ReloadOptions();
    // Writes the options to the store (when the program closes).
    void WriteOptionsBack();
    // The settings file beside the program found by Initialise; empty before (no file).
    const std::filesystem::path& SettingsFilePath() const { return settingsPath_; }
    // The settings file as it stands on disk now (empty when there is none); changes the user may
    // not write to it go to the user's copy under the workspace's configuration folder.
    TIniFile SettingsFile() const;
    // Keeps the folder of an opened or saved document as the start folder of Open and Save as
    // ("DefEtcIOFolder"); a store that cannot be written is warned about, nothing more.
    void RememberDocumentFolder(const std::filesystem::path& folder);
    const TDatabasePaths& Databases() const { return databases_; }
    // Where the plan and case databases live: the server the settings name (its password from the
    // secret store when one answers, else libpq's password file), else the program's folder.
    TAssistDbPlace AssistPlace(ISecretStore* secrets = nullptr) const;
    // The plan and case databases written during the run, compacted when the program ends.
    TMDbFileList& WrittenDatabases() { return writtenDatabases_; }
    const TWorkFolder& WorkFolder() const { return workFolder_; }
    // The mail body template's lines (from the settings file's "メール"/"本文").
    const std::vector<std::string>& MailBody() const { return mailBody_; }
    // Post-save submission is offered only with an address and a template of at least one line.
    bool MailArmed() const { return !settings_.mailTo.empty() && !mailBody_.empty(); }
    // "ParamInfo"/"SystemName" when not blank, else the product name.
    const std::string& Caption() const { return caption_; }
    const TTAbList& ConstructionTypes() const { return types_; }
    const TSbkList& Bureaus() const { return bureaus_; }
    // The document's 制限制約ブロック and 休日ブロック.
    TCoRestday_List& Restrictions() { return restrictions_; }
    TCoHoliday_List& Suppressions() { return suppressions_; }

    // The full recomputation of the edited schedule: the links' both ends, the line rows, the
    // periods and the summary, with the document's restriction and suppression lists as they stand.
    void Recompute();
    // Before a command rewrites the document's breakdown: the sheet's lines and the restriction and
    // suppression lists are written into the document.
    void SyncDocument();
    // After it: the lists are read back from the document, the tree and the lines rebuilt and the
    // schedule recomputed; the document is modified.
    void ReloadDocument();
    const TScheduleSummary& Summary() const { return summary_; }
    const TDocumentLists& Lists() const { return lists_; }
    // The day display and colours in force: the settings file's, then the open document's.
    TCoDisplaySettings& Display() { return display_; }
    const TCoDisplaySettings& Display() const { return display_; }

private:
    bool LoadParameters(const std::filesystem::path& program);
    bool CheckDatabases(const std::filesystem::path& folder);
    bool LoadLookups(const std::filesystem::path& folder);
    void LoadMailBody(const std::filesystem::path& folder);
    void OfferSubmission(const std::filesystem::path& written);
    TCoListDefaults ListDefaults() const { return {&store_, resource_.SettingsRootKey()}; }
    void ReadDocumentLists();
    void WriteDocumentLists();

    IPrompt& prompt_;
    IWorkspaceUi* ui_;
    TXMLTag doc_;
    TScheduleModel model_{doc_};
    TFileLock lock_;
    TWorkspaceSettings settings_;
    TWorkFolder workFolder_;
    std::filesystem::path configHome_; // the per-user configuration folder
    TRegistryStore store_;             // the per-user store: options and the default lists
    TQKResource resource_;
    TCalendarTables calendar_;
    TOptions options_;
    TDatabasePaths databases_;
    TMDbFileList writtenDatabases_;
    std::filesystem::path settingsPath_;
    std::string caption_ = "Kivora";
    std::vector<std::string> mailBody_;
    TTAbList types_;
    TSbkList bureaus_;
    TCoRestday_List restrictions_;
    TCoHoliday_List suppressions_;
    TDocumentLists lists_;
    TCoDisplaySettings display_;
    TScheduleSummary summary_;
    std::string statusText_;
    bool hasDocument_ = false;
    std::uint64_t revision_ = 0;
};

// After the cover was written (contract dialog, rate transfer): the 準備工 and 後片付け工 lines of the
// model take their 施工日数 as standard days, asking about period 1 as an edit on the sheet does.
void ReloadChainDays(TCoEditWorkspace& ws, IPrompt& prompt);

} // namespace kivora

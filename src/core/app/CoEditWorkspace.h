#pragma once
// TCoEditWorkspace: the one schedule document the editor works on, with its file lock, its model
// (tree, lines, history, view mode), the document's restriction and suppression rows and the
// lookup tables, and the open, adopt, save and close operations.
#include "core/app/FileLock.h"
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"
#include "core/schedule/Lookups.h"
#include "core/schedule/ScheduleModel.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kivora {

// The flags of the settings file's section "設定" that the workspace uses.
struct TWorkspaceSettings {
    bool detailPanel = true;      // "工事詳細情報"
    bool overwriteConfirm = true; // "上書き確認"
    bool showFileName = true;     // "ファイル名表示"
};

// What the workspace needs from the windows around it.
class IWorkspaceUi {
public:
    virtual ~IWorkspaceUi() = default;
    // The save-file dialog "工程計画情報を保存" preset with the name; none when cancelled.
    virtual std::optional<std::filesystem::path> ChooseSavePath(const std::string& presetName) = 0;
};

class TCoEditWorkspace {
public:
    static constexpr std::string_view kDailyOutputDatabase = "SekouNichi.db";

    TCoEditWorkspace(IPrompt& prompt, IWorkspaceUi* ui = nullptr);
    TCoEditWorkspace(const TCoEditWorkspace&) = delete;
    TCoEditWorkspace& operator=(const TCoEditWorkspace&) = delete;

    // Checks the files beside the program and loads the lookup tables; false when the program
    // cannot run (the message has been shown). The parameter-file load is passed in by the caller.
    bool Initialise(const std::filesystem::path& programFolder,
                    const std::function<bool()>& loadParameters = {});

    // Opens a schedule file (open mode 0, 3 or 4); false when refused, the previous document kept.
    bool OpenDocument(const std::filesystem::path& path, std::uint8_t openMode = 0);
    // Takes a document that an import built (change count 0, no lock, modified).
    void AdoptDocument(const TXMLTag& built);
    void SaveDocument();
    void SaveDocumentAs();
    // False when the write failed (the message has been shown and the document stays modified).
    bool WriteDocument(const std::filesystem::path& path, bool asCopy);
    void SetModified(bool on) { model_.SetModified(on); }
    bool Modified() const { return model_.Modified(); }
    // True when the window may close.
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
    const TTAbList& ConstructionTypes() const { return types_; }
    const TSbkList& Bureaus() const { return bureaus_; }
    // The document's 制限制約ブロック and 休日ブロック rows, kept as stored until the calendar
    // lists take them over.
    std::vector<std::string>& RestrictionRows() { return restrictions_; }
    std::vector<std::string>& SuppressionRows() { return suppressions_; }

    // Rows for a document without 制限制約ブロック / 休日ブロック (the settings store's defaults).
    std::function<std::vector<std::string>()> defaultRestrictions;
    std::function<std::vector<std::string>()> defaultSuppressions;

private:
    void ReadDocumentLists();
    void WriteDocumentLists();

    IPrompt& prompt_;
    IWorkspaceUi* ui_;
    TXMLTag doc_;
    TScheduleModel model_{doc_};
    TFileLock lock_;
    TWorkspaceSettings settings_;
    TTAbList types_;
    TSbkList bureaus_;
    std::vector<std::string> restrictions_;
    std::vector<std::string> suppressions_;
    std::string statusText_;
    bool hasDocument_ = false;
};

} // namespace kivora

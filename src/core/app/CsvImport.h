#pragma once
// The command "CSVデータ読込": a reference CSV read as a new document (confirmed through the
// contract form and adopted) or merged into the open document, with the daily outputs filled from
// the daily-output database.
#include "core/app/CoEditWorkspace.h"
#include "core/exchange/ReferenceCsv.h"
#include "core/plandb/DailyOutputs.h"

#include <filesystem>
#include <functional>

namespace kivora {

// The form of the dialog "CSVデータの読込方法を選択してください。": 新規 (preselected) or 更新, and
// "対象外の既存工種を削除する", which only 更新 enables.
class TCsvImportChoiceForm {
public:
    static constexpr std::string_view kCaption = "CSVデータの読込方法を選択してください。";
    static constexpr std::string_view kNew = "新規設計書として開く";
    static constexpr std::string_view kUpdate = "現在の設計書を更新する";
    static constexpr std::string_view kDelete = "対象外の既存工種を削除する";

    bool Update() const { return update_; }
    void SetUpdate(bool on) { update_ = on; }
    bool DeleteEnabled() const { return update_; }
    // The check box keeps its state while disabled; it counts only with 更新.
    void SetDelete(bool on) { delete_ = on; }
    bool DeleteChecked() const { return delete_; }
    bool DeleteUnmatched() const { return update_ && delete_; }

private:
    bool update_ = false;
    bool delete_ = false;
};

// Whether the command asks how to read: only with an open, editable document.
bool CsvImportAsks(TCoEditWorkspace& ws);
// The command acts only while the order schedule is shown (view modes 0 to 2).
bool CsvImportAvailable(TCoEditWorkspace& ws);

// The contract form shown for a new document (no lines yet); true when the user confirmed it.
using TContractConfirm = std::function<bool(TXMLTag& built)>;

// 新規: reads the file, lets the user confirm the contract data, fills the daily outputs and adopts
// the document. False when the file was refused (the message has been shown) or the form cancelled;
// the open document then stays as it was.
bool ImportCsvAsNew(TCoEditWorkspace& ws, const std::filesystem::path& file, IPrompt& prompt,
                    const TContractConfirm& confirm, TMDbCacheList& cache);

// 更新: reads the file into a document of its own, checks it against the open one (the messages
// and questions of the checks go to the prompt), merges it and recomputes. False when refused.
bool UpdateFromCsv(TCoEditWorkspace& ws, const std::filesystem::path& file, bool deleteUnmatched,
                   IPrompt& prompt, TMDbCacheList& cache, const TMergeProgress& progress = {});

} // namespace kivora

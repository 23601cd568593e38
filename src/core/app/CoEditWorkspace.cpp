/*
 * Handles the workspace's start-up and the life of its one document. Initialise runs a fixed
 * chain: the work folder, the parameter file with its calendar tables, the options, the settings
 * file, the default lists, the mail body, the databases and the lookup tables; any failure stops
 * start-up after a message. OpenDocument and AdoptDocument both replace the XML document and reset
 * the model, read the document's lists and display settings, rebuild and call Recompute. They
 * differ only in the lock and the modified state they leave. Saving always ends in WriteDocument,
 * which first writes the model's lines and the lists into the XML. Touch marks each point where
 * the model and the document may drift apart.
 */
#include "core/app/CoEditWorkspace.h"

#include "core/app/DocumentFormat.h"
#include "core/app/MailSubmission.h"
#include "core/common/Cp932.h"
#include "core/document/FormatVersion.h"
#include "core/document/ScheduleSchema.h"
#include "core/document/XmlSafeFile.h"
#include "core/plandb/PlanTables.h"
#include "core/schedule/LineCalc.h"
#include "core/schedule/Links.h"
#include "core/schedule/ScheduleRecalc.h"
#include "core/settings/CoDisplaySettings.h"
#include "core/settings/SettingsPaths.h"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kivora {
namespace {

// Asked by QueryClose with Cancel as the default answer.
constexpr std::string_view kAskSave = "データは更新されています。保存しますか？";
constexpr std::string_view kWriteError = "工程表データの書き込みエラーが発生しました。\r\n書き込み禁止状態ま"
                                         "たは他の利用者が居ないか確認をしてください。";

constexpr std::string_view kSettingsSection = "設定";
constexpr std::string_view kMailSection = "メール";

// True, after showing message, when path is not a regular file, including when its status cannot
// be read (the error code is dropped). message needs one "{}" for the file name, since
// fmt::runtime fills it at run time.
bool MissingFile(IPrompt& prompt, const std::filesystem::path& path, std::string_view message) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return false;
    prompt.Error(fmt::format(fmt::runtime(message), path.filename().string()));
    return true;
}

// The lines of a CP932 text file, split at CR LF or LF; a final line end adds no empty line.
// A file that cannot be read (or is no regular file, or too large) gives no lines.
std::vector<std::string> ReadTextLines(const std::filesystem::path& path) {
    // 1 << 20 is 1,048,576 bytes. ReadWholeFile reports a file it cannot or will not read with a
    // runtime_error, and that gives an empty list.
    constexpr std::uint64_t kCeiling = 1u << 20;
    std::string bytes;
    try {
        bytes = ReadWholeFile(path, kCeiling);
    } catch (const std::runtime_error&) {
        return {};
    }
    // The text is converted before it is split, so the line ends are looked for in the UTF-8 text.
    std::string utf8 = Cp932ToUtf8(bytes);
    std::vector<std::string> lines;
    std::istringstream text(utf8);
    // getline consumes each LF and yields no line after a final one, so "a\r\nb\r\n" gives {"a",
    // "b"} once the CR is stripped.
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

TWorkspaceSettings TWorkspaceSettings::Read(const TIniFile& file) {
    TWorkspaceSettings s;
    // Each key falls back to the field's current value, so a key the file lacks keeps the struct's
    // default.
    const auto flag = [&](std::string_view key, bool& value) {
        value = file.ReadBool(kSettingsSection, key, value);
    };
    flag("工事詳細情報", s.detailPanel);
    flag("上書き確認", s.overwriteConfirm);
    flag("ファイル名表示", s.showFileName);
    flag("工程表登録機能", s.planRegistration);
    flag("工程事例登録機能", s.caseRegistration);
    flag("整備局判定", s.sameBureauOnly);
    flag("暫定版読込", s.provisionalImport);
    flag("工程表読込", s.workbookImport);
    flag("実工程データ・日報情報読込", s.actualImport);
    flag("工種体系・数量情報出力", s.breakdownExport);
    flag("気象データ取込", s.weatherImport);
    flag("メール提出機能", s.mailSubmission);
    s.mailTo = file.ReadString(kMailSection, "宛先");
    s.mailCc = file.ReadString(kMailSection, "CC");
    s.mailBcc = file.ReadString(kMailSection, "BCC");
    s.mailBodyFile = file.ReadString(kMailSection, "本文");
    s.assistServer = ReadAssistServer(file);
    return s;
}

// configHome_ is declared before store_, so it takes its copy before the argument is moved into
// store_. Reordering those members would leave configHome_ empty. The empty document built here
// lets the model be used before any Open.
TCoEditWorkspace::TCoEditWorkspace(IPrompt& prompt, std::filesystem::path configHome, IWorkspaceUi* ui)
    : prompt_(prompt), ui_(ui), configHome_(configHome), store_(std::move(configHome)) {
    doc_.NewDocument();
    model_.ResetView({0, 0});
    model_.BuildTree();
}

bool TCoEditWorkspace::Initialise(const std::filesystem::path& program) {
    const std::filesystem::path folder = program.parent_path();
    // Start fills reason with the text shown in the message.
    if (std::string reason; !workFolder_.Start(reason)) {
        prompt_.Error(fmt::format("作業フォルダ({})を作成できません。", reason));
        return false;
    }
    if (!LoadParameters(program)) {
        prompt_.Error(kBadSystemSettingsMessage);
        return false;
    }
    // Comes after LoadParameters, because the options' root key comes from the parameter file.
    options_ = ReadOptions(store_, resource_.SettingsRootKey());
    settingsPath_ = FindSettingsFile(program, configHome_);
    // The same settings file feeds the flags and the display settings; no document is passed
    // because none is open yet.
    const TIniFile settingsFile = SettingsFile();
    settings_ = TWorkspaceSettings::Read(settingsFile);
    ReadDisplaySettings(display_, &settingsFile, nullptr);
    // The restriction defaults are read before the suppression defaults (both migrate one old key).
    restrictions_.LoadDefaults(ListDefaults());
    suppressions_.LoadDefaults(ListDefaults());
    LoadMailBody(folder);
    // LoadLookups runs only when CheckDatabases passed; each shows its own message, so none is
    // added here. The caption keeps "Kivora" when the parameter file names no system.
    if (!CheckDatabases(folder) || !LoadLookups(folder)) return false;
    if (const std::string name = resource_.SystemName(); !name.empty()) caption_ = name;
    return true;
}

// Any exception from loading becomes false, and Initialise then shows kBadSystemSettingsMessage.
bool TCoEditWorkspace::LoadParameters(const std::filesystem::path& program) {
    // A parameter file without readable calendar tables is as unusable as a missing one.
    try {
        // The calendar tables are loaded only when TryLoad succeeded.
        return resource_.TryLoad(FindParameterFile(program)) && LoadCalendarTables(resource_, calendar_);
    } catch (const std::exception&) {
        return false;
    }
}

bool TCoEditWorkspace::CheckDatabases(const std::filesystem::path& folder) {
    // The written databases live in the user's data folder when the program is installed.
    const TAssistDbPlace place = ProgramDbPlace(folder);
    // The daily output database is always taken from the program's folder, whatever the place
    // says.
    databases_ = {place.File(TAssistDb::StandardPlans), place.File(TAssistDb::PlanAssist),
                  place.File(TAssistDb::Cases), folder / kDailyOutputDatabase};
    std::error_code ec;
    // A server has every database: its tables are made when missing, at the first opening. Beside
    // the program, the plan database is made from its template when missing.
    const bool server = settings_.assistServer.Named();
    // A missing plan or case database does not stop start-up; it only switches that registration
    // feature off. Only the daily output database is required.
    if (!server && !EnsurePlanDatabase(place)) settings_.planRegistration = false;
    if (!server && !std::filesystem::is_regular_file(databases_.cases, ec)) settings_.caseRegistration = false;
    if (!std::filesystem::is_regular_file(databases_.dailyOutputs, ec)) {
        prompt_.Error(fmt::format("日当り施工量データベース({})ファイルが見つかりません。",
                                  databases_.dailyOutputs.filename().string()));
        return false;
    }
    return true;
}

// The bureau list is checked only after the construction types loaded. A load error is shown with
// its own text.
bool TCoEditWorkspace::LoadLookups(const std::filesystem::path& folder) {
    const auto types = folder / kConstructionTypeFile;
    if (MissingFile(prompt_, types, "工期判定用工事区分パラメータリスト({})ファイルが見つかりません。"))
        return false;
    const auto bureaus = folder / kRegionalBureauFile;
    try {
        types_.LoadFromFile(types);
        if (MissingFile(prompt_, bureaus, "整備局コード選択用リスト({})ファイルが見つかりません。"))
            return false;
        bureaus_.LoadFromFile(bureaus);
    } catch (const std::exception& e) {
        prompt_.Error(e.what());
        return false;
    }
    return true;
}

// The named path is tried as written, then its file name in the program's folder. For example, a
// missing "D:\mail\body.txt" falls back to folder/"body.txt". With neither, the body stays empty
// and MailArmed is false.
void TCoEditWorkspace::LoadMailBody(const std::filesystem::path& folder) {
    mailBody_.clear();
    const std::filesystem::path named = settings_.mailBodyFile;
    if (named.empty()) return;
    std::error_code ec;
    for (const auto& path : {named, folder / named.filename()}) {
        if (std::filesystem::is_regular_file(path, ec)) {
            mailBody_ = ReadTextLines(path);
            return;
        }
    }
}

// A named server wins over the local folder; the local place is the folder of the plan assist
// database.
TAssistDbPlace TCoEditWorkspace::AssistPlace(ISecretStore* secrets) const {
    const TAssistServer& server = settings_.assistServer;
    if (server.Named()) return TAssistDbPlace::Server(server.Url(), ReadAssistServerPassword(server, secrets));
    return TAssistDbPlace::Folder(databases_.planAssist.parent_path());
}

TIniFile TCoEditWorkspace::SettingsFile() const {
    // With no settings file, a default TIniFile is returned, so every read gives its fallback
    // value.
    if (settingsPath_.empty()) return TIniFile{};
    TIniFile file(settingsPath_);
    file.SetConfigHome(configHome_);
    return file;
}

// The file is loaded and checked into a local tag first, so a refused file leaves the current
// document, model and lock untouched.
bool TCoEditWorkspace::OpenDocument(const std::filesystem::path& path, std::uint8_t openMode) {
    TXMLTag loaded;
    try {
        loaded.LoadFromFile(path);
        CheckScheduleDocument(loaded);
        CheckDocumentFormat(loaded);
    } catch (const std::exception& e) {
        prompt_.Error(e.what());
        return false;
    }
    // Our own lock on the same file would stand in the way of the new one.
    if (lock_.Holds(path)) lock_.Release();
    TFileLock lock;
    if (!lock.Acquire(path)) {
        prompt_.Error(fmt::format("{} を開けません。", path.string()));
        return false;
    }
    // The new lock becomes the held one only after it was acquired.
    lock_.Swap(lock);
    model_.Reset();
    doc_.TakeContent(loaded);
    XmlNode cover = doc_.FindTag(doc_.RootTag(), tag::Cover);
    // The opened path goes into the cover's file name, which SaveDocument reads back to decide
    // where to write.
    doc_.WriteText(cover, path.string(), tag::FileName);
    // The change count sets the view and, with openMode, the opening mode before the tree is
    // rebuilt.
    const auto n = static_cast<std::int32_t>(doc_.ReadTextInt(cover, tag::ChangeCount));
    ReadDocumentLists();
    const TIniFile settingsFile = SettingsFile();
    // Passing the document lets its display settings follow the settings file's.
    ReadDisplaySettings(display_, &settingsFile, &doc_);
    model_.ResetView({n, OpeningMode(openMode, n)});
    model_.ArmOffers();
    model_.Rebuild(0);
    // The derived values are computed afresh rather than trusted from the file.
    Recompute();
    hasDocument_ = true;
    // Cleared after Recompute, so the recomputation of a freshly opened file does not count as a
    // change.
    model_.SetModified(false);
    UpdateStatusText();
    return true;
}

void TCoEditWorkspace::AdoptDocument(const TXMLTag& built) {
    // A built document has no file, so any held lock is released.
    lock_.Release();
    model_.Reset();
    model_.ResetView({0, 0});
    doc_.Assign(built);
    XmlNode cover = doc_.FindOrAddTag(doc_.RootTagCreate(), tag::Cover);
    const std::string rate = doc_.ReadText(cover, tag::RainRate);
    std::vector<XmlNode> chain;
    // Both calls append to chain; a name that is not found adds nothing.
    FindLineByName(doc_, kPreparationLineName, 4, &chain);
    FindLineByName(doc_, kClearingUpLineName, 4, &chain);
    for (XmlNode line : AllLineElements(doc_)) {
        if (doc_.ReadTextInt(line, tag::Level) != 4) continue;
        XmlNode current = nullptr;
        // Takes the first variant history numbered 0 (a missing number attribute reads as 0).
        // Every level-4 line without one gets one.
        for (XmlNode e = doc_.FindTag(line, tag::VariantHistory); e && !current; e = TXMLTag::NextSameTag(e))
            if (TXMLTag::ReadAttrInt(e, tag::AttrNumber, 0) == 0) current = e;
        if (!current) {
            current = doc_.AddTag(line, tag::VariantHistory);
            TXMLTag::WriteAttrInt(current, 0, tag::AttrNumber);
        }
        const bool isChain = std::find(chain.begin(), chain.end(), line) != chain.end();
        // An existing line rate is kept. Otherwise the preparation and clearing-up lines get "0"
        // and every other line the cover's rain rate.
        if (!doc_.FindTag(current, tag::LineRate))
            doc_.WriteText(current, isChain ? "0" : rate, tag::LineRate);
    }
    ReadDocumentLists();
    // A built document starts with the settings file's display settings, not the previous
    // document's.
    const TIniFile settingsFile = SettingsFile();
    ReadDisplaySettings(display_, &settingsFile, nullptr);
    model_.Rebuild(0);
    // As after Open: the summary and the period ends are the adopted document's.
    Recompute();
    hasDocument_ = true;
    // Set, because the built document exists on no disk yet.
    model_.SetModified(true);
    UpdateStatusText();
}

void TCoEditWorkspace::SaveDocument(bool confirmOverwrite) {
    // A read-only lock cannot be written through, so the save goes through the dialog.
    if (ReadOnly()) {
        SaveDocumentAs();
        return;
    }
    const std::filesystem::path path = doc_.ReadText(doc_.FindTag(doc_.RootTag(), tag::Cover), tag::FileName);
    // The stored name is written over only when it is the file this workspace opened or saved and
    // holds; a name that came in with an imported document goes through the save dialog.
    if (path.has_parent_path() && std::filesystem::exists(path) && lock_.Holds(path)) {
        // Asks only when the caller and the "上書き確認" setting both want it; any answer but Yes,
        // including the default No, cancels the save.
        if (confirmOverwrite && settings_.overwriteConfirm &&
            prompt_.Ask("データを上書き保存してよろしいですか？", Answer::No) != Answer::Yes)
            return;
        WriteDocument(path, false);
    } else {
        SaveDocumentAs();
    }
    UpdateStatusText();
}

void TCoEditWorkspace::SaveDocumentAs() {
    // Without a window, or when the dialog is cancelled, nothing is written.
    if (ui_) {
        const auto path =
            ui_->ChooseSavePath(doc_.ReadText(doc_.FindTag(doc_.RootTag(), tag::Cover), tag::FileName));
        if (path) WriteDocument(*path, false);
    }
    UpdateStatusText();
}

bool TCoEditWorkspace::WriteDocument(const std::filesystem::path& path, bool asCopy) {
    // Touched because the model's lines and the lists are written into the document below.
    Touch();
    model_.WriteLines(0);
    XmlNode fileName = doc_.FindOrAddTag(doc_.RootTagCreate(), {tag::Cover, tag::FileName});
    const std::string previousName = doc_.ReadText(fileName);
    // A copy leaves the document's file name as it was and is written atomically, not through the
    // lock. It keeps the modified state and offers no submission.
    if (!asCopy) doc_.WriteText(fileName, path.string());
    TXMLTag::WriteAttr(fileName, CurrentFormatVersion().name, tag::AttrFormat);
    WriteDocumentLists();
    WriteDisplaySettings(display_, nullptr, &doc_);
    doc_.SetIndent(true);
    std::string error;
    const std::string bytes = doc_.SaveToBytes();
    const bool written = asCopy ? WriteFileAtomically(path, bytes, error) : lock_.Replace(path, bytes, error);
    if (!written) {
        // Puts back the old name, so the document still names the file it came from.
        if (!asCopy) doc_.WriteText(fileName, previousName);
        // The system's reason follows the fixed text: it tells which of the causes it is.
        prompt_.Warn(std::string(kWriteError) + "\r\n\r\n" + error);
        return false;
    }
    if (!asCopy) {
        model_.SetModified(false);
        OfferSubmission(path);
    }
    return true;
}

void TCoEditWorkspace::OfferSubmission(const std::filesystem::path& written) {
    std::error_code ec;
    // Offered only with a window, an address and a body template, and only for a file that exists
    // after the write.
    if (!ui_ || !MailArmed() || !std::filesystem::is_regular_file(written, ec)) return;
    if (prompt_.Ask("工程表情報を最終版として送信しますか？", Answer::No) != Answer::Yes) return;
    ui_->RevealFile(written);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets; the stamp reads "YYYY/MM/DD
    // hh:mm", zero-padded.
    const std::string stamp = fmt::format("{:04d}/{:02d}/{:02d} {:02d}:{:02d}", local.tm_year + 1900,
                                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    if (!ui_->OpenMailTo(BuildMailToUrl(settings_, mailBody_, doc_, written, stamp)))
        prompt_.Error(
            "メール送信プログラムが起動できません。\r\nOutlook等のメール送信プログラムがインストールされ"
            "ているかご確認ください。");
}

bool TCoEditWorkspace::QueryClose() {
    // An unmodified document closes without a question.
    if (!Modified()) return true;
    switch (prompt_.Ask(kAskSave, Answer::Cancel, true)) {
    case Answer::Cancel:
        return false;
    case Answer::Yes:
        // Yes was the consent to write the file: closing asks once.
        SaveDocument(false);
        // Unlike a plain message box flow, the window stays open when the save did not happen.
        return !Modified();
    case Answer::No:
        return true;
    }
    // Reached only for an answer outside the three cases, which keeps the window open.
    return false;
}

void TCoEditWorkspace::UpdateStatusText() {
    std::string text;
    // Empty unless file names are shown and a lock is held; a read-only lock prefixes "[読込専用] ".
    if (settings_.showFileName && lock_.Held())
        text = (lock_.ReadOnly() ? std::string("[読込専用] ") : std::string{}) + lock_.Path().string();
    if (text != statusText_) statusText_ = text;
}

void TCoEditWorkspace::Recompute() {
    Touch();
    // The lists are copied into lists_ first, so the recalculation sees them as they stand; links
    // are synced before the schedule is recalculated.
    lists_.restrictions.CopyFrom(restrictions_);
    lists_.suppressions.CopyFrom(suppressions_);
    SyncLinks(model_);
    summary_ = RecalcSchedule(model_, lists_);
}

const TOptions& TCoEditWorkspace::ReloadOptions() {
    options_ = ReadOptions(store_, resource_.SettingsRootKey());
    return options_;
}

void TCoEditWorkspace::WriteOptionsBack() {
    WriteOptions(store_, resource_.SettingsRootKey(), options_);
}

void TCoEditWorkspace::RememberDocumentFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // An empty path or a folder that does not exist is ignored, and the options stay unchanged.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
    options_.defEtcIOFolder = folder;
    try {
        WriteOptions(store_, resource_.SettingsRootKey(), options_);
    } catch (const std::exception& e) {
        // The document is open or saved all the same; only the start folder is not kept.
        prompt_.Warn(fmt::format("開いたフォルダを設定に記録できません。\n{}", e.what()));
    }
}

void TCoEditWorkspace::SyncDocument() {
    Touch();
    // Pairs with ReloadDocument: lines and lists go out to the XML before a command rewrites it,
    // and come back after.
    model_.WriteLines(0);
    WriteDocumentLists();
}

void TCoEditWorkspace::ReloadDocument() {
    ReadDocumentLists();
    model_.Rebuild(0);
    Recompute();
    model_.SetModified(true);
    UpdateStatusText();
}

void TCoEditWorkspace::ReadDocumentLists() {
    XmlNode root = doc_.RootTag();
    // A missing block reads as the defaults from the store.
    restrictions_.LoadFromNode(doc_, doc_.FindTag(root, tag::RestrictionBlock), ListDefaults());
    suppressions_.LoadFromNode(doc_, doc_.FindTag(root, tag::SuppressionBlock), ListDefaults());
}

void TCoEditWorkspace::WriteDocumentLists() {
    // The root and both blocks are created when missing, so writing never fails for lack of them.
    XmlNode root = doc_.RootTagCreate();
    restrictions_.WriteToNode(doc_, doc_.FindOrAddTag(root, tag::RestrictionBlock));
    suppressions_.WriteToNode(doc_, doc_.FindOrAddTag(root, tag::SuppressionBlock));
}

void ReloadChainDays(TCoEditWorkspace& ws, IPrompt& prompt) {
    TXMLTag& doc = ws.Document();
    TScheduleModel& model = ws.Model();
    std::vector<TSlObj*> rows;
    std::vector<std::string> values;
    for (const std::string_view name : {kPreparationLineName, kClearingUpLineName}) {
        // A line not found at level 4 is skipped. Every model row bound to that element gets the
        // element's own 施工日数 text.
        const XmlNode element = FindLineByName(doc, name, 4);
        if (!element) continue;
        for (TSlObj* line : model.Rows()) {
            if (!IsScheduleLine(line) || line->Element() != element) continue;
            rows.push_back(line);
            values.push_back(doc.ReadText(element, tag::WorkDays));
        }
    }
    // The cover's rain rate is handed to the cell edit that reloads the standard days.
    const double rate = doc.ReadTextFloat(doc.FindTag(doc.RootTag(), tag::Cover), tag::RainRate);
    TCellEdit(model, prompt, rate).ReloadStandardDays(rows, values);
}

} // namespace kivora

#include "core/app/CoEditWorkspace.h"

#include "core/app/DocumentFormat.h"
#include "core/document/FormatVersion.h"
#include "core/document/ScheduleSchema.h"

#include <algorithm>
#include <fmt/format.h>

namespace kivora {
namespace {

constexpr std::string_view kAskSave = "データは更新されています。保存しますか？";
constexpr std::string_view kWriteError = "工程表データの書き込みエラーが発生しました。\r\n書き込み禁止状態ま"
                                         "たは他の利用者が居ないか確認をしてください。";

std::vector<std::string> ReadRows(const TXMLTag& doc, XmlNode block, std::string_view name) {
    std::vector<std::string> rows;
    for (XmlNode e = doc.FindTag(block, name); e; e = TXMLTag::NextSameTag(e))
        rows.push_back(doc.ReadText(e));
    return rows;
}

void WriteRows(TXMLTag& doc, std::string_view blockName, std::string_view name,
               const std::vector<std::string>& rows) {
    XmlNode block = doc.FindOrAddTag(doc.RootTagCreate(), blockName);
    while (doc.FindTag(block, name))
        doc.DeleteTag(block, name);
    for (const auto& row : rows)
        doc.AddText(block, row, name);
}

} // namespace

TCoEditWorkspace::TCoEditWorkspace(IPrompt& prompt, IWorkspaceUi* ui) : prompt_(prompt), ui_(ui) {
    doc_.NewDocument();
    model_.ResetView({0, 0});
    model_.BuildTree();
}

bool TCoEditWorkspace::Initialise(const std::filesystem::path& programFolder,
                                  const std::function<bool()>& loadParameters) {
    if (loadParameters && !loadParameters()) {
        prompt_.Error("システム設定が正しくありません。");
        return false;
    }
    if (!std::filesystem::exists(programFolder / kDailyOutputDatabase)) {
        prompt_.Error(
            fmt::format("日当り施工量データベース({})ファイルが見つかりません。", kDailyOutputDatabase));
        return false;
    }
    const auto types = programFolder / kConstructionTypeFile;
    if (!std::filesystem::exists(types)) {
        prompt_.Error(fmt::format("工期判定用工事区分パラメータリスト({})ファイルが見つかりません。",
                                  kConstructionTypeFile));
        return false;
    }
    const auto bureaus = programFolder / kRegionalBureauFile;
    if (!std::filesystem::exists(bureaus)) {
        prompt_.Error(
            fmt::format("整備局コード選択用リスト({})ファイルが見つかりません。", kRegionalBureauFile));
        return false;
    }
    try {
        types_.LoadFromFile(types);
        bureaus_.LoadFromFile(bureaus);
    } catch (const std::exception& e) {
        prompt_.Error(e.what());
        return false;
    }
    return true;
}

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
    lock_.Swap(lock);
    model_.Reset();
    doc_.Assign(loaded);
    XmlNode cover = doc_.FindTag(doc_.RootTag(), tag::Cover);
    doc_.WriteText(cover, path.string(), tag::FileName);
    const auto n = static_cast<std::int32_t>(doc_.ReadTextInt(cover, tag::ChangeCount));
    ReadDocumentLists();
    model_.ResetView({n, OpeningMode(openMode, n)});
    model_.ArmOffers();
    model_.Rebuild(0);
    hasDocument_ = true;
    model_.SetModified(false);
    UpdateStatusText();
    return true;
}

void TCoEditWorkspace::AdoptDocument(const TXMLTag& built) {
    lock_.Release();
    model_.Reset();
    model_.ResetView({0, 0});
    doc_.Assign(built);
    XmlNode cover = doc_.FindOrAddTag(doc_.RootTagCreate(), tag::Cover);
    const std::string rate = doc_.ReadText(cover, tag::RainRate);
    std::vector<XmlNode> chain;
    FindLineByName(doc_, kPreparationLineName, 4, &chain);
    FindLineByName(doc_, kClearingUpLineName, 4, &chain);
    for (XmlNode line : AllLineElements(doc_)) {
        if (doc_.ReadTextInt(line, tag::Level) != 4) continue;
        XmlNode current = nullptr;
        for (XmlNode e = doc_.FindTag(line, tag::VariantHistory); e && !current; e = TXMLTag::NextSameTag(e))
            if (TXMLTag::ReadAttrInt(e, tag::AttrNumber, 0) == 0) current = e;
        if (!current) {
            current = doc_.AddTag(line, tag::VariantHistory);
            TXMLTag::WriteAttrInt(current, 0, tag::AttrNumber);
        }
        const bool isChain = std::find(chain.begin(), chain.end(), line) != chain.end();
        if (!doc_.FindTag(current, tag::LineRate))
            doc_.WriteText(current, isChain ? "0" : rate, tag::LineRate);
    }
    ReadDocumentLists();
    model_.Rebuild(0);
    hasDocument_ = true;
    model_.SetModified(true);
    UpdateStatusText();
}

void TCoEditWorkspace::SaveDocument() {
    if (ReadOnly()) {
        SaveDocumentAs();
        return;
    }
    const std::filesystem::path path = doc_.ReadText(doc_.FindTag(doc_.RootTag(), tag::Cover), tag::FileName);
    // The stored name is written over only when it is the file this workspace opened or saved and
    // holds; a name that came in with an imported document goes through the save dialog.
    if (path.has_parent_path() && std::filesystem::exists(path) && lock_.Holds(path)) {
        if (settings_.overwriteConfirm &&
            prompt_.Ask("データを上書き保存してよろしいですか？", Answer::No) != Answer::Yes)
            return;
        WriteDocument(path, false);
    } else {
        SaveDocumentAs();
    }
    UpdateStatusText();
}

void TCoEditWorkspace::SaveDocumentAs() {
    if (ui_) {
        const auto path =
            ui_->ChooseSavePath(doc_.ReadText(doc_.FindTag(doc_.RootTag(), tag::Cover), tag::FileName));
        if (path) WriteDocument(*path, false);
    }
    UpdateStatusText();
}

bool TCoEditWorkspace::WriteDocument(const std::filesystem::path& path, bool asCopy) {
    model_.WriteLines(0);
    XmlNode fileName = doc_.FindOrAddTag(doc_.RootTagCreate(), {tag::Cover, tag::FileName});
    const std::string previousName = doc_.ReadText(fileName);
    if (!asCopy) doc_.WriteText(fileName, path.string());
    TXMLTag::WriteAttr(fileName, CurrentFormatVersion().name, tag::AttrFormat);
    WriteDocumentLists();
    doc_.SetIndent(true);
    std::string error;
    const std::string bytes = doc_.SaveToBytes();
    const bool written = asCopy ? WriteFileAtomically(path, bytes, error) : lock_.Replace(path, bytes, error);
    if (!written) {
        if (!asCopy) doc_.WriteText(fileName, previousName);
        prompt_.Warn(kWriteError);
        return false;
    }
    if (!asCopy) model_.SetModified(false);
    return true;
}

bool TCoEditWorkspace::QueryClose() {
    if (!Modified()) return true;
    switch (prompt_.Ask(kAskSave, Answer::Cancel, true)) {
    case Answer::Cancel:
        return false;
    case Answer::Yes:
        SaveDocument();
        // Unlike a plain message box flow, the window stays open when the save did not happen.
        return !Modified();
    case Answer::No:
        return true;
    }
    return false;
}

void TCoEditWorkspace::UpdateStatusText() {
    std::string text;
    if (settings_.showFileName && lock_.Held())
        text = (lock_.ReadOnly() ? std::string("[読込専用] ") : std::string{}) + lock_.Path().string();
    if (text != statusText_) statusText_ = text;
}

void TCoEditWorkspace::ReadDocumentLists() {
    XmlNode root = doc_.RootTag();
    XmlNode restrictions = doc_.FindTag(root, tag::RestrictionBlock);
    XmlNode suppressions = doc_.FindTag(root, tag::SuppressionBlock);
    restrictions_ = restrictions ? ReadRows(doc_, restrictions, tag::Restriction)
                                 : (defaultRestrictions ? defaultRestrictions() : std::vector<std::string>{});
    suppressions_ = suppressions ? ReadRows(doc_, suppressions, tag::Suppression)
                                 : (defaultSuppressions ? defaultSuppressions() : std::vector<std::string>{});
}

void TCoEditWorkspace::WriteDocumentLists() {
    WriteRows(doc_, tag::RestrictionBlock, tag::Restriction, restrictions_);
    WriteRows(doc_, tag::SuppressionBlock, tag::Suppression, suppressions_);
}

} // namespace kivora

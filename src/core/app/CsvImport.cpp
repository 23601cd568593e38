/*
 * Reads a reference CSV either as a new document or as an update merged into the open one. Both
 * paths read the file with import defaults taken from the workspace's settings file and then fill
 * the daily outputs; an exception from either step is shown through the prompt and becomes a 0 or
 * false result. The new path asks the confirm callback before filling and only then adopts the
 * document. The update path syncs the open document, reads and fills a separate document, adds
 * line histories to it, checks its cover texts against the open one, merges and reloads.
 */
#include "core/app/CsvImport.h"

#include "core/calendar/DateReader.h"
#include "core/document/ScheduleSchema.h"
#include "core/settings/IniFile.h"

#include <fmt/format.h>

namespace kivora {

namespace {

// Without a settings file path a default-constructed TIniFile is passed, so the defaults are read
// without a file behind them.
TCsvImportDefaults Defaults(TCoEditWorkspace& ws) {
    const auto& path = ws.SettingsFilePath();
    return TCsvImportDefaults::Read(path.empty() ? TIniFile{} : TIniFile(path));
}

// Reads the file into doc; false after showing why it was refused.
int ReadFile(TCoEditWorkspace& ws, const std::filesystem::path& file, IPrompt& prompt, TXMLTag& doc) {
    // Callers treat 0 as a refused file, so a thrown error is reported here and mapped to 0; any
    // other value is the layout number passed on to FillOutputs.
    try {
        return ReadReferenceCsv(file, Defaults(ws), doc);
    } catch (const std::exception& e) {
        prompt.Error(e.what());
        return 0;
    }
}

// Layout 1 looks the daily outputs up; layout 2 keeps the file's own. Work days are derived for both.
bool FillOutputs(TCoEditWorkspace& ws, TXMLTag& doc, int layout, IPrompt& prompt, TMDbCacheList& cache) {
    try {
        // Only layout 1 sets the flag; every other nonzero layout is passed as false.
        FillDailyOutputs(doc, layout == 1, ws.Databases().dailyOutputs, cache);
        return true;
    } catch (const std::exception& e) {
        prompt.Error(e.what());
        return false;
    }
}

std::string ShownDate(const std::string& text) {
    // Only eight-character text is split, e.g. "12345678" becomes "1234/56/78"; any other length,
    // including empty, comes back unchanged.
    if (text.size() != 8) return text;
    return text.substr(0, 4) + "/" + text.substr(4, 2) + "/" + text.substr(6, 2);
}

// The checks of an update on the cover texts; false when the update stops.
bool CoversAgree(const TXMLTag& read, const TXMLTag& current, IPrompt& prompt) {
    XmlNode r = read.FindTag(read.RootTag(), tag::Cover);
    XmlNode c = current.FindTag(current.RootTag(), tag::Cover);
    auto lines = [](const std::string& a, const std::string& b) {
        return fmt::format("\r\n\r\n工程情報参考 : {}\r\n工程表データ : {}", a, b);
    };
    // A category mismatch stops at once with an error and no question; business category is
    // checked first, so only the first mismatch is reported.
    for (auto [name, message] :
         {std::pair{tag::BusinessCategory, "事業区分が異なります、確認してください。"},
          std::pair{tag::ConstructionCategory, "工事区分が異なります、確認してください。"}}) {
        const std::string a = read.ReadText(r, name);
        const std::string b = current.ReadText(c, name);
        if (a != b) {
            prompt.Error(message + lines(a, b));
            return false;
        }
    }
    const std::string nameA = read.ReadText(r, tag::ContractName);
    const std::string nameB = current.ReadText(c, tag::ContractName);
    // Differences in contract name and then in period start only ask, with No preselected;
    // anything but an explicit Yes stops the update.
    if (nameA != nameB &&
        prompt.Ask("工事名が異なります、処理を継続しても宜しいですか？" + lines(nameA, nameB), Answer::No,
                   false, MessageKind::Warning) != Answer::Yes)
        return false;
    const std::string fromA = read.ReadText(r, tag::PeriodFrom);
    const std::string fromB = current.ReadText(c, tag::PeriodFrom);
    // The raw texts are compared; ShownDate only reformats them for the message.
    if (fromA != fromB && prompt.Ask("工期(自)が異なります、処理を継続しても宜しいですか？" +
                                         lines(ShownDate(fromA), ShownDate(fromB)),
                                     Answer::No, false, MessageKind::Warning) != Answer::Yes)
        return false;
    return true;
}

} // namespace

bool CsvImportAsks(TCoEditWorkspace& ws) {
    return ws.HasDocument() && !ws.ReadOnly();
}

bool CsvImportAvailable(TCoEditWorkspace& ws) {
    return ws.Model().View().mode <= 2;
}

bool ImportCsvAsNew(TCoEditWorkspace& ws, const std::filesystem::path& file, IPrompt& prompt,
                    const TContractConfirm& confirm, TMDbCacheList& cache) {
    TXMLTag built;
    const int layout = ReadFile(ws, file, prompt, built);
    if (layout == 0) return false;
    // The contract form runs before the database lookup, so a cancelled form costs no lookup, and
    // nothing reaches the workspace until AdoptDocument.
    if (!confirm(built)) return false;
    if (!FillOutputs(ws, built, layout, prompt, cache)) return false;
    ws.AdoptDocument(built);
    return true;
}

bool UpdateFromCsv(TCoEditWorkspace& ws, const std::filesystem::path& file, bool deleteUnmatched,
                   IPrompt& prompt, TMDbCacheList& cache, const TMergeProgress& progress) {
    // Runs before the file is read, so it happens even when the read or a later check is refused.
    ws.SyncDocument();
    TXMLTag read;
    const int layout = ReadFile(ws, file, prompt, read);
    if (layout == 0 || !FillOutputs(ws, read, layout, prompt, cache)) return false;
    EnsureLineHistories(read);
    // A refusal here returns before MergeReferenceDocument, leaving the open document unmerged.
    if (!CoversAgree(read, ws.Document(), prompt)) return false;
    MergeReferenceDocument(ws.Document(), read, deleteUnmatched, progress);
    ws.ReloadDocument();
    return true;
}

} // namespace kivora

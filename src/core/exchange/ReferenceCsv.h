#pragma once
// The reference CSV (工程計画情報参考資料) of a cost-estimating system: the contract's cover data and
// its breakdown of levels 1 to 4 with the work elements (level 6) under each item. It is read into
// a new schedule document (two file layouts), and a read document is merged into an open one,
// keeping the schedules of the lines it recognises.
#include "core/document/UnitXMLTag.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

class TIniFile;

// "読み込み可能なCSVデータではありません。" with "データ形式を確認して下さい。" on its second line
// and, where the reason is known, the reason on a third.
class EReferenceCsvFormat : public std::runtime_error {
public:
    EReferenceCsvFormat();
    explicit EReferenceCsvFormat(std::string_view reason);
};

// The settings file's "初期値" values the import uses.
struct TCsvImportDefaults {
    std::int32_t preparationDays = 0; // "準備工"
    std::int32_t clearingDays = 0;    // "後片付け工"
    double rainRate = 0.7;            // "雨休率"
    static TCsvImportDefaults Read(const TIniFile& settings);
};

// Row kinds of the row dictionaries.
enum TPCSVKind : std::int32_t {
    kCsvCostSummary = 0,
    kCsvSiteEnd = 1,
    kCsvHeader = 10, // 10 to 16
    kCsvColumns = 20,
};

// The row signatures of a layout: the CSV text of selected fields, found exactly.
class TPCSVList {
public:
    void Add(std::int32_t kind, const std::vector<std::string>& fields);
    // The kind of the signature, or -1.
    std::int32_t Find(const std::vector<std::string>& fields) const;

private:
    std::map<std::string, std::int32_t> items_; // ordinal byte order
};

// Builds a document from the records of a reference CSV (UTF-8; a quoted field may hold a line
// break, see SplitCSVRecords); returns the layout that accepted it (1 or 2), or 0 when neither did
// (the document is then empty). Rows of empty fields are skipped. A date of the accepted layout
// that cannot be read raises EReferenceCsvFormat naming its line, field and text.
int BuildReferenceDocument(const std::vector<std::string>& records, const std::string& csvFileName,
                           const TCsvImportDefaults& defaults, TXMLTag& doc);

// What a reference CSV may hold, well beyond any real contract's file (a few thousand lines, most
// of them under two hundred bytes): the file size, checked before anything is read, the bytes of
// one line (without its line end) and the number of lines. The document built from a file grows
// with every field, so the file size also bounds what the import holds in memory.
inline constexpr std::uint64_t kReferenceCsvMaxBytes = 2ull << 20;
inline constexpr std::size_t kReferenceCsvMaxLineBytes = 8u << 10;
inline constexpr std::size_t kReferenceCsvMaxLines = 20'000;

// Reads a CP932 file; raises EReferenceCsvFormat when neither layout accepts it (naming a UTF-8
// file, line ends of CR alone, a quoted field left open, a date that cannot be read or a bound
// above that the file passes, with its numbers), and the loader's error when the file cannot be
// read. Returns the layout.
int ReadReferenceCsv(const std::filesystem::path& file, const TCsvImportDefaults& defaults, TXMLTag& doc);

// Gives every level-4 line a "工程履歴" with 番号 0 and, where missing, its "雨休率": the cover's,
// 0 on the 準備工 and 後片付け工 lines.
void EnsureLineHistories(TXMLTag& doc);

// Progress of the merge: the phase text ("データを取得中...", "データを構成中...") and the line
// name being handled.
using TMergeProgress = std::function<void(std::string_view phase, std::string_view line)>;

// Merges the read document's breakdown into the current one.
void MergeReferenceDocument(TXMLTag& current, const TXMLTag& read, bool deleteUnmatched,
                            const TMergeProgress& progress = {});

} // namespace kivora

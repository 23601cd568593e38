#pragma once
// The XML exchange with the daily-report system: the breakdown written out as "工種体系・数量情報"
// with a stable 工期設定番号 per line, and the "実工程データ" that system returns read back into the
// actual schedule by those numbers.
#include "core/document/UnitXMLTag.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

inline constexpr std::string_view kBreakdownExportKind = "工種体系・数量情報";
inline constexpr std::string_view kActualDataKind = "実工程データ";

// A file the actual-progress import refuses, with the message the user sees.
struct EActualImportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The proposed export name: the document's file name without extension + "(工種体系・数量情報).XML".
std::string BreakdownExportFileName(const std::filesystem::path& documentPath);

// Builds the export of doc into out, naming filePath in 鏡ブロック/ファイル名. Lines of levels 1 to 4
// without 工期設定番号 get the next numbers after the largest in the document, in document order,
// written into doc as well. Returns how many numbers were assigned.
int BuildBreakdownExport(TXMLTag& doc, TXMLTag& out, const std::string& filePath);
// The export written onto the schedule document's own file, which it would replace.
struct EExportOverDocument : std::runtime_error {
    EExportOverDocument();
};

// Builds the export and writes it to path (indented); the count of numbers assigned. documentFile
// is the file the document was opened from (empty for a document never saved): a path that names
// that same file, however spelt or linked, raises EExportOverDocument before anything changes.
int WriteBreakdownExport(TXMLTag& doc, const std::filesystem::path& documentFile,
                         const std::filesystem::path& path);

// Raises EActualImportError when the file is no actual-progress file or of a format before 2018.00.
void CheckActualFile(const TXMLTag& file);

struct TActualMergeResult {
    bool merged = false; // false when either history list had no entry: nothing was merged
    int linesMatched = 0;
    // 工期設定番号 of the file's lines that no line of the document carries, in file order, as the
    // file writes them.
    std::vector<std::string> unknownNumbers;
};

// Checks the file and brings its actual schedule, daily-report data and blocks into doc.
TActualMergeResult MergeActualFile(TXMLTag& doc, const TXMLTag& file);
// Loads the file with the document parser's limits, then MergeActualFile. The document is left
// unchanged when the file cannot be read or is refused.
TActualMergeResult ImportActualFile(TXMLTag& doc, const std::filesystem::path& path);

} // namespace kivora

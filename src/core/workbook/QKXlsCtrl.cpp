/*
 * Implements the helpers of a workbook command: the default-printer check, extension and filter
 * handling for file dialogs, progress stepping, and the controller's dialog setup.
 */
#include "core/workbook/QKXlsCtrl.h"

#include <algorithm>
#include <filesystem>

namespace kivora {

void XlsCheckDefaultPrinter(const TDefaultPrinterName& defaultPrinterName) {
    std::string name;
    // A name query that throws counts as no printer, so both cases raise the same
    // EXlsPrinterError.
    try {
        if (defaultPrinterName) name = defaultPrinterName();
    } catch (const std::exception&) {
        name.clear();
    }
    if (name.empty()) throw EXlsPrinterError("デフォルト プリンタが存在しません");
}

std::string TXlsFileDialog::WithDefaultExt(const std::string& path) const {
    // Empty paths, and paths that already have any extension, come back unchanged; "out" becomes
    // "out.xlsx".
    if (path.empty() || defaultExt.empty() || std::filesystem::path(path).has_extension()) return path;
    return path + "." + defaultExt;
}

std::vector<std::string> TXlsFileDialog::Descriptions() const {
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Splits at every '|'; even-indexed parts are descriptions and odd ones are patterns, so
    // "A|*.a|B|*.b" yields "A" and "B".
    for (std::size_t bar; (bar = filter.find('|', from)) != std::string::npos; from = bar + 1)
        parts.push_back(filter.substr(from, bar - from));
    parts.push_back(filter.substr(from));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < parts.size(); i += 2)
        out.push_back(parts[i]);
    return out;
}

bool TXlsProgress::Step(const std::string& text, int done, int total) {
    text_ = text;
    total_ = std::max(total, 0);
    // A negative total or done becomes 0, and a done above the total is kept: Step(t, 7, 5) leaves
    // done 7 and total 5.
    done_ = std::clamp(done, 0, std::max(total_, done));
    if (onStep) onStep(*this);
    // The flag is read after onStep runs, so a cancel made during the callback is already reported
    // by this step.
    return !cancelled_;
}

TQKXlsCtrl::TQKXlsCtrl(TDefaultPrinterName defaultPrinterName)
    : defaultPrinterName_(std::move(defaultPrinterName)) {
    // The save dialog adds "xlsx" to a name that has no extension, while the open dialog accepts
    // both xlsx and xlsm.
    save_.save = true;
    save_.title = "Ｅｘｃｅｌブックの出力";
    save_.filter = "Ｅｘｃｅｌブック (*.xlsx)|*.xlsx";
    save_.defaultExt = "xlsx";
    open_.title = "Ｅｘｃｅｌブックの取り込み";
    open_.filter = "Ｅｘｃｅｌブック (*.xlsx;*.xlsm)|*.xlsx;*.xlsm";
    open_.defaultExt = "xlsx";
}

} // namespace kivora

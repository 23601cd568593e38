/*
 * Maps help topics to pages of PDF manuals. An index, read from a file found beside the program or
 * from bytes, is parsed by ReadItems into entries sorted by id. Find searches those entries by
 * binary search, and PageForTopic turns the match into a file under folder_ and a page. Each
 * successful load replaces both items_ and folder_.
 */
#include "core/settings/PDFManual.h"

#include "core/document/UnitXMLTag.h"
#include "core/settings/SettingsText.h"

#include <algorithm>

namespace kivora {
namespace fs = std::filesystem;

// Candidates are tried in order, so the HELP subfolder wins when both exist; an error from
// is_regular_file counts as not found instead of throwing.
std::optional<fs::path> TPDFManual::FindIndexFile(const fs::path& programFolder) {
    for (const fs::path& candidate :
         {programFolder / "HELP" / "PDFMANUAL.IDX", programFolder / "PDFMANUAL.IDX"}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

void TPDFManual::LoadFromFile(const fs::path& indexFile) {
    TXMLTag index;
    index.LoadPackedFile(indexFile);
    ReadItems(index, indexFile.parent_path());
}

bool TPDFManual::LoadFromProgramFolder(const fs::path& programFolder) {
    items_.clear();
    const std::optional<fs::path> indexFile = FindIndexFile(programFolder);
    if (!indexFile) return false;
    try {
        LoadFromFile(*indexFile);
    } catch (const std::exception&) {
        // An exception raised partway through ReadItems could leave some entries behind; clearing
        // makes a failed load report false with no entries at all.
        items_.clear();
        return false;
    }
    return true;
}

void TPDFManual::LoadFromBytes(std::string_view bytes, const fs::path& folder) {
    TXMLTag index;
    index.LoadFromBytes(bytes);
    ReadItems(index, folder);
}

void TPDFManual::ReadItems(const TXMLTag& index, const fs::path& folder) {
    // Set first because PageForTopic joins every stored file name onto this folder.
    folder_ = folder;
    items_.clear();
    for (XmlNode pdf = index.FindTag(index.RootTag(), "pdf"); pdf != nullptr;
         pdf = TXMLTag::NextSameTag(pdf)) {
        // The page is read with 1 as the default and narrowed to 32 bits.
        TPDFItem item{TXMLTag::ReadAttr(pdf, "id"), index.ReadText(pdf, "filename"),
                      static_cast<std::int32_t>(index.ReadTextInt(pdf, "pageno", 1)),
                      index.ReadText(pdf, "description")};
        // Trimming is only a blankness test: the stored id and file name keep their spaces, so
        // Find must be given the id exactly as written.
        if (TrimSpaces(item.id).empty() || TrimSpaces(item.fileName).empty()) continue;
        items_.push_back(std::move(item));
    }
    // Stable, so that of two entries with one id the first in the file is found.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TPDFItem& a, const TPDFItem& b) { return a.id < b.id; });
}

// Binary search depends on ReadItems' sort by id; lower_bound lands on the first of equal ids,
// which the stable sort keeps as the first in the file.
const TPDFItem* TPDFManual::Find(std::string_view id) const {
    const auto it =
        std::lower_bound(items_.begin(), items_.end(), id,
                         [](const TPDFItem& item, std::string_view key) { return item.id < key; });
    return it != items_.end() && it->id == id ? &*it : nullptr;
}

std::optional<TManualPage> TPDFManual::PageForTopic(std::string_view id) const {
    const TPDFItem* item = Find(id);
    if (item == nullptr) item = Find(kFallbackHelpTopic);
    if (item == nullptr) return std::nullopt;
    // Index files written on Windows separate folders with backslashes.
    std::string name = item->fileName;
    std::replace(name.begin(), name.end(), '\\', '/');
    // relative_path drops any leading root, so with folder_ "/opt/app/HELP" the name "\MAN\QK.pdf"
    // becomes "/MAN/QK.pdf", then "MAN/QK.pdf", giving "/opt/app/HELP/MAN/QK.pdf".
    return TManualPage{folder_ / fs::path(name).relative_path(), item->page};
}

} // namespace kivora

#pragma once
// The manual index: help topics mapped to pages of PDF manuals.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

class TXMLTag;

struct TPDFItem {
    std::string id;
    std::string fileName; // relative to the index file's folder
    std::int32_t page = 1;
    std::string description;
};

// What a help command opens: a PDF file at a page (1 is the first page).
struct TManualPage {
    std::filesystem::path file;
    std::int32_t page = 1;
    bool operator==(const TManualPage&) const = default;
};

// The topic the editor window and the usage-days window ask for, and the entry used when a
// topic is missing.
inline constexpr std::string_view kEditorHelpTopic = "COEDIT";
inline constexpr std::string_view kFallbackHelpTopic = "QKMANUAL";
// Shown when no PDF viewer is available.
inline constexpr std::string_view kNoPdfReaderMessage = "Acrobat Readerをインストールしてください。";

class TPDFManual {
public:
    // "HELP/PDFMANUAL.IDX" in the program's folder, or "PDFMANUAL.IDX" there when that is
    // missing; nothing when neither exists.
    static std::optional<std::filesystem::path> FindIndexFile(const std::filesystem::path& programFolder);

    // Reads an index file (packed variant allowed). Entries with a blank id or file name are
    // dropped. Raises as TXMLTag's loads do.
    void LoadFromFile(const std::filesystem::path& indexFile);
    // Loads the index found beside the program; false when there is none or it cannot be read.
    bool LoadFromProgramFolder(const std::filesystem::path& programFolder);
    // Reads an index from XML bytes whose file names are relative to folder.
    void LoadFromBytes(std::string_view bytes, const std::filesystem::path& folder);

    const std::vector<TPDFItem>& Items() const { return items_; } // sorted by id
    // Exact, case-sensitive.
    const TPDFItem* Find(std::string_view id) const;
    // The page a help command opens for the topic: the topic's entry, else the fallback entry,
    // else nothing.
    std::optional<TManualPage> PageForTopic(std::string_view id) const;

private:
    void ReadItems(const TXMLTag& index, const std::filesystem::path& folder);

    std::filesystem::path folder_;
    std::vector<TPDFItem> items_;
};

} // namespace kivora

#include "core/calendar/CoListStore.h"

#include <filesystem>
#include <fmt/format.h>

namespace kivora {

namespace fs = std::filesystem;

void MigrateOldListKey(const TRegistryStore& store, std::string_view rootKey, std::string_view listKey) {
    const std::string oldKey = std::string(rootKey) + "\\BlenvCoEdit";
    if (!store.KeyExists(oldKey)) return;
    if (store.KeyExists(listKey)) {
        store.DeleteKey(oldKey);
        return;
    }
    // The store has no move operation; a key is a folder, so the folder is renamed with its
    // values and sub-keys.
    const fs::path target = store.KeyFolder(listKey);
    fs::create_directories(target.parent_path());
    fs::rename(store.KeyFolder(oldKey), target);
}

std::vector<std::string> ReadDefaultRows(const TCoListDefaults& defaults, std::string_view listKey,
                                         std::string_view valuePrefix) {
    std::vector<std::string> rows;
    if (defaults.store == nullptr) return rows;
    MigrateOldListKey(*defaults.store, defaults.rootKey, listKey);
    const TRegKey key = defaults.store->LoadKey(listKey);
    for (int n = 1;; ++n) {
        std::string row = key.ReadString(fmt::format("{}{:04d}", valuePrefix, n));
        if (row.empty()) break;
        rows.push_back(std::move(row));
    }
    return rows;
}

void WriteDefaultRows(const TCoListDefaults& defaults, std::string_view listKey, std::string_view valuePrefix,
                      const std::vector<std::string>& rows) {
    if (defaults.store == nullptr) return;
    TRegKey key;
    for (std::size_t i = 0; i < rows.size(); ++i)
        key.WriteString(fmt::format("{}{:04d}", valuePrefix, i + 1), rows[i]);
    // The key ends as if deleted and recreated, but the values are replaced first in one atomic
    // write, so that a failed save keeps the old defaults; only then are sub-keys removed.
    const TRegistryStore& store = *defaults.store;
    store.SaveKey(listKey, key);
    const std::string prefix = std::string(listKey) + "\\";
    for (const std::string& subKey : store.SubKeyNames(listKey))
        store.DeleteKey(prefix + subKey);
}

std::vector<std::string> ReadNodeRows(const TXMLTag& doc, XmlNode node, std::string_view rowTag) {
    std::vector<std::string> rows;
    for (XmlNode row = doc.FindTag(node, rowTag); row != nullptr; row = TXMLTag::NextSameTag(row))
        rows.push_back(doc.ReadText(row));
    return rows;
}

void WriteNodeRows(TXMLTag& doc, XmlNode node, std::string_view rowTag,
                   const std::vector<std::string>& rows) {
    if (node == nullptr) return;
    while (doc.FindTag(node, rowTag) != nullptr)
        doc.DeleteTag(node, rowTag);
    for (const std::string& row : rows)
        doc.AddText(node, row, rowTag);
}

} // namespace kivora

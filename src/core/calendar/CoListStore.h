#pragma once
// Shared storage of the suppression and restriction lists: the numbered rows of their defaults in
// the per-user settings store, and the document rows under a block or a period element.
#include "core/document/UnitXMLTag.h"
#include "core/settings/RegistryStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// Where a list's defaults live: the store and the settings root ("Software\OrvexSystem\QKZTR").
struct TCoListDefaults {
    const TRegistryStore* store = nullptr;
    std::string rootKey;
};

// Moves the old key "<root>\BlenvCoEdit" to listKey, or deletes it when listKey already exists.
void MigrateOldListKey(const TRegistryStore& store, std::string_view rootKey, std::string_view listKey);

// The rows stored as values prefix0001, prefix0002, ... up to the first missing or empty one,
// after the old-key migration.
std::vector<std::string> ReadDefaultRows(const TCoListDefaults& defaults, std::string_view listKey,
                                         std::string_view valuePrefix);
// Deletes and recreates the key, then writes the rows in order.
void WriteDefaultRows(const TCoListDefaults& defaults, std::string_view listKey, std::string_view valuePrefix,
                      const std::vector<std::string>& rows);

// The texts of every rowTag child of node, in document order.
std::vector<std::string> ReadNodeRows(const TXMLTag& doc, XmlNode node, std::string_view rowTag);
// Removes every rowTag child of node, then appends one per row.
void WriteNodeRows(TXMLTag& doc, XmlNode node, std::string_view rowTag, const std::vector<std::string>& rows);

} // namespace kivora

#pragma once
// The checks a schedule file passes before it is opened, and the upgrade of older formats.
#include "core/document/UnitXMLTag.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kivora {

// A file that is no schedule document or whose format this program does not know.
class EDocumentFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both blocks and 鏡ブロック/ファイル名 must be present and ファイル名 must not carry 属性; no
// 工程履歴/期間数 may exceed kMaxPeriodCount.
void CheckScheduleDocument(const TXMLTag& doc);

// Looks up 形式 in the version table and upgrades the document from that version; returns the
// version number found (0 for a file without 形式).
std::uint32_t CheckDocumentFormat(TXMLTag& doc);
// What CheckDocumentFormat changes in a document of that version number, oldest step first.
std::vector<std::string_view> FormatUpgrades(std::uint32_t version);

} // namespace kivora

/*
 * Checks that a loaded document is a schedule document and brings older formats up to date.
 * CheckScheduleDocument rejects a document lacking the required blocks or with too many periods in
 * a history. CheckDocumentFormat maps the 形式 attribute to a version number and then runs, in table
 * order, every kUpgrades entry whose threshold lies above that version, each rewriting the
 * document in place. FormatUpgrades applies the same test to list those steps' descriptions
 * without touching any document.
 */
#include "core/app/DocumentFormat.h"

#include "core/common/NumberText.h"
#include "core/document/FormatVersion.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/History.h"
#include "core/schedule/ScheduleModel.h"

#include <algorithm>
#include <fmt/format.h>
#include <vector>

namespace kivora {
namespace {

// Walks from the first child of that name through NextSameTag; empty when the parent has none.
std::vector<XmlNode> Children(const TXMLTag& doc, XmlNode parent, std::string_view name) {
    std::vector<XmlNode> out;
    for (XmlNode e = doc.FindTag(parent, name); e; e = TXMLTag::NextSameTag(e))
        out.push_back(e);
    return out;
}

// Every variant element of that name of every line.
std::vector<XmlNode> Variants(const TXMLTag& doc, std::string_view name) {
    std::vector<XmlNode> out;
    for (XmlNode line : AllLineElements(doc))
        for (XmlNode v : Children(doc, line, name))
            out.push_back(v);
    return out;
}

// Before 2017.00 the start day counted from 0.
void ShiftStartDays(TXMLTag& doc) {
    for (XmlNode v : Variants(doc, tag::VariantHistory))
        for (XmlNode p : Children(doc, v, tag::Period)) {
            XmlNode start = doc.FindTag(p, tag::Start);
            const std::string text = doc.ReadText(start);
            // An empty start text is left empty; a number is raised by one, e.g. 0 becomes 1.
            if (!text.empty()) doc.WriteTextInt(start, ReadInteger(text) + 1);
            // An unplaced start keeps its "*".
            if (TXMLTag::FindAttr(start, tag::AttrStandard) &&
                TXMLTag::ReadAttr(start, tag::AttrStandard) != "*")
                TXMLTag::WriteAttrInt(start, TXMLTag::ReadAttrInt(start, tag::AttrStandard) + 1,
                                      tag::AttrStandard);
        }
}

// Before 2018.00 the usage item sat in the period.
void MoveUsageItems(TXMLTag& doc) {
    for (XmlNode v : Variants(doc, tag::VariantHistory)) {
        if (!TXMLTag::TagValue(v)) continue;
        for (XmlNode p : Children(doc, v, tag::Period)) {
            const std::string usage = doc.ReadText(p, tag::LegacyUsage);
            // Every period with a usage text writes it into the variant's Usage1, so when several
            // periods carry one the last period's text is kept; the legacy element stays in the
            // period.
            if (!usage.empty()) doc.WriteText(v, usage, tag::Usage1);
        }
    }
}

// A rate attribute on any rain days element, at variant or period level, marks the document as
// already holding plain rates, and LowerRainRates then changes nothing.
bool AnyRainCarriesRate(const TXMLTag& doc) {
    for (XmlNode v : Variants(doc, tag::VariantHistory)) {
        for (XmlNode r : Children(doc, v, tag::RainDays))
            if (TXMLTag::FindAttr(r, tag::AttrRainRate)) return true;
        for (XmlNode p : Children(doc, v, tag::Period))
            for (XmlNode r : Children(doc, p, tag::RainDays))
                if (TXMLTag::FindAttr(r, tag::AttrRainRate)) return true;
    }
    return false;
}

void LowerRate(TXMLTag& doc, XmlNode parent) {
    if (!doc.FindTag(parent, tag::RainRate)) return;
    // A parent without the element is untouched; 1.25 becomes 0.25, and a stored value below 1,
    // such as 0.5, is clamped to 0.
    doc.WriteTextFloat(parent, std::max(0.0, doc.ReadTextFloat(parent, tag::RainRate) - 1), tag::RainRate);
}

// Up to 2018.00 rates were stored as 1 + rate.
void LowerRainRates(TXMLTag& doc) {
    if (AnyRainCarriesRate(doc)) return;
    // The cover's rate is lowered as well as each variant's, and every variant also loses its
    // RainRateDays element.
    LowerRate(doc, doc.FindTag(doc.RootTag(), tag::Cover));
    for (XmlNode v : Variants(doc, tag::VariantHistory)) {
        LowerRate(doc, v);
        doc.DeleteTag(v, tag::RainRateDays);
    }
}

void RecomputeActualDays(TXMLTag& doc) {
    for (XmlNode v : Variants(doc, tag::VariantActual))
        for (XmlNode p : Children(doc, v, tag::Period))
            RecomputeActualPeriodDays(doc, p);
}

// The upgrades in the order they run; each applies to documents older than its version.
struct TFormatUpgrade {
    // apply runs only when the document's version number is below this value.
    std::uint32_t below;
    std::string_view what;
    void (*apply)(TXMLTag&);
};
// The order matters because a document runs every later step too: version 0 runs all four, while a
// version equal to 0x201800 runs only the last two.
constexpr TFormatUpgrade kUpgrades[] = {
    {0x201700, "2017.00: 開始を1日目起算に", ShiftStartDays},
    {0x201800, "2018.00: 使用項目を期間から工程へ移動", MoveUsageItems},
    {0x201801, "2018.01: 雨休率を 1＋率 から率へ", LowerRainRates},
    {0x201901, "2019.01: 実績の日数を再計算", RecomputeActualDays},
};

} // namespace

void CheckScheduleDocument(const TXMLTag& doc) {
    XmlNode root = doc.RootTag();
    XmlNode fileName = doc.FindTag(root, {tag::Cover, tag::FileName});
    // A nonempty exchange attribute on the file name rejects the document just as a missing block
    // does.
    if (!doc.FindTag(root, tag::Cover) || !doc.FindTag(root, tag::Breakdown) || !fileName ||
        !TXMLTag::ReadAttr(fileName, tag::AttrExchange).empty())
        throw EDocumentFormatError("工程計画情報ファイルではありません。");
    for (XmlNode e = doc.FindTag(doc.FindTag(root, tag::Cover), tag::History); e;
         e = TXMLTag::NextSameTag(e)) {
        // A history without a period count is read as 1; only the histories directly under the
        // cover, chained by NextSameTag, are checked.
        const std::int64_t count = doc.ReadTextInt(e, tag::PeriodCount, 1);
        if (count > kMaxPeriodCount)
            throw EDocumentFormatError(fmt::format(
                "工程履歴の期間数({})が多すぎます。\r\n期間数は{}までです。", count, kMaxPeriodCount));
    }
}

std::uint32_t CheckDocumentFormat(TXMLTag& doc) {
    const std::string format =
        TXMLTag::ReadAttr(doc.FindTag(doc.RootTag(), {tag::Cover, tag::FileName}), tag::AttrFormat);
    std::uint32_t version = 0;
    // A missing or blank format leaves version 0, so every upgrade runs; a non-blank unknown
    // format throws before any change is made.
    if (format.find_first_not_of(" \t\r\n") != std::string::npos) {
        const auto entry = FindFormatVersion(format);
        if (!entry)
            throw EDocumentFormatError(fmt::format(
                "この工程表データ[{}形式]には対応していません。\r\nプログラムのバージョンをご確認ください。",
                format));
        version = entry->number;
    }
    for (const TFormatUpgrade& upgrade : kUpgrades)
        if (version < upgrade.below) upgrade.apply(doc);
    return version;
}

std::vector<std::string_view> FormatUpgrades(std::uint32_t version) {
    std::vector<std::string_view> out;
    // Uses the same comparison as CheckDocumentFormat, so the list names exactly the steps an open
    // would run.
    for (const TFormatUpgrade& upgrade : kUpgrades)
        if (version < upgrade.below) out.push_back(upgrade.what);
    return out;
}

} // namespace kivora

/*
 * Creates a new document from scratch. It holds a cover with the current format name, a change
 * count of 0, the default rain rate and one history entry of one period, followed by a breakdown
 * with the two standard chains. AddChain nests each level inside the one before it, so the
 * breakdown holds two paths of four lines each.
 */
#include "core/app/NewSchedule.h"

#include "core/app/CoEditWorkspace.h"
#include "core/common/NumberText.h"
#include "core/document/FormatVersion.h"
#include "core/document/ScheduleSchema.h"
#include "core/settings/IniFile.h"

namespace kivora {
namespace {

// A chain of items named name from level 1 down to the level-4 line; numbers from first on.
void AddChain(TXMLTag& doc, XmlNode block, std::string_view name, int first, std::int32_t days) {
    XmlNode parent = block;
    // Numbers run from first to first + 3: the 準備工 chain gets 1 to 4 and the 後片付け工 chain 5 to 8.
    // Only the level-4 line carries the work days.
    for (int level = 1; level <= 4; ++level) {
        XmlNode e = doc.AddTag(parent, tag::Line);
        doc.WriteTextInt(e, level, tag::Level);
        doc.WriteTextInt(e, first + level - 1, tag::Number);
        doc.WriteText(e, name, tag::LineName);
        doc.AddTag(e, tag::Grade);
        doc.WriteText(e, "式", tag::Unit);
        doc.WriteText(e, "1", tag::Quantity);
        if (level == 4) doc.WriteTextInt(e, days, tag::WorkDays);
        parent = e;
    }
}

} // namespace

TCsvImportDefaults NewScheduleDefaults(const TCoEditWorkspace& ws) {
    const auto& path = ws.SettingsFilePath();
    // Without a settings file, the defaults are read from an empty TIniFile.
    return TCsvImportDefaults::Read(path.empty() ? TIniFile{} : TIniFile(path));
}

void BuildNewSchedule(TXMLTag& doc, const TCsvImportDefaults& defaults) {
    doc.NewDocument();
    XmlNode root = doc.RootTagCreate();
    XmlNode cover = doc.AddTag(root, tag::Cover);
    XmlNode fileName = doc.AddTag(cover, tag::FileName);
    TXMLTag::WriteAttr(fileName, CurrentFormatVersion().name, tag::AttrFormat);
    doc.WriteText(cover, "0", tag::ChangeCount);
    doc.WriteText(cover, WriteFloat(defaults.rainRate), tag::RainRate);
    XmlNode history = doc.AddTag(cover, tag::VariantHistory);
    TXMLTag::WriteAttrInt(history, 0, tag::AttrNumber);
    doc.WriteText(history, "1", tag::PeriodCount);
    XmlNode block = doc.AddTag(root, tag::Breakdown);
    AddChain(doc, block, kPreparationLineName, 1, defaults.preparationDays);
    AddChain(doc, block, kClearingUpLineName, 5, defaults.clearingDays);
}

} // namespace kivora

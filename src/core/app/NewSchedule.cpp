#include "core/app/NewSchedule.h"

#include "core/document/FormatVersion.h"
#include "core/document/ScheduleSchema.h"

namespace kivora {
namespace {

// A chain of items named name from level 1 down to the level-4 line; numbers from first on.
void AddChain(TXMLTag& doc, XmlNode block, std::string_view name, int first) {
    XmlNode parent = block;
    for (int level = 1; level <= 4; ++level) {
        XmlNode e = doc.AddTag(parent, tag::Line);
        doc.WriteTextInt(e, level, tag::Level);
        doc.WriteTextInt(e, first + level - 1, tag::Number);
        doc.WriteText(e, name, tag::LineName);
        doc.AddTag(e, tag::Grade);
        doc.WriteText(e, "式", tag::Unit);
        doc.WriteText(e, "1", tag::Quantity);
        parent = e;
    }
}

} // namespace

void BuildNewSchedule(TXMLTag& doc) {
    doc.NewDocument();
    XmlNode root = doc.RootTagCreate();
    XmlNode cover = doc.AddTag(root, tag::Cover);
    XmlNode fileName = doc.AddTag(cover, tag::FileName);
    TXMLTag::WriteAttr(fileName, CurrentFormatVersion().name, tag::AttrFormat);
    doc.WriteText(cover, "0", tag::ChangeCount);
    XmlNode history = doc.AddTag(cover, tag::VariantHistory);
    TXMLTag::WriteAttrInt(history, 0, tag::AttrNumber);
    doc.WriteText(history, "1", tag::PeriodCount);
    XmlNode block = doc.AddTag(root, tag::Breakdown);
    AddChain(doc, block, kPreparationLineName, 1);
    AddChain(doc, block, kClearingUpLineName, 5);
}

} // namespace kivora

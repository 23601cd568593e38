#include "core/app/DocumentUndo.h"

#include "core/app/ViewModeTexts.h"
#include "core/document/ScheduleSchema.h"

namespace kivora {

std::string DocumentSnapshot(TCoEditWorkspace& ws) {
    TXMLTag& doc = ws.Document();
    ws.Model().WriteLines(0);
    XmlNode root = doc.RootTagCreate();
    ws.Restrictions().WriteToNode(doc, doc.FindOrAddTag(root, tag::RestrictionBlock));
    ws.Suppressions().WriteToNode(doc, doc.FindOrAddTag(root, tag::SuppressionBlock));
    // Indented as a save indents it: a write-back leaves the blanks between elements as they
    // happen to fall, and the same document must give the same bytes.
    doc.SetIndent(true);
    return doc.SaveToBytes();
}

void RestoreSnapshot(TCoEditWorkspace& ws, const std::string& state) {
    TXMLTag& doc = ws.Document();
    TScheduleModel& model = ws.Model();
    doc.LoadFromBytes(state);
    XmlNode root = doc.RootTag();
    const TCoListDefaults defaults{&ws.Store(), ws.Parameters().SettingsRootKey()};
    ws.Restrictions().LoadFromNode(doc, doc.FindTag(root, tag::RestrictionBlock), defaults);
    ws.Suppressions().LoadFromNode(doc, doc.FindTag(root, tag::SuppressionBlock), defaults);
    const auto changeCount =
        static_cast<std::int32_t>(doc.ReadTextInt(doc.FindTag(root, tag::Cover), tag::ChangeCount));
    if (changeCount != model.View().changeCount) {
        model.SetChangeCount(changeCount);
        if (!IsModeOffered(model.View().mode, changeCount)) model.SelectMode(0);
    }
    model.Rebuild(0);
    ws.Recompute();
}

} // namespace kivora

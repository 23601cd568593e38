/*
 * Reads the two lookup tables from XML files. Each loader empties its list, then appends one item
 * for each row tag found under the root, in file order, reading the attributes by the schema's tag
 * names.
 */
#include "core/schedule/Lookups.h"

#include "core/document/ScheduleSchema.h"
#include "core/document/UnitXMLTag.h"

namespace kivora {

void TTAbList::LoadFromFile(const std::filesystem::path& path) {
    // Clearing first makes a reload replace the entries instead of appending to them.
    Clear();
    TXMLTag file;
    file.LoadFromFile(path);
    for (XmlNode e = file.FindTag(file.RootTag(), tag::TypeRow); e; e = TXMLTag::NextSameTag(e)) {
        auto item = std::make_unique<TTAbItem>();
        item->name = TXMLTag::ReadAttr(e, tag::ItemName);
        item->a = TXMLTag::ReadAttrFloat(e, tag::TypeA);
        item->b = TXMLTag::ReadAttrFloat(e, tag::TypeB);
        // The integer attributes are narrowed to int.
        item->preparationDays = static_cast<int>(TXMLTag::ReadAttrInt(e, tag::Preparation));
        item->clearingUpDays = static_cast<int>(TXMLTag::ReadAttrInt(e, tag::ClearingUp));
        Add(std::move(item));
    }
}

void TSbkList::LoadFromFile(const std::filesystem::path& path) {
    Clear();
    TXMLTag file;
    file.LoadFromFile(path);
    for (XmlNode e = file.FindTag(file.RootTag(), tag::BureauRow); e; e = TXMLTag::NextSameTag(e)) {
        auto item = std::make_unique<TSbkItem>();
        item->code = TXMLTag::ReadAttr(e, tag::Code);
        item->name = TXMLTag::ReadAttr(e, tag::ItemName);
        Add(std::move(item));
    }
}

} // namespace kivora

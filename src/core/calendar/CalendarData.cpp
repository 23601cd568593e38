/*
 * Fills the calendar tables from the parameter file's calendar payload. The payload is an XML text
 * whose Nengo, Holiday and Sixdays elements each hold comma-separated Data rows, and each row goes
 * through the matching Add…Row function. Both loaders clear the tables first, so a failed load
 * leaves only the rows added before the fault.
 */
#include "core/calendar/CalendarData.h"

#include "core/calendar/CalendarText.h"
#include "core/calendar/DateReader.h"
#include "core/common/LibCSV.h"
#include "core/document/UnitXMLTag.h"

#include <algorithm>

namespace kivora {

namespace {

// A missing or unreadable column reads as 0.
int IntField(const TCSVList& fields, int index) {
    return static_cast<int>(fields.ReadInt(index, 0));
}

// Calls add(text) for the text of every "Data" child of the table element.
template <class Add> void ForEachRow(const TXMLTag& xml, XmlNode table, Add&& add) {
    for (XmlNode row = xml.FindTag(table, "Data"); row; row = TXMLTag::NextSameTag(row))
        add(TXMLTag::TagValue(row).value_or(""));
}

} // namespace

TDate ReadEraStartDate(std::string_view text) {
    std::string full(text);
    // The text is completed to a full YYYY/MM/DD before it is read, so "1989" and "1989/01" both
    // become "1989/01/01". Text with two or more slashes is read as it stands.
    const auto slashes = std::count(full.begin(), full.end(), '/');
    if (slashes == 0) full += "/01/01";
    if (slashes == 1) full += "/01";
    // Only a whole year/month/day reads; nothing is filled in from today.
    const auto date = ReadShortDate(TrimCalendarText(full), "YYYY/MM/DD");
    return date ? *date : TDate(0);
}

void AddNengoRow(TJpnYear_List& eras, std::string_view row) {
    const TCSVList fields(row);
    eras.Add(fields.ReadText(0), fields.ReadText(1), ReadEraStartDate(fields.ReadText(2)));
}

void AddHolidayRow(THoliday_List& rules, std::string_view row) {
    const TCSVList fields(row);
    THoliday_Item item;
    item.Year = IntField(fields, 0);
    item.Month = IntField(fields, 1);
    item.Day = IntField(fields, 2);
    item.Code = fields.ReadText(3);
    item.Name = fields.ReadText(4);
    item.FirstYear = IntField(fields, 5);
    item.LastYear = IntField(fields, 6);
    item.NoSubstitute = IntField(fields, 7);
    item.NotDayOff = IntField(fields, 8);
    rules.AddRule(std::move(item));
}

void AddSixdaysRow(TSixdays_List& sixdays, std::string_view row) {
    const TCSVList fields(row);
    sixdays.Add(IntField(fields, 0), IntField(fields, 1), IntField(fields, 2), IntField(fields, 3));
}

bool LoadCalendarPayload(std::string_view payload, TCalendarTables& tables) {
    tables.Clear();
    // Any std::exception from the parser or from a row function ends the load with false, and the
    // tables keep the rows already added.
    try {
        TXMLTag xml;
        xml.LoadFromString(payload);
        const XmlNode root = xml.RootTag();
        ForEachRow(xml, xml.FindTag(root, "Nengo"), [&](std::string_view r) { AddNengoRow(tables.Eras, r); });
        ForEachRow(xml, xml.FindTag(root, "Holiday"),
                   [&](std::string_view r) { AddHolidayRow(tables.Holidays, r); });
        ForEachRow(xml, xml.FindTag(root, "Sixdays"),
                   [&](std::string_view r) { AddSixdaysRow(tables.Sixdays, r); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool LoadCalendarTables(const TXMLTag& parameters, TCalendarTables& tables) {
    tables.Clear();
    const XmlNode data = parameters.FindTag(parameters.RootTag(), {"ParamInfo", "Calendar", "Data"});
    const auto payload = TXMLTag::TagValue(data);
    // A missing payload leaves the tables cleared and gives false.
    if (!payload) return false;
    return LoadCalendarPayload(*payload, tables);
}

} // namespace kivora

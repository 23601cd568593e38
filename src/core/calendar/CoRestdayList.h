#pragma once
// TCoRestday_List: the work restrictions (作業制限・制約) of a schedule document, of a period with its
// own settings, or of the user's defaults. Each enabled entry lengthens a period by a correction
// rate of its working days or by a fixed number of correction days.
#include "core/calendar/CoListStore.h"
#include "core/common/ListObject.h"
#include "core/document/UnitXMLTag.h"

#include <string>
#include <string_view>
#include <vector>

namespace kivora {

struct TCoRestday_Item {
    std::string Name; // trimmed of half-width and ideographic spaces
    std::string Rate; // correction rate as a number text; empty when the entry gives days
    std::string Days; // correction days as a number text; empty when the entry gives a rate
    bool Enabled = true;
    int Id = 0;
    int Occurrence = 0; // merge working value
    int Agree = 0;      // merge working value

    const std::string& Key() const { return Name; }
    void SetValues(std::string_view name, std::string_view rate, std::string_view days, bool enabled);
    void CopyValuesFrom(const TCoRestday_Item& other);
    bool SameValues(const TCoRestday_Item& other) const;

    // The comma-separated row: name, rate, days, four empty columns, enabled ("1"/"0"; empty or
    // missing reads as enabled).
    std::string RowText() const;
};

class TCoRestday_List : public TListObject<TCoRestday_Item> {
public:
    enum class Order { None, Values, KeyId, KeyOccurrence, Display = Values };

    TCoRestday_List() = default;

    TCoRestday_Item& Add(std::string_view name, std::string_view rate, std::string_view days, bool enabled);
    void Update(TCoRestday_Item& item, std::string_view name, std::string_view rate, std::string_view days,
                bool enabled);
    TCoRestday_Item& AddRow(std::string_view row);

    void CopyFrom(const TCoRestday_List& other);
    void MergeFrom(const TCoRestday_List& source, bool compareMode = false);

    void SortBy(Order order);
    Order CurrentOrder() const { return order_; }
    int FindOccurrence(std::string_view name, int occurrence) const;

    // Document rows ("制限制約" children of node); a missing node loads the defaults instead.
    void LoadFromNode(const TXMLTag& doc, XmlNode node, const TCoListDefaults& defaults);
    void WriteToNode(TXMLTag& doc, XmlNode node) const;

    // Defaults under "<root>\Options\RestdayList", values "CoRestday0001" upward.
    void LoadDefaults(const TCoListDefaults& defaults);
    void SaveDefaults(const TCoListDefaults& defaults) const;

    // The rows in display order.
    std::vector<std::string> Rows() const;

protected:
    void Changed() override { order_ = Order::None; }

private:
    TCoRestday_Item& Append(std::unique_ptr<TCoRestday_Item> item);
    void SetRows(const std::vector<std::string>& rows);
    std::vector<const TCoRestday_Item*> InDisplayOrder() const;

    Order order_ = Order::None;
    int nextId_ = 1;
};

// The day correction (日補) of a period with d working days: d × rate for every enabled entry with
// a rate, its days for every other enabled entry, summed and rounded half away from zero to two
// decimals. Entries count in list order.
double DayCorrection(const TCoRestday_List& effectiveList, double workingDays);
// The correction as the period's "日補" column shows it: rounded away from zero to a whole number.
double DayCorrectionShown(double correction);

} // namespace kivora

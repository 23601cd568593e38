#pragma once
// The in-memory breakdown model: the display tree of levels 1 to 4, and the line list with one
// record per level-4 line holding its five schedule variants, their periods and links. Values are
// kept as the texts read, so that an empty value stays distinct from 0.
#include "core/common/ListObject.h"
#include "core/document/UnitXMLTag.h"
#include "core/schedule/ViewMode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kivora {

class TSlObj;

// One node of the breakdown tree (levels 0 to 4; level 0 is the root named after the contract).
struct TTrObj {
    std::int32_t number = 0;
    std::int16_t level = 0;
    std::uint8_t enabled = 0;
    std::uint8_t changeFlag = 0;
    std::uint8_t kind = 0; // display marker; level-3 nodes carry kLevel3Kind
    std::string code;
    std::string name;
    std::string grade;
    std::string unit;
    XmlNode element = nullptr;

    TTrObj* parent = nullptr;
    std::vector<TTrObj*> children;

    // The name, then the grade (規格) in "（" "）" when it is not empty (levels 5: joined by "／").
    std::string Text() const;
    static constexpr std::uint8_t kLevel3Kind = 3;
};

// The name of a node's ancestor at a level (the node itself included); empty when there is none.
std::string NameAtLevel(const TTrObj* node, int level);

// The display tree. Nodes without a parent are its top nodes; the root is the first of them.
class TTrTree {
public:
    TTrObj& Add(TTrObj* parent);
    void Clear();
    const std::vector<TTrObj*>& TopNodes() const { return top_; }
    TTrObj* Root() const { return top_.empty() ? nullptr : top_.front(); }
    // All nodes in tree order (depth first, parents before children).
    std::vector<TTrObj*> InOrder() const;
    std::size_t Size() const { return nodes_.size(); }

private:
    std::vector<std::unique_ptr<TTrObj>> nodes_;
    std::vector<TTrObj*> top_;
};

// One end of a link: a period of a line.
struct TPaObj {
    std::uint8_t set = 0; // 1 when read from the document
    std::int32_t line = 0;
    std::int32_t period = 0;
};

class TPaList : public TListObject<TPaObj> {
public:
    // Inserts the end where it belongs in (line, period) order.
    TPaObj& AddEnd(std::int32_t line, std::int32_t period, std::uint8_t set = 1);
    // Sorts by (line, period) when needed and searches.
    int Find(std::int32_t line, std::int32_t period);

protected:
    void Changed() override { sorted_ = false; }

private:
    bool sorted_ = false;
};

// One period of a line's variant.
struct TDtObj {
    std::uint8_t unplaced = 0;
    std::string start;
    std::string placedStart;
    std::string days;
    std::string added;
    std::string crews;
    std::string critical;
    std::string correction;
    std::string rainMark;
    std::string rainDays;
    std::string otherDays;
    std::string end;
    std::string quantity;
    std::string closure;
    std::string weather;
    std::string startStandard;
    std::string daysStandard;
    std::string crewsStandard;
    TSlObj* line = nullptr;
    std::int32_t number = 0;
    std::uint8_t priority = 0;
    std::int32_t linkPoint = 1;
    std::int32_t linkDays = 1;
    TPaList predecessors;
    TPaList successors;
    std::uint8_t barMark = 0;
    std::uint8_t allSettings = 1; // 全設定: 0 means the period's own rows below apply
    // The period's own restriction and suppression rows, kept as the stored csv rows.
    std::vector<std::string> restrictions;
    std::vector<std::string> suppressions;
    std::uint8_t computed = 0;
    std::int32_t visitCount = 0;
    std::uint8_t checked = 0; // working mark of the cycle cutting

    bool HasStartAndEnd() const { return !start.empty() && !end.empty(); }
};

// Periods kept sorted by number.
class TDtListBase : public TListObject<TDtObj> {
public:
    explicit TDtListBase(TSlObj* line = nullptr) : line_(line) {}
    TSlObj* Line() const { return line_; }
    void SetLine(TSlObj* line) { line_ = line; }
    // The period with that number; when missing and create is set, a new one in sorted position.
    TDtObj* FindPeriod(std::int32_t number, bool create);

private:
    TSlObj* line_;
};

// A variant's periods: counts only up to the period-column count; later items stay in memory.
class TDspDtList : public TDtListBase {
public:
    using TDtListBase::TDtListBase;
    int Shown(int columnCount) const { return std::min(Count(), std::max(columnCount, 1)); }
};

// Working period list of the computation.
class TWrkDtList : public TDtListBase {
public:
    using TDtListBase::TDtListBase;
};

// One schedule variant of a line.
struct TTlObj {
    std::string amount;
    std::string quantity;
    std::string dailyWork;
    std::string dailyWorkStandard;
    std::uint8_t derivedDailyWorkUnusable = 0;
    std::string standardDays;
    double subItemDays = 0;
    std::string rainDays;
    std::string rainRate;
    std::string rainClosure;
    std::string rainWeather;
    std::string remainingDays;
    std::string rate;
    std::string suppressionOn = "1";
    std::array<std::string, 3> usage;
    std::string remarks; // line breaks as CR LF
    TDspDtList periods;
};

// Cell marks of a line's edited variant, derived by RecalcLine for the sheet's highlights.
struct TLineMarks {
    bool dailyWork = false; // 日当り作業量 differs from its reference or the sub-items are unusable
    bool rateDaysSecond = false; // 雨休率による shown in the second highlight colour (closure days rule)
    bool remaining = false;      // 設定残日数 is not 0
    bool rate = false;           // the line rate differs from the document's rate
};

// One schedule line (a level-4 line shown in the schedule).
class TSlObj {
public:
    TSlObj();
    TSlObj(const TSlObj&) = delete;
    TSlObj& operator=(const TSlObj&) = delete;

    TTlObj& Variant(Slot slot) { return *variants_[static_cast<std::size_t>(slot)]; }
    const TTlObj& Variant(Slot slot) const { return *variants_[static_cast<std::size_t>(slot)]; }
    XmlNode Element() const { return node ? node->element : nullptr; }
    // Empties the five variants, before they are read again from the document.
    void ClearVariants();

    std::int32_t active = 0;
    std::int32_t number = 0;
    std::int32_t order = 0;
    TTrObj* node = nullptr;
    std::int32_t roundKind = 1;
    std::int32_t roundDigits = 3;
    std::int32_t sheetRow = 0;
    std::int32_t countsInSummary = 1;
    std::uint8_t preparation = 0; // a level-4 準備工 line (any of them)
    TWrkDtList workA;
    TWrkDtList workB;
    std::int32_t criticalGroup = 0;
    TLineMarks marks;

private:
    std::array<std::unique_ptr<TTlObj>, kSlotCount> variants_;
};

// The line list; sorted by number on the first lookup after a change.
class TSlList : public TListObject<TSlObj> {
public:
    TSlObj* FindLine(std::int32_t number);

protected:
    void Changed() override { sorted_ = false; }

private:
    bool sorted_ = false;
};

inline bool IsScheduleLine(const TSlObj* line) {
    return line && line->node && line->active;
}

} // namespace kivora
